/*
 * Implements the store's front end: opening starts a DatabaseWriter thread that opens and migrates
 * the file and then runs every save, while reads go through read-only SQLite connections that each
 * thread makes for itself. A process-wide registry maps each instance id to its current
 * generation; open and close advance generation_ and update that registry, and a thread's cached
 * read connection is dropped on its next read once its generation no longer matches. Saves are
 * handed to the writer's queue, and their completions are posted to the main thread, or run on the
 * writer thread when there is no application object. flush and saveAndWait block on promises that
 * the writer fulfils.
 */
#include "model/Database.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>
#include <QtDebug>
#include <atomic>
#include <future>
#include <unordered_map>

#include "model/DatabaseWriter.h"
#include "model/EntityTable.h"
#include "model/SchemaMigrator.h"
#include "model/SqlConnection.h"

namespace {

// Pre-incremented in the constructor, so the first instance id is 1; ids are never reused, so a
// read connection cached for a destroyed instance can never be taken for a new one.
std::atomic<quint64> gInstanceCounter{0};

// The page cache of each read connection, in KiB.
constexpr int kReadCacheKiB = 256;

// Which stores are open, and in which generation: a thread's read connection to anything else
// is stale and is dropped the next time that thread reads. Never destroyed, so that threads
// ending during program exit can still consult it.
std::mutex& liveMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::unordered_map<quint64, quint64>& liveStores() {
    static auto* stores = new std::unordered_map<quint64, quint64>;
    return *stores;
}

// The handle lives in its own block so that it is gone before removeDatabase runs; Qt warns about
// removing a connection name while a handle to it still exists.
void dropConnection(const QString& name) {
    {
        QSqlDatabase database = QSqlDatabase::database(name, false);
        if (database.isValid()) database.close();
    }
    QSqlDatabase::removeDatabase(name);
}

// The read connections of one thread, by store. A QSqlDatabase connection may only be used by
// the thread that made it, so each thread keeps its own and drops them when it ends.
struct ThreadReadConnections {
    struct Entry {
        quint64 generation = 0;
        QString name;
    };
    std::unordered_map<quint64, Entry> byStore;

    // Runs when its thread ends, because the object is thread_local, so each connection is closed
    // on the thread that made it.
    ~ThreadReadConnections() {
        for (const auto& [store, entry] : byStore) dropConnection(entry.name);
    }

    void drop(quint64 store) {
        const auto it = byStore.find(store);
        if (it == byStore.end()) return;
        dropConnection(it->second.name);
        byStore.erase(it);
    }

    // Drops every cached connection whose store was closed (no registry entry) or reopened
    // (another generation). Example: open gives generation 1, close gives 2, a new open gives 3;
    // the cached 1 differs from 3, so it goes.
    void dropStale() {
        std::lock_guard lock(liveMutex());
        for (auto it = byStore.begin(); it != byStore.end();) {
            const auto live = liveStores().find(it->first);
            if (live == liveStores().end() || live->second != it->second.generation) {
                dropConnection(it->second.name);
                it = byStore.erase(it);
            } else {
                ++it;
            }
        }
    }
};

// One object per thread, made the first time that thread touches it.
thread_local ThreadReadConnections tReadConnections;

void completeOnMainThread(const Database::Completion& completion, bool saved) {
    if (!completion) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // No event loop to return to (a command-line tool): answer on the writer thread.
        completion(saved);
        return;
    }
    // Queued, so the completion runs later from the main thread's event loop and not inside the
    // writer's batch.
    QMetaObject::invokeMethod(
        app, [completion, saved] { completion(saved); }, Qt::QueuedConnection);
}

void closeSharedStore() {
    Database::sharedInstance().close();
}

}  // namespace

Database& Database::sharedInstance() {
    // Never destroyed: saves may still be finishing while static objects go away. The store is
    // closed at termination, and at the latest when the application object is destroyed.
    static Database* const instance = [] {
        auto* database = new Database();
        // The post routine runs when the application object is destroyed; without an application
        // object nothing is registered.
        if (QCoreApplication::instance()) qAddPostRoutine(closeSharedStore);
        return database;
    }();
    return *instance;
}

QString Database::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/database.db");
}

Database::Database() : Database(defaultPath()) {}

Database::Database(const QString& path, Options options)
    : instanceId_(++gInstanceCounter), options_(options), path_(path) {}

Database::~Database() {
    close();
}

