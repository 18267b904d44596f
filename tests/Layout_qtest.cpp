#include <QAbstractButton>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>

#include "MainWindow.h"
#include "ViewController.h"
#include "base/DateHelper.h"
#include "base/LocalizedStringManager.h"
#include "controller/com/ComDeviceOverviewController.h"
#include "controller/common/tables/DeviceDataTableView.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "controller/usb/SingleOverviewController.h"
#include "support/ChartTestDevice.h"
#include "support/SummaryTestLoggers.h"
#include "support/TestWait.h"

// The main screens at an 11-point font in the interface language of the run (ctest runs this
// program once per language): no toolbar command behind the overflow arrow at 1280 pixels, no
// label, button or column title cut. Judged from font metrics, not from pixels.
class LayoutTest : public QObject {
    Q_OBJECT

    // Lays out what was shown or changed: the layout requests are posted events, each of which
    // may post its parent's.
    // Runs `check` on both summary sheets, each showing a logger in a window of a 1280-pixel
    // screen, at 11 and at 14 points; stops at the first failure.
    static void onSummarySheetsAtUserSizes(
        const std::function<void(const QString& where, SummarySheetController& sheet,
                                 QTableWidget* alarms)>& check) {
        const QFont before = QApplication::font();
        for (const int points : {11, 14}) {
            QFont font = before;
            font.setPointSize(points);
            QApplication::setFont(font);
            SingleOverviewController usb;
            ComDeviceOverviewController serial;
            for (SummarySheetController* sheet :
                 std::initializer_list<SummarySheetController*>{&usb, &serial}) {
                sheet->setDeviceList(
                    {sheet == &usb ? summarytest::usbLogger(true) : summarytest::comLogger()});
                sheet->resize(1240, 700);
                sheet->show();
                QVERIFY(QTest::qWaitForWindowExposed(sheet, test_wait::kHangMs));
                sheet->setupView();
                settleLayouts();
                check(QStringLiteral("%1 pt, %2").arg(points).arg(sheet->metaObject()->className()),
                      *sheet, sheet == &usb ? usb.AlarmTableView() : serial.AlarmTableView());
                if (QTest::currentTestFailed()) break;
            }
            if (QTest::currentTestFailed()) break;
        }
        QApplication::setFont(before);
    }

    static void settleLayouts() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

  private slots:
    void initTestCase() {
        QFont font = QApplication::font();
        font.setPointSize(11);
        QApplication::setFont(font);
        qInfo("language %s", qPrintable(LocalizedStringManager::sharedInstance().languageTag()));
    }

