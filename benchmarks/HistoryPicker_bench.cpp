// The history at the sizes users reach: the picker listing 10,000 saved reads, and 10 saved
// reads of 100,000 readings each opened together into one several-logger tab (archives loaded
// from the store, loggers decoded, every view of the tab set up and drawn once).
// Goals: listing well under a second, opening under two. Runs offscreen.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QUuid>
#include <cmath>
#include <memory>

#include "BenchLogger.h"
#include "ViewController.h"
#include "controller/common/DatabaseSelectorViewController.h"
#include "controller/common/MultiDeviceTabViewController.h"
#include "controller/common/SavedReads.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerModels.h"
#include "model/Database.h"
#include "model/DeviceLog.h"

namespace {

constexpr int kListed = 10'000;
constexpr int kOpened = 10;
constexpr int kReadings = 100'000;

std::shared_ptr<Device> makeLogger(int index, int readings) {
    auto device = std::make_shared<BenchLogger>(index);
    auto config = std::make_shared<DeviceConfig>();
    config->TempUnits = 0;
    config->Interval = 60;
    config->Serial = QStringLiteral("SN%1").arg(index, 6, 10, QLatin1Char('0'));
    config->TravelNum = QStringLiteral("1");
    config->TempAlarmHigh1 = 28.0f;
    config->TempAlarmLow1 = 2.0f;
    device->setConfig(config);
    auto statistics = std::make_shared<DeviceStatistics>();
    statistics->MaxTemp = 30.0f;
    statistics->MinTemp = 1.0f;
    device->setStatistics(statistics);
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<DeviceDataRecordPtr> records;
    records.reserve(size_t(readings));
    for (int i = 0; i < readings; ++i) {
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = start.addSecs(qint64(i) * 60);
        const double wave = std::sin(i * 2.0 * M_PI / 1440.0);
        r->Temperature = float(15.0 + 12.0 * wave + index);
        r->Humidity = float(50.0 + 25.0 * wave);
        records.push_back(std::move(r));
    }
    device->setRecordList(std::move(records));
    return device;
}

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A store of kListed saved reads, the newest kOpened of them full 100,000-reading loggers.
QList<DeviceLog> prepareStore() {
    static QList<DeviceLog> opened;
    if (!opened.isEmpty()) return opened;
    Database& store = Database::sharedInstance();
    if (!store.open(scratch().filePath(QStringLiteral("history.db")))) return {};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The listed rows carry small stand-in archives: listing never reads them.
    const auto small = makeLogger(0, 20);
    store.saveAndWait([&](WriteContext& context) {
        for (int i = 0; i < kListed - kOpened; ++i) {
            DeviceLog row = SavedReads::makeDeviceLog(
                *small, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                now.addSecs(-qint64(kListed - i) * 600));
            row.alarmState = qint16(i % 7 == 0);
            if (!context.insert(row)) return false;
        }
        return true;
    });
    QList<qint64> ids;
    for (int i = 0; i < kOpened; ++i) {
        const auto full = makeLogger(i, kReadings);
        const DeviceLog row = SavedReads::makeDeviceLog(
            *full, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), now.addSecs(i));
        if (const auto id = store.insertAndWait(row)) ids.append(*id);
    }
    for (const DeviceLog& row : store.fetch<DeviceLog>(
             DeviceLog::fetchRequest().sorted("logTime", false).withoutBulky())) {
        if (ids.contains(row.rowId)) opened.append(row);
    }
    return opened;
}

// Opening the picker: the store's list fetch, the signature look-up, the table and its first
// screenful drawn.
void BM_PickerLists10000(benchmark::State& state) {
    if (prepareStore().size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    for (auto _ : state) {
        DatabaseSelectorViewController picker(Database::sharedInstance());
        picker.resize(1000, 600);
        picker.show();
        benchmark::DoNotOptimize(picker.grab());
        if (picker.logList().size() != kListed) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_PickerLists10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening 10 reads of 100,000 readings: archives loaded and decoded, the tab's views set up, and
// the selected view drawn once.
void BM_OpenTenFullReads(benchmark::State& state) {
    const QList<DeviceLog> rows = prepareStore();
    if (rows.size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    ViewController controller;
    controller.resize(1200, 800);
    controller.show();
    for (auto _ : state) {
        MultiDeviceTabViewController* tab = controller.openSavedReads(rows);
        if (!tab || tab->deviceList().size() != size_t(kOpened)) state.SkipWithError("not opened");
        benchmark::DoNotOptimize(controller.grab());
        state.PauseTiming();
        controller.removeTab(controller.indexOf(tab));
        delete tab;
        state.ResumeTiming();
    }
    // The whole process's peak, the ten reads open at once included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_OpenTenFullReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    LoggerModels::registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Database::sharedInstance().close();
    return 0;
}
