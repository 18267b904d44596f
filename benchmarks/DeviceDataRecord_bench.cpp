// Decoding a full USB download and saving/restoring a read's readings.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <vector>

#include "base/ArchiveClassRegistry.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "base/MemoryPolicy.h"
#include "devices/Device.h"
#include "devices/DeviceDataRecord.h"
#include "devices/LoggerModels.h"
#include "devices/ReadingStore.h"

namespace {

using Packed = std::array<uint8_t, 8>;

// `count` packed readings taken every `interval` seconds from 1 January 2021 00:00:00, with
// temperatures and humidities moving about (signs included).
std::vector<Packed> makeDownload(int count, int interval) {
    std::vector<Packed> out;
    out.reserve(count);
    QDateTime t(QDate(2021, 1, 1), QTime(0, 0), Qt::LocalTime);
    for (int i = 0; i < count; ++i) {
        const QDate d = t.date();
        const QTime tm = t.time();
        const int temp = (i * 7) % 2048;
        const int humi = (i * 3) % 1024;
        const uint8_t status =
            static_cast<uint8_t>((i % 5 == 0 ? 0x08 : 0) | (i % 7 == 0 ? 0x40 : 0));
        Packed b{};
        b[0] = status;
        b[1] = static_cast<uint8_t>(tm.second() << 2);
        b[2] = static_cast<uint8_t>(((d.year() - 2000) & 0x7F) | ((d.month() & 1) << 7));
        b[3] = static_cast<uint8_t>(((d.month() >> 1) & 7) | (d.day() << 3));
        b[4] = static_cast<uint8_t>(tm.hour() | ((temp & 7) << 5));
        b[5] = static_cast<uint8_t>(temp >> 3);
        b[6] = static_cast<uint8_t>(tm.minute() | ((humi & 3) << 6));
        b[7] = static_cast<uint8_t>(humi >> 2);
        out.push_back(b);
        t = t.addSecs(interval);
    }
    return out;
}

// The first download of a process: every record lands on memory the process has never touched.
// On a virtual machine with slow page faults this is dominated by them, not by the decoding.
void BM_DecodeColdHeap(benchmark::State& state) {
    const auto download = makeDownload(static_cast<int>(state.range(0)), 10);
    for (auto _ : state) {
        std::vector<DeviceDataRecordPtr> records;
        records.reserve(download.size());
        for (const Packed& b : download)
            records.push_back(DeviceDataRecord::initWithByte(b.data()));
        benchmark::DoNotOptimize(records.data());
        state.PauseTiming();
        records = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(download.size()));
}
// Registered first and run once: the benchmarks after it leave their memory in the heap.
BENCHMARK(BM_DecodeColdHeap)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A download as the USB reader does it: every packed reading becomes a new shared record that
// stays in the logger's list. Freeing the previous list is not timed.
void BM_DecodePackedReadings(benchmark::State& state) {
    const auto download = makeDownload(static_cast<int>(state.range(0)), 10);
    std::vector<DeviceDataRecordPtr> records;
    // One untimed pass first, so that the timed ones measure decoding and allocation from the
    // process's heap rather than the system's first-touch page faults (see BM_DecodeColdHeap).
    for (const Packed& b : download) records.push_back(DeviceDataRecord::initWithByte(b.data()));
    for (auto _ : state) {
        state.PauseTiming();
        records.clear();
        state.ResumeTiming();
        records.reserve(download.size());
        for (const Packed& b : download)
            records.push_back(DeviceDataRecord::initWithByte(b.data()));
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(download.size()));
}
BENCHMARK(BM_DecodePackedReadings)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// A download as the USB reader does it now: every packed reading becomes a row of the read's
// store (no object, no QDateTime per reading). The store is a fresh block from the system at
// every download, as in the program; page_faults counts what filling it costs in faults, and
// huge_pages says whether the store sat on huge pages (the kernel's transparent huge pages).
void BM_DecodePackedReadingsIntoStore(benchmark::State& state) {
    const auto download = makeDownload(static_cast<int>(state.range(0)), 10);
    ReadingStore store;
    for (const Packed& b : download) store.push_back(ReadingRow::fromPacked(b.data()));
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        state.PauseTiming();
        store = ReadingStore();
        state.ResumeTiming();
        store.reserve(download.size());
        DateHelper::LocalToUtc clock;
        for (const Packed& b : download) store.push_back(ReadingRow::fromPacked(b.data(), clock));
        benchmark::DoNotOptimize(store.rows().data());
    }
    state.counters["huge_pages"] = store.onHugePages() ? 1 : 0;
    state.counters["page_faults"] =
        double(minorFaults() - faultsBefore) / double(std::max<int64_t>(state.iterations(), 1));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(download.size()));
}
BENCHMARK(BM_DecodePackedReadingsIntoStore)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The first download of a process, as a user's first read after starting the program: the
// store lands on memory the process has never touched, with no untimed pass before it. Run alone
// in a fresh process each time (benchmarks/first_decode.sh runs it N times and gives the median):
// within one process the later decodes reuse what the first one had the system back.
void BM_DecodeIntoStoreFirstOfProcess(benchmark::State& state) {
    const auto download = makeDownload(static_cast<int>(state.range(0)), 10);
    const auto minorFaults = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_minflt;
    };
    const long faultsBefore = minorFaults();
    bool hugePages = false;
    for (auto _ : state) {
        ReadingStore store;
        store.reserve(download.size());
        DateHelper::LocalToUtc clock;
        for (const Packed& b : download) store.push_back(ReadingRow::fromPacked(b.data(), clock));
        benchmark::DoNotOptimize(store.rows().data());
        state.PauseTiming();
        hugePages = store.onHugePages();
        store = ReadingStore();
        state.ResumeTiming();
    }
    // Whether the store asked for huge pages, and the page faults its filling cost: a fresh
    // process whose huge pages the kernel could not give at once takes thousands.
    state.counters["huge_pages"] = hugePages ? 1 : 0;
    state.counters["page_faults"] = double(minorFaults() - faultsBefore);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(download.size()));
}
BENCHMARK(BM_DecodeIntoStoreFirstOfProcess)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The decoding alone, into one reused record (no allocation): what the bytes-to-values work costs.
void BM_DecodePackedReadingsInPlace(benchmark::State& state) {
    const auto download = makeDownload(static_cast<int>(state.range(0)), 10);
    DeviceDataRecord record;
    for (auto _ : state) {
        for (const Packed& b : download) {
            record.fromByte(b.data());
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(download.size()));
}
BENCHMARK(BM_DecodePackedReadingsInPlace)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The readings of one read, archived the way a logger archive holds them.
class BenchReadingList : public Archivable {
  public:
    std::vector<DeviceDataRecordPtr> RecordList;

    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("BenchReadingList"), QStringLiteral("NSObject")};
    }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        coder.encodeObjectList(QStringLiteral("RecordList"), RecordList);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        RecordList = coder.decodeObjectList<DeviceDataRecord>(QStringLiteral("RecordList"));
    }
};

