#include "controller/usb/ProgressVC.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>
#include <algorithm>
#include <mutex>

#include "base/StringHelper.h"
#include "controller/fda/UserRights.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/usb/FirmwareUploadTask.h"
#include "devices/usb/UsbDevice.h"
#include "model/SystemUser.h"
#include "until/audit/Constants.h"
#include "until/widgets/TransientWindowFocus.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

using Failure = FirmwareUploadResult::Failure;

// The audit entry of an upload: operation "配置记录仪参数" in the data category.
constexpr int kConfigureOperation = 16;
constexpr int kDataCategory = 1;
using Status = FirmwareUploadResult::Status;

// A stopped logger still holding its recording.
constexpr const char* kStoppedRefusal = translatable(
    "记录仪已停止，但仍保存着记录数据。请先保存数据并快速格式化记录仪，再进行固件升级。");

// Loggers below this USB protocol number have no firmware command.
constexpr int kFirstFirmwareProtocol = 48;

struct CommandSettings {
    std::mutex mutex;
    ProgressVC::FileChooser chooser;
    std::chrono::milliseconds openDelay{500};
};

CommandSettings& commandSettings() {
    static CommandSettings settings;
    return settings;
}

void chooseWithPanel(QWidget* parent, std::function<void(const QUrl& file)> chosen) {
    auto* panel = new QFileDialog(parent, localizedString("请选择要升级的固件"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setNameFilter(QStringLiteral("*.bin *.BIN"));
    panel->setWindowModality(Qt::WindowModal);
    // fileSelected is the signal every kind of file dialog sends on acceptance (Open, Return, a
    // double-click); Qt's own widget dialog never sends urlSelected.
    QObject::connect(
        panel, &QFileDialog::fileSelected, panel,
        [chosen = std::move(chosen)](const QString& file) { chosen(QUrl::fromLocalFile(file)); });
    panel->open();
}

bool isFirmwareFile(const QUrl& file) {
    return file.isLocalFile() &&
           QFileInfo(file.toLocalFile()).suffix().compare(u"bin", Qt::CaseInsensitive) == 0;
}

// Runs `work` on the main thread later. The application object outlives every dialog, so the
// upload thread can always queue to it; whether the dialog still exists is looked at only there.
void toMainThread(std::function<void()> work) {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
}

}  // namespace

// What the upload thread's reports carry to the main thread. Every field is read and written on
// the main thread only; the upload thread merely holds the pointer.
struct ProgressVC::Link {
    QPointer<ProgressVC> dialog;
    QPointer<QWidget> owner;  // where the outcome is told once the dialog has closed
    double shown = 0.0;       // the highest percentage shown
    bool failureReported = false;
    bool closed = false;    // the dialog has closed (it may not be deleted yet)
    bool silenced = false;  // closed by the user or by an unplugging: the outcome is not told
};

// ---- the firmware command ----

std::optional<QString> ProgressVC::firmwareRefusal(const Device* device) {
    const auto* usb = dynamic_cast<const UsbDevice*>(device);
    if (!usb) return QString::fromUtf8(translatable("当前记录仪不支持固件升级"));
    const DeviceConfigPtr config = usb->config();
    if (!usb->isSupportFirmwareUpgrade() ||
        config->protolVerNum.value_or(0) < kFirstFirmwareProtocol) {
        return QString::fromUtf8(translatable("当前记录仪不支持固件升级"));
    }
    if (!usb->isConnecting()) return QString::fromUtf8(translatable("当前记录仪未连接"));
    const int status = config->DeviceStatus.value_or(-1);
    if ((status == 7 || status == 8 || status == 9) &&
        usb->deviceName().toUpper().contains(u"WEXA")) {
        // A stopped logger is not recording, but still holds its recording: say what stands in
        // the way, and how to clear it.
        if (status == 9) return QString::fromUtf8(kStoppedRefusal);
        return QString::fromUtf8(translatable("记录仪只能在没有记录的时候 进行固件升级"));
    }
    return std::nullopt;
}

void ProgressVC::firmwareCommand(QWidget* screen, const std::shared_ptr<Device>& device) {
    // New firmware changes the logger as much as a configuration does: the same right.
    if (const std::optional<SystemUser> user = Constants::getInstance().currentUser()) {
        if (!UserRights::allows(user, UserRights::AuthConfigLogger)) {
            QString text = localizedString("用户%@没有配置记录仪参数权限");
            text.replace(QLatin1String("%@"), user->username.value_or(QString()));
            ViewControllerHelper::showWarning(screen, localizedString("固件升级"), text);
            return;
        }
    }
    if (const auto refusal = firmwareRefusal(device.get())) {
        ViewControllerHelper::showWarning(screen, localizedString("固件升级"),
                                          localizedString(*refusal));
        return;
    }
    FileChooser chooser;
    {
        CommandSettings& settings = commandSettings();
        std::lock_guard lock(settings.mutex);
        chooser = settings.chooser;
    }
    if (!chooser) chooser = chooseWithPanel;
    QPointer<QWidget> guard(screen);
    chooser(screen, [guard, device](const QUrl& file) {
        if (!guard || !isFirmwareFile(file)) return;
        // Recorded like a configuration write (stored in compliance mode only).
        QString detail = localizedString("%@固件升级,序列号=%@,文件=%@");
        for (const QString& value :
             {device->deviceName(), device->config()->Serial.value_or(QString()),
              QFileInfo(file.toLocalFile()).fileName()}) {
            const auto at = detail.indexOf(QLatin1String("%@"));
            if (at >= 0) detail.replace(at, 2, value);
        }
        Constants::addLog(kConfigureOperation, kDataCategory, detail);
        // The panel's sheet is given time to slide away before the dialog's sheet comes.
        QTimer::singleShot(openDelay(), guard.data(), [guard, device, file] {
            if (guard) updateFW(guard.data(), device, file);
        });
    });
}

ProgressVC* ProgressVC::updateFW(QWidget* screen, const std::shared_ptr<Device>& device,
                                 const QUrl& url) {
    auto usb = std::dynamic_pointer_cast<UsbDevice>(device);
    if (!usb) return nullptr;
    auto* dialog = new ProgressVC(screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setUrl(url);
    dialog->setDevice(std::move(usb));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

void ProgressVC::setFileChooser(FileChooser chooser) {
    CommandSettings& settings = commandSettings();
    std::lock_guard lock(settings.mutex);
    settings.chooser = std::move(chooser);
}

void ProgressVC::setOpenDelay(std::chrono::milliseconds delay) {
    CommandSettings& settings = commandSettings();
    std::lock_guard lock(settings.mutex);
    settings.openDelay = delay;
}

std::chrono::milliseconds ProgressVC::openDelay() {
    CommandSettings& settings = commandSettings();
    std::lock_guard lock(settings.mutex);
    return settings.openDelay;
}

// ---- the dialog ----

ProgressVC::ProgressVC(QWidget* parent) : QDialog(parent), link_(std::make_shared<Link>()) {
    link_->dialog = this;
    setObjectName(QStringLiteral("ProgressVC"));
    setWindowTitle(localizedString("固件升级"));
    // It closes by itself at 100 % or when the logger goes: the keyboard goes back then.
    TransientWindowFocus::watch(this);

    titleLabels_ = new QLabel(localizedString("固件升级"), this);
    QFont titleFont = titleLabels_->font();
    titleFont.setBold(true);
    titleLabels_->setFont(titleFont);
    progress_ = new QProgressBar(this);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    detailLabels_ = new QLabel(localizedString("进度：0/0"), this);
    detailLabels_->setWordWrap(true);
    cancelBtn_ = new QPushButton(localizedString("取消"), this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titleLabels_);
    layout->addWidget(progress_);
    layout->addWidget(detailLabels_);
    layout->addLayout(buttons);
    setMinimumWidth(380);

    connect(cancelBtn_, &QPushButton::clicked, this, &ProgressVC::cancel);

    // Unplug notifications may be posted on any thread; the token's removal in the destructor
    // waits for a running call, so the callback may use the dialog.
    disconnectObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(NotificationName::DeviceDisconnect), this,
        [this](const Notification& notification) { noti2(notification); });
}

ProgressVC::~ProgressVC() {
    disconnectObserver_.reset();
    if (!link_->closed) {
        link_->closed = true;
        if (!reachedEnd_) {
            link_->silenced = true;
            stopUnlessDone();
        }
    }
}

void ProgressVC::setDevice(std::shared_ptr<UsbDevice> device) {
    device_ = std::move(device);
    // Kept from now: the main window marks an unplugged logger's location -1.
    locationText_ =
        device_ ? QString::number(static_cast<uint32_t>(device_->location())) : QString();
}

void ProgressVC::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    startUpload();
}

void ProgressVC::startUpload() {
    if (started_) return;
    started_ = true;
    link_->owner = parentWidget();
    const std::shared_ptr<Link> link = link_;
    const QString path = url_.isLocalFile() ? url_.toLocalFile() : QString();
    task_ = FirmwareUploadTask::start(
        device_, path,
        [link](bool ok, double value) {
            toMainThread([link, ok, value] { reportArrived(link, ok, value); });
        },
        [link](const FirmwareUploadResult& result) {
            toMainThread([link, result] { uploadEnded(link, result); });
        });
}

void ProgressVC::stopUnlessDone() {
    if (task_ && !task_->isFinished()) task_->cancel();
}

void ProgressVC::reportArrived(const std::shared_ptr<Link>& link, bool ok, double value) {
    if (!ok) {
        // The outcome, with its reason, comes with the end of the upload.
        link->failureReported = true;
        return;
    }
    // After the last block the upload reports the logger's answer to the end packet as 1; after
    // a failure or at 100 % that must not pull the bar back.
    if (link->failureReported || value <= link->shown) return;
    link->shown = value;
    if (ProgressVC* dialog = link->dialog; dialog && !link->closed) dialog->setupProcess(value);
}

void ProgressVC::setupProcess(double value) {
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, value] { setupProcess(value); }, Qt::QueuedConnection);
        return;
    }
    detailLabels_->setText(progressText(value));
    progress_->setValue(std::clamp(qRound(value), 0, 100));
    if (value == 100.0 && !link_->closed) {
        reachedEnd_ = true;
        accept();
    }
}

