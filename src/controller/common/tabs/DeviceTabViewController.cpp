#include "controller/common/tabs/DeviceTabViewController.h"

#include <QApplication>
#include <QMetaObject>
#include <atomic>
#include <thread>
#include <utility>

#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/com/ComDeviceOverviewController.h"
#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/common/tables/DeviceDataViewController.h"
#include "controller/common/tabs/FocusKeeper.h"
#include "controller/common/tabs/LoggerJobs.h"
#include "controller/common/tabs/PasswordViewcontroller.h"
#include "controller/common/tabs/ReadEnd.h"
#include "controller/fda/SignDataController.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "controller/usb/SingleOverviewController.h"
#include "devices/Device.h"
#include "devices/DeviceDelegate.h"
#include "devices/com/ComDevice.h"
#include "until/ProgressManager.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
std::atomic<long long> gReadDelayMs{1000};
std::atomic<long long> gClockIntervalMs{1000};

// What a read of `device` that ran its course brought, as the rule of its end takes it.
ReadEnd::Facts factsOf(const Device& device) {
    ReadEnd::Facts facts;
    facts.loggerName = device.deviceName();
    facts.configDecoded = device.isConfigDecoded();
    if (const auto failure = device.readFailure())
        facts.failure = Device::describeReadFailure(*failure);
    return facts;
}
}  // namespace

struct DeviceTabViewController::EarlierRead {
    DeviceConfigPtr config;
    DeviceStatisticsPtr statistics;
    ReadingStorePtr records;
    std::vector<DeviceDataRecordPtr> tags;
};

// One download: the logger it reads (shared with the worker thread) and the tab it reports to.
// It is also the logger's progress delegate for the duration of the download, so progress always
// names the logger actually being read, even when the tab got a new logger meanwhile. Its end is
// decided and told whether or not the tab still takes it.
struct DeviceTabViewController::ReadJob : DeviceDelegate {
    std::shared_ptr<Device> device;
    std::shared_ptr<EarlierRead> earlier;    // a complete earlier read of the same logger
    QPointer<DeviceTabViewController> tab;   // main thread only; null once the tab let go of it
    std::atomic<bool> detached{false};       // the tab let go of it: no more progress
    std::atomic<bool> stoppedByUser{false};  // the program stopped it (the user quits)
    std::atomic<bool> finished{false};       // the worker thread is done with the logger

    void readDataProgress(int64_t total, int64_t current) override {
        if (!detached.load()) ProgressManager::sharedInstance().progress(device, total, current);
    }
};

void DeviceTabViewController::setDefaultReadDelay(std::chrono::milliseconds delay) {
    gReadDelayMs.store(delay.count());
}

void DeviceTabViewController::setDefaultClockInterval(std::chrono::milliseconds interval) {
    gClockIntervalMs.store(interval.count());
}

DeviceTabViewController::DeviceTabViewController(Kind kind, QWidget* parent)
    : DeviceBaseTabViewController(parent), kind_(kind) {
    setObjectName(kind == Kind::Usb ? QStringLiteral("DeviceTabViewController")
                                    : QStringLiteral("DeviceTabViewController1"));
    if (kind == Kind::Usb)
        addTab(new SingleOverviewController(this), QString::fromUtf8(translatable("概要")));
    else
        addTab(new ComDeviceOverviewController(this), QString::fromUtf8(translatable("概要")));
    addTab(new PlotDataViewController(this), QString::fromUtf8(translatable("曲线图")));
    addTab(new DeviceDataViewController(this), QString::fromUtf8(translatable("数据列表")));
    // The signature view of a connected logger belongs to compliance mode.
    if (Constants::isComplianceMode())
        addTab(new SignDataController(this), QString::fromUtf8(translatable("电子签名")));
    // The configuration screen of the connected logger gets every read like the other views.
    if (kind == Kind::Usb)
        addConfigurationView(new DeviceConfigViewController(this),
                             QString::fromUtf8(translatable("参数设置")));
    else
        addConfigurationView(new ComDeviceConfigViewController(this),
                             QString::fromUtf8(translatable("参数设置")));
    ViewControllerHelper::localized(this);

    readTimer_ = new QTimer(this);
    readTimer_->setSingleShot(true);
    connect(readTimer_, &QTimer::timeout, this, &DeviceTabViewController::readData);

    timer_ = new QTimer(this);
    timer_->setInterval(static_cast<int>(gClockIntervalMs.load()));
    connect(timer_, &QTimer::timeout, this, &DeviceTabViewController::firstLoad);
    timer_->start();
}

