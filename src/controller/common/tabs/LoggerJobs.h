#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Device;

// Where the exchanges of a logger command run. Every exchange with a serial logger waits the
// protocol's pause, so its commands take seconds: they run as jobs of the logger's own queue
// (ComJobQueue), in order with its other operations (the download among them), and their answer
// comes back to the main thread, whose window keeps repainting meanwhile. Other loggers'
// commands run on the calling thread, at once, as they always did.
//
// A job holds the logger; the answer is delivered on the main thread even when the window that
// asked has gone (the callback checks what it still needs). Once the program began closing
// (settle()), jobs that had not started are dropped and never answer.
class LoggerJobs {
  public:
    // Whether the logger's commands run as jobs of a queue.
    static bool isQueued(const Device& device);

    // Runs `work` (exchanges only, no widgets) for `device`, then `done` with its answer on the
    // main thread. Queued loggers: `done` runs later, from the event loop. Others: both run
    // before this returns.
    template <class Result>
    static void run(const std::shared_ptr<Device>& device, std::function<Result()> work,
                    std::function<void(Result)> done) {
        auto answer = std::make_shared<std::optional<Result>>();
        dispatch(
            device, [work = std::move(work), answer] { *answer = work(); },
            [done = std::move(done), answer] {
                if (*answer) done(std::move(**answer));
            });
    }

    // Starts a long operation that reports its own end (the download): a job of the logger's
    // queue, or a thread of its own for other loggers, which LoggerJobs owns and joins (once it
    // has ended, at settle(), at the latest when the program exits).
    static void start(const std::shared_ptr<Device>& device, std::function<void()> work);

    // Runs the serial scan `work` on the scan queue, then `done` with the logger found (or
    // null) on the main thread.
    static void scan(std::function<std::shared_ptr<Device>()> work,
                     std::function<void(std::shared_ptr<Device>)> done);

    // Whether any serial job (a scan among them) is queued or running.
    static bool busy();
    // The program is closing: queued jobs never start and the running ones, downloads on
    // threads of their own among them, are waited for, at most `wait` in all. True when none
    // runs any more.
    static bool settle(std::chrono::milliseconds wait);

  private:
    static void dispatch(const std::shared_ptr<Device>& device, std::function<void()> work,
                         std::function<void()> done);
};
