// The several-logger summary sheets as widgets: columns, the time filter, late loggers.
#include <QApplication>
#include <QHeaderView>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include "base/NotificationCenter.h"
#include "controller/common/summary/DataOverviewController.h"
#include "controller/common/summary/MultiOverviewController.h"
#include "controller/common/summary/MultiSummaryContent.h"
#include "controller/common/summary/SummaryTableModel.h"
#include "support/SummaryTestLoggers.h"

using namespace summarytest;
using M = MultiSummaryContent;

namespace {

// Builds a USB logger with humidity whose readings run every ten minutes from 09:00 to 12:00 with
// both ends included. That gives 19 readings, the count the sheets show when no filter is set. The
// range 10:00 to 11:00 covers 7 of them.
std::shared_ptr<SummaryTestLogger> hourly() {
    auto logger = usbLogger(true);
    logger->setRecordList(series(at(2026, 3, 1, 9), at(2026, 3, 1, 12), 10));
    return logger;
}

// Column 0 of the model holds the row labels, and each logger's column follows from column 1. The
// text is read from the model, so it does not depend on how the cell is drawn.
QString cell(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}

}  // namespace

class OverviewControllersTest : public QObject {
    Q_OBJECT

  private slots:
    // The list names `a` twice, and the sheet keeps one column per distinct logger. So there are
    // three model columns (labels, a, b) and two dataDict entries. The display role of the header
    // shows the name, and UserRole carries the logger identifier.
    void dataOverviewShowsOneColumnPerLogger() {
        DataOverviewController sheet;
        sheet.setSummarySettings(settings());
        auto a = hourly();
        auto b = comLogger();
        sheet.setDeviceList({a, b, a});
        sheet.setupView();
        sheet.resize(800, 600);
        sheet.show();
        QTableView* view = sheet.tableView();
        QCOMPARE(view->model()->rowCount(), M::kRows);
        QCOMPARE(view->model()->columnCount(), 3);  // labels + two loggers (a once)
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("Wexa477"));
        QCOMPARE(view->model()->headerData(2, Qt::Horizontal, Qt::UserRole).toString(),
                 b->identifier());
        QCOMPARE(view->columnWidth(1), 200);
        QCOMPARE(cell(view, M::ReadingCount, 0), QString("已记录次数"));
        QCOMPARE(cell(view, M::ReadingCount, 1), QString("19"));
        QCOMPARE(cell(view, M::MaxTemp, 1), QString("38.0℃"));  // recomputed: 20 + 18
        QCOMPARE(sheet.dataDict().size(), 2);
    }

    // On a loaded sheet, filterData recomputes the column from the readings in the range alone.
    // Posting SystemSettingChange rebuilds the columns, and the count staying at 7 shows that the
    // rebuild reuses the stored range. cancelFilter(false) brings back all 19 readings in one
    // logger column.
    void filterAndCancel() {
        DataOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({hourly()});
        sheet.loadViewIfNeeded();
        QTableView* view = sheet.tableView();
        sheet.filterData(at(2026, 3, 1, 10), at(2026, 3, 1, 11));
        QCOMPARE(cell(view, M::ReadingCount, 1), QString("7"));
        QCOMPARE(cell(view, M::Period, 1), QString("0D 1H 0M 0S"));
        // A rebuild (after a settings change) keeps the range.
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::SystemSettingChange));
        QCOMPARE(cell(view, M::ReadingCount, 1), QString("7"));
        // A range without readings.
        sheet.filterData(at(2027, 1, 1, 0), std::nullopt);
        QCOMPARE(cell(view, M::ReadingCount, 1), QString("0"));
        QCOMPARE(cell(view, M::MaxTemp, 1), QString("N/A"));
        QCOMPARE(cell(view, M::FirstReading, 1), QString("N/A"));
        sheet.cancelFilter(false);
        QCOMPARE(cell(view, M::ReadingCount, 1), QString("19"));
        QCOMPARE(view->model()->columnCount(), 2);
    }

    // setupView and filterData before the sheet is shown create no logger columns yet. show()
    // loads the view and applies the pending range then.
    void filterBeforeLoadIsAppliedWhenShown() {
        DataOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({hourly()});
        sheet.setupView();
        sheet.filterData(at(2026, 3, 1, 10), at(2026, 3, 1, 11));
        QCOMPARE(sheet.tableModel()->loggerColumnCount(), 0);
        sheet.show();
        QCOMPARE(cell(sheet.tableView(), M::ReadingCount, 1), QString("7"));
        // Such a sheet follows a settings change too.
        const auto logger = std::static_pointer_cast<SummaryTestLogger>(sheet.firstDevice());
        logger->updateConfig([](DeviceConfig& config) { config.Serial = QStringLiteral("X9"); });
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::SystemSettingChange));
        QCOMPARE(cell(sheet.tableView(), M::Serial, 1), QString("X9"));

        // A cancel before load drops the pending range.
        DataOverviewController other;
        other.setSummarySettings(settings());
        other.setDeviceList({hourly()});
        // A cancel given before the view loads drops the stored range, so the first load shows the
        // unfiltered count.
        other.filterData(at(2026, 3, 1, 10), at(2026, 3, 1, 11));
        other.cancelFilter(false);
        other.loadViewIfNeeded();
        QCOMPARE(cell(other.tableView(), M::ReadingCount, 1), QString("19"));
    }

    // A sheet loaded with no loggers has no columns. Loggers handed over later, followed by
    // setupView, get the logger's full statistics (26.5 ℃, 3 readings) instead of an empty
    // recompute.
    void loggersHandedOverAfterLoadGetTheirRealStatistics() {
        DataOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.loadViewIfNeeded();
        QCOMPARE(sheet.tableModel()->loggerColumnCount(), 0);
        sheet.setDeviceList({usbLogger(true)});
        sheet.setupView();
        QCOMPARE(cell(sheet.tableView(), M::MaxTemp, 1), QString("26.5℃"));
        QCOMPARE(cell(sheet.tableView(), M::ReadingCount, 1), QString("3"));
    }

    // This sheet shows each logger's own statistics rather than recomputing them. A filter over
    // 2027, where the logger has no readings, still leaves its count at 3. The duplicate `a`
    // collapses into one column. `b` has no humidity, so its humidity row reads N/A.
    void multiOverviewShowsTheLoggersOwnFiguresAndIgnoresTheFilter() {
        MultiOverviewController sheet;
        sheet.setSummarySettings(settings());
        auto a = usbLogger(true);
        auto b = usbLogger(false);
        sheet.setDeviceList({a, a, b});
        sheet.loadViewIfNeeded();
        QTableView* view = sheet.tableView();
        QCOMPARE(view->model()->columnCount(), 3);
        QCOMPARE(cell(view, M::MaxTemp, 1), QString("26.5℃"));  // the logger's own statistics
        QCOMPARE(cell(view, M::MaxHumi, 2), QString("N/A"));
        sheet.filterData(at(2027, 1, 1, 0), at(2027, 1, 2, 0));
        QCOMPARE(cell(view, M::ReadingCount, 1), QString("3"));

        // A logger no longer listed loses its column; the same logger again keeps one.
        sheet.setDeviceList({b, b});
        // Rebuilding with only `b` drops a's column and its dataDict entry, leaving labels plus
        // one column.
        sheet.setupView();
        QCOMPARE(view->model()->columnCount(), 2);
        QCOMPARE(view->model()->headerData(1, Qt::Horizontal).toString(), QString("Wexa477T"));
        QCOMPARE(sheet.dataDict().size(), 1);
    }
};

// The run is headless unless a platform is already chosen. The language is set so labels come out
// as the Chinese texts the checks compare against. QStandardPaths test mode sends the standard
// locations to test directories.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    OverviewControllersTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OverviewControllers_qtest.moc"
