#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <cerrno>

#include "MainWindow.h"
#include "ViewController.h"
#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "devices/DeviceAccess.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/UserLog.h"
#include "support/ChartTestDevice.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/CustomToolbarItem.h"
#include "until/widgets/ToolbarIcons.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace std::chrono_literals;
using Request = ViewControllerHelper::AlertRequest;

// The main window as a desktop program: images, shortcuts, the exit command, the compliance
// items, the empty window, and the commands' questions.
class MainWindowDesktopTest : public QObject {
    Q_OBJECT
  private slots:
    void init() {
        requests_.clear();
        answer_ = ViewControllerHelper::SecondButtonReturn;
        ViewControllerHelper::setAlertPresenter(
            [this](const Request& request, ViewControllerHelper::CompletionHandler respond) {
                requests_.append(request);
                if (respond) respond(answer_);
            });
        quits_ = 0;
        ProgramLifecycle::setQuitHook([this] { ++quits_; });
        QSettings().remove("fda");
    }
    void cleanup() {
        ViewControllerHelper::setAlertPresenter({});
        ProgramLifecycle::setQuitHook({});
        QSettings().remove("fda");
    }

    // Every command has an image (theme or bundled), and a disabled command looks different.
    void everyCommandHasAnImage() {
        for (const QString& image : ToolbarIcons::images()) {
            QVERIFY2(QFile::exists(ToolbarIcons::fallbackPath(image)), qPrintable(image));
            QVERIFY2(!ToolbarIcons::themeName(image).isEmpty(), qPrintable(image));
            QVERIFY2(!QIcon(ToolbarIcons::fallbackPath(image)).pixmap(24).isNull(),
                     qPrintable(image));
        }
        MainWindow window;
        QSet<QString> images;
        for (QAction* item : window.toolbarItems()) {
            QVERIFY2(!item->icon().isNull(), qPrintable(item->objectName()));
            images.insert(item->property("image").toString());
        }
        QCOMPARE(images.size(), window.toolbarItems().size());  // no two commands look alike
        const QIcon icon = window.saveDataItem->icon();
        QVERIFY(icon.pixmap(24, QIcon::Normal).toImage() !=
                icon.pixmap(24, QIcon::Disabled).toImage());
    }

