// A two-probe serial logger set to Fahrenheit, in every view that shows its temperatures: the
// history list, the saved read's summary sheet, the live summary's alarm table, the record
// table's colours, the chart's alarm zones and the report's summary text. Each shows the
// logger's own Celsius values and its second probe's Celsius limits converted, as the live
// summary and the alarm counts do; the stored values stay as the logger gave them.
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "controller/com/ComSummaryContent.h"
#include "controller/common/chart/PlotSeriesBuilder.h"
#include "controller/common/chart/PlotState.h"
#include "controller/common/history/DatabaseSelectorTableModel.h"
#include "controller/common/history/DatabaseSelectorViewController.h"
#include "controller/common/history/SavedReads.h"
#include "controller/common/summary/MultiOverviewController.h"
#include "controller/common/summary/MultiSummaryContent.h"
#include "controller/common/tables/DeviceDataTableView.h"
#include "controller/common/tables/DeviceDataViewController.h"
#include "controller/common/tables/RecordTableModel.h"
#include "devices/LoggerUnit.h"
#include "model/Database.h"
#include "support/FahrenheitTwoProbeLogger.h"
#include "until/reports/ReportSummaryContent.h"

using namespace summarytest;
using M = MultiSummaryContent;

namespace {
QString cell(QTableView* view, int row, int column) {
    return view->model()->index(row, column).data().toString();
}
}  // namespace

class FahrenheitTwoProbeViewsTest : public QObject {
    Q_OBJECT

