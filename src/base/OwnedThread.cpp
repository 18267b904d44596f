#include "base/OwnedThread.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

// The threads whose owners went from inside them. A thread handed over may still have work to
// do (a queue's later jobs); only those whose work has returned are joined along the way, which
// waits a moment at most. At the program's exit the rest are waited for.
class Reaper {
  public:
    ~Reaper() {
        // A thread may still hand itself over while the exit waits for the others: take the
        // list under the lock, round after round, until no thread is left.
        for (;;) {
            std::vector<Entry> left;
            {
                std::lock_guard lock(mutex_);
                left.swap(entries_);
            }
            if (left.empty()) return;
            for (Entry& entry : left) {
                if (entry.thread.get_id() == std::this_thread::get_id())
                    entry.thread.detach();  // the exit itself runs on it: it ends with the process
                else
                    entry.thread.join();
            }
        }
    }

    void take(std::thread thread, std::shared_ptr<std::atomic<bool>> finished) {
        std::vector<Entry> ended;
        {
            std::lock_guard lock(mutex_);
            ended = takeEnded();
            entries_.push_back({std::move(thread), std::move(finished)});
        }
        // Joined on this (other) thread, outside the lock, so that the list stays short however
        // long the program runs.
        for (Entry& entry : ended) entry.thread.join();
    }

    int joinEnded() {
        std::vector<Entry> ended;
        {
            std::lock_guard lock(mutex_);
            ended = takeEnded();
        }
        for (Entry& entry : ended) entry.thread.join();
        return static_cast<int>(ended.size());
    }

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };

    // The entries whose work has returned and that are not the calling thread (the caller holds
    // the lock).
    std::vector<Entry> takeEnded() {
        std::vector<Entry> ended;
        std::vector<Entry> running;
        for (Entry& entry : entries_) {
            const bool self = entry.thread.get_id() == std::this_thread::get_id();
            (entry.finished->load() && !self ? ended : running).push_back(std::move(entry));
        }
        entries_.swap(running);
        return ended;
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
};

Reaper& reaper() {
    static Reaper instance;
    return instance;
}

}  // namespace

OwnedThread::OwnedThread(std::function<void()> work)
    : finished_(std::make_shared<std::atomic<bool>>(false)) {
    // Made before the thread starts, so that the thread's own hand-over never constructs it
    // during the program's exit.
    reaper();
    thread_ = std::thread([work = std::move(work), finished = finished_]() mutable {
        work();
        // What the work holds goes before the thread counts as finished.
        work = nullptr;
        finished->store(true);
    });
}

OwnedThread::~OwnedThread() {
    join();
}

OwnedThread& OwnedThread::operator=(OwnedThread&& other) noexcept {
    if (this != &other) {
        join();
        thread_ = std::move(other.thread_);
        finished_ = std::move(other.finished_);
    }
    return *this;
}

bool OwnedThread::finished() const {
    return !finished_ || finished_->load();
}

bool OwnedThread::isCurrent() const {
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void OwnedThread::join() noexcept {
    if (!thread_.joinable()) return;
    if (isCurrent()) {
        reaper().take(std::move(thread_), std::move(finished_));
    } else {
        thread_.join();
    }
}

int OwnedThread::joinEnded() {
    return reaper().joinEnded();
}