void ProgressVC::uploadEnded(const std::shared_ptr<Link>& link,
                             const FirmwareUploadResult& result) {
    ProgressVC* dialog = link->dialog;
    if (dialog) dialog->result_ = result;
    if (result.status != Status::Completed) {
        qWarning() << "firmware dialog: upload ended:" << result.detail;
    }
    const QString message = resultText(result);
    if (message.isEmpty()) return;
    if (dialog && !link->closed) {
        if (!result.allBlocksSent()) {
            dialog->showFailure(result);
            return;
        }
        dialog->reachedEnd_ = true;
        dialog->accept();
    }
    if (link->silenced) return;
    // Titled with the command, as its other notices; the sentence is the body.
    if (result.status == Status::Completed)
        ViewControllerHelper::showAlert(link->owner.data(), localizedString("固件升级"), message);
    else
        ViewControllerHelper::showWarning(link->owner.data(), localizedString("固件升级"), message);
}

void ProgressVC::showFailure(const FirmwareUploadResult& result) {
    const QString message = resultText(result);
    detailLabels_->setText(message);
    // Nothing is left to cancel: the one button closes the dialog, and says so.
    cancelBtn_->setText(localizedString("关闭|command"));
    adjustSize();  // a longer message wraps; the dialog grows to show it whole
    ViewControllerHelper::showWarning(this, localizedString("固件升级"), message);
}