// Does nothing when a writer exists. Otherwise every failure (empty path, folder, file check,
// writer start with its migration) leaves writer_ null and the reason in lastError_.
bool Database::open() {
    std::lock_guard lock(mutex_);
    if (writer_) return true;
    QString error;
    const QFileInfo file(path_);
    if (path_.isEmpty()) {
        error = QStringLiteral("no store path");
    } else if (!QDir().mkpath(file.absolutePath())) {
        error = QStringLiteral("cannot create the folder %1").arg(file.absolutePath());
    } else if (SchemaMigrator::looksLikeStore(path_, &error)) {
        writer_ = DatabaseWriter::start({path_, options_.busyTimeout}, &error);
    }
    if (!writer_) {
        lastError_ = error;
        qWarning() << "database: cannot open" << path_ << ":" << error;
        return false;
    }
    // Only a successful open advances the generation and registers the store, so readers treat it
    // as live only once its writer runs.
    ++generation_;
    {
        std::lock_guard live(liveMutex());
        liveStores()[instanceId_] = generation_;
    }
    lastError_.clear();
    return true;
}

// The same path already open is kept; otherwise close() runs without mutex_ held, because it takes
// mutex_ itself and then waits for the writer.
bool Database::open(const QString& path) {
    {
        std::lock_guard lock(mutex_);
        if (writer_ && path == path_) return true;
    }
    close();
    {
        std::lock_guard lock(mutex_);
        path_ = path;
    }
    return open();
}

bool Database::isOpen() const {
    std::lock_guard lock(mutex_);
    return writer_ != nullptr;
}

QString Database::path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

QString Database::lastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

void Database::setError(const QString& error) const {
    qWarning() << "database:" << error;
    std::lock_guard lock(mutex_);
    lastError_ = error;
}

// The writer is taken out under the lock, so later saves find none, and the store is unregistered;
// the writer is stopped after the lock is released. Only this thread's read connection goes at
// once; other threads drop theirs through dropStale on their next read.
bool Database::close(std::chrono::milliseconds wait) {
    std::shared_ptr<DatabaseWriter> writer;
    {
        std::lock_guard lock(mutex_);
        writer = std::move(writer_);
        ++generation_;
        std::lock_guard live(liveMutex());
        liveStores().erase(instanceId_);
    }
    tReadConnections.drop(instanceId_);
    // Even a store that was not open has its generation advanced here before false is returned.
    if (!writer) return false;
    return writer->stop(wait);
}

bool Database::flush(std::chrono::milliseconds wait) {
    std::shared_ptr<DatabaseWriter> writer;
    {
        std::lock_guard lock(mutex_);
        writer = writer_;
    }
    // On the writer thread the marker job could only run after this wait returned, so it is
    // refused.
    if (!writer || writer->isWriterThread()) return false;
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    // An empty block queued behind every save accepted so far; the writer treats it as a save that
    // succeeds, and its answer comes only after the earlier jobs' transaction has committed or
    // failed.
    if (!writer->enqueue({}, [done](bool) { done->set_value(); })) return false;
    return finished.wait_for(wait) == std::future_status::ready;
}

void Database::save(SaveBlock block, Completion completion) {
    std::shared_ptr<DatabaseWriter> writer;
    {
        std::lock_guard lock(mutex_);
        writer = writer_;
    }
    // The wrapper posts the answer to the main thread; on refusal the completion is posted
    // directly, so it is answered in both cases.
    auto result = [completion](bool saved) { completeOnMainThread(completion, saved); };
    if (!writer || !writer->enqueue(std::move(block), std::move(result))) {
        qWarning() << "database: a save was refused: the store is not open";
        completeOnMainThread(completion, false);
    }
}

bool Database::saveAndWait(SaveBlock block) {
    std::shared_ptr<DatabaseWriter> writer;
    {
        std::lock_guard lock(mutex_);
        writer = writer_;
    }
    if (!writer) {
        qWarning() << "database: a save was refused: the store is not open";
        return false;
    }
    if (writer->isWriterThread()) {
        // It would wait for itself; a save block makes its changes through its WriteContext.
        qWarning() << "database: saveAndWait called from inside a save";
        return false;
    }
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> saved = answer->get_future();
    if (!writer->enqueue(std::move(block), [answer](bool ok) { answer->set_value(ok); })) {
        qWarning() << "database: a save was refused: the store is closing";
        return false;
    }
    // Waits with no time limit for the writer's answer to this job.
    return saved.get();
}

