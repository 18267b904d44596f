#include "devices/Device.h"

#include <QLocale>
#include <QUuid>
#include <algorithm>
#include <any>
#include <limits>
#include <typeinfo>

#include "base/ArchiveClassRegistry.h"
#include "base/AuditRecorder.h"
#include "base/KeyedArchiver.h"
#include "base/KeyedUnarchiver.h"
#include "base/NotificationCenter.h"
#include "base/StringHelper.h"
#include "devices/LoggerModels.h"

namespace {

const QString kConfigKey = QStringLiteral("config");
const QString kStatisticsKey = QStringLiteral("statistics");
const QString kRecordListKey = QStringLiteral("RecordList");
const QString kVersionKey = QStringLiteral("version");
const QString kTagRecordListKey = QStringLiteral("TagRecordList");
const QString kLabelKey = QStringLiteral("label");
const QString kLogKey = QStringLiteral("log");
const QString kReadIncompleteKey = QStringLiteral("readIncomplete");

// Audit operation "read data" and its category.
constexpr int kAuditReadData = 17;
constexpr int kAuditCategoryData = 1;

struct TransportFactories {
    std::mutex mutex;
    Device::HidOpener hid;
    Device::ComOpener com;
};

TransportFactories& transports() {
    static TransportFactories factories;
    return factories;
}

// The readings as a list of DeviceDataRecord objects, written one at a time from the store.
void encodeReadings(KeyedArchiver& coder, const QString& key, const ReadingStore& readings) {
    DeviceDataRecord scratch;
    coder.encodeObjectSequence(key, readings.size(),
                               [&](size_t row, bool* lasting) -> const Archivable* {
                                   if (readings.hasSharedRecords()) {
                                       if (const auto shared = readings.sharedRecord(row)) {
                                           *lasting = true;
                                           return shared.get();
                                       }
                                   }
                                   *lasting = false;
                                   readings[row].fillRecord(scratch);
                                   return &scratch;
                               });
}

// A list of DeviceDataRecord objects read straight into a store. An element that something
// decoded earlier (the statistics' alarm readings) refers to keeps its object. Records written
// alike are read without decoding each one.
ReadingStore decodeReadings(KeyedUnarchiver& coder, const QString& key) {
    static const QString kClass = QStringLiteral("DeviceDataRecord");
    ReadingStore store;
    // The readings the list announces, up to a bound (the count comes from the file), are made
    // at once and set by index, in any order; a longer list is read one reading after another.
    static constexpr uint64_t kMostReserved = uint64_t{1} << 20;
    bool byIndex = false;
    const auto announced = [&store, &byIndex](uint64_t count) {
        byIndex = count <= kMostReserved;
        if (byIndex) {
            store.growForFill(size_t(count));
        } else {
            store.reserve(size_t(kMostReserved));
        }
        return byIndex;
    };
    const auto put = [&store, &byIndex](uint64_t index, const ReadingRow& reading) {
        if (byIndex) {
            store.setRow(size_t(index), reading);
        } else {
            store.push_back(reading);
        }
        return byIndex ? size_t(index) : store.size() - 1;
    };
    const auto element = [&](uint64_t index, const std::shared_ptr<Archivable>& known) {
        if (known) {
            auto record = std::dynamic_pointer_cast<DeviceDataRecord>(known);
            if (!record) {
                coder.fail(QStringLiteral("list %1 holds an object of the wrong class").arg(key));
                return;
            }
            const size_t row = put(index, ReadingRow::fromRecord(*record));
            store.shareRecord(row, std::move(record));
            return;
        }
        DeviceDataRecord record;
        record.initWithCoder(coder);
        if (!coder.failed()) put(index, ReadingRow::fromRecord(record));
    };
    // Called from several threads at once when the readings are set by index.
    const auto alike = [&put](uint64_t index, const KeyedUnarchiver::FieldValue* values) {
        ReadingRow reading;
        if (!DeviceDataRecord::readingFromFields(values, &reading)) return false;
        put(index, reading);
        return true;
    };
    coder.decodeObjectSequence(key, kClass, element, announced, DeviceDataRecord::archiveFields(),
                               alike);
    return store;
}

}  // namespace

