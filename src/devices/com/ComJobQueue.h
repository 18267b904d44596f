#pragma once

#include <chrono>
#include <functional>
#include <memory>

// The operations on one serial logger, run one after another on a thread of their own, in the
// order they were asked for: the reads at connection, downloads, configuration writes, stop
// logging and the reads that follow them. A serial logger answers one request at a time and its
// replies carry no request number, so two operations must never interleave on its line; and
// every exchange waits the protocol's pause, so an operation takes seconds, which must not stall
// the window that asked for it.
//
// The thread is started for the first job and ends when the queue has run empty. The queue owns
// it: destroying the queue waits until the jobs already queued have run and the thread has
// ended. A queue may also go (with its logger) from inside its own last job: the thread keeps
// the queue's state alive by itself, runs out, and is joined by the process's reaper
// (OwnedThread).
//
// Quitting: every queue of the process counts its jobs. settleAll() makes queued jobs that have
// not started yet never start, refuses new ones, and waits for those running, so the program
// does not end in the middle of a configuration write.
class ComJobQueue {
  public:
    using Job = std::function<void()>;

    ComJobQueue();
    ~ComJobQueue();
    ComJobQueue(const ComJobQueue&) = delete;
    ComJobQueue& operator=(const ComJobQueue&) = delete;

    // Queues `job` after every job queued before it. False when the program is closing: the job
    // is dropped without running.
    bool post(Job job);
    // Jobs queued or running on this queue.
    int pending() const;

    // Jobs queued or running on every queue of the process.
    static int pendingEverywhere();
    // Waits up to `wait` until no job of any queue is queued or running; true when none is.
    static bool waitAllIdle(std::chrono::milliseconds wait);
    // The program is closing: no queued job starts any more and new ones are refused; waits up
    // to `wait` for the running ones to end. True when none runs any more.
    static bool settleAll(std::chrono::milliseconds wait);
    // Takes jobs again after settleAll (tests).
    static void reopenAll();

  private:
    struct State;
    static void drain(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};
