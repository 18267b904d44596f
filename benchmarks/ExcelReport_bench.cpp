// Writing the Excel workbook of one logger read of 100,000 readings (the largest USB capacity),
// and of two such reads side by side, to a temporary folder. The export blocks the window, so
// the whole write should stay within a few seconds.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "devices/DeviceConfig.h"
#include "devices/usb/UsbDevice.h"
#include "until/ExcelCreator.h"
#include "until/MemoryPolicy.h"

namespace {

constexpr int kReadings = 100'000;

class BenchUsbLogger : public UsbDevice {
  public:
    QString deviceName() const override { return QStringLiteral("BenchUsb"); }
    bool hasHumidity() const override { return true; }
    int32_t deviceCapaticy() const override { return kReadings; }
};

std::shared_ptr<Device> makeLogger() {
    auto device = std::make_shared<BenchUsbLogger>();
    auto config = std::make_shared<DeviceConfig>();
    config->protolVer = 4;
    config->TempUnits = 0;
    config->Interval = 60;
    config->Serial = QStringLiteral("SN-BENCH");
    config->TravelNum = QStringLiteral("T-1");
    config->TempAlarmType = 1;
    config->TempAlarmHigh1 = 28.0f;
    config->TempAlarmLow1 = 2.0f;
    config->HumiAlarmHigh = 80.0f;
    config->HumiAlarmLow = 20.0f;
    device->setConfig(config);
    device->setStatistics(std::make_shared<DeviceStatistics>());
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    std::vector<DeviceDataRecordPtr> records;
    records.reserve(kReadings);
    for (int i = 0; i < kReadings; ++i) {
        auto r = std::make_shared<DeviceDataRecord>();
        r->date = start.addSecs(qint64(i) * 60);
        const double wave = std::sin(i * 2.0 * M_PI / 1440.0);
        if (i % 997 != 0) r->Temperature = float(15.0 + 14.0 * wave);
        r->Humidity = float(50.0 + 35.0 * wave);
        records.push_back(std::move(r));
    }
    std::vector<DeviceDataRecordPtr> tags;
    for (int i = 0; i < 10; ++i) tags.push_back(records[size_t(i) * 9'001]);
    device->setTagRecordList(std::move(tags));
    device->setRecordList(std::move(records));
    return device;
}

struct Fixture {
    QTemporaryDir dir;
    QString image;
    std::shared_ptr<Device> logger = makeLogger();
    Fixture() {
        image = dir.filePath("chart.jpg");
        QImage picture(800, 500, QImage::Format_RGB32);
        picture.fill(Qt::white);
        picture.save(image, "JPG");
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SingleLoggerWorkbook(benchmark::State& state) {
    Fixture& f = fixture();
    const ReadingStorePtr list = f.logger->readings();
    const QString path = f.dir.filePath("single.xlsx");
    for (auto _ : state) {
        if (!ExcelCreator().exportXls(path, *f.logger, f.image, *list)) {
            state.SkipWithError("workbook not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kReadings);
}
BENCHMARK(BM_SingleLoggerWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TwoLoggerWorkbook(benchmark::State& state) {
    Fixture& f = fixture();
    const QString path = f.dir.filePath("multi.xlsx");
    for (auto _ : state) {
        if (!ExcelCreator().exportXlsMulti(path, {f.logger, f.logger}, f.image, std::nullopt,
                                           std::nullopt)) {
            state.SkipWithError("workbook not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kReadings);
}
BENCHMARK(BM_TwoLoggerWorkbook)->Unit(benchmark::kMillisecond)->UseRealTime();

// One workbook, for the side-by-side comparison with the Python peer (compare_with_peers.sh).
void BM_SingleLoggerWorkbookOnce(benchmark::State& state) {
    Fixture& f = fixture();
    const ReadingStorePtr list = f.logger->readings();
    const QString path = f.dir.filePath("once.xlsx");
    for (auto _ : state) {
        if (!ExcelCreator().exportXls(path, *f.logger, f.image, *list))
            state.SkipWithError("workbook not written");
    }
}
BENCHMARK(BM_SingleLoggerWorkbookOnce)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