// Drops stale connections first, copies path and generation under the lock, and then reuses or
// makes the connection named by instance, generation and thread id, so that names never clash
// across stores, opens or threads.
std::unique_ptr<SqlConnection> Database::readConnection(QString* error) const {
    tReadConnections.dropStale();
    QString path;
    quint64 generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (!writer_) {
            if (error) *error = QStringLiteral("the store is not open");
            return nullptr;
        }
        path = path_;
        generation = generation_;
    }
    auto& connections = tReadConnections.byStore;
    auto it = connections.find(instanceId_);
    // A connection cached from an earlier generation of this same store may point at a path opened
    // before; it is replaced, not reused.
    if (it != connections.end() && it->second.generation != generation) {
        tReadConnections.drop(instanceId_);
        it = connections.end();
    }
    if (it == connections.end()) {
        const QString name = QStringLiteral("quillmere.read.%1.%2.%3")
                                 .arg(instanceId_)
                                 .arg(generation)
                                 .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
        {
            QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            database.setDatabaseName(path);
            database.setConnectOptions(
                QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1")
                    .arg(options_.busyTimeout.count()));
            if (!database.open()) {
                if (error) *error = database.lastError().text();
                // The handle is emptied before removeDatabase, for the same reason as in
                // dropConnection.
                database = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                return nullptr;
            }
            // A read connection lists rows or reads archives, whose overflow pages are each
            // read once: a page cache would hold nothing read again, yet SQLite's default 2 MB
            // per connection add up while several threads open saved reads at once.
            QSqlQuery(QStringLiteral("PRAGMA cache_size = -%1").arg(kReadCacheKiB), database);
        }
        it = connections.emplace(instanceId_, ThreadReadConnections::Entry{generation, name}).first;
    }
    return std::make_unique<SqlConnection>(QSqlDatabase::database(it->second.name, false), false);
}

bool Database::selectRows(const EntityInfo& entity, const FetchRequest& request,
                          QList<StoredRow>* rows) const {
    QString error;
    const std::unique_ptr<SqlConnection> connection = readConnection(&error);
    // On failure the rows are cleared, so a caller never receives a partial list.
    if (!connection || !EntityTable::select(*connection, entity, request, rows, &error)) {
        setError(QStringLiteral("fetching %1: %2").arg(entity.name, error));
        rows->clear();
        return false;
    }
    return true;
}

std::optional<qint64> Database::countRows(const EntityInfo& entity,
                                          const FetchRequest& request) const {
    QString error;
    const std::unique_ptr<SqlConnection> connection = readConnection(&error);
    std::optional<qint64> result;
    if (connection) result = EntityTable::count(*connection, entity, request, &error);
    // A count that failed, including when no connection could be made, records why in lastError_.
    if (!result) setError(QStringLiteral("counting %1: %2").arg(entity.name, error));
    return result;
}

template <class Result, class Read>
std::optional<Result> Database::readWith(const EntityInfo& entity, const QString& attribute,
                                         Read read) const {
    QString error;
    const std::unique_ptr<SqlConnection> connection = readConnection(&error);
    std::optional<Result> result;
    if (connection) result = read(*connection, &error);
    // A nullopt that comes without error text, such as a row that is not there, is passed on and
    // not recorded as a failure; the attribute is cut to 64 characters in the message.
    if (!result && !error.isEmpty()) {
        setError(QStringLiteral("reading %1.%2: %3").arg(entity.name, attribute.left(64), error));
    }
    return result;
}

std::optional<QByteArray> Database::readBytes(const EntityInfo& entity, qint64 rowId,
                                              const QString& attribute) const {
    return readWith<QByteArray>(entity, attribute, [&](SqlConnection& connection, QString* error) {
        return EntityTable::bytes(connection, entity, rowId, attribute, error);
    });
}

std::optional<ScratchBytes> Database::readBytes(const EntityInfo& entity, qint64 rowId,
                                                const QString& attribute,
                                                ScratchBuffer& scratch) const {
    // Same read as the overload above, filling the caller's scratch buffer instead of a new byte
    // array.
    return readWith<ScratchBytes>(
        entity, attribute, [&](SqlConnection& connection, QString* error) {
            return EntityTable::bytes(connection, entity, rowId, attribute, error, scratch);
        });
}
