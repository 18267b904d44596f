// The local database's hot paths: a burst of audit entries written until stored, and the save
// and load of one saved read whose archive is about 3 MB (a logger of 100,000 readings).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include "base/MemoryPolicy.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/UserLog.h"
#include "until/audit/Constants.h"

namespace {

// Each timed iteration adds this many entries, and the final check expects exactly iterations ×
// 10,000 new UserLog rows (3 iterations → 30,000).
constexpr int kAuditEntries = 10000;
// 3 × 1024 × 1024 = 3,145,728 bytes, a multiple of 4, so the fill in archiveStandIn covers every
// byte with 786,432 32-bit words.
constexpr int kArchiveBytes = 3 * 1024 * 1024;

// One directory for the whole process, made on the first call and removed when the static is
// destroyed at exit; each benchmark opens its own file in it, so their stores never share rows.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// The fixed seed makes every call return the same 3 MB, so every benchmark and every run saves and
// loads the same content.
QByteArray archiveStandIn() {
    QByteArray bytes(kArchiveBytes, Qt::Uninitialized);
    QRandomGenerator generator(100000);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// Every call makes a new upper-case uuid for logid, so repeated saves never repeat a logid;
// startTime is 30 days before logTime, which was set on the line before it is read.
DeviceLog savedRead(const QByteArray& data) {
    DeviceLog log;
    log.logid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    log.logTime = QDateTime::currentDateTimeUtc();
    log.logName = QStringLiteral("A1234567_1");
    log.startTime = log.logTime->addDays(-30);
    log.recordCount = 100000;
    log.maxTemp = 25.5f;
    log.minTemp = -20.1f;
    log.data = data;
    return log;
}

// The shared store is opened on the scratch file before any entry is added, and rows are counted
// before and after, so only the rows this benchmark adds are compared.
void BM_AuditEntriesUntilStored(benchmark::State& state) {
    Database& store = Database::sharedInstance();
    if (!store.open(scratch().filePath(QStringLiteral("audit.db")))) {
        state.SkipWithError("cannot open the store");
        return;
    }
    // Set just before the entries are added and removed after the loop, so it is on only while
    // this benchmark runs.
    QSettings().setValue(QStringLiteral("fda"), true);
    // A failed count reads as 0 here and in the final check.
    const qint64 before = store.count<UserLog>().value_or(0);
    for (auto _ : state) {
        for (int i = 0; i < kAuditEntries; ++i) {
            Constants::addLog(QStringLiteral("System"), 17, 1, QStringLiteral("A1234567读取数据"));
        }
        // The flush is inside the timed loop, so each iteration's time covers both adding and
        // storing all 10,000 entries; a false return, including running out the 60-second limit,
        // marks the run as failed.
        if (!store.flush(std::chrono::seconds(60))) state.SkipWithError("entries not stored");
    }
    QSettings().remove(QStringLiteral("fda"));
    // For example, 4 iterations must leave exactly 40,000 more UserLog rows than before; any other
    // difference marks the run as failed.
    if (store.count<UserLog>().value_or(0) - before != state.iterations() * kAuditEntries) {
        state.SkipWithError("not every entry was stored");
    }
    state.SetItemsProcessed(state.iterations() * kAuditEntries);
    store.close();
}
// Real time is used because flush waits for the store, and CPU time alone would miss that wait.
BENCHMARK(BM_AuditEntriesUntilStored)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SaveSavedRead(benchmark::State& state) {
    Database store(scratch().filePath(QStringLiteral("save.db")));
    if (!store.open()) {
        state.SkipWithError("cannot open the store");
        return;
    }
    const QByteArray data = archiveStandIn();
    for (auto _ : state) {
        // savedRead runs inside the loop, so the new uuid and log are timed with the insert, and
        // each iteration adds one more 3 MB row to save.db.
        if (!store.insertAndWait(savedRead(data))) state.SkipWithError("not saved");
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_SaveSavedRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a saved read from the history: the list without archives, then the one archive.
void BM_LoadSavedRead(benchmark::State& state) {
    Database store(scratch().filePath(QStringLiteral("load.db")));
    if (!store.open()) {
        state.SkipWithError("cannot open the store");
        return;
    }
    const QByteArray data = archiveStandIn();
    // Twenty rows go in before timing, enough for list.at(10) below; their results are not
    // checked.
    for (int i = 0; i < 20; ++i) store.insertAndWait(savedRead(data));
    for (auto _ : state) {
        // Newest first by logTime (false means descending) and without the bulky columns, so the
        // list stays small; list.at(10) is then the eleventh newest row, whose archive is fetched
        // alone by rowId.
        const QList<DeviceLog> list = store.fetch<DeviceLog>(
            DeviceLog::fetchRequest().sorted(QStringLiteral("logTime"), false).withoutBulky());
        const std::optional<QByteArray> archive =
            store.fetchBlob<DeviceLog>(list.at(10).rowId, QStringLiteral("data"));
        if (!archive || archive->size() != data.size()) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(archive);
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_LoadSavedRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole saved read in one fetch by its id, archive included.
void BM_LoadSavedReadById(benchmark::State& state) {
    Database store(scratch().filePath(QStringLiteral("byid.db")));
    if (!store.open()) {
        state.SkipWithError("cannot open the store");
        return;
    }
    const DeviceLog log = savedRead(archiveStandIn());
    store.insertAndWait(log);
    for (auto _ : state) {
        const std::optional<DeviceLog> read =
            store.findFirst<DeviceLog>(QStringLiteral("logid"), *log.logid);
        // Compared with kArchiveBytes because the log's archive was built by archiveStandIn, which
        // always returns that size.
        if (!read || read->data.size() != kArchiveBytes) state.SkipWithError("not loaded");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_LoadSavedReadById)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Test mode and the application names are set before anything reads QSettings or standard paths,
// so the default QSettings used by the audit benchmark resolves under test locations.
int main(int argc, char** argv) {
    MemoryPolicy::apply();  // the program's own heap set-up
    // Never the user's own settings or database.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Varnholt"));
    QCoreApplication::setApplicationName(QStringLiteral("QuillmereBench"));
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library does not recognize ends the run with exit code 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
