// Widget behaviour of the interface helpers, in English.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "base/LocalizedStringManager.h"
#include "support/TestWait.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

// Qt Test suite for ViewControllerHelper and PopUpHelper. Each private slot is run by QTest::qExec
// from main, with cleanup called after every one of them.
class ViewControllerHelperTest : public QObject {
    Q_OBJECT

  private slots:
    // Later tests expect English interface text, so this stops the run early unless the shared
    // manager reports type 1 and not Chinese. main sets the language variable before the
    // QApplication is created.
    void initTestCase() {
        QCOMPARE(LocalizedStringManager::sharedInstance().type(), 1);
        QVERIFY(!LocalizedStringManager::sharedInstance().languageZh());
    }
    // Clears any presenter a test installed, so the next test again gets the default message-box
    // presenter that defaultAlertIsANonBlockingWindowModalSheet and noticeStaysUntilAnswered
    // depend on.
    void cleanup() { ViewControllerHelper::setAlertPresenter({}); }

    // localized translates interface text: window title, label, button and check-box text,
    // placeholders, items of a non-editable combo, group-box titles, tab titles and table or tree
    // headers. It leaves values alone: line-edit text, plain-text contents, an editable combo's
    // text, a spin-box suffix and table cells. It also reaches into group boxes and tab pages.
    void localizedTranslatesInterfaceTextButNotValues() {
        QWidget controller;
        controller.setWindowTitle("提示");
        auto* label = new QLabel("确定", &controller);
        auto* unknown = new QLabel("未知的文本", &controller);
        auto* field = new QLineEdit("开启", &controller);  // a stored value equal to a key
        field->setPlaceholderText("关闭");
        auto* notes = new QPlainTextEdit("关闭", &controller);
        auto* editableCombo = new QComboBox(&controller);
        editableCombo->setEditable(true);
        editableCombo->setEditText("暂停");
        auto* spin = new QSpinBox(&controller);
        spin->setSuffix("秒");
        auto* combo = new QComboBox(&controller);
        combo->addItems({"开启", "关闭"});
        auto* button = new QPushButton("取消", &controller);
        auto* check = new QCheckBox("显示", &controller);
        auto* box = new QGroupBox("暂停", &controller);
        auto* boxLabel = new QLabel("记录中", box);
        // A value field inside a group box; being nested does not make its text translatable.
        auto* boxField = new QLineEdit("累计", box);
        auto* tabs = new QTabWidget(&controller);
        // The page has no parent until addTab. Its label is translated only because the controller
        // here is a plain widget and not the tab view itself.
        auto* page = new QWidget;
        auto* pageLabel = new QLabel("已停止", page);
        tabs->addTab(page, "记录中");
        auto* table = new QTableWidget(1, 2, &controller);
        table->setHorizontalHeaderLabels({"累计", "单次"});
        table->setItem(0, 0, new QTableWidgetItem("开启"));
        auto* tree = new QTreeWidget(&controller);
        tree->setHeaderLabels({"内置", "外置"});

        ViewControllerHelper::localized(&controller);

        QCOMPARE(controller.windowTitle(), QString("Notice"));
        QCOMPARE(label->text(), QString("OK"));
        QCOMPARE(unknown->text(), QString("未知的文本"));
        QCOMPARE(field->text(), QString("开启"));
        QCOMPARE(field->placeholderText(), QString("Off"));
        QCOMPARE(notes->toPlainText(), QString("关闭"));
        QCOMPARE(editableCombo->currentText(), QString("暂停"));
        QCOMPARE(spin->suffix(), QString("秒"));
        QCOMPARE(combo->itemText(0), QString("On"));
        QCOMPARE(combo->itemText(1), QString("Off"));
        QCOMPARE(button->text(), QString("Cancel"));
        QCOMPARE(check->text(), QString("Show"));
        QCOMPARE(box->title(), QString("Paused"));
        QCOMPARE(boxLabel->text(), QString("Recording"));
        QCOMPARE(boxField->text(), QString("累计"));
        QCOMPARE(tabs->tabText(0), QString("Recording"));
        QCOMPARE(pageLabel->text(), QString("Stopped"));
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QString("Cumulative"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QString("Single event"));
        QCOMPARE(table->item(0, 0)->text(), QString("开启"));  // content
        QCOMPARE(tree->headerItem()->text(0), QString("Internal"));
        QCOMPARE(tree->headerItem()->text(1), QString("External"));
    }

