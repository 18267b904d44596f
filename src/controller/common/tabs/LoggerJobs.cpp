#include "controller/common/tabs/LoggerJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <thread>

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
    std::thread(std::move(work)).detach();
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
    return ComJobQueue::settleAll(wait);
}