BenchReadingList makeReadingList(int count) {
    LoggerModels::registerArchiveClasses();
    ArchiveClassRegistry::sharedInstance().registerClass(
        QStringLiteral("BenchReadingList"), [] { return std::make_shared<BenchReadingList>(); });
    BenchReadingList list;
    for (const Packed& b : makeDownload(count, 60)) {
        auto record = DeviceDataRecord::initWithByte(b.data());
        if (record) list.RecordList.push_back(std::move(record));
    }
    return list;
}

void BM_ArchiveReadings(benchmark::State& state) {
    const BenchReadingList list = makeReadingList(static_cast<int>(state.range(0)));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(list);
        bytes = data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.counters["archive_bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArchiveReadings)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_UnarchiveReadings(benchmark::State& state) {
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(
        makeReadingList(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto list = KeyedUnarchiver::unarchive<BenchReadingList>(data);
        if (!list || list->RecordList.size() != static_cast<size_t>(state.range(0))) {
            state.SkipWithError("unarchive failed");
            break;
        }
        benchmark::DoNotOptimize(list.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnarchiveReadings)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ArchiveRoundTripReadings(benchmark::State& state) {
    const BenchReadingList list = makeReadingList(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(list);
        auto restored = KeyedUnarchiver::unarchive<BenchReadingList>(data);
        if (!restored) {
            state.SkipWithError("unarchive failed");
            break;
        }
        benchmark::DoNotOptimize(restored.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArchiveRoundTripReadings)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A whole logger of 100,000 readings archived and restored, as saving and opening a read do.
class BenchDevice : public Device {
  public:
    QStringList archiveClassHierarchy() const override {
        return {QStringLiteral("BenchDevice"), QStringLiteral("Device"),
                QStringLiteral("NSObject")};
    }
};

QByteArray loggerArchive(int count) {
    ArchiveClassRegistry::sharedInstance().registerClass(
        QStringLiteral("BenchDevice"), [] { return std::make_shared<BenchDevice>(); });
    BenchDevice device;
    ReadingStore store;
    for (const Packed& b : makeDownload(count, 60))
        store.push_back(ReadingRow::fromPacked(b.data()));
    device.setReadings(std::move(store));
    return device.archivedData();
}

void BM_ArchiveLogger(benchmark::State& state) {
    const auto device = Device::unarchive(loggerArchive(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        const QByteArray data = device->archivedData();
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ArchiveLogger)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_UnarchiveLogger(benchmark::State& state) {
    const QByteArray data = loggerArchive(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto device = Device::unarchive(data);
        if (!device || device->recordCount() != state.range(0)) {
            state.SkipWithError("unarchive failed");
            break;
        }
        benchmark::DoNotOptimize(device.get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnarchiveLogger)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The program's own heap set-up and nothing else: a store of a million readings is fresh
    // memory from the system at every download, as in the program, page faults included.
    MemoryPolicy::apply();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