struct Device::Snapshot {
    DeviceConfigPtr config;
    DeviceStatisticsPtr statistics;
    ReadingStorePtr readings;
    std::vector<DeviceDataRecordPtr> tags;
    std::vector<UserLogModelPtr> userLog;
    std::vector<DeviceLabelModelPtr> deviceLabel;
    QString readIncomplete;
};

// Archives a logger with parts of its content replaced, without touching the logger itself:
// the archiver sees this view as the root object, under the logger's own class names.
class DeviceArchiveView : public Archivable {
  public:
    DeviceArchiveView(const Device& device, const Device::ArchiveContent& replace)
        : device_(device), replace_(replace) {}
    QStringList archiveClassHierarchy() const override { return device_.archiveClassHierarchy(); }
    void encodeWithCoder(KeyedArchiver& coder) const override {
        device_.encodeSnapshot(coder, replace_);
    }
    void initWithCoder(KeyedUnarchiver& coder) override {
        coder.fail(QStringLiteral("an archive view is never restored"));
    }

  private:
    const Device& device_;
    const Device::ArchiveContent& replace_;
};

Device::Device()
    : config_(std::make_shared<DeviceConfig>()),
      statistics_(std::make_shared<DeviceStatistics>()),
      readings_(std::make_shared<ReadingStore>()) {}

Device::~Device() = default;

// ---- guarded fields ----

QString Device::identifier() const {
    std::lock_guard lock(mutex_);
    return identifier_;
}

void Device::setIdentifier(const QString& identifier) {
    std::lock_guard lock(mutex_);
    identifier_ = identifier;
}

QString Device::logid() const {
    std::lock_guard lock(mutex_);
    return logid_;
}

void Device::setLogid(const QString& logid) {
    std::lock_guard lock(mutex_);
    logid_ = logid;
}

std::optional<int> Device::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

void Device::setVersion(std::optional<int> version) {
    std::lock_guard lock(mutex_);
    version_ = version;
}

DeviceConfigPtr Device::config() const {
    std::lock_guard lock(mutex_);
    return config_;
}

void Device::setConfig(DeviceConfigPtr config) {
    if (!config) config = std::make_shared<DeviceConfig>();
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

DeviceStatisticsPtr Device::statistics() const {
    std::lock_guard lock(mutex_);
    return statistics_;
}

void Device::setStatistics(DeviceStatisticsPtr statistics) {
    if (!statistics) statistics = std::make_shared<DeviceStatistics>();
    std::lock_guard lock(mutex_);
    statistics_ = std::move(statistics);
}

void Device::updateConfig(const std::function<void(DeviceConfig&)>& change) {
    auto copy = std::make_shared<DeviceConfig>(*config());
    if (change) change(*copy);
    setConfig(std::move(copy));
}

void Device::updateStatistics(const std::function<void(DeviceStatistics&)>& change) {
    auto copy = std::make_shared<DeviceStatistics>(*statistics());
    if (change) change(*copy);
    setStatistics(std::move(copy));
}

ReadingStorePtr Device::readings() const {
    std::lock_guard lock(mutex_);
    return readings_;
}

void Device::setReadings(ReadingStore readings) {
    auto store = std::make_shared<ReadingStore>(std::move(readings));
    std::shared_ptr<ReadingStore> old;
    std::lock_guard lock(mutex_);
    old = std::exchange(readings_, std::move(store));
}

std::shared_ptr<ReadingStore> Device::writableReadingsLocked() {
    // Nobody else holds the store (every reader takes its snapshot under the lock): it may be
    // changed in place. Otherwise the readers keep theirs and the logger moves on with a copy.
    if (readings_.use_count() != 1) readings_ = std::make_shared<ReadingStore>(*readings_);
    return readings_;
}

void Device::appendReadings(std::span<const ReadingRow> readings) {
    if (readings.empty()) return;
    std::lock_guard lock(mutex_);
    writableReadingsLocked()->append(readings);
}

void Device::reserveReadings(size_t count) {
    std::lock_guard lock(mutex_);
    writableReadingsLocked()->reserve(count);
}

void Device::shareReading(size_t row, DeviceDataRecordPtr record) {
    std::lock_guard lock(mutex_);
    if (row < readings_->size()) writableReadingsLocked()->shareRecord(row, std::move(record));
}

std::vector<DeviceDataRecordPtr> Device::RecordList() const {
    return readings()->records();
}

void Device::setRecordList(const std::vector<DeviceDataRecordPtr>& records) {
    setReadings(ReadingStore::fromRecords(records));
}

void Device::appendRecord(const DeviceDataRecordPtr& record) {
    if (record) appendReading(ReadingRow::fromRecord(*record));
}

void Device::appendRecords(const std::vector<DeviceDataRecordPtr>& records) {
    const ReadingStore more = ReadingStore::fromRecords(records);
    appendReadings(more.rows());
}

void Device::clearRecordList() {
    setReadings(ReadingStore());
}

void Device::truncateReadings(size_t count) {
    const ReadingStorePtr now = readings();
    if (count >= now->size()) return;
    setReadings(now->slice(0, count));
}

int64_t Device::recordCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int64_t>(readings_->size());
}

