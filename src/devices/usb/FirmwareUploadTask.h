#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "base/OwnedThread.h"
#include "devices/usb/FirmwareUploadResult.h"
#include "devices/usb/UsbDevice.h"

// One firmware upload of a USB logger run on a background thread of its own, as the firmware
// dialog needs it: the dialog starts it, shows the progress reports, cancels it, and learns how
// it ended from the completion.
//
// start() clears the logger's cancelFwDown before the thread begins, so a cancel that comes at
// once is not lost. The progress handler and the completion run on the upload thread; whoever
// shows them moves to the main thread itself. The task owns its thread: dropping the last
// pointer to it while the upload runs cancels the upload and waits for it to stop at its next
// block boundary, so the thread never outlives the task. The completion still comes then (the
// callbacks must not reach into objects that are gone); it may drop the last pointer itself.
class FirmwareUploadTask : public std::enable_shared_from_this<FirmwareUploadTask> {
  public:
    using Completion = std::function<void(const FirmwareUploadResult& result)>;

    // Starts uploading the file at `path` to `device`. The completion gets the result once,
    // after the last progress report. Null device: the completion gets a failure at once, on
    // the calling thread.
    static std::shared_ptr<FirmwareUploadTask> start(std::shared_ptr<UsbDevice> device,
                                                     const QString& path,
                                                     UsbDevice::FirmwareHandler handler,
                                                     Completion completion = {});

    // Stops the upload before its next block (sets the logger's cancelFwDown).
    void cancel();

    bool isFinished() const;
    // Waits at most `timeout` for the upload to end; YES when it has.
    bool waitForFinished(std::chrono::milliseconds timeout) const;
    // The result once the upload has ended.
    std::optional<FirmwareUploadResult> result() const;

    ~FirmwareUploadTask();
    FirmwareUploadTask(const FirmwareUploadTask&) = delete;
    FirmwareUploadTask& operator=(const FirmwareUploadTask&) = delete;

  private:
    explicit FirmwareUploadTask(std::shared_ptr<UsbDevice> device);
    void finish(const FirmwareUploadResult& result, const Completion& completion);

    std::shared_ptr<UsbDevice> device_;
    mutable std::mutex mutex_;
    mutable std::condition_variable finished_;
    std::optional<FirmwareUploadResult> result_;
    // Last: it is joined before anything the upload uses goes.
    OwnedThread thread_;
};
