#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "base/OwnedThread.h"

class WriteContext;

// The store's one writer: a thread that owns the read-write connection and runs every save, in
// the order the saves were queued. Saves waiting together are written in one transaction, each
// inside a savepoint of its own, so a burst of small saves (audit entries) costs one commit and
// a failing save is undone without touching its neighbours.
class DatabaseWriter {
  public:
    using Block = std::function<bool(WriteContext&)>;
    // Called on the writer thread once the save is committed (true) or discarded (false).
    using Result = std::function<void(bool ok)>;

    struct Settings {
        QString path;
        std::chrono::milliseconds busyTimeout{5000};
    };

    // Opens the store on a new writer thread and migrates it; null with `error` set when the
    // store cannot be opened (the thread has then ended).
    static std::shared_ptr<DatabaseWriter> start(const Settings& settings, QString* error);

    ~DatabaseWriter();
    DatabaseWriter(const DatabaseWriter&) = delete;
    DatabaseWriter& operator=(const DatabaseWriter&) = delete;

    // Queues a save. False (and `result` not called) once stop() has begun.
    bool enqueue(Block block, Result result);

    // Stops taking saves, lets the thread write everything already queued, close the connection
    // and end. Waits at most `wait`; true when the thread has ended by then. When it has not,
    // the thread finishes its queue on its own; it holds the writer until it ends, and is joined
    // then (by the process's reaper, OwnedThread).
    bool stop(std::chrono::milliseconds wait);

    bool isWriterThread() const { return std::this_thread::get_id() == threadId_; }

  private:
    struct Job {
        Block block;
        Result result;
    };

    explicit DatabaseWriter(Settings settings);
    void run(std::shared_ptr<DatabaseWriter> self, std::function<void(bool, QString)> started);
    void runBatch(class SqlConnection& connection, std::deque<Job>& batch);

    const Settings settings_;
    const QString connectionName_;
    OwnedThread thread_;
    std::thread::id threadId_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    bool finished_ = false;
};