bool Device::hasRecords() const {
    std::lock_guard lock(mutex_);
    return !readings_->empty();
}

std::vector<DeviceDataRecordPtr> Device::TagRecordList() const {
    std::lock_guard lock(mutex_);
    return TagRecordList_;
}

void Device::setTagRecordList(std::vector<DeviceDataRecordPtr> records) {
    std::lock_guard lock(mutex_);
    TagRecordList_ = std::move(records);
}

void Device::appendTagRecord(DeviceDataRecordPtr record) {
    if (!record) return;
    std::lock_guard lock(mutex_);
    TagRecordList_.push_back(std::move(record));
}

void Device::clearTagRecordList() {
    std::lock_guard lock(mutex_);
    TagRecordList_.clear();
}

std::vector<UserLogModelPtr> Device::userLog() const {
    std::lock_guard lock(mutex_);
    return userLog_;
}

void Device::setUserLog(std::vector<UserLogModelPtr> entries) {
    std::lock_guard lock(mutex_);
    userLog_ = std::move(entries);
}

std::vector<DeviceLabelModelPtr> Device::deviceLabel() const {
    std::lock_guard lock(mutex_);
    return deviceLabel_;
}

void Device::setDeviceLabel(std::vector<DeviceLabelModelPtr> labels) {
    std::lock_guard lock(mutex_);
    deviceLabel_ = std::move(labels);
}

// ---- delegate ----

void Device::setDelegate(DeviceDelegate* delegate) {
    // Waits for a progress call running on another thread, so the old delegate is no longer in
    // use when this returns.
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

DeviceDelegate* Device::delegate() const {
    std::lock_guard lock(delegateMutex_);
    return delegate_;
}

void Device::reportReadDataProgress(int64_t total, int64_t current) const {
    std::lock_guard lock(delegateMutex_);
    if (delegate_) delegate_->readDataProgress(total, current);
}

// ---- logger commands: a logger object without a transport does no I/O ----

bool Device::stopLogging() {
    return false;
}

bool Device::readData() {
    QString detail = localizedString("%@读取数据");
    detail.replace(QStringLiteral("%@"), deviceName());
    AuditRecorder::record(kAuditReadData, kAuditCategoryData, detail);

    // Observers receive the logger itself; a logger that is not held by a shared_ptr (only ever
    // in a test) is handed over without ownership.
    std::shared_ptr<Device> self = weak_from_this().lock();
    if (!self) self = std::shared_ptr<Device>(std::shared_ptr<Device>(), this);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::ReadDataFinish),
                                             std::any(self));
    return false;
}

bool Device::readSetting() {
    return false;
}
bool Device::writeSetting() {
    return false;
}
bool Device::readStatistics() {
    return false;
}
int32_t Device::read(uint8_t*, int32_t) {
    return -1;
}
int32_t Device::write(const uint8_t*, int32_t) {
    return -1;
}
bool Device::close() {
    return false;
}
bool Device::syncDeviceClock() {
    return false;
}

// ---- computed capability answers ----

ModelRules Device::modelRules() const {
    return LoggerModels::rulesForDisplayName(deviceName());
}

bool Device::isDoubleTemp() const {
    const auto sensorType = config()->sensorType;
    return sensorType && (*sensorType == 21 || *sensorType == 23);
}

