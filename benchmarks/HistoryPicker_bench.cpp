// The history at the sizes users reach: the picker listing 10,000 saved reads, and 10 saved
// reads of 100,000 readings each opened together into one several-logger tab (archives loaded
// from the store, loggers decoded, every view of the tab set up and drawn once).
// Goals: listing well under a second, opening under two. Runs offscreen.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchLogger.h"
#include "FreezeMeter.h"
#include "ViewController.h"
#include "base/MemoryPolicy.h"
#include "controller/common/history/DatabaseSelectorViewController.h"
#include "controller/common/history/SavedReads.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerModels.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/ScratchBuffer.h"

namespace {

constexpr int kListed = 10'000;
constexpr int kOpened = 10;
constexpr int kReadings = 100'000;

std::shared_ptr<Device> makeLogger(int index, int readings) {
    return BenchLogger::filled(index, readings);
}

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// Where the history lives: a scratch folder, or the folder QUILLMERE_BENCH_HISTORY names, which
// keeps it between runs. A second run then opens the reads in a process that never made them,
// as the program does, so its peak memory is what a user's process reaches.
QString historyPath() {
    const QString kept = qEnvironmentVariable("QUILLMERE_BENCH_HISTORY");
    if (kept.isEmpty()) return scratch().filePath(QStringLiteral("history.db"));
    QDir().mkpath(kept);
    return QDir(kept).filePath(QStringLiteral("history.db"));
}

// A store of kListed saved reads, the newest kOpened of them full 100,000-reading loggers.
QList<DeviceLog> prepareStore() {
    static QList<DeviceLog> opened;
    if (!opened.isEmpty()) return opened;
    Database& store = Database::sharedInstance();
    const QString path = historyPath();
    const bool made = QFileInfo::exists(path);
    // QUILLMERE_BENCH_PAGE_SIZE makes the history with pages of that size first, as a store made
    // by an earlier version stands (4096: SQLite's default), to compare with a new store's.
    const int pageSize = qEnvironmentVariableIntValue("QUILLMERE_BENCH_PAGE_SIZE");
    if (!made && pageSize > 0) {
        sqlite3* db = nullptr;
        const QByteArray sql = QStringLiteral(
                                   "PRAGMA page_size = %1; CREATE TABLE t (x); "
                                   "DROP TABLE t;")
                                   .arg(pageSize)
                                   .toUtf8();
        const bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
                        sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!ok) return {};
    }
    if (!store.open(path)) return {};
    if (made) {
        // The full reads are the newest rows.
        opened = store.fetch<DeviceLog>(
            DeviceLog::fetchRequest().sorted("logTime", false).withoutBulky());
        if (opened.size() != kListed) return opened = {};
        return opened = opened.mid(0, kOpened);
    }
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

// What the window's event loop does once a command returns: the new widgets polished and laid
// out, and what changed painted into the window's surface, which the window keeps from one paint
// to the next. (A grab() would paint the whole window a second time into a fresh picture, which
// no user's window does.)
void drawAsTheWindowDoes() {
    QCoreApplication::sendPostedEvents();
}

// The window as a user first sees it: shown, painted, and idle for the least time a user takes
// to reach for a first command (what the window does once painted is done by then).
void waitAsAUserDoes() {
    constexpr qint64 kUsersPauseMs = 300;
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < kUsersPauseMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    drawAsTheWindowDoes();
}

// The process's resident memory now.
double residentMB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// The floor under opening the 10 reads: SQLite's C API alone reading their archives from the
// same store into one reused buffer, nothing decoded. BM_OpenTenFullReads compares with it.
void BM_SqliteFloorTenReads(benchmark::State& state) {
    const QList<DeviceLog> rows = prepareStore();
    if (rows.size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(historyPath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        state.SkipWithError("store not opened");
        return;
    }
    std::vector<char> buffer;
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const DeviceLog& row : rows) {
            sqlite3_blob* blob = nullptr;
            if (sqlite3_blob_open(db, "main", "DeviceLog", "data", row.rowId, 0, &blob) !=
                SQLITE_OK) {
                sqlite3_blob_close(blob);
                state.SkipWithError("archive not read");
                break;
            }
            const int size = sqlite3_blob_bytes(blob);
            if (buffer.size() < size_t(size)) buffer.resize(size_t(size));
            if (sqlite3_blob_read(blob, buffer.data(), size, 0) != SQLITE_OK)
                state.SkipWithError("archive not read");
            sqlite3_blob_close(blob);
            bytes += size;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    sqlite3_close(db);
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_SqliteFloorTenReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The store's part of opening the 10 reads, as the open does it on one thread: each archive read
// through Database into a buffer taken afresh for the open, nothing decoded. Compare with
// BM_SqliteFloorTenReads.
void BM_StoreReadsTenArchives(benchmark::State& state) {
    const QList<DeviceLog> rows = prepareStore();
    if (rows.size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    const Database& store = Database::sharedInstance();
    double bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        ScratchBuffer scratch;
        for (const DeviceLog& row : rows) {
            const std::optional<ScratchBytes> archive =
                store.fetchBlob<DeviceLog>(row.rowId, QStringLiteral("data"), scratch);
            if (!archive || archive->isEmpty()) {
                state.SkipWithError("archive not read");
                break;
            }
            benchmark::DoNotOptimize(archive->data());
            bytes += double(archive->size());
        }
    }
    state.counters["MB"] = bytes / 1e6;
}
BENCHMARK(BM_StoreReadsTenArchives)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
    state.counters["base_MB"] = residentMB();
    drawAsTheWindowDoes();
    for (auto _ : state) {
        MultiDeviceTabViewController* tab = controller.openSavedReads(rows);
        if (!tab || tab->deviceList().size() != size_t(kOpened)) state.SkipWithError("not opened");
        drawAsTheWindowDoes();
        state.PauseTiming();
        controller.removeTab(controller.indexOf(tab));
        delete tab;
        // What the closed tab left for later deletion goes, and the window draws itself without
        // it, as the window's event loop would see to before the user's next action.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drawAsTheWindowDoes();
        state.ResumeTiming();
    }
    // The whole process's peak, the ten reads open at once included, and what the process holds
    // with the last ten still open; then the same once every page of the tab (chart, tables,
    // summaries) has been shown, as a user looking through the reads would.
    MultiDeviceTabViewController* last = controller.openSavedReads(rows);
    drawAsTheWindowDoes();
    state.counters["open_MB"] = residentMB();
    const struct mallinfo2 heap = mallinfo2();
    state.counters["heap_MB"] = double(heap.uordblks + heap.hblkhd) / 1048576.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    for (int page = 0; page < last->count(); ++page) {
        last->setCurrentIndex(page);
        drawAsTheWindowDoes();
    }
    state.counters["viewed_MB"] = residentMB();
    getrusage(RUSAGE_SELF, &usage);
    state.counters["viewed_peak_MB"] = double(usage.ru_maxrss) / 1024.0;
    delete last;
}
BENCHMARK(BM_OpenTenFullReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// What a user does: the History picker opened over the 10,000 saved reads, the newest 10 chosen
// and opened into one tab, drawn. peak_MB is the whole process's peak; it means what a user's
// process reaches when the case runs alone in a process that did not make the history
// (QUILLMERE_BENCH_HISTORY kept from an earlier run, --benchmark_filter=ThroughPicker).
void BM_OpenTenFullReadsThroughPicker(benchmark::State& state) {
    if (prepareStore().size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    ViewController controller;
    controller.resize(1200, 800);
    controller.show();
    waitAsAUserDoes();
    const int tabsBefore = controller.count();
    for (auto _ : state) {
        controller.loadHisData();
        DatabaseSelectorViewController* picker = controller.databaseViewcontroller();
        if (!picker || picker->logList().size() != kListed) {
            state.SkipWithError("the picker did not list the history");
            break;
        }
        drawAsTheWindowDoes();
        state.counters["listed_MB"] = residentMB();
        {
            rusage listed{};
            getrusage(RUSAGE_SELF, &listed);
            state.counters["listed_peak_MB"] = double(listed.ru_maxrss) / 1024.0;
        }
        // The list is newest first: the full reads.
        controller.didDatabaseSelected(picker->logList().mid(0, kOpened));
        drawAsTheWindowDoes();
        state.PauseTiming();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
        state.counters["open_MB"] = residentMB();
        while (controller.count() > tabsBefore) {
            QWidget* tab = controller.widget(controller.count() - 1);
            controller.removeTab(controller.count() - 1);
            delete tab;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenTenFullReadsThroughPicker)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Opening one saved read of 100,000 readings, and saving one: the longest freeze of the window
// meanwhile (reported as freeze_ms, with the window thread's CPU time in it as freeze_cpu_ms
// where measured; the time is the whole operation's). The opened read is drawn as the window
// draws it.
void BM_FreezeOpenOneRead(benchmark::State& state) {
    const QList<DeviceLog> rows = prepareStore();
    if (rows.size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    ViewController controller;
    controller.resize(1200, 800);
    controller.show();
    waitAsAUserDoes();
    Freeze worst;
    for (auto _ : state) {
        MultiDeviceTabViewController* tab = nullptr;
        const Freeze freeze = longestFreeze(
            [&] {
                tab = controller.openSavedReads({rows.first()});
                drawAsTheWindowDoes();
            },
            [] { return true; });
        if (freeze.wallMs > worst.wallMs) worst = freeze;
        state.PauseTiming();
        delete tab;
        drawAsTheWindowDoes();
        state.ResumeTiming();
    }
    state.counters["freeze_ms"] = worst.wallMs;
    state.counters["freeze_cpu_ms"] = worst.cpuMs;
}
BENCHMARK(BM_FreezeOpenOneRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FreezeSaveOneRead(benchmark::State& state) {
    if (prepareStore().size() != kOpened) {
        state.SkipWithError("store not prepared");
        return;
    }
    // A logger of a real model, as a download leaves it.
    const auto device = BenchLogger::ofRealModel(1, kReadings);
    // The reads this case saves are taken out again afterwards, so a kept history stays as it
    // was made and the next run finds it.
    Database& store = Database::sharedInstance();
    const auto storedIds = [&store] {
        QSet<qint64> ids;
        for (const DeviceLog& row :
             store.fetch<DeviceLog>(DeviceLog::fetchRequest().withoutBulky()))
            ids.insert(row.rowId);
        return ids;
    };
    const QSet<qint64> before = storedIds();
    double worst = 0;
    for (auto _ : state) {
        bool finished = false;
        worst = std::max(worst, longestFreezeMs(
                                    [&] {
                                        SavedReads::saveDeviceLog(device, false, nullptr,
                                                                  Database::sharedInstance(),
                                                                  [&](bool) { finished = true; });
                                    },
                                    [&] { return finished; }));
    }
    state.counters["freeze_ms"] = worst;
    const QSet<qint64> added = storedIds() - before;
    if (!store.saveAndWait([&added](WriteContext& context) {
            for (const qint64 id : added) {
                if (!context.remove<DeviceLog>(id)) return false;
            }
            return true;
        }))
        state.SkipWithError("the saved reads were not taken out of the history again");
}
BENCHMARK(BM_FreezeSaveOneRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The program's own heap set-up, so the memory figures are the program's.
    MemoryPolicy::apply();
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