DeviceTabViewController::~DeviceTabViewController() {
    cancelRunningRead();
}

void DeviceTabViewController::addConfigurationView(QWidget* view, const QString& title) {
    addTab(view, title);
}

void DeviceTabViewController::setDeviceList(DeviceList list) {
    const std::shared_ptr<Device> before = firstDevice();
    DeviceBaseTabViewController::setDeviceList(std::move(list));
    // The same logger reconnected (the main window reuses a tab only for it): its earlier read
    // stays on show should the new connection's read fail.
    const std::shared_ptr<Device> after = firstDevice();
    if (before && after && before != after && !job_) keepEarlierRead(before);
    readTimer_->start(static_cast<int>(gReadDelayMs.load()));
}

// ---- capabilities ----

bool DeviceTabViewController::isSupportReadData() const {
    const auto device = firstDevice();
    return device && device->isConnecting();
}

bool DeviceTabViewController::isSupportSave() const {
    const auto device = firstDevice();
    return device && device->hasRecords();
}

bool DeviceTabViewController::isSupportFilter() const {
    return isSupportSave();
}

bool DeviceTabViewController::isSupportExport() const {
    return isSupportSave();
}

bool DeviceTabViewController::isSupportSendMail() const {
    return isSupportSave();
}

bool DeviceTabViewController::isSupportStopLogging() const {
    const auto device = firstDevice();
    if (!device || !device->isConnecting()) return false;
    const std::optional<int> count = device->statistics()->RecordCount;
    if (!count || static_cast<int64_t>(*count) != device->recordCount()) return false;
    const int wanted = dynamic_cast<ComDevice*>(device.get()) ? 1 : 7;
    return device->config()->DeviceStatus.value_or(-1) == wanted;
}

bool DeviceTabViewController::isSupportShadowData() const {
    const auto device = firstDevice();
    return device && device->isSupportShadowData() &&
           device->config()->numberAfterStop.value_or(0) > 0;
}

bool DeviceTabViewController::isSupportFormat() const {
    const auto device = firstDevice();
    if (!device || !device->isConnecting()) return false;
    if (dynamic_cast<ComDevice*>(device.get())) return device->enableFormat();
    return device->config()->DeviceStatus.value_or(-1) == 9;
}

// ---- filter and close ----

void DeviceTabViewController::filterData(std::optional<QDateTime> start,
                                         std::optional<QDateTime> end) {
    passFilterToDataViews(start, end);
}

void DeviceTabViewController::cancelFilter(bool flag) {
    passCancelFilterToDataViews(flag);
}

void DeviceTabViewController::close() {
    timer_->stop();
    readTimer_->stop();
    readQueued_ = false;
    cancelRunningRead();
    for (DeviceDataBaseViewController* view : dataViews()) view->closeView();
}

bool DeviceTabViewController::stopReading(std::chrono::milliseconds wait) {
    const std::shared_ptr<ReadJob> job = job_;
    if (!job) return true;
    job->stoppedByUser.store(true);
    job->device->requestCancelRead();
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!job->finished.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancelRunningRead();
    return job->finished.load();
}

void DeviceTabViewController::cancelRunningRead() {
    if (!job_) return;
    job_->detached.store(true);
    job_->tab = nullptr;
    // Once this returns no progress call of the download is running or will reach the job.
    job_->device->setDelegate(nullptr);
    job_.reset();
}

// ---- reading ----

bool DeviceTabViewController::passwordAccepted(const DeviceConfig& config,
                                               const std::optional<QString>& stored) {
    if (config.isPasswordEnable != 1) return true;
    return stored.has_value() && config.Password.has_value() && *stored == *config.Password;
}