QList<DictEntry> Device::filterDict(const QString&, const QList<DictEntry>& dicts) const {
    return dicts;
}

bool Device::versionSensor() const {
    return config()->comProtolVer == 1;
}

int32_t Device::alarmNoMax() const {
    const uint64_t protocol = config()->protolVer;
    return protocol >= 1 && protocol <= 3 ? 400 : 300;
}

int32_t Device::alarmNoMin() const {
    return -alarmNoMax();
}

// ---- factory ----

void Device::setTransportFactories(HidOpener hidOpener, ComOpener comOpener) {
    auto& factories = transports();
    std::lock_guard lock(factories.mutex);
    factories.hid = std::move(hidOpener);
    factories.com = std::move(comOpener);
}

std::pair<Device::HidOpener, Device::ComOpener> Device::transportFactories() {
    auto& factories = transports();
    std::lock_guard lock(factories.mutex);
    return {factories.hid, factories.com};
}

std::shared_ptr<Device> Device::createDevice(int pid, int vid, uint64_t type, uint32_t locationID,
                                             const char* path) {
    const auto [hid, com] = transportFactories();
    std::shared_ptr<Device> device;
    if (type != 0) {
        if (hid) device = hid(pid, vid, locationID, path);
    } else {
        // The serial scan finds the logger by itself; the bridge's ids play no part in it.
        if (com) device = com();
    }
    if (!device) return nullptr;
    device->setVid(vid);
    device->setPid(pid);
    device->setIsDevice(true);
    device->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    device->setLocation(static_cast<int32_t>(locationID));
    device->setIsConnecting(true);
    return device;
}

// ---- keyed archive ----

QStringList Device::archiveClassHierarchy() const {
    static const QStringList hierarchy{QStringLiteral("Device"), QStringLiteral("NSObject")};
    return hierarchy;
}

Device::Snapshot Device::snapshotForArchive() const {
    std::lock_guard lock(mutex_);
    const QString incomplete =
        readFailure_ ? describeReadFailure(*readFailure_) : readIncompleteText_;
    return Snapshot{config_,  statistics_,  readings_, TagRecordList_,
                    userLog_, deviceLabel_, incomplete};
}

void Device::encodeWithCoder(KeyedArchiver& coder) const {
    encodeSnapshot(coder, {});
}

void Device::encodeSnapshot(KeyedArchiver& coder, const ArchiveContent& replace) const {
    const Snapshot snapshot = snapshotForArchive();
    // Logger archives travel (qvnd files, database blobs); viewing them never needs the logger
    // password, so it stays out. A configuration archived alone (a template) keeps it.
    // The archiver identifies objects by address, so the copy (and the snapshot's objects) must
    // live until nothing more is encoded; a logger is always the root of its archive, so that
    // is the end of this function.
    const DeviceConfigPtr config = snapshot.config->copyWithoutPassword();
    std::optional<ReadingStore> fromRecords;
    if (!replace.readings && replace.RecordList)
        fromRecords = ReadingStore::fromRecords(*replace.RecordList);
    const ReadingStore& readings = replace.readings ? *replace.readings
                                   : fromRecords    ? *fromRecords
                                                    : *snapshot.readings;
    const auto& userLog = replace.userLog ? *replace.userLog : snapshot.userLog;
    const auto& labels = replace.deviceLabel ? *replace.deviceLabel : snapshot.deviceLabel;

    coder.encodeObject(kConfigKey, config.get());
    coder.encodeObject(kStatisticsKey, snapshot.statistics.get());
    encodeReadings(coder, kRecordListKey, readings);
    coder.encodeIntNumber(kVersionKey, 1);
    coder.encodeObjectList(kTagRecordListKey, snapshot.tags);
    if (!labels.empty()) coder.encodeObjectList(kLabelKey, labels);
    if (!userLog.empty()) coder.encodeObjectList(kLogKey, userLog);
    // Only incomplete reads carry the key, so every other archive stays as it always was.
    if (!snapshot.readIncomplete.isEmpty())
        coder.encodeText(kReadIncompleteKey, snapshot.readIncomplete);
}

