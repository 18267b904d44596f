// The record tables of a logger tab: one table per logger, the strip layout, the filter fan-out,
// and what a table looks like when drawn.
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QTableView>
#include <QtTest>

#include "base/NotificationCenter.h"
#include "controller/common/tables/DeviceDataTableView.h"
#include "controller/common/tables/DeviceDataViewController.h"
#include "controller/common/tables/RecordTableModel.h"
#include "support/ChartTestDevice.h"
#include "support/QtTestLanguage.h"

using namespace chart_fixture;

// Every slot builds its own controller or table, so only the QSettings key set in one slot is
// shared, and that slot removes it again.
class DeviceDataViewControllerTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls initMain before it creates the application, so the language is chosen
    // before any translated text is loaded.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
  private:
    // Builds `loggers` identical loggers with humidity and four readings each. setupView is called
    // before the view loads, then the window is sized to 1400 by 500 and shown. It returns null if
    // the window is never exposed, so the caller's QVERIFY fails instead of measuring widgets that
    // were never laid out.
    std::unique_ptr<DeviceDataViewController> shownTables(int loggers, bool humidity = true) {
        DeviceDataBaseViewController::DeviceList list;
        for (int i = 0; i < loggers; ++i) {
            list.push_back(
                logger(QStringLiteral("Wexa477"), humidity, readings({1, 2, 3, 4}, {5, 6, 7, 8})));
        }
        auto controller = std::make_unique<DeviceDataViewController>();
        controller->setDeviceList(std::move(list));
        controller->setupView();  // before the view loads: nothing yet
        controller->resize(1400, 500);
        controller->show();
        if (!QTest::qWaitForWindowExposed(controller.get())) return nullptr;
        return controller;
    }

  private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Each table is 420 wide, and the container is expected to be 420 times the number of loggers.
    // Only with four loggers (1680) is the slider expected, since that exceeds the 1400 window.
    void stripLayout_data() {
        QTest::addColumn<int>("loggers");
        QTest::addColumn<bool>("slider");
        QTest::addColumn<int>("width");
        QTest::newRow("one") << 1 << false << 420;
        QTest::newRow("two") << 2 << false << 840;
        QTest::newRow("three") << 3 << false << 1260;
        QTest::newRow("four") << 4 << true << 1680;
    }
    // Tables start every 400 pixels while each is 420 wide. With the slider the bottom margin is
    // 20, otherwise 5. The slider's maximum equals the container width, and moving the slider to
    // 200 scrolls the strip's horizontal bar to 200. Without the slider, viewWidth equals the
    // container width.
    void stripLayout() {
        QFETCH(int, loggers);
        QFETCH(bool, slider);
        QFETCH(int, width);
        auto controller = shownTables(loggers);
        QVERIFY(controller);
        const auto tables = controller->tables();
        QCOMPARE(tables.size(), loggers);
        QCOMPARE(controller->container()->width(), width);
        QCOMPARE(controller->slide()->isVisible(), slider);
        QCOMPARE(controller->botConstant(), slider ? 20 : 5);
        if (slider) {
            QCOMPARE(controller->slide()->maximum(), width);
            controller->slide()->setValue(200);
            QCOMPARE(controller->scrollView()->horizontalScrollBar()->value(), 200);
        } else {
            QCOMPARE(controller->viewWidth(), width);
        }
        for (int i = 0; i < tables.size(); ++i) {
            QCOMPARE(tables[i]->geometry().x(), 400 * i);
            QCOMPARE(tables[i]->width(), 420);
            // The tables fit the visible strip, so their own scroll bars stay reachable.
            QVERIFY(tables[i]->height() <= controller->scrollView()->viewport()->height());
        }
    }

    // The caption joins name and serial. The logger without humidity gets its humidity column
    // hidden rather than removed. Each table has one row per reading.
    void oneTablePerLoggerWithCaptionAndColumns() {
        auto humid = logger("Wexa477", true, readings({1, 2}, {3, 4}));
        auto dry = logger("Nerin84", false, readings({5}));
        dry->config()->Serial = QStringLiteral("SN9");
        DeviceDataViewController controller;
        controller.setDeviceList({humid, dry});
        controller.loadViewIfNeeded();
        const auto tables = controller.tables();
        QCOMPARE(tables.size(), 2);
        QCOMPARE(tables[0]->DeviceName()->text(), QStringLiteral("Wexa477(SN0001)"));
        QCOMPARE(tables[1]->DeviceName()->text(), QStringLiteral("Nerin84(SN9)"));
        QVERIFY(!tables[0]->tableView()->isColumnHidden(DeviceDataTableView::humiCol));
        QVERIFY(tables[1]->tableView()->isColumnHidden(DeviceDataTableView::humiCol));
        QCOMPARE(tables[0]->model()->rowCount(), 2);
        QCOMPARE(tables[1]->model()->rowCount(), 1);
    }

    // A start one minute past baseTime leaves 3 of A's 4 rows and 1 of B's 2. The range
    // baseTime..baseTime keeps one row in each table.
    void filterReachesEveryTableAndSurvivesANewRead() {
        DeviceDataViewController controller;
        auto a = logger("A", false, readings({1, 2, 3, 4}));
        controller.setDeviceList({a, logger("B", false, readings({5, 6}))});
        // A range given before the view loads is kept for the first tables.
        controller.filterData(baseTime().addSecs(60), std::nullopt);
        controller.loadViewIfNeeded();
        auto rows = [&] {
            QList<int> out;
            for (auto* t : controller.tables()) out << t->model()->rowCount();
            return out;
        };
        QCOMPARE(rows(), (QList<int>{3, 1}));
        controller.filterData(baseTime(), baseTime());  // both ends inclusive
        QCOMPARE(rows(), (QList<int>{1, 1}));
        // A new read of the same tab: the stored range applies to the new tables.
        a->setRecordList(readings({1, 2, 3, 4, 5}));
        // A new read with five readings rebuilds the tables under the stored range, so the rows
        // are still {1, 1}.
        controller.setupView();
        QCOMPARE(rows(), (QList<int>{1, 1}));
        // After cancelFilter(false) all rows return. A further setupView keeps them, which shows
        // the cancel also cleared the stored range.
        controller.cancelFilter(false);
        QCOMPARE(rows(), (QList<int>{5, 2}));
        controller.setupView();
        QCOMPARE(rows(), (QList<int>{5, 2}));
    }

    // A date-format change plus the settings notification must refresh the model with exactly one
    // dataChanged. The time text then follows format 4, which contains a dot. The key is removed
    // afterwards so no other slot reads it.
    void settingsChangeRedrawsTheTimeColumn() {
        DeviceDataViewController controller;
        controller.setDeviceList({logger("A", false, readings({1}))});
        controller.loadViewIfNeeded();
        RecordTableModel* model = controller.tables().front()->model();
        QSignalSpy spy(model, &QAbstractItemModel::dataChanged);
        QSettings().setValue(QStringLiteral("dateFormat"), 4);
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::SystemSettingChange));
        QCOMPARE(spy.count(), 1);
        QVERIFY(model->cellText(0, RecordTableModel::TimeColumn).contains(QLatin1Char('.')));
        QSettings().remove(QStringLiteral("dateFormat"));
    }

    // The first reading, 35, is above the 30 high limit. The tag record at baseTime plus two
    // minutes marks row 2. The checks grab the viewport after it is exposed and count coloured
    // pixels, so they test the drawing itself and not just model data.
    void drawnTableShowsAlarmAndTagColours() {
        auto device = logger("Wexa477", false, readings({35, 20, 20}));
        device->config()->TempAlarmHigh1 = 30.0f;
        device->setTagRecordList({reading(baseTime().addSecs(120), 20.0f)});
        DeviceDataTableView table;
        table.setDevice(device);
        table.setupView();
        table.resize(420, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QTableView* view = table.tableView();
        const QImage image = view->viewport()->grab().toImage();
        // visualRect is in viewport coordinates, the same coordinates as the grabbed image, so the
        // loops scan exactly one cell.
        auto countPixels = [&](int row, int column, auto test) {
            const QRect cell = view->visualRect(table.model()->index(row, column));
            int count = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) count += test(image.pixel(x, y));
            }
            return count;
        };
        // Loose thresholds let anti-aliased text pixels count as red or blue.
        auto red = [](QRgb c) { return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80; };
        auto blue = [](QRgb c) { return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80; };
        QVERIFY(countPixels(0, RecordTableModel::TempColumn, red) > 0);  // "35.0" in red
        QCOMPARE(countPixels(1, RecordTableModel::TempColumn, red), 0);
        const QRect tagCell = view->visualRect(table.model()->index(2, RecordTableModel::SnColumn));
        // The tagged row's serial cell must be more than half blue. Blue glyph pixels alone could
        // not reach that, so the cell background is drawn blue.
        QVERIFY(countPixels(2, RecordTableModel::SnColumn, blue) >
                tagCell.width() * tagCell.height() / 2);
    }
};

// QTEST_MAIN creates the application and runs initMain first, then runs every slot of the test
// object.
QTEST_MAIN(DeviceDataViewControllerTest)
#include "DeviceDataViewController_qtest.moc"