bool DeviceTabViewController::checkPasswor() const {
    const auto device = firstDevice();
    return device && passwordAccepted(*device->config(), storedpassword_);
}

void DeviceTabViewController::reloadData() {
    const auto device = firstDevice();
    if (!device || !device->isConnecting()) return;
    if (job_) {
        // The connection is busy with a download: the reload follows it.
        readQueued_ = true;
        return;
    }
    keepEarlierRead();
    if (!LoggerJobs::isQueued(*device)) {
        device->readSetting();
        device->readStatistics();
        readData();
        return;
    }
    // A serial logger's reads take seconds. They and the download that follows run as one job
    // of its queue, under the progress row, so nothing asked meanwhile reaches the logger
    // between them; when the settings read cannot lead to a download, the usual checks follow.
    startDownload(true);
}

void DeviceTabViewController::keepEarlierRead(const std::shared_ptr<Device>& from) {
    const auto device = from ? from : firstDevice();
    earlier_.reset();
    // Only a complete read is worth keeping over a new one that fails.
    if (!device || !device->hasRecords() || device->readFailure()) return;
    earlier_ = std::make_shared<EarlierRead>(EarlierRead{
        device->config(), device->statistics(), device->readings(), device->TagRecordList()});
}

void DeviceTabViewController::restoreEarlierRead(Device& device, const EarlierRead& earlier) {
    device.setConfig(earlier.config);
    device.setStatistics(earlier.statistics);
    device.setReadings(*earlier.records);
    device.setTagRecordList(earlier.tags);
    device.setReadFailure(std::nullopt);
}

QString DeviceTabViewController::readIncompleteText() const {
    const auto device = firstDevice();
    return device ? device->readIncompleteText() : QString();
}

void DeviceTabViewController::endRead(const Device& device, const ReadEnd::Facts& facts) {
    const ReadEnd::Outcome outcome = ReadEnd::decide(facts);
    ReadEnd::tell(outcome, device, window());
    if (outcome.kind == ReadEnd::Kind::Failed) emit readFailed(outcome.message);
}

void DeviceTabViewController::readData() {
    if (!firstDevice()) return;
    if (job_) {
        readQueued_ = true;
        return;
    }
    checkAndRead();
}

void DeviceTabViewController::checkAndRead() {
    const auto device = firstDevice();
    if (device && !device->isConfigDecoded()) {
        // Without its configuration the readings would get made-up dates, units and limits:
        // nothing is read and nothing is saved.
        if (earlier_) {
            restoreEarlierRead(*device, *earlier_);
            earlier_.reset();
        }
        // The serial settings page shows that the settings could not be read, with nothing to
        // save or export, only once it has the logger: without it, it would show its controls'
        // defaults as if they were this logger's.
        if (auto* settings = findChild<ComDeviceConfigViewController*>()) {
            settings->setDeviceList(
                DeviceDataBaseViewController::DeviceList(deviceList().begin(), deviceList().end()));
            settings->setupView();
        }
        endRead(*device, factsOf(*device));
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::ReadDataChange));
        return;
    }
    if (!checkPasswor()) {
        showPassDlg();
        return;
    }
    startDownload();
}

void DeviceTabViewController::showPassDlg() {
    if (prompt_ && prompt_->isAsking()) return;  // one prompt at a time
    prompt_ = new PasswordViewcontroller(this);
    prompt_->setDelegate(this);
    connect(prompt_, &QDialog::rejected, this, &DeviceTabViewController::passwordDeclined);
    prompt_->setFirstTime(!storedpassword_.has_value());
    prompt_->beginSheet();
}

void DeviceTabViewController::didPasswordInput(const QString& password) {
    storedpassword_ = password;
    // The prompt ends right after this call; the check runs once it is gone, so the retry
    // prompt or the progress sheet attaches to a window without a sheet.
    QTimer::singleShot(0, this, [this] {
        if (!job_) checkAndRead();
    });
}