    void shortcutsAndTooltips_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("read") << "readDataItem" << QKeySequence(QKeySequence::Refresh);
        QTest::newRow("save") << "saveDataItem" << QKeySequence(QKeySequence::Save);
        QTest::newRow("import") << "importItem" << QKeySequence(QKeySequence::Open);
        QTest::newRow("filter") << "filterDataItem" << QKeySequence(QKeySequence::Find);
        QTest::newRow("help") << "helpItem" << QKeySequence(QKeySequence::HelpContents);
        QTest::newRow("export") << "exportDataItem" << QKeySequence("Ctrl+E");
        QTest::newRow("history") << "historyItem" << QKeySequence("Ctrl+H");
        QTest::newRow("exit") << "exitItem" << QKeySequence("Ctrl+Q");
    }
    void shortcutsAndTooltips() {
        QFETCH(QString, item);
        QFETCH(QKeySequence, shortcut);
        MainWindow window;
        auto* action = window.findChild<QAction*>(item);
        QVERIFY(action);
        QCOMPARE(action->shortcut(), shortcut);
        QVERIFY2(action->toolTip().contains(shortcut.toString(QKeySequence::NativeText)),
                 qPrintable(action->toolTip()));
        QVERIFY(action->toolTip().startsWith(action->text()));
    }

    // Every command is reachable from the keyboard, each by a key of its own.
    void everyCommandHasItsOwnShortcut() {
        MainWindow window;
        QSet<QString> keys;
        for (QAction* item : window.toolbarItems()) {
            QVERIFY2(!item->shortcut().isEmpty(), qPrintable(item->objectName()));
            keys.insert(item->shortcut().toString());
        }
        QCOMPARE(keys.size(), window.toolbarItems().size());
    }

    // A plugged logger that may not be opened is told in the window, with the command that
    // installs the udev rules by their full path; the warning comes once per device node. The
    // notice takes the place of "plug in a logger": the logger is plugged in.
    void permissionProblemIsShownInTheWindow() {
        MainWindow window;
        DeviceAccess::reportOpenFailure(QStringLiteral("/dev/hidraw7"), EACCES);
        DeviceAccess::reportOpenFailure(QStringLiteral("/dev/hidraw7"), EACCES);
        DeviceAccess::reportOpenFailure(QStringLiteral("/dev/hidraw8"), ENOENT);  // not ours
        QUILLMERE_TRY_COMPARE(requests_.size(), qsizetype(1));
        QApplication::processEvents();
        QCOMPARE(requests_.size(), qsizetype(1));
        QCOMPARE(requests_[0].kind, ViewControllerHelper::AlertKind::Warning);
        // Where the rules are here (a test program has none beside it) decides the notice.
        const QString notice =
            MainWindow::permissionText(QStringLiteral("/dev/hidraw7"), DeviceAccess::rules());
        QVERIFY(notice.contains(QStringLiteral("/dev/hidraw7")));
        QCOMPARE(requests_[0].message, notice);
        QVERIFY2(window.emptyHint()->text().startsWith(notice),
                 qPrintable(window.emptyHint()->text()));
        QVERIFY(!window.emptyHint()->text().contains(QString::fromUtf8("请插入记录仪")));
        QVERIFY(window.emptyHint()->text().contains(QString::fromUtf8("历史数据")));
    }

    // The notice for each place the rules can be: not found, beside the program, in force.
    void permissionTextFollowsWhereTheRulesAre() {
        const QString node = QStringLiteral("/dev/hidraw3");
        const QString missing = MainWindow::permissionText(node, {});
        QVERIFY2(missing.contains(QLatin1String("70-quillmere.rules")), qPrintable(missing));
        QVERIFY(!missing.contains(QLatin1String("sudo")));

        const QString copy = QStringLiteral("/opt/quillmere/lib/udev/rules.d/70-quillmere.rules");
        const QString install = MainWindow::permissionText(node, {copy, false});
        QVERIFY(install.contains(DeviceAccess::installCommand(copy)));

        const QString active = QStringLiteral("/usr/lib/udev/rules.d/70-quillmere.rules");
        const QString apply = MainWindow::permissionText(node, {active, true});
        QVERIFY(apply.contains(active));
        QVERIFY(apply.endsWith(DeviceAccess::applyCommand()));
        QVERIFY(!apply.contains(QLatin1String("install ")));
    }

    // The shortcuts belong to the window: they work whatever widget has the focus, with no
    // focus widget at all, and with the command's button hidden in a narrow toolbar.
    void shortcutsAreWindowWide() {
        MainWindow window;
        window.resize(300, 400);  // most buttons go behind the toolbar's overflow
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, test_wait::kHangMs));
        for (QAction* item : window.toolbarItems()) {
            QCOMPARE(item->shortcutContext(), Qt::WindowShortcut);
            QVERIFY2(window.actions().contains(item), qPrintable(item->objectName()));
        }
        // The cancel-filter command is enabled here only to see its key arrive; with no tab open
        // it does nothing.
        window.cancelFilterItem->setCustomEnabled(true);
        QSignalSpy triggered(window.cancelFilterItem, &QAction::triggered);
        if (QWidget* focus = window.focusWidget()) focus->clearFocus();
        QVERIFY(!window.focusWidget());
        QTest::keySequence(&window, window.cancelFilterItem->shortcut());
        QCOMPARE(triggered.count(), 1);
    }

    void complianceItemsOnlyInComplianceMode() {
        for (const bool compliance : {false, true}) {
            if (compliance) QSettings().setValue("fda", true);
            MainWindow window;
            window.resize(1600, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
            for (QAction* item :
                 {static_cast<QAction*>(window.signItem), static_cast<QAction*>(window.logItem),
                  static_cast<QAction*>(window.userItem)}) {
                QCOMPARE(item->isVisible(), compliance);
                QWidget* button = window.toolBar()->widgetForAction(item);
                QCOMPARE(button && button->isVisible(), compliance);
            }
            QVERIFY(window.toolBar()->widgetForAction(window.sysSettingItem)->isVisible());
        }
    }

    void emptyWindowSaysHowToStart() {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        QVERIFY(window.emptyHint()->isVisible());
        QVERIFY(window.emptyHint()->text().contains(QString::fromUtf8("历史数据")));
        auto* tab = new MultiDeviceTabViewController(window.viewController());
        tab->setDeviceList(
            {chart_fixture::logger("Wexa477Q", true, chart_fixture::readings({20, 21}, {50, 51}))});
        window.viewController()->addTab(tab, "Wexa477Q");
        QVERIFY(!window.emptyHint()->isVisible());
        QVERIFY(window.viewController()->isVisible());
        window.viewController()->setCurrentIndex(0);
        window.viewController()->closeTab();
        QUILLMERE_TRY_VERIFY(window.emptyHint()->isVisible());
    }

    // Exit asks; "取消" leaves everything, "确定" writes the audit entry and then quits. Closing
    // the window is the same question.
    void exitAsksThenAuditsAndQuits() {
        QTemporaryDir dir;
        QVERIFY(Database::sharedInstance().open(dir.filePath("database.db")));
        QSettings().setValue("fda", true);
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        const auto exitEntries = [] {
            int n = 0;
            for (const UserLog& entry : Database::sharedInstance().fetchAll<UserLog>())
                if (entry.opttype == 8 && entry.type == 0) ++n;
            return n;
        };

        window.exitItem->trigger();
        QCOMPARE(requests_.size(), 1);
        QCOMPARE(requests_[0].title, QString::fromUtf8("退出系统"));
        QCOMPARE(requests_[0].message, QString::fromUtf8("是否退出系统?"));
        QCOMPARE(requests_[0].kind, ViewControllerHelper::AlertKind::Question);
        QCOMPARE(quits_, 0);
        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        QCOMPARE(exitEntries(), 0);

        QVERIFY(!window.close());  // the window stays until the exit is confirmed
        QCOMPARE(requests_.size(), 2);
        QVERIFY(window.isVisible());

        answer_ = ViewControllerHelper::FirstButtonReturn;
        window.close();
        QCOMPARE(requests_.size(), 3);
        QCOMPARE(quits_, 1);
        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        QCOMPARE(exitEntries(), 1);
        QVERIFY(Database::sharedInstance().close(test_wait::kHang));
    }

    // While the question shows, a second request does not ask again.
    void exitIsAskedOnceAtATime() {
        ViewControllerHelper::CompletionHandler pending;
        ViewControllerHelper::setAlertPresenter(
            [&](const Request& request, ViewControllerHelper::CompletionHandler respond) {
                requests_.append(request);
                pending = std::move(respond);
            });
        MainWindow window;
        window.viewController()->exitApplication();
        window.viewController()->exitApplication();
        QCOMPARE(requests_.size(), 1);
        pending(ViewControllerHelper::SecondButtonReturn);
        window.viewController()->exitApplication();
        QCOMPARE(requests_.size(), 2);
        QCOMPARE(quits_, 0);
    }

    // Stop logging and quick reset cannot be undone: Enter must not confirm them.
    void destructiveQuestionsDefaultToCancel() {
        MainWindow window;
        window.viewController()->stopLogging();
        window.viewController()->formatData();
        QCOMPARE(requests_.size(), 2);
        for (const Request& request : std::as_const(requests_)) {
            QCOMPARE(request.defaultButton, 1);
            QCOMPARE(request.kind, ViewControllerHelper::AlertKind::Warning);
        }
    }

    // The mail carries every reading, so the filter is dropped first, on screen too.
    void sendMailCancelsTheFilterFirst() {
        MainWindow window;
        ViewController* vc = window.viewController();
        auto* tab = new MultiDeviceTabViewController(vc);
        const auto device = chart_fixture::logger(
            "Wexa477Q", true, chart_fixture::readings({20, 21, 22, 23}, {50, 51, 52, 53}));
        tab->setDeviceList({device});
        vc->addTab(tab, "Wexa477Q");
        tab->loadViewIfNeeded();
        vc->setCurrentIndex(0);
        vc->setToolbarEnabled();
        QVERIFY(vc->toolbarState().sendMail);
        const QDateTime start = chart_fixture::baseTime().addSecs(60);
        vc->didFilter(nullptr, start, start.addSecs(60));
        QVERIFY(vc->fStartTime.has_value());

        vc->sendMail();
        QVERIFY(!vc->fStartTime.has_value());
        QVERIFY(!vc->fEndTime.has_value());
        auto* chart = tab->findChild<PlotDataViewController*>();
        QVERIFY(chart);
        QVERIFY(!chart->state().startTime.has_value());
        QCOMPARE(chart->state().kept(0).size(), std::size_t(4));
    }

    // The chart's two choices are separate groups: choosing a mode keeps the axis choice.
    void chartRadioGroupsAreIndependent() {
        PlotDataViewController chart;
        chart.show();
        QVERIFY(chart.timeRadio()->isChecked());
        QVERIFY(chart.tempRadio()->isChecked());
        chart.humiRadio()->click();
        QVERIFY(chart.timeRadio()->isChecked());
        QVERIFY(!chart.snRadio()->isChecked());
        chart.snRadio()->click();
        QVERIFY(chart.humiRadio()->isChecked());
        QVERIFY(!chart.timeRadio()->isChecked());
        QVERIFY(!chart.tempRadio()->isChecked());
    }

    // Saved and imported reads are told apart from a connected logger's tab (its model name).
    void savedAndImportedTabsAreNamedApart() {
        DeviceLog row;
        row.logName = "QZA7031928_1";
        row.logTime = QDateTime(QDate(2026, 12, 13), QTime(16, 5, 9));
        const QString title = ViewController::savedReadsTabTitle({row}, 1);
        QVERIFY2(title.startsWith("QZA7031928_1 (") && title.contains("16:05:09"),
                 qPrintable(title));
        QCOMPARE(ViewController::savedReadsTabTitle({row, row, row}, 2),
                 QString::fromUtf8("历史数据 (2)"));
        QCOMPARE(ViewController::importTabTitle("Wexa477Q", "/home/u/trip 3.qvnd"),
                 QString("Wexa477Q (trip 3.qvnd)"));
    }

  private:
    QList<Request> requests_;
    int answer_ = ViewControllerHelper::SecondButtonReturn;
    int quits_ = 0;
};

int main(int argc, char** argv) {
    // These tests read the program's own (Chinese) texts whatever the machine's language.
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    MainWindowDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "MainWindowDesktop_qtest.moc"