void ProgressVC::cancel() {
    if (device_) device_->setCancelFwDown(true);
    reject();
}

void ProgressVC::done(int result) {
    if (!link_->closed) {
        link_->closed = true;
        if (!reachedEnd_) {
            link_->silenced = true;
            stopUnlessDone();
        }
    }
    QDialog::done(result);
}

void ProgressVC::noti2(const Notification& notification) {
    const QString location = notification.objectAs<QString>();
    if (location.isEmpty() || !device_) return;
    const bool ours = location == locationText_ ||
                      location == QString::number(static_cast<uint32_t>(device_->location()));
    if (!ours) return;
    // The flag at once, whatever thread this is: the upload stops before its next block.
    device_->setCancelFwDown(true);
    if (QThread::currentThread() == thread()) {
        closeForRemoval();
    } else {
        QMetaObject::invokeMethod(
            this, [this] { closeForRemoval(); }, Qt::QueuedConnection);
    }
}

void ProgressVC::closeForRemoval() {
    if (!link_->closed) reject();
}

QString ProgressVC::progressText(double value) {
    return localizedString("固件发送进度") + QString::asprintf(":%.f%%", value);
}

const char* ProgressVC::resultMessage(const FirmwareUploadResult& result) {
    switch (result.status) {
        case Status::Completed:
            return translatable("固件升级成功");
        case Status::Unconfirmed:
            return translatable("固件已发送,但记录仪没有确认升级完成");
        case Status::Cancelled:
            return nullptr;
        case Status::Failed:
            break;
    }
    switch (result.failure) {
        case Failure::NotConnected:
            return translatable("当前记录仪未连接");
        case Failure::FileUnreadable:
            return translatable("无法读取固件文件");
        case Failure::FileEmpty:
        case Failure::FileTooShort:
        case Failure::FileTooLarge:
            return translatable("固件文件无效");
        case Failure::None:
        case Failure::BlockNotSent:
        case Failure::Unplugged:
        case Failure::NoThread:
            break;
    }
    return translatable("固件升级失败");
}

const char* ProgressVC::failureAdvice(const FirmwareUploadResult& result) {
    if (result.status != Status::Failed) return nullptr;
    switch (result.failure) {
        case Failure::NotConnected:
            return translatable("请重新连接记录仪后再试。");
        case Failure::FileUnreadable:
            return translatable("所选文件无法打开。请选择一个可读取的固件文件。");
        case Failure::FileEmpty:
            return translatable("所选文件是空的。请选择记录仪的固件文件。");
        case Failure::FileTooShort:
            return translatable("所选文件太短,不是记录仪的固件。请选择正确的固件文件。");
        case Failure::FileTooLarge:
            return translatable("所选文件太大,不是记录仪的固件。请选择正确的固件文件。");
        case Failure::BlockNotSent:
            return translatable("记录仪多次没有接收固件数据。请重新插拔记录仪后再试。");
        case Failure::Unplugged:
            return translatable("升级过程中记录仪已断开。请重新连接记录仪后再试。");
        case Failure::NoThread:
            return translatable("无法开始发送固件。请稍后再试。");
        case Failure::None:
            break;
    }
    return nullptr;
}

QString ProgressVC::resultText(const FirmwareUploadResult& result) {
    const char* message = resultMessage(result);
    if (!message) return QString();
    QString text = localizedString(message);
    if (const char* advice = failureAdvice(result))
        text += QLatin1Char('\n') + localizedString(advice);
    return text;
}
