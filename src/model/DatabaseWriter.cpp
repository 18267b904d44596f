#include "model/DatabaseWriter.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QtDebug>
#include <atomic>
#include <future>
#include <vector>

#include "model/SchemaMigrator.h"
#include "model/SqlConnection.h"
#include "model/WriteContext.h"

namespace {

// Saves written together in one transaction at most; bounds how long one commit takes and how
// many completions wait for it.
constexpr std::size_t kMaxBatch = 1024;
// Bound values since the last release above which the writer gives back its memory when it
// falls idle: a saved read's archive is megabytes, an audit entry or a label a few hundred
// bytes, and those small saves keep their prepared statements and page cache.
constexpr qint64 kReleaseAfterBytes = qint64{1} << 20;

QString nextConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("quillmere.writer.%1").arg(++counter);
}

}  // namespace

DatabaseWriter::DatabaseWriter(Settings settings)
    : settings_(std::move(settings)), connectionName_(nextConnectionName()) {}

DatabaseWriter::~DatabaseWriter() {
    if (thread_.joinable()) {
        // Only reached when the last owner drops the writer without stop(): finish the queue.
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // From the writer thread itself (a save block let the last owner go), the reaper joins.
        thread_.join();
    }
}

std::shared_ptr<DatabaseWriter> DatabaseWriter::start(const Settings& settings, QString* error) {
    std::shared_ptr<DatabaseWriter> writer(new DatabaseWriter(settings));
    auto opened = std::make_shared<std::promise<std::pair<bool, QString>>>();
    auto openedResult = opened->get_future();
    auto started = [opened](bool ok, QString message) {
        opened->set_value({ok, std::move(message)});
    };
    // The thread holds the writer until it ends; then the last owner joins it.
    writer->thread_ = OwnedThread([raw = writer.get(), self = writer, started]() mutable {
        raw->run(std::move(self), std::move(started));
    });
    writer->threadId_ = writer->thread_.id();
    const auto [ok, message] = openedResult.get();
    if (!ok) {
        writer->thread_.join();
        if (error) *error = message;
        return nullptr;
    }
    return writer;
}

bool DatabaseWriter::enqueue(Block block, Result result) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        queue_.push_back({std::move(block), std::move(result)});
    }
    wake_.notify_one();
    return true;
}

bool DatabaseWriter::stop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    if (isWriterThread()) {
        // A save block closing the store: the thread ends after this batch on its own, and
        // whoever lets the writer go last joins it.
        return false;
    }
    const bool ended = ended_.wait_for(lock, wait, [this] { return finished_; });
    lock.unlock();
    if (ended) {
        thread_.join();
    } else {
        qWarning() << "database: saves still being written after" << wait.count()
                   << "ms; leaving the writer to finish";
    }
    return ended;
}

void DatabaseWriter::run(std::shared_ptr<DatabaseWriter> self,
                         std::function<void(bool, QString)> started) {
    {
        QSqlDatabase database =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        database.setDatabaseName(settings_.path);
        database.setConnectOptions(
            QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(settings_.busyTimeout.count()));
        QString error;
        bool ok = database.open();
        if (!ok) error = database.lastError().text();
        {
            SqlConnection connection(database, true);
            if (ok) ok = SchemaMigrator::migrate(connection, &error);
            started(ok, error);
            started = nullptr;
            if (ok) {
                for (;;) {
                    std::deque<Job> batch;
                    {
                        std::unique_lock lock(mutex_);
                        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                        if (queue_.empty()) break;  // stopping, and everything is written
                        while (!queue_.empty() && batch.size() < kMaxBatch) {
                            batch.push_back(std::move(queue_.front()));
                            queue_.pop_front();
                        }
                    }
                    runBatch(connection, batch);
                    bool idle = false;
                    {
                        std::lock_guard lock(mutex_);
                        idle = queue_.empty();
                    }
                    // Nothing more to write for now: a large save leaves megabytes of archive
                    // and cached pages behind that would otherwise stay until the next save.
                    if (idle && batch.empty() &&
                        connection.boundBytesSinceRelease() >= kReleaseAfterBytes)
                        connection.releaseMemory();
                    if (!batch.empty()) {
                        // The transaction broke off: the saves not yet run go back, in order.
                        std::lock_guard lock(mutex_);
                        while (!batch.empty()) {
                            queue_.push_front(std::move(batch.back()));
                            batch.pop_back();
                        }
                    }
                }
            }
            connection.finishStatements();
        }
        database.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        // Saves queued after the end (none can be: stop() closes the queue first) fail.
        for (Job& job : queue_) {
            if (job.result) job.result(false);
        }
        queue_.clear();
    }
    ended_.notify_all();
    self.reset();
}

void DatabaseWriter::runBatch(SqlConnection& connection, std::deque<Job>& batch) {
    QString error;
    if (!connection.execute(QStringLiteral("BEGIN IMMEDIATE"), {}, &error)) {
        qWarning() << "database: cannot begin a save:" << error;
        for (Job& job : batch) {
            if (job.result) job.result(false);
        }
        batch.clear();
        return;
    }
    std::vector<bool> results;
    std::vector<Result> finished;
    results.reserve(batch.size());
    finished.reserve(batch.size());
    bool broken = false;
    while (!batch.empty() && !broken) {
        Job job = std::move(batch.front());
        batch.pop_front();
        bool ok = connection.execute(QStringLiteral("SAVEPOINT save"), {}, &error);
        if (!ok) {
            broken = true;
        } else {
            WriteContext context(connection);
            try {
                ok = job.block ? job.block(context) : true;
            } catch (...) {
                context.fail(QStringLiteral("a save block threw an exception"));
                ok = false;
            }
            if (context.failed()) {
                ok = false;
                error = context.error();
            } else if (!ok) {
                error = QStringLiteral("the save block gave up");
            }
            if (ok) {
                broken = !connection.execute(QStringLiteral("RELEASE save"), {}, &error);
                ok = !broken;
            } else {
                qWarning() << "database: a save failed:" << error;
                QString undoError;
                broken = !connection.execute(QStringLiteral("ROLLBACK TO save"), {}, &undoError) ||
                         !connection.execute(QStringLiteral("RELEASE save"), {}, &undoError);
            }
        }
        results.push_back(ok);
        finished.push_back(std::move(job.result));
    }
    bool committed = false;
    if (!broken) {
        committed = connection.execute(QStringLiteral("COMMIT"), {}, &error);
    }
    if (!committed) {
        // A failure that SQLite answers by undoing the whole transaction (disk full, I/O error)
        // takes every save of the batch with it.
        qWarning() << "database: saves discarded:" << error;
        QString ignored;
        connection.execute(QStringLiteral("ROLLBACK"), {}, &ignored);
        std::fill(results.begin(), results.end(), false);
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (finished[i]) finished[i](results[i]);
    }
}
