#pragma once

#include <QDialog>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "base/NotificationCenter.h"
#include "devices/usb/FirmwareUploadResult.h"

class Device;
class FirmwareUploadTask;
class QLabel;
class QProgressBar;
class QPushButton;
class UsbDevice;

// The firmware-upgrade dialog of a USB logger, and the firmware command of the USB configuration
// screen that leads to it.
//
// The command (firmwareCommand) refuses loggers that cannot take a firmware now, lets the user
// choose a "bin" file and then opens the dialog (updateFW) over the screen. The dialog sends the
// file on a background thread (FirmwareUploadTask) and shows the progress; it closes at 100 %, on
// its cancel button, or when its logger is unplugged ("DeviceDisconnect"). How the upload ended
// is told once it is known: a failure in the dialog, which stays open until the user closes it;
// a success (or a logger that took every block but did not confirm the end) on the screen the
// dialog was opened over, since the dialog is gone by then. A cancel or an unplugging is not
// told.
//
// Threads: the upload thread never touches the dialog. Its reports are queued to the main thread
// together with a shared link, and only there is it looked whether the dialog still exists, so
// closing or destroying the dialog at any moment is safe; a dialog that closes before 100 %
// cancels the upload, which then stops before its next block.
class ProgressVC : public QDialog {
    Q_OBJECT
  public:
    // ---- the firmware command of the USB configuration screen ----

    // Why `device` may not be upgraded now, as the untranslated message, or none. In this order:
    // no firmware upgrade in the model or a protocol number below 48 (an unknown one counts as
    // below); not connected; a "WEXA" logger in status 7, 8 or 9.
    static std::optional<QString> firmwareRefusal(const Device* device);

    // The whole command: the checks (a refusal is shown under "提示" on `screen`), the file
    // choice, and after openDelay() the dialog over `screen`. Nothing happens when the choice is
    // cancelled, when `screen` has gone meanwhile, or when the file's type is not "bin".
    static void firmwareCommand(QWidget* screen, const std::shared_ptr<Device>& device);

    // Opens the dialog for `device` and the file `url` as a sheet over `screen`'s window and
    // starts the upload. The dialog deletes itself when it closes. Null (and nothing shown) when
    // `device` is not a USB logger.
    static ProgressVC* updateFW(QWidget* screen, const std::shared_ptr<Device>& device,
                                const QUrl& url);

    // The file choice: calls `chosen` once with the chosen file, or not at all when the user
    // cancels. The default opens a QFileDialog sheet on `parent` for single "bin" files.
    using FileChooser =
        std::function<void(QWidget* parent, std::function<void(const QUrl& file)> chosen)>;
    // Replaces the chooser (tests); an empty function restores the default.
    static void setFileChooser(FileChooser chooser);
    // The pause between the file choice and the dialog (0.5 s unless changed).
    static void setOpenDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds openDelay();

    // ---- the dialog ----

    explicit ProgressVC(QWidget* parent = nullptr);
    ~ProgressVC() override;

    // The firmware file (the dialog keeps its own copy) and the logger, set before it is shown.
    const QUrl& url() const { return url_; }
    void setUrl(const QUrl& url) { url_ = url; }
    const std::shared_ptr<UsbDevice>& device() const { return device_; }
    void setDevice(std::shared_ptr<UsbDevice> device);

    QLabel* titleLabels() const { return titleLabels_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* detailLabels() const { return detailLabels_; }
    QPushButton* cancelBtn() const { return cancelBtn_; }

    // Shows `value` percent; the dialog closes at exactly 100. Any thread; off the main thread
    // the caller must keep the dialog alive until the call is queued.
    void setupProcess(double value);

    // How the upload ended, once the dialog has learnt it.
    const std::optional<FirmwareUploadResult>& result() const { return result_; }

    // The progress text at `value` percent: the translated "固件发送进度", ':' and the whole
    // percentage with '%'.
    static QString progressText(double value);
    // The untranslated message that tells how an upload ended; null when nothing is told (a
    // cancelled upload).
    static const char* resultMessage(const FirmwareUploadResult& result);
    // The untranslated reason of a failed upload and what the user can do about it; null when
    // there is nothing to add (success, cancel, a cause the upload did not learn).
    static const char* failureAdvice(const FirmwareUploadResult& result);
    // The translated text shown when an upload ends: its message, then the advice on a line of
    // its own. Empty when nothing is told.
    static QString resultText(const FirmwareUploadResult& result);

  public slots:
    // Stops the upload before its next block and closes the dialog.
    void cancel();

  protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    struct Link;

    void startUpload();
    void stopUnlessDone();
    void noti2(const Notification& notification);
    void closeForRemoval();
    void showFailure(const FirmwareUploadResult& result);
    static void reportArrived(const std::shared_ptr<Link>& link, bool ok, double value);
    static void uploadEnded(const std::shared_ptr<Link>& link, const FirmwareUploadResult& result);

    QUrl url_;
    std::shared_ptr<UsbDevice> device_;
    QString locationText_;  // the logger's location when it was handed over, as "%u"
    std::shared_ptr<FirmwareUploadTask> task_;
    std::shared_ptr<Link> link_;
    std::optional<FirmwareUploadResult> result_;
    bool started_ = false;
    bool reachedEnd_ = false;  // 100 % shown: the dialog closed because every block went out

    QLabel* titleLabels_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* detailLabels_ = nullptr;
    QPushButton* cancelBtn_ = nullptr;

    NotificationObserver disconnectObserver_;
};
