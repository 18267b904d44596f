#include "devices/com/ComJobQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/OwnedThread.h"

namespace {

// What every queue of the process shares: the counts the quit question and settleAll need.
struct AllQueues {
    std::mutex mutex;
    std::condition_variable changed;
    int queued = 0;   // waiting on some queue
    int running = 0;  // running now
    bool closing = false;
};

AllQueues& all() {
    // Lives for the whole run: a queue's thread may end after the program's statics are gone.
    static AllQueues* instance = new AllQueues;
    return *instance;
}

}  // namespace

struct ComJobQueue::State {
    std::mutex mutex;  // guards the fields below
    std::deque<Job> jobs;
    bool draining = false;  // `thread` is taking jobs off this queue
    int running = 0;
    // The thread of the latest run; once `draining` is false, it has run the queue empty.
    OwnedThread thread;
};

ComJobQueue::ComJobQueue() : state_(std::make_shared<State>()) {}

ComJobQueue::~ComJobQueue() {
    // The queue waits for its thread, which runs the jobs still queued first; from inside one
    // of them (the job held the last reference to the logger) the thread is left to run out and
    // the reaper joins it.
    OwnedThread thread;
    {
        std::lock_guard lock(state_->mutex);
        thread = std::move(state_->thread);
    }
}

bool ComJobQueue::post(Job job) {
    AllQueues& shared = all();
    {
        std::lock_guard lock(shared.mutex);
        if (shared.closing) return false;
        ++shared.queued;
    }
    // The previous run's thread, which has run the queue empty: joined once the lock is free.
    OwnedThread previous;
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (std::exchange(state_->draining, true)) return true;
        try {
            // Started under the lock, so that the run cannot end before its thread is kept.
            OwnedThread next([state = state_] { drain(state); });
            previous = std::exchange(state_->thread, std::move(next));
            return true;
        } catch (const std::system_error&) {
            state_->jobs.pop_back();
            state_->draining = false;
        }
    }
    // No thread could be had: the job is dropped.
    {
        std::lock_guard lock(shared.mutex);
        --shared.queued;
    }
    shared.changed.notify_all();
    return false;
}

void ComJobQueue::drain(const std::shared_ptr<State>& state) {
    AllQueues& shared = all();
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                state->draining = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
            ++state->running;
        }
        bool run = false;
        {
            std::lock_guard lock(shared.mutex);
            --shared.queued;
            run = !shared.closing;
            if (run) ++shared.running;
        }
        if (run) job();
        // What the job holds (the logger among it) goes here, before the job counts as done.
        job = nullptr;
        {
            std::lock_guard lock(state->mutex);
            --state->running;
        }
        {
            std::lock_guard lock(shared.mutex);
            if (run) --shared.running;
        }
        shared.changed.notify_all();
    }
}

int ComJobQueue::pending() const {
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->jobs.size()) + state_->running;
}

int ComJobQueue::pendingEverywhere() {
    AllQueues& shared = all();
    std::lock_guard lock(shared.mutex);
    return shared.queued + shared.running;
}

bool ComJobQueue::waitAllIdle(std::chrono::milliseconds wait) {
    AllQueues& shared = all();
    std::unique_lock lock(shared.mutex);
    return shared.changed.wait_for(lock, wait,
                                   [&shared] { return shared.queued + shared.running == 0; });
}

bool ComJobQueue::settleAll(std::chrono::milliseconds wait) {
    AllQueues& shared = all();
    std::unique_lock lock(shared.mutex);
    shared.closing = true;
    return shared.changed.wait_for(lock, wait, [&shared] { return shared.running == 0; });
}

void ComJobQueue::reopenAll() {
    AllQueues& shared = all();
    std::lock_guard lock(shared.mutex);
    shared.closing = false;
}
