// Archiving and restoring a logger-sized graph: 100,000 small records (a date, two real number
// objects and a boolean each) in one list, the shape of a full read's RecordList.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <memory>
#include <optional>
#include <vector>

#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"

namespace {

// The keys in encodeWithCoder and initWithCoder must match, and the first name in
// archiveClassHierarchy must match the name registered in registerBenchClasses, so that
// unarchiving can create a BenchRecord again.
class BenchRecord : public Archivable {
  public:
    std::optional<QDateTime> date;
    std::optional<double> temperature;
    std::optional<double> humidity;
    bool lowBattery = false;

    // The list is built once and returned on each call, rather than rebuilt for each of the
    // 100,000 records.
    QStringList archiveClassHierarchy() const override {
        static const QStringList hierarchy{QStringLiteral("BenchRecord"),
                                           QStringLiteral("NSObject")};
        return hierarchy;
    }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        // These keys are static so that each encode call reuses the same strings; they must stay
        // equal to the keys in initWithCoder.
        static const QString kDate = QStringLiteral("date");
        static const QString kTemperature = QStringLiteral("Temperature");
        static const QString kHumidity = QStringLiteral("Humidity");
        static const QString kLowBattery = QStringLiteral("isLowBattery");
        coder.encodeDate(kDate, date);
        coder.encodeRealNumber(kTemperature, temperature);
        coder.encodeRealNumber(kHumidity, humidity);
        coder.encodeBool(kLowBattery, lowBattery);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        static const QString kDate = QStringLiteral("date");
        static const QString kTemperature = QStringLiteral("Temperature");
        static const QString kHumidity = QStringLiteral("Humidity");
        static const QString kLowBattery = QStringLiteral("isLowBattery");
        date = coder.decodeDate(kDate);
        temperature = coder.decodeRealNumber(kTemperature);
        humidity = coder.decodeRealNumber(kHumidity);
        lowBattery = coder.decodeBool(kLowBattery);
    }
};

class BenchLog : public Archivable {
  public:
    std::vector<std::shared_ptr<BenchRecord>> records;

    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("BenchLog"), QStringLiteral("NSObject")};
    }
    // The root object holds the whole list under one key, so one archive call walks all 100,000
    // records.
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObjectList(QStringLiteral("RecordList"), records);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        records = coder.decodeObjectList<BenchRecord>(QStringLiteral("RecordList"));
    }
};

// Each benchmark calls this before it runs; it maps the class names to factories so that
// KeyedUnarchiver can build the root and its records.
void registerBenchClasses() {
    auto& registry = ArchiveClassRegistry::sharedInstance();
    registry.registerClass(QStringLiteral("BenchRecord"),
                           [] { return std::make_shared<BenchRecord>(); });
    registry.registerClass(QStringLiteral("BenchLog"), [] { return std::make_shared<BenchLog>(); });
}

// The log is built on the first call only and then shared by all three benchmarks; each benchmark
// calls this before its timed loop, so building is never timed.
const BenchLog& sampleLog() {
    static const BenchLog log = [] {
        BenchLog made;
        const qint64 start = QDateTime(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
        for (int i = 0; i < 100'000; ++i) {
            auto record = std::make_shared<BenchRecord>();
            // Records are one minute apart: record i is at start + i × 60,000 ms, so record 2 is
            // at 08:02 UTC.
            record->date = QDateTime::fromMSecsSinceEpoch(start + i * 60'000LL, Qt::UTC);
            // Temperature cycles through 97 values from 4.0 to 13.6; for example, i = 100 gives
            // 4.0 + 3 × 0.1 = 4.3.
            record->temperature = 4.0 + (i % 97) * 0.1;  // readings repeat, as real ones do
            record->humidity = 40.0 + (i % 301) * 0.1;
            // Only i = 999, 1999 and so on are flagged, which is 100 records in all.
            record->lowBattery = i % 1000 == 999;
            made.records.push_back(record);
        }
        return made;
    }();
    return log;
}

void BM_Archive(benchmark::State& state) {
    registerBenchClasses();
    const BenchLog& log = sampleLog();
    size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(log);
        // Only the last iteration's size is kept, because each pass archives the same log and
        // gives the same size.
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Archive)->Unit(benchmark::kMillisecond);

void BM_Unarchive(benchmark::State& state) {
    registerBenchClasses();
    // The archive is made once, before the timed loop, so only decoding is measured.
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(sampleLog());
    for (auto _ : state) {
        auto log = KeyedUnarchiver::unarchive<BenchLog>(data);
        // The record count is checked so that a restore that returns an empty or partial log is
        // not timed as a success.
        if (!log || log->records.size() != 100'000) state.SkipWithError("unarchive failed");
        benchmark::DoNotOptimize(log.get());
    }
}
BENCHMARK(BM_Unarchive)->Unit(benchmark::kMillisecond);

void BM_RoundTrip(benchmark::State& state) {
    registerBenchClasses();
    const BenchLog& log = sampleLog();
    for (auto _ : state) {
        // Each iteration both archives and restores, so its time is roughly the sum of the two
        // benchmarks above.
        auto back =
            KeyedUnarchiver::unarchive<BenchLog>(KeyedArchiver::archivedDataWithRootObject(log));
        if (!back || back->records.size() != 100'000) state.SkipWithError("round trip failed");
        benchmark::DoNotOptimize(back.get());
    }
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