    void toolbarFitsAt1280() {
        for (const bool compliance : {false, true}) {
            QSettings().setValue("fda", compliance);
            MainWindow window;
            window.resize(1280, 800);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
            QToolBar* bar = window.toolBar();
            auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
            QVERIFY(!overflow || !overflow->isVisible());
            for (QAction* item : window.toolbarItems()) {
                if (!item->isVisible()) continue;
                QWidget* button = bar->widgetForAction(item);
                QVERIFY2(button && button->isVisible(), qPrintable(item->objectName()));
                QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(item->objectName()));
            }
            QSettings().remove("fda");
        }
    }

    // At 14 points in a window 1240 pixels wide the commands keep their labels (on two lines,
    // in a smaller type if need be, never below 9 points), and none goes behind the overflow.
    void toolbarKeepsItsLabelsAt14Points() {
        const QFont before = QApplication::font();
        QFont font = before;
        font.setPointSize(14);
        QApplication::setFont(font);
        MainWindow window;
        window.resize(1240, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QToolBar* bar = window.toolBar();
        QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(bar->font().pointSizeF() >= MainWindow::kSmallestLabelPoints);
        auto* overflow = bar->findChild<QToolButton*>("qt_toolbar_ext_button");
        QVERIFY(!overflow || !overflow->isVisible());
        for (QAction* item : window.toolbarItems()) {
            if (!item->isVisible()) continue;
            QWidget* button = bar->widgetForAction(item);
            QVERIFY2(button && button->isVisible(), qPrintable(item->objectName()));
            QVERIFY2(bar->rect().contains(button->geometry()), qPrintable(item->objectName()));
        }
        // Back at the usual size, the labels take the window's own type again.
        QApplication::setFont(before);
        QUILLMERE_TRY_COMPARE(bar->font().pointSizeF(), window.font().pointSizeF());
    }

    // The summary sheets fit a window on a 1280-pixel screen at 11 and at 14 points: their
    // field grids put fewer pairs on a row rather than scroll sideways.
    void summarySheetsNeedNoSidewaysScrolling() {
        onSummarySheetsAtUserSizes([](const QString& where, SummarySheetController& sheet,
                                      QTableWidget*) {
            QVERIFY2(sheet.scrollView()->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1: %2 px too wide")
                                    .arg(where)
                                    .arg(sheet.scrollView()->horizontalScrollBar()->maximum())));
        });
    }

    // The alarm zones' table of both summary sheets at 11 and 14 points: every title shows
    // whole (wrapped at its spaces, within the header's height) and every threshold, delay and
    // state on one line in its column.
    void alarmTableShowsWholeTitlesAndCells() {
        onSummarySheetsAtUserSizes([](const QString& where, SummarySheetController&,
                                      QTableWidget* alarms) { checkTable(alarms, where); });
    }

    void screensShowTheirTextsWhole() {
        MainWindow window;
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test_wait::kHangMs));
        checkTexts(&window, "empty window");

        ViewController* vc = window.viewController();
        auto* tab = new MultiDeviceTabViewController(vc);
        tab->setDeviceList({chart_fixture::logger(
            "Wexa477Q", true, chart_fixture::readings({20.5, 21.5, -12.25}, {50, 51, 52}))});
        vc->addTab(tab, "Wexa477Q");
        tab->loadViewIfNeeded();
        vc->setCurrentIndex(0);
        for (int i = 0; i < tab->count(); ++i) {
            tab->setCurrentIndex(i);
            settleLayouts();
            checkTexts(tab->widget(i), qPrintable(tab->tabText(i)));
        }
    }

    void readingTableShowsWholeTimesAndTitles() {
        DeviceDataTableView table;
        const auto device = chart_fixture::logger(
            "Wexa477Q", true,
            {chart_fixture::reading(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), 21.0f,
                                    50.0f)});
        table.setDevice(device);
        table.setupView();
        table.resize(std::max(420, table.preferredWidth()), 400);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table, test_wait::kHangMs));
        QTableView* view = table.tableView();
        const QFontMetrics cells(view->font());
        const QString time = view->model()->index(0, 1).data().toString();
        QVERIFY(!time.isEmpty());
        QVERIFY2(cells.horizontalAdvance(time) + 6 <= view->columnWidth(1), qPrintable(time));
        QHeaderView* header = view->horizontalHeader();
        const QFontMetrics titles(header->font());
        for (int column = 0; column < view->model()->columnCount(); ++column) {
            if (view->isColumnHidden(column)) continue;
            const QString title = view->model()->headerData(column, Qt::Horizontal).toString();
            const QRect needed = titles.boundingRect(
                QRect(0, 0, header->sectionSize(column) - 6, 1000), Qt::TextWordWrap, title);
            QVERIFY2(needed.height() <= header->height(), qPrintable(title));
            // A piece longer than its column would be cut where no line may break.
            for (const QString& piece : DeviceDataTableView::unbreakablePieces(title))
                QVERIFY2(titles.horizontalAdvance(piece) <= header->sectionSize(column),
                         qPrintable(title));
        }
    }

  private:
    // No title of `table` is cut: its longest word fits its column and the wrapped title the
    // header's height; no cell text is wider than its column.
    static void checkTable(QTableWidget* table, const QString& where) {
        QVERIFY(table && table->isVisible());
        QHeaderView* header = table->horizontalHeader();
        const QFontMetrics titles(header->font());
        const QFontMetrics cells(table->font());
        QVERIFY2(header->length() <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1: columns run past the table").arg(where)));
        for (int column = 0; column < table->columnCount(); ++column) {
            const int width = header->sectionSize(column);
            const QString title = table->horizontalHeaderItem(column)->text();
            for (const QString& piece : DeviceDataTableView::unbreakablePieces(title))
                QVERIFY2(titles.horizontalAdvance(piece) + 8 <= width,
                         qPrintable(QStringLiteral("%1: title \"%2\" cut in %3 px")
                                        .arg(where, title)
                                        .arg(width)));
            const QRect wrapped =
                titles.boundingRect(QRect(0, 0, width - 8, 10000), Qt::TextWordWrap, title);
            QVERIFY2(wrapped.height() <= header->height(),
                     qPrintable(QStringLiteral("%1: title \"%2\" needs %3 px of height, has %4")
                                    .arg(where, title)
                                    .arg(wrapped.height())
                                    .arg(header->height())));
            for (int row = 0; row < table->rowCount(); ++row) {
                const QString text = table->item(row, column)->text();
                QVERIFY2(cells.horizontalAdvance(text) + 6 <= width,
                         qPrintable(QStringLiteral("%1: cell \"%2\" elided in %3 px")
                                        .arg(where, text)
                                        .arg(width)));
            }
        }
    }

    // Every visible single-line label and every button is at least as wide as its text.
    static void checkTexts(QWidget* root, const char* screen) {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(root->window()) || label->wordWrap() || label->text().isEmpty())
                continue;
            if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text())) continue;
            const QFontMetrics metrics(label->font());
            for (const QString& line : label->text().split('\n')) {
                const int needed = metrics.horizontalAdvance(line);
                QVERIFY2(needed <= label->contentsRect().width(),
                         qPrintable(QString("%1: label \"%2\" needs %3, has %4")
                                        .arg(screen, line)
                                        .arg(needed)
                                        .arg(label->contentsRect().width())));
            }
        }
        for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(root->window()) || button->text().isEmpty()) continue;
            if (qobject_cast<QToolButton*>(button)) continue;  // checked with the toolbar
            QVERIFY2(button->width() >= button->sizeHint().width(),
                     qPrintable(QString("%1: button \"%2\" needs %3, has %4")
                                    .arg(screen, button->text())
                                    .arg(button->sizeHint().width())
                                    .arg(button->width())));
        }
    }
};

QTEST_MAIN(LayoutTest)
#include "Layout_qtest.moc"