void DeviceTabViewController::passwordDeclined() {
    const auto device = firstDevice();
    if (!device) return;
    // The user stopped the read. A re-read had read the settings and statistics already: the
    // earlier read is shown again whole, not its readings under the new summary.
    if (earlier_) {
        restoreEarlierRead(*device, *earlier_);
        earlier_.reset();
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::ReadDataChange));
    }
    ReadEnd::Facts facts = factsOf(*device);
    facts.stoppedByUser = true;
    endRead(*device, facts);
}

void DeviceTabViewController::startDownload(bool readSettingsFirst) {
    auto job = std::make_shared<ReadJob>();
    job->device = firstDevice();
    job->earlier = std::exchange(earlier_, nullptr);
    job->tab = this;
    job_ = job;
    ProgressManager::sharedInstance().show(job->device);
    job->device->setDelegate(job.get());
    job->device->clearCancelRead();

    // A serial logger's download is a job of its queue, so it never interleaves with another
    // operation on the same line; other loggers get a thread of their own.
    LoggerJobs::start(job->device, [job, readSettingsFirst, stored = storedpassword_] {
        bool download = true;
        if (readSettingsFirst) {
            job->device->readSetting();
            job->device->readStatistics();
            // Without a decoded configuration, or with a password to ask, the tab decides.
            download =
                job->device->isConfigDecoded() && passwordAccepted(*job->device->config(), stored);
        }
        if (download) job->device->readData();
        job->finished.store(true);
        // The logger must not call a delegate that may be gone; the job stays alive until here.
        job->device->setDelegate(nullptr);
        QMetaObject::invokeMethod(
            qApp,
            [job, download] {
                ProgressManager::sharedInstance().hide(job->device);
                if (DeviceTabViewController* tab = job->tab.data()) {
                    if (download)
                        tab->finishRead(job);
                    else
                        tab->checkAfterReload(job);
                    return;
                }
                // The tab let go of the read (it was closed or went with its window): how the
                // read ended is told all the same. Without a download (a password to ask, and
                // no tab to ask it in) nothing was read and there is nothing to tell.
                if (!download && job->device->isConfigDecoded()) return;
                ReadEnd::Facts facts = factsOf(*job->device);
                facts.stoppedByUser = job->stoppedByUser.load();
                ReadEnd::tell(ReadEnd::decide(facts), *job->device, nullptr);
            },
            Qt::QueuedConnection);
    });
}

void DeviceTabViewController::checkAfterReload(const std::shared_ptr<ReadJob>& job) {
    if (job_ == job) job_.reset();
    earlier_ = job->earlier;
    // This read request is the one the checks now handle.
    readQueued_ = false;
    checkAndRead();
}

void DeviceTabViewController::finishRead(const std::shared_ptr<ReadJob>& job) {
    if (job_ == job) job_.reset();
    ReadEnd::Facts facts = factsOf(*job->device);
    facts.stoppedByUser = job->stoppedByUser.load();
    // A failed re-read does not wipe out a good read the tab already showed.
    facts.earlierKept = facts.failure && job->earlier;
    if (facts.earlierKept) restoreEarlierRead(*job->device, *job->earlier);
    {
        // The views make some of their widgets afresh: the focus stays in the tab.
        const FocusKeeper focus(this);
        for (DeviceDataBaseViewController* view : dataViews()) {
            view->setDeviceList(
                DeviceDataBaseViewController::DeviceList(deviceList().begin(), deviceList().end()));
            view->setupView();
        }
        setCurrentIndex(0);
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::ReadDataChange));
    // Told once, here; a notice of an earlier failure stays until the user answers it.
    endRead(*job->device, facts);
    emit readFinished();
    if (readQueued_) {
        readQueued_ = false;
        readData();
    }
}

// ---- clock ----

void DeviceTabViewController::firstLoad() {
    const auto device = firstDevice();
    if (!device) return;
    std::optional<QDateTime> time;
    device->updateConfig([&time](DeviceConfig& config) {
        if (config.deviceTime) {
            config.deviceTime = config.deviceTime->addSecs(1);
            time = config.deviceTime;
        }
    });
    const QString name = NotificationName::deviceTimeChange(device->identifier());
    if (time)
        NotificationCenter::defaultCenter().post(name, *time);
    else
        NotificationCenter::defaultCenter().post(name);
}
