#include "controller/common/tabs/LoggerJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "base/OwnedThread.h"
#include "devices/Device.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"

namespace {

// Hands `done` to the main thread's event loop.
void onMain(std::function<void()> done) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(done), Qt::QueuedConnection);
}

// The download threads of loggers without a queue, owned here: a finished one is joined when
// the next starts, the running ones when the program settles, and any left at its exit then.
class Downloads {
  public:
    void start(std::function<void()> work) {
        std::vector<OwnedThread> ended;  // joined after the lock is let go
        std::lock_guard lock(mutex_);
        takeFinished(ended);
        ++running_;
        threads_.emplace_back([this, work = std::move(work)]() mutable {
            work();
            // What the work holds (the logger among it) goes before it counts as ended.
            work = nullptr;
            {
                std::lock_guard lock(mutex_);
                --running_;
            }
            changed_.notify_all();
        });
    }

    bool settle(std::chrono::steady_clock::time_point deadline) {
        std::vector<OwnedThread> ended;
        std::unique_lock lock(mutex_);
        const bool idle = changed_.wait_until(lock, deadline, [this] { return running_ == 0; });
        takeFinished(ended);
        lock.unlock();
        return idle;
    }

  private:
    void takeFinished(std::vector<OwnedThread>& ended) {
        std::vector<OwnedThread> left;
        for (OwnedThread& thread : threads_)
            (thread.finished() ? ended : left).push_back(std::move(thread));
        threads_.swap(left);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
    // Last: joined, at the program's exit, before the lock and the count go.
    std::vector<OwnedThread> threads_;
};

Downloads& downloads() {
    static Downloads instance;
    return instance;
}

}  // namespace

bool LoggerJobs::isQueued(const Device& device) {
    return dynamic_cast<const ComDevice*>(&device) != nullptr;
}

void LoggerJobs::dispatch(const std::shared_ptr<Device>& device, std::function<void()> work,
                          std::function<void()> done) {
    auto* serial = dynamic_cast<ComDevice*>(device.get());
    if (!serial) {
        work();
        done();
        return;
    }
    // The job holds the logger, so its queue lives until the job has run.
    serial->jobs().post([device, work = std::move(work), done = std::move(done)]() mutable {
        work();
        onMain(std::move(done));
    });
}

void LoggerJobs::start(const std::shared_ptr<Device>& device, std::function<void()> work) {
    if (auto* serial = dynamic_cast<ComDevice*>(device.get())) {
        serial->jobs().post([device, work = std::move(work)] { work(); });
        return;
    }
    downloads().start(std::move(work));
}

void LoggerJobs::scan(std::function<std::shared_ptr<Device>()> work,
                      std::function<void(std::shared_ptr<Device>)> done) {
    ComDevice::scanQueue().post([work = std::move(work), done = std::move(done)]() mutable {
        std::shared_ptr<Device> found = work();
        onMain([done = std::move(done), found = std::move(found)] { done(found); });
    });
}

bool LoggerJobs::busy() {
    return ComJobQueue::pendingEverywhere() > 0;
}

bool LoggerJobs::settle(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    const bool serialIdle = ComJobQueue::settleAll(wait);
    return downloads().settle(deadline) && serialIdle;
}