void Device::initWithCoder(KeyedUnarchiver& coder) {
    DeviceConfigPtr config = coder.decodeObject<DeviceConfig>(kConfigKey);
    DeviceStatisticsPtr statistics = coder.decodeObject<DeviceStatistics>(kStatisticsKey);
    ReadingStore readings = decodeReadings(coder, kRecordListKey);
    const std::optional<int> version = coder.decodeInt32Number(kVersionKey);
    if (coder.failed()) return;
    auto tags = coder.decodeObjectList<DeviceDataRecord>(kTagRecordListKey);
    auto userLog = coder.decodeObjectList<UserLogModel>(kLogKey);
    auto labels = coder.decodeObjectList<DeviceLabelModel>(kLabelKey);
    const std::optional<QString> incomplete = coder.decodeText(kReadIncompleteKey);
    if (coder.failed()) return;

    // A missing configuration or statistics record restores as an empty one, so that every
    // reader can rely on config() and statistics() being there.
    setConfig(std::move(config));
    setStatistics(std::move(statistics));
    std::lock_guard lock(mutex_);
    readings_ = std::make_shared<ReadingStore>(std::move(readings));
    version_ = version;
    TagRecordList_ = std::move(tags);
    userLog_ = std::move(userLog);
    deviceLabel_ = std::move(labels);
    readIncompleteText_ = incomplete.value_or(QString());
}

std::optional<Device::ReadFailure> Device::readFailure() const {
    std::lock_guard lock(mutex_);
    return readFailure_;
}

void Device::setReadFailure(std::optional<ReadFailure> failure) {
    std::lock_guard lock(mutex_);
    readFailure_ = std::move(failure);
    readIncompleteText_.clear();
}

QString Device::readIncompleteText() const {
    std::lock_guard lock(mutex_);
    return readFailure_ ? describeReadFailure(*readFailure_) : readIncompleteText_;
}

QString Device::describeReadFailure(const ReadFailure& failure) {
    // Without a known number of readings there is no "n of m" to tell.
    if (failure.expected < 0) return failure.reason;
    const QLocale locale = QLocale::system();
    QString text = localizedString("已读取%1条数据，共%2条；%3");
    return text.arg(locale.toString(static_cast<qlonglong>(failure.read)),
                    locale.toString(static_cast<qlonglong>(failure.expected)), failure.reason);
}

std::shared_ptr<Device> Device::detachedCopy() const {
    LoggerModels::registerArchiveClasses();
    const ArchiveClassRegistry::Factory factory =
        ArchiveClassRegistry::sharedInstance().factory(archiveClassHierarchy().value(0));
    const std::shared_ptr<Archivable> made = factory ? factory() : nullptr;
    auto copy = std::dynamic_pointer_cast<Device>(made);
    // Only an object of this very class answers every question as this one does.
    if (!copy) return nullptr;
    const Device& madeAs = *copy;
    if (typeid(madeAs) != typeid(*this)) return nullptr;
    // The text of an incomplete read is made here, on the caller's thread.
    const QString incomplete = readIncompleteText();
    copy->setConfig(config()->copy());
    std::lock_guard lock(mutex_);
    std::lock_guard copyLock(copy->mutex_);
    copy->statistics_ = statistics_;
    copy->readings_ = readings_;  // whoever appends next copies it first
    copy->TagRecordList_ = TagRecordList_;
    copy->userLog_ = userLog_;
    copy->deviceLabel_ = deviceLabel_;
    copy->identifier_ = identifier_;
    copy->logid_ = logid_;
    copy->version_ = version_;
    copy->readIncompleteText_ = incomplete;
    copy->hasHumidity_.store(hasHumidity_.load());
    copy->pid_.store(pid_.load());
    copy->vid_.store(vid_.load());
    copy->isDevice_.store(isDevice_.load());
    return copy;
}

QByteArray Device::archivedData(const ArchiveContent& replace) const {
    const DeviceArchiveView view(*this, replace);
    return KeyedArchiver::archivedDataWithRootObject(view);
}

std::shared_ptr<Device> Device::unarchive(const QByteArray& data, QString* error,
                                          int helperThreads) {
    LoggerModels::registerArchiveClasses();
    return KeyedUnarchiver::unarchive<Device>(data, error, helperThreads);
}
