/*
 * Runs one firmware upload of a UsbDevice on the task's own OwnedThread and hands its
 * FirmwareUploadResult to the completion, then stores it under the mutex and wakes waiters.
 * start() builds the task, the thread calls FWDownLoader, and the destructor cancels and joins.
 * The completion therefore runs on the calling thread when there is no device or no thread, and on
 * the upload thread otherwise.
 */
#include "devices/usb/FirmwareUploadTask.h"

#include <QtDebug>
#include <system_error>

FirmwareUploadTask::FirmwareUploadTask(std::shared_ptr<UsbDevice> device)
    : device_(std::move(device)) {}

std::shared_ptr<FirmwareUploadTask> FirmwareUploadTask::start(std::shared_ptr<UsbDevice> device,
                                                              const QString& path,
                                                              UsbDevice::FirmwareHandler handler,
                                                              Completion completion) {
    // Plain new is used because the constructor is private. Every failure path still returns a
    // task that is already finished.
    std::shared_ptr<FirmwareUploadTask> task(new FirmwareUploadTask(device));
    if (!device) {
        FirmwareUploadResult result;
        result.failure = FirmwareUploadResult::Failure::NotConnected;
        result.detail = QStringLiteral("no logger");
        task->finish(result, completion);
        return task;
    }
    // Cleared here rather than on the thread: a cancel right after start() must hold.
    device->setCancelFwDown(false);
    try {
        // The thread holds no pointer to the task, whose owner's letting go is what stops it.
        task->thread_ = OwnedThread([raw = task.get(), weak = std::weak_ptr(task), path,
                                     handler = std::move(handler), completion] {
            const FirmwareUploadResult result = raw->device_->FWDownLoader(path, handler);
            if (const std::shared_ptr<FirmwareUploadTask> self = weak.lock()) {
                self->finish(result, completion);
            } else if (completion) {
                // The task is going, its destructor waiting for this thread.
                completion(result);
            }
        });
    } catch (const std::system_error& error) {
        FirmwareUploadResult result;
        result.failure = FirmwareUploadResult::Failure::NoThread;
        result.detail = QStringLiteral("upload thread not started: %1").arg(error.what());
        qWarning() << "usb: firmware upload:" << result.detail;
        task->finish(result, completion);
    }
    return task;
}

FirmwareUploadTask::~FirmwareUploadTask() {
    // Cancel only while still running, then wait, so the thread never touches a destroyed task.
    if (!isFinished()) cancel();
    thread_.join();
}

void FirmwareUploadTask::finish(const FirmwareUploadResult& result, const Completion& completion) {
    // The completion runs before result_ is set, so isFinished() and waitForFinished() turn true
    // only after it returns.
    if (completion) completion(result);
    {
        std::lock_guard lock(mutex_);
        result_ = result;
    }
    finished_.notify_all();
}

void FirmwareUploadTask::cancel() {
    if (device_) device_->setCancelFwDown(true);
}

bool FirmwareUploadTask::isFinished() const {
    std::lock_guard lock(mutex_);
    return result_.has_value();
}

bool FirmwareUploadTask::waitForFinished(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return finished_.wait_for(lock, timeout, [this] { return result_.has_value(); });
}

std::optional<FirmwareUploadResult> FirmwareUploadTask::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}