    // When the controller is itself a QTabWidget, localized translates only the tab titles and
    // leaves each page's contents untranslated. When the same kind of tab view sits inside a
    // screen passed to localizedSubView, the page contents are translated as well.
    void tabControllerLeavesItsPagesToThemselves() {
        QTabWidget controller;
        auto* page = new QWidget;
        auto* pageLabel = new QLabel("已停止", page);
        controller.addTab(page, "暂停");
        ViewControllerHelper::localized(&controller);
        QCOMPARE(controller.tabText(0), QString("Paused"));
        QCOMPARE(pageLabel->text(), QString("已停止"));

        // The same tab view inside another screen is translated through.
        QWidget screen;
        auto* tabs = new QTabWidget(&screen);
        auto* inner = new QWidget;
        auto* innerLabel = new QLabel("已停止", inner);
        tabs->addTab(inner, "暂停");
        ViewControllerHelper::localizedSubView(&screen);
        QCOMPARE(tabs->tabText(0), QString("Paused"));
        QCOMPARE(innerLabel->text(), QString("Stopped"));
    }

    // Only the given widget's own title is translated. The window it is embedded in keeps its
    // title.
    void embeddedControllerKeepsTheWindowTitle() {
        QWidget window;
        window.setWindowTitle("窗口");
        auto* controller = new QWidget(&window);
        controller->setWindowTitle("提示");
        ViewControllerHelper::localized(controller);
        QCOMPARE(window.windowTitle(), QString("窗口"));
        QCOMPARE(controller->windowTitle(), QString("Notice"));
    }

    // textFieldNullValue writes the given text into empty line edits and empty labels, including
    // those inside group boxes and tab pages. It skips filled fields, a label showing a pixmap,
    // editable combos, spin boxes and group-box titles.
    void findTextFieldFillsEmptyFieldsInBoxesAndTabs() {
        QWidget controller;
        auto* top = new QLineEdit(&controller);
        auto* filled = new QLineEdit("5", &controller);
        auto* box = new QGroupBox("盒子", &controller);
        auto* boxField = new QLineEdit(box);
        auto* boxLabel = new QLabel(box);
        auto* tabs = new QTabWidget(&controller);
        auto* page = new QWidget;
        auto* pageField = new QLineEdit(page);
        tabs->addTab(page, "页");
        auto* image = new QLabel(&controller);
        QPixmap pixmap(4, 4);
        pixmap.fill(Qt::red);
        image->setPixmap(pixmap);
        auto* editableCombo = new QComboBox(&controller);
        editableCombo->setEditable(true);
        auto* spin = new QSpinBox(&controller);
        spin->setSpecialValueText(" ");

        ViewControllerHelper::textFieldNullValue(&controller, "0");

        QCOMPARE(top->text(), QString("0"));
        QCOMPARE(filled->text(), QString("5"));
        QCOMPARE(boxField->text(), QString("0"));
        // An empty label counts as an empty field and is filled too.
        QCOMPARE(boxLabel->text(), QString("0"));
        QCOMPARE(pageField->text(), QString("0"));
        QVERIFY(image->text().isEmpty());
        QVERIFY(editableCombo->currentText().isEmpty());
        QCOMPARE(spin->value(), 0);
        QCOMPARE(box->title(), QString("盒子"));
    }