  private slots:
    void historyColumnsShowTheReadsUnit() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Database& db = Database::sharedInstance();
        QVERIFY(db.open(dir.filePath("database.db")));
        const auto logger = fahrenheit_two_probe::logger();
        DeviceLog row =
            SavedReads::makeDeviceLog(*logger, QStringLiteral("id-f"), at(2026, 3, 1, 11));
        // What is stored stays as the logger gave it.
        QCOMPARE(row.maxTemp, 32.0f);
        QCOMPARE(row.maxHumi, 24.0f);
        QVERIFY(db.insertAndWait(row));
        {
            DatabaseSelectorViewController picker(db);
            auto* model = picker.tableModel();
            QCOMPARE(model->rowCount(), 1);
            const auto text = [model](int column) {
                return model->index(0, column).data().toString();
            };
            QCOMPARE(text(DatabaseSelectorTableModel::TMaxColumn), QString("89.6"));
            QCOMPARE(text(DatabaseSelectorTableModel::TMinColumn), QString("64.4"));
            QCOMPARE(text(DatabaseSelectorTableModel::HMaxColumn), QString("75.2"));
            QCOMPARE(text(DatabaseSelectorTableModel::HMinColumn), QString("37.4"));
        }
        db.close();
    }

    void savedReadSummaryAgreesWithTheLiveOne() {
        const auto logger = fahrenheit_two_probe::logger();
        MultiOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({logger});
        sheet.loadViewIfNeeded();
        QTableView* view = sheet.tableView();
        // Every value with its unit, the second probe named apart from the first.
        QCOMPARE(cell(view, M::MaxTemp, 1), QString("89.6℉"));
        QCOMPARE(sheet.label()[M::MaxHumi], QString("最大值(温度2)"));
        QCOMPARE(sheet.label()[M::HumiAlarmLow], QString("低于1:(温度2)"));
        QCOMPARE(cell(view, M::MaxTemp + 1, 1), QString("64.4℉"));
        QCOMPARE(cell(view, M::MaxTemp + 2, 1), QString("78.1℉"));
        QCOMPARE(cell(view, M::MaxHumi, 1), QString("75.2℉"));
        QCOMPARE(cell(view, M::MaxHumi + 1, 1), QString("37.4℉"));
        QCOMPARE(cell(view, M::MaxHumi + 2, 1), QString("53.6℉"));
        QCOMPARE(cell(view, M::MeanKineticTemp, 1), QString("78.0℉"));  // from the readings
        QCOMPARE(cell(view, M::HumiAlarmLow - 1, 1), QString("77.0℉"));
        QCOMPARE(cell(view, M::HumiAlarmLow, 1), QString("35.6℉"));

        // The live sheet says the same.
        const ComSummaryContent live = buildComSummary(*logger, settings());
        QCOMPARE(live.tempMax, QString("89.6"));
        QCOMPARE(live.tempMin, QString("64.4"));
        QCOMPARE(live.tempAvg, QString("78.1"));
        QCOMPARE(live.humiMax, QString("75.2"));
        // ... and its alarm table gives the second probe's limits in °F.
        QVERIFY(live.alarm[1][3].startsWith(QStringLiteral("77.0")));
        QVERIFY(live.alarm[1][5].startsWith(QStringLiteral("35.6")));

        // Statistics computed afresh over a time range are in the readings' unit already, and
        // count no second-probe alarm: every second reading lies inside the converted limits.
        const auto statistics = M::statisticsOver(*logger, *logger->readings());
        QCOMPARE(statistics->HHCount.value_or(0), 0);
        QCOMPARE(statistics->HLCount.value_or(0), 0);
        const QStringList filtered = M::column(*logger, statistics.get(), *logger->readings(),
                                               settings(), M::StatisticsSource::Readings);
        QCOMPARE(filtered[M::MaxTemp], QString("89.6℉"));
        QCOMPARE(filtered[M::MaxHumi], QString("75.2℉"));
    }

    void recordTableColoursOnlyReadingsBeyondTheConvertedLimits() {
        const auto logger = fahrenheit_two_probe::logger();
        DeviceDataViewController page;
        page.setDeviceList({logger});
        page.loadViewIfNeeded();
        page.setupView();
        QCOMPARE(page.tables().size(), 1);
        RecordTableModel* model = page.tables().first()->model();
        model->setDarkOverride(false);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(model->textColor(row, RecordTableModel::HumiColumn, false), QColor(Qt::black));
        }
        QCOMPARE(model->textColor(1, RecordTableModel::TempColumn, false), QColor(Qt::red));
        QCOMPARE(*model->maxHumi, 77.0f);
        QCOMPARE(*model->minHumi, LoggerUnit::toFahrenheit(2.0f));
    }

    void chartZonesUseTheConvertedLimits() {
        const auto logger = fahrenheit_two_probe::logger();
        PlotState state;
        state.deviceList = {logger};
        state.mode = PlotMode::Temperature;
        state.axis = PlotAxisType::SerialNumber;
        state.tempUnits = QStringLiteral("°F");
        state.filterData(std::nullopt, std::nullopt);
        const auto series = PlotSeriesBuilder::getPlotLine(state, false);
        const auto points = [&series](const QString& suffix) {
            int count = 0;
            for (const PlotSeries& s : series) {
                if (!s.identifier.endsWith(suffix)) continue;
                for (double y : s.ys()) count += std::isnan(y) ? 0 : 1;
            }
            return count;
        };
        QCOMPARE(points(QStringLiteral(":alarmhumihigh")), 0);
        QCOMPARE(points(QStringLiteral(":alarmhumilow")), 0);
        QCOMPARE(points(QStringLiteral(":alarmtemphigh")), 1);
    }

    void reportSummaryPrintsTheConvertedLimits() {
        const auto logger = fahrenheit_two_probe::logger();
        const ReportSummary r = ReportSummary::build(
            ReportSummaryInput::fromDevice(*logger, at(2026, 3, 5, 12)), settings());
        QStringList limits;
        for (const auto& row : r.alarms.rows) limits << row.limit;
        const QString all = limits.join(QLatin1Char('|'));
        QVERIFY2(all.contains(QStringLiteral("77.0")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("35.6")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("25.0")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral(" 2.0")), qPrintable(all));
    }
};

QTEST_MAIN(FahrenheitTwoProbeViewsTest)
#include "FahrenheitTwoProbeViews_qtest.moc"
