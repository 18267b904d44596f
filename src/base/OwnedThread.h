#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// A thread with an owner that waits for it: destroying (or reassigning) an OwnedThread joins the
// thread it runs, so the thread never outlives the object that holds it, nor what that object
// keeps alive for it. Nothing is ever detached.
//
// A thread cannot wait for itself. When the last owner lets go from inside the thread (a logger
// whose last job held it, a writer closed by its own save), the thread is handed to the process's
// reaper instead, which joins it once its work has returned (when another thread is handed over,
// or at joinEnded()) and waits for whatever is left when the program exits.
class OwnedThread {
  public:
    OwnedThread() = default;
    // Starts `work` on a new thread. Throws std::system_error when no thread can be had.
    explicit OwnedThread(std::function<void()> work);
    ~OwnedThread();
    OwnedThread(OwnedThread&& other) noexcept = default;
    // Joins the thread this one ran before taking over `other`'s.
    OwnedThread& operator=(OwnedThread&& other) noexcept;
    OwnedThread(const OwnedThread&) = delete;
    OwnedThread& operator=(const OwnedThread&) = delete;

    // Whether a thread was started and not yet joined or handed over.
    bool joinable() const { return thread_.joinable(); }
    // Whether the work has returned (the thread may still be on its way out); true when there
    // is none.
    bool finished() const;
    // The thread's id (a default id when there is none).
    std::thread::id id() const { return thread_.get_id(); }
    // Whether the calling thread is this one.
    bool isCurrent() const;
    // Waits for the thread to end (hands it to the reaper when called from the thread itself).
    void join() noexcept;

    // Joins the threads handed to the reaper whose work has returned; returns how many.
    static int joinEnded();

  private:
    std::thread thread_;
    std::shared_ptr<std::atomic<bool>> finished_;
};