    // A capturing presenter records every request and answers synchronously with the current value
    // of answer. This shows which calls carry a handler, which buttons they ask for and what title
    // they get.
    void alertsGoThroughThePresenterWithTranslatedButtons() {
        QList<ViewControllerHelper::AlertRequest> requests;
        int answer = ViewControllerHelper::FirstButtonReturn;
        ViewControllerHelper::setAlertPresenter(
            [&](const ViewControllerHelper::AlertRequest& request,
                ViewControllerHelper::CompletionHandler respond) {
                requests.append(request);
                // Requests from showAlert without a handler arrive with an empty respond, so
                // nothing is recorded for them.
                if (respond) respond(answer);
            });
        QWidget controller;
        QList<int> responses;
        auto record = [&](int r) { responses.append(r); };

        ViewControllerHelper::showConfirmAlert(&controller, "标题", "消息", record);
        answer = ViewControllerHelper::SecondButtonReturn;
        ViewControllerHelper::showConfirmAlert(&controller, "标题", "消息", record);
        ViewControllerHelper::showAlert(&controller, "消息");
        ViewControllerHelper::showAlert(&controller, "消息", record);
        ViewControllerHelper::showAlert(&controller, "标题", "消息");

        QCOMPARE(responses, (QList<int>{1000, 1001, 1001}));
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests[0].buttons, (QStringList{"OK", "Cancel"}));
        QCOMPARE(requests[0].title, QString("标题"));  // callers translate their own texts
        QCOMPARE(requests[0].message, QString("消息"));
        QCOMPARE(requests[0].controller, &controller);
        // A message-only showAlert supplies the translated "Notice" title and a single OK button.
        QCOMPARE(requests[2].title, QString("Notice"));
        QCOMPARE(requests[2].buttons, QStringList{"OK"});
        QCOMPARE(requests[3].title, QString("Notice"));
        // The title-and-message form passes the caller's title through untranslated.
        QCOMPARE(requests[4].title, QString("标题"));
    }

    // Default presenter: showConfirmAlert returns before any answer. The QMessageBox is a
    // window-modal child of the controller, shows the title as its text and the message as its
    // informative text, and maps OK to 1000. Cancel and reject both map to 1001.
    void defaultAlertIsANonBlockingWindowModalSheet() {
        QWidget controller;
        controller.show();
        QList<int> responses;
        auto record = [&](int r) { responses.append(r); };

        auto openBox = [&] {
            ViewControllerHelper::showConfirmAlert(&controller, "标题", "消息", record);
            const auto boxes = controller.findChildren<QMessageBox*>();
            // findChildren lists children in creation order, so the last entry is the box just
            // opened.
            return boxes.isEmpty() ? nullptr : boxes.last();
        };
        auto buttonTitled = [](QMessageBox* box, const QString& title) -> QAbstractButton* {
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == title) return b;
            }
            return nullptr;
        };

        // QPointer becomes null when the box is destroyed, which later checks rely on.
        QPointer<QMessageBox> box = openBox();  // returns at once: we are still here
        QVERIFY(box);
        QVERIFY(responses.isEmpty());
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        QCOMPARE(box->text(), QString("标题"));
        QCOMPARE(box->informativeText(), QString("消息"));
        QCOMPARE(box->buttons().size(), 2);
        buttonTitled(box, "Cancel")->click();
        QCOMPARE(responses, QList<int>{1001});

        box = openBox();
        buttonTitled(box, "OK")->click();
        QCOMPARE(responses, (QList<int>{1001, 1000}));

        box = openBox();
        // reject stands for Escape or closing the window, and is reported the same way as Cancel.
        box->reject();  // Escape or the window's close button
        QCOMPARE(responses, (QList<int>{1001, 1000, 1001}));

        // An alert without a handler just closes.
        ViewControllerHelper::showAlert(&controller, "消息");
        QPointer<QMessageBox> info = controller.findChildren<QMessageBox*>().last();
        QCOMPARE(info->buttons().size(), 1);
        info->buttons().first()->click();
        QUILLMERE_TRY_VERIFY(!info);  // deleted on close
    }

    // A notice stays until the user answers it. The sheet it was shown from going away, the
    // program closing or hiding it, and the window system asking its window to close leave it
    // open (a hidden one opens again); a notice about something else leaves it too, and only a
    // newer notice of its own name takes its place. Its button, Return or Escape answer it.
    void noticeStaysUntilAnswered() {
        QWidget window;
        window.show();
        auto* sheet = new QDialog(&window);
        sheet->open();
        auto* onSheet = new QWidget(sheet);
        ViewControllerHelper::showNotice(onSheet, "readNotice:A", "Read data", "A failed");
        QPointer<QMessageBox> notice = window.findChild<QMessageBox*>("readNotice:A");
        QVERIFY(notice);
        QUILLMERE_TRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->informativeText(), QString("A failed"));
        QCOMPARE(notice->windowModality(), Qt::WindowModal);

        delete sheet;
        QVERIFY(notice && notice->isVisible());
        // Both close paths return false: a notice refuses to close until it is answered.
        QVERIFY(!notice->close());
        QVERIFY(!notice->windowHandle()->close());
        QVERIFY(notice->isVisible());
        // done(Rejected) and hide are not answers, so the notice is shown again.
        notice->done(QDialog::Rejected);
        QUILLMERE_TRY_VERIFY(notice && notice->isVisible());
        notice->hide();
        QUILLMERE_TRY_VERIFY(notice && notice->isVisible());

        // Collects the informative text of each visible message box under the window, so the tests
        // can see which notice is currently up.
        const auto shown = [&window] {
            QStringList texts;
            for (const QMessageBox* box : window.findChildren<QMessageBox*>())
                if (box->isVisible()) texts << box->informativeText();
            return texts;
        };
        // One box at a time over a window: the notice about B opens once the one about A has
        // been answered, and a newer notice about A still takes the place of the older.
        ViewControllerHelper::showNotice(&window, "readNotice:B", "Read data", "B failed");
        // B is held back while A is unanswered.
        QCOMPARE(shown(), (QStringList{"A failed"}));
        ViewControllerHelper::showNotice(&window, "readNotice:A", "Read data", "A failed again");
        // A newer notice with A's key destroys the older box and takes its place.
        QUILLMERE_TRY_VERIFY(!notice);
        QCOMPARE(shown(), (QStringList{"A failed again"}));

        QPointer<QMessageBox> a = window.findChild<QMessageBox*>("readNotice:A");
        QPointer<QMessageBox> b = window.findChild<QMessageBox*>("readNotice:B");
        // Return answers A; once A is gone the held-back B notice appears.
        QTest::keyClick(a, Qt::Key_Return);
        QUILLMERE_TRY_VERIFY(!a);
        QUILLMERE_TRY_COMPARE(shown(), (QStringList{"B failed"}));
        QTest::keyClick(b, Qt::Key_Escape);
        QUILLMERE_TRY_VERIFY(!b);
        QVERIFY(shown().isEmpty());
    }

    // The title-bar rule: the whole title plus the frame's icon and buttons, within the screen.
    void windowTitleWidthLeavesRoomForTheFrame() {
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        const QString title = "Notice";
        // The width needed to show the title whole in a title bar, limited to the screen width
        // passed in (1280 here).
        const int needed = ViewControllerHelper::windowTitleWidth(metrics, title, 1280);
        // At least the title's advance plus four line heights, which leaves room for the frame's
        // icon and buttons.
        QVERIFY(needed >= metrics.horizontalAdvance(title) + 4 * metrics.height());
        // An empty title needs no width.
        QCOMPARE(ViewControllerHelper::windowTitleWidth(metrics, QString(), 1280), 0);
        const QString longTitle(400, QLatin1Char('W'));
        // A 400-character title exceeds 1280 and is clamped to it.
        QCOMPARE(ViewControllerHelper::windowTitleWidth(metrics, longTitle, 1280), 1280);
        // A longer title never needs less.
        QVERIFY(ViewControllerHelper::windowTitleWidth(metrics, title + " title", 1280) > needed);
    }

    // A short message ("Saved.") under its title, in every interface language: the box carries
    // the caller's title in its title bar and is wide enough for the frame to show it whole.
    void shortMessageBoxIsAsWideAsItsTitleNeeds() {
        QWidget controller;
        controller.resize(800, 600);
        controller.show();
        // Measured with the bold title-bar font, the same way the width rule expects to be used.
        QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
        titleFont.setBold(true);
        const QFontMetrics titleMetrics(titleFont);
        // Each tag gets its own LocalizedStringManager, so every interface language's title and
        // message are checked without changing the shared one.
        for (const char* tag : {"en", "zh-Hans", "es", "es-419", "pt-BR", "pt-PT"}) {
            const LocalizedStringManager language{QString::fromLatin1(tag)};
            const QString title = language.localizedString("提示");
            const QString message = language.localizedString("保存成功");
            ViewControllerHelper::showAlert(&controller, title, message);
            QPointer<QMessageBox> box = controller.findChildren<QMessageBox*>().last();
            QVERIFY(box);
            QUILLMERE_TRY_VERIFY(box->isVisible());
            QCOMPARE(box->windowTitle(), title);
            // The clamp uses the box's own screen, so the expected width matches what the helper
            // could apply.
            const int screenWidth = box->screen()->availableGeometry().width();
            QVERIFY2(box->width() >=
                         ViewControllerHelper::windowTitleWidth(titleMetrics, title, screenWidth),
                     tag);
            // Answering the box and waiting for its deletion keeps the next iteration's last()
            // from picking up this box.
            box->buttons().first()->click();
            QUILLMERE_TRY_VERIFY(!box);
        }
    }

    void popUpFillSelectAndNoMatch() {
        QComboBox popUp;
        // Items are added in the order given with the names as given, and each code is stored as
        // item data.
        PopUpHelper::setDictOptionsWithArr(&popUp, {{2, "二"}, {0, "零"}, {1, "一"}});
        QCOMPARE(popUp.count(), 3);
        QCOMPARE(popUp.itemText(0), QString("二"));  // given order, names as given
        QCOMPARE(popUp.itemData(0).toInt(), 2);

        PopUpHelper::setSelectOption(&popUp, 1);
        QCOMPARE(popUp.currentText(), QString("一"));
        QCOMPARE(PopUpHelper::getSelectOption(&popUp), 1);
        QCOMPARE(PopUpHelper::getSelectOptionNumber(&popUp).toInt(), 1);

        // A code that is not in the list clears the selection, and both getters then return 0.
        PopUpHelper::setSelectOption(&popUp, 5);
        QCOMPARE(popUp.currentIndex(), -1);
        QCOMPARE(PopUpHelper::getSelectOption(&popUp), 0);
        QCOMPARE(PopUpHelper::getSelectOptionNumber(&popUp).toInt(), 0);

        // From the shipped tables, in code order, names translated at load.
        PopUpHelper::setDictOptions(&popUp, "COMTempUnit");
        QCOMPARE(popUp.count(), 2);
        QCOMPARE(popUp.itemData(0).toInt(), 0x13);
        QCOMPARE(popUp.itemText(0), QString("Fahrenheit (℉)"));
        QCOMPARE(popUp.itemData(1).toInt(), 0x31);
        PopUpHelper::setSelectOption(&popUp, 0x31);
        QCOMPARE(PopUpHelper::getSelectOption(&popUp), 0x31);

        // An unknown table name leaves the combo empty.
        PopUpHelper::setDictOptions(&popUp, "NoSuchTable");
        QCOMPARE(popUp.count(), 0);
        QCOMPARE(PopUpHelper::getSelectOption(&popUp), 0);
    }
};

// Prepares the environment before QApplication is created, then runs every slot of
// ViewControllerHelperTest.
int main(int argc, char** argv) {
    // These tests check the English interface whatever the machine's language.
    qputenv("QUILLMERE_LANGUAGE", "en");
    // Uses offscreen rendering unless a platform is already chosen, so the widget tests run
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's test mode sends standard locations to test-only directories, keeping the tests away
    // from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ViewControllerHelperTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ViewControllerHelper_qtest.moc"
