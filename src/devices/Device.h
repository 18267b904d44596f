#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/Archivable.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceDelegate.h"
#include "devices/DeviceLabelModel.h"
#include "devices/DeviceStatistics.h"
#include "devices/DictEntry.h"
#include "devices/ModelRules.h"
#include "devices/ReadingStore.h"
#include "devices/UserLogModel.h"

// One data logger as the rest of the program sees it: a live logger on USB HID or a serial port,
// or a logger restored from an archive file or a saved read. It holds the identity, the decoded
// configuration, statistics and readings, the signatures and audit entries an archive carries,
// and answers the capability questions by which screens, views and reports decide what to show.
//
// Class tree: Device <- UsbDevice / ComDevice (transports, which do the I/O) <- one class per
// logger model, which overrides only constant capability answers. Objects are always held by
// std::shared_ptr (the end of a download posts the logger itself).
//
// Threads. The download runs on a worker thread while the main thread reads the same object, so
// every field is guarded:
//  - ids, location and flags are atomics;
//  - config, statistics, the readings, TagRecordList, userLog, deviceLabel, identifier, logid and
//    version sit behind one mutex. Readers get snapshots: readings() hands out the current
//    readings store, which is never changed once handed out (appending to a store someone holds
//    copies it first); recordCount() and hasRecords() are cheap. config() and statistics() hand out
//    the current object; code that may run beside readers replaces it (setConfig/setStatistics, or
//    updateConfig/ updateStatistics, which change a copy and swap it in) instead of editing it in
//    place. Editing the object in place (the configuration screens' genConfig) is fine while no
//    download or archive of the same logger is running.
//  - the delegate is set, cleared and called under its own lock: once setDelegate(nullptr)
//    returns, no progress call is running or will run, so the owner may then go away.
//  - capability answers are constants (or read config under the lock) and safe from any thread.
class Device : public Archivable, public std::enable_shared_from_this<Device> {
  public:
    Device();
    ~Device() override;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // ---- identity and state ----
    int32_t pid() const { return pid_.load(); }  // for a serial logger: its bridge's id
    void setPid(int32_t pid) { pid_.store(pid); }
    int32_t vid() const { return vid_.load(); }
    void setVid(int32_t vid) { vid_.store(vid); }
    // YES for a logger made from a hot-plug event, NO for a restored one.
    bool isDevice() const { return isDevice_.load(); }
    void setIsDevice(bool value) { isDevice_.store(value); }
    // USB location id of the connection; -1 once the logger went away; 0 on restored loggers.
    int32_t location() const { return location_.load(); }
    void setLocation(int32_t location) { location_.store(location); }
    bool isConnecting() const { return isConnecting_.load(); }
    void setIsConnecting(bool value) { isConnecting_.store(value); }
    // When YES the next USB download also fetches the records logged after the stop.
    bool isReadShadowData() const { return isReadShadowData_.load(); }
    void setIsReadShadowData(bool value) { isReadShadowData_.store(value); }
    // The stored humidity flag; models answer hasHumidity() with their own constant.
    void setHasHumidity(bool value) { hasHumidity_.store(value); }

    // A UUID text made at connection (or given by the code that restores the logger); empty
    // when none.
    QString identifier() const;
    void setIdentifier(const QString& identifier);
    // The id of the saved read this logger belongs to; empty when none.
    QString logid() const;
    void setLogid(const QString& logid);
    // The archive version: 1 on restored loggers, none on live ones.
    std::optional<int> version() const;
    void setVersion(std::optional<int> version);

    // ---- decoded data ----
    // Never null: an absent configuration or statistics record reads as an empty one.
    DeviceConfigPtr config() const;
    void setConfig(DeviceConfigPtr config);
    DeviceStatisticsPtr statistics() const;
    void setStatistics(DeviceStatisticsPtr statistics);
    // Applies `change` to a copy of the current record and makes the copy current, so readers
    // holding the old record never see it half changed. One writer at a time (the download or
    // the main thread's reads), as the program runs them; `change` must not call back into
    // this logger's setters. statistics()->config keeps the record it was given.
    void updateConfig(const std::function<void(DeviceConfig&)>& change);
    void updateStatistics(const std::function<void(DeviceStatistics&)>& change);

    // The readings, oldest first: a snapshot that stays as it is while the logger moves on.
    ReadingStorePtr readings() const;
    void setReadings(ReadingStore readings);
    void appendReadings(std::span<const ReadingRow> readings);
    void appendReading(const ReadingRow& reading) { appendReadings(std::span(&reading, 1)); }
    // Room for `count` readings in all, so a download of known length fills the store without
    // moving it as it grows.
    void reserveReadings(size_t count);
    // Makes `record` (holding the values of reading `row`) the object that stands for that
    // reading in archives, where something else (an alarm reading of the statistics) refers to
    // the same object.
    void shareReading(size_t row, DeviceDataRecordPtr record);
    // The readings as record objects (one new object per reading): for the few callers that
    // need objects; views and reports read readings().
    std::vector<DeviceDataRecordPtr> RecordList() const;
    void setRecordList(const std::vector<DeviceDataRecordPtr>& records);
    void appendRecord(const DeviceDataRecordPtr& record);
    void appendRecords(const std::vector<DeviceDataRecordPtr>& records);
    void clearRecordList();
    // Keeps only the first `count` readings (a download taking back readings it can no longer
    // vouch for).
    void truncateReadings(size_t count);
    int64_t recordCount() const;
    bool hasRecords() const;

    // The tagged readings (up to ten).
    std::vector<DeviceDataRecordPtr> TagRecordList() const;
    void setTagRecordList(std::vector<DeviceDataRecordPtr> records);
    void appendTagRecord(DeviceDataRecordPtr record);
    void clearTagRecordList();

    // Audit entries and signatures carried by an archive.
    std::vector<UserLogModelPtr> userLog() const;
    void setUserLog(std::vector<UserLogModelPtr> entries);
    std::vector<DeviceLabelModelPtr> deviceLabel() const;
    void setDeviceLabel(std::vector<DeviceLabelModelPtr> labels);

    // ---- how trustworthy the last read is ----
    // Whether the last reading of the configuration decoded one. A logger without a decoded
    // configuration is not downloaded: its dates, units and limits would all be made up.
    bool isConfigDecoded() const { return configDecoded_.load(); }
    void setConfigDecoded(bool value) { configDecoded_.store(value); }
    // Whether the logger's own summary (the serial additional block) could be read, for models
    // that have one.
    bool isOwnSummaryRead() const { return ownSummaryRead_.load(); }
    void setOwnSummaryRead(bool value) { ownSummaryRead_.store(value); }
    // A download that did not bring every reading the logger holds: how many were expected, how
    // many were read, and why it stopped. Saved with the read (archive key "readIncomplete", a
    // text; absent on complete reads, so older archives read as complete).
    struct ReadFailure {
        int64_t expected = 0;  // -1: the logger's number of readings could not be read
        int64_t read = 0;
        QString reason;  // a short text for the user, already translated
    };
    std::optional<ReadFailure> readFailure() const;
    void setReadFailure(std::optional<ReadFailure> failure);
    // What a restored read says about its own completeness; empty for a complete read.
    QString readIncompleteText() const;
    // The user's text for a failure: "400 of 1,000 readings read; the logger stopped answering".
    static QString describeReadFailure(const ReadFailure& failure);
    // Asks a running download to stop after its current exchange (the program is quitting).
    // The download then ends as a failed one: nothing is saved. Cleared when a download starts.
    void requestCancelRead() { cancelRead_.store(true); }
    bool isCancelRequested() const { return cancelRead_.load(); }
    void clearCancelRead() { cancelRead_.store(false); }

    // ---- download progress ----
    // The delegate is not owned; its owner clears it (setDelegate(nullptr)) before it goes.
    void setDelegate(DeviceDelegate* delegate);
    DeviceDelegate* delegate() const;
    // Tells the delegate, if any, how far the download is (called by the transports on the
    // download thread after every exchange). A delegate may clear itself from inside the call;
    // it must not wait for the thread that is clearing it.
    void reportReadDataProgress(int64_t total, int64_t current) const;

    // ---- logger commands (I/O); the transports override them ----
    virtual bool stopLogging();
    // The end of a download, which each transport calls once its records are in RecordList:
    // writes the "read data" audit entry (operation 17, category 1), posts
    // "notification_read_data_finish" with this logger as object on the calling thread, and
    // answers NO (the transports answer YES themselves).
    virtual bool readData();
    virtual bool readSetting();
    virtual bool writeSetting();
    virtual bool readStatistics();
    // Transport primitives: count of bytes moved, or negative.
    virtual int32_t read(uint8_t* buffer, int32_t length);
    virtual int32_t write(const uint8_t* buffer, int32_t length);
    virtual bool close();
    virtual bool syncDeviceClock();

    // ---- capability answers; a model class overrides them with constants ----
    virtual bool hasTemperature() const { return true; }
    virtual QString deviceName() const { return {}; }  // none; every model answers it
    virtual bool isSupportCSV() const { return false; }
    virtual bool isSupportPassowrd() const { return false; }
    virtual bool isSupportFirmwareUpgrade() const { return false; }
    virtual bool isSupportAdditional() const { return false; }
    virtual int32_t probeType() const { return 0; }
    virtual bool isDisposable() const { return false; }
    virtual bool isSupportOnlyChinesepdf() const { return false; }
    virtual bool isSupportMultiBoot() const { return true; }
    virtual bool isSupportRecordMode() const { return true; }
    virtual bool isSupportLoopWhenFull() const { return true; }
    virtual bool isProbeTypeSet() const { return false; }
    virtual bool isAutoDisconnect() const { return true; }
    virtual bool isSupportShadowData() const { return false; }
    virtual bool isAllowSetCofnig() const { return true; }
    virtual bool isSuportDoubleTemp() const { return false; }
    virtual bool isRemoveShowTime() const { return false; }
    virtual bool isRemoveRecordMode() const { return false; }
    // YES when config.sensorType is 21 or 23: the humidity fields carry a second temperature.
    virtual bool isDoubleTemp() const;
    // The option entries this model offers for an enumerated-table key; base: all of them.
    virtual QList<DictEntry> filterDict(const QString& key, const QList<DictEntry>& dicts) const;
    // YES when config.comProtolVer is 1.
    virtual bool versionSensor() const;
    virtual int32_t tempMax() const { return 95; }
    virtual int32_t tempMin() const { return -45; }
    // The alarm-off limit: 400 (-400) when config.protolVer is 1, 2 or 3, else 300 (-300).
    virtual int32_t alarmNoMax() const;
    virtual int32_t alarmNoMin() const;
    virtual bool hasHumidity() const { return hasHumidity_.load(); }
    // Every model answers these three; the base answers keep a model that does not from failing.
    virtual int32_t deviceCapaticy() const { return 0; }
    virtual bool isSupportShowTime() const { return false; }
    virtual bool isLedFlashing() const { return false; }
    // Serial loggers that may be formatted from the program answer YES (ComDevice models).
    virtual bool enableFormat() const { return false; }
    // What the program's rules do for this logger's model. Model classes answer their table row;
    // a logger of no model class, the row whose display name is deviceName() (the defaults when
    // none is).
    virtual ModelRules modelRules() const;

    // ---- factory ----
    // Open a USB HID logger of the model matching the ids (UsbDevice::createHidDevice) and scan
    // the serial ports for a logger (ComDevice::initWithCom). The program installs the real
    // transports at start-up; until then (and in tests that install fakes) they may be absent.
    using HidOpener = std::function<std::shared_ptr<Device>(int pid, int vid, uint32_t locationID,
                                                            const char* path)>;
    using ComOpener = std::function<std::shared_ptr<Device>()>;
    static void setTransportFactories(HidOpener hidOpener, ComOpener comOpener);
    static std::pair<HidOpener, ComOpener> transportFactories();

    // A connected logger for a hot-plug event, or null. `type` 1 (any non-zero): USB HID logger
    // at `path`; 0: serial logger behind a USB-serial bridge (`path` unused, may be null). The
    // logger gets the given ids (for a serial logger the bridge's), isDevice and isConnecting
    // YES, a new UUID identifier and the location. Blocks while the transport talks to it.
    static std::shared_ptr<Device> createDevice(int pid, int vid, uint64_t type,
                                                uint32_t locationID, const char* path);

    // ---- keyed archive ----
    // The stored class name and its superclasses; each model class answers its own, e.g.
    // {"Wexa477XJ", "UsbDevice", "Device", "NSObject"}, and registers a factory for its name
    // with ArchiveClassRegistry so that restoring makes an object of that class.
    QStringList archiveClassHierarchy() const override;
    // Keys "config" (without the logger password), "statistics", "RecordList", "version" (1),
    // "TagRecordList", "label" and "log" (the last two only when not empty).
    void encodeWithCoder(KeyedArchiver& coder) const override;
    // Restores config, statistics, RecordList, version, TagRecordList, userLog and deviceLabel;
    // everything else stays as a new object has it (isDevice NO, ids 0, no identifier).
    void initWithCoder(KeyedUnarchiver& coder) override;

    // What an archive carries in place of the logger's own lists (the qvnd export writes the
    // readings of the time window and the run's audit entries without touching the logger).
    struct ArchiveContent {
        std::optional<ReadingStore> readings;
        std::optional<std::vector<DeviceDataRecordPtr>> RecordList;  // when readings is absent
        std::optional<std::vector<UserLogModelPtr>> userLog;
        std::optional<std::vector<DeviceLabelModelPtr>> deviceLabel;
    };
    // The keyed archive of this logger (the payload of qvnd files and saved reads).
    QByteArray archivedData(const ArchiveContent& replace = {}) const;
    // A logger of the same model holding what this one would archive now (its configuration
    // copied, everything else shared as the immutable snapshots it is), which another thread
    // may archive while this one moves on; null when the model cannot be made by its name.
    std::shared_ptr<Device> detachedCopy() const;
    // The logger restored from an archive, or null when the data is not a valid logger archive.
    // `helperThreads` more threads may share the reading of a long read's readings.
    static std::shared_ptr<Device> unarchive(const QByteArray& data, QString* error = nullptr,
                                             int helperThreads = 0);

  private:
    struct Snapshot;
    Snapshot snapshotForArchive() const;
    std::shared_ptr<ReadingStore> writableReadingsLocked();
    void encodeSnapshot(KeyedArchiver& coder, const ArchiveContent& replace) const;
    friend class DeviceArchiveView;

    std::atomic<int32_t> pid_{0};
    std::atomic<int32_t> vid_{0};
    std::atomic<int32_t> location_{0};
    std::atomic<bool> isDevice_{false};
    std::atomic<bool> isConnecting_{false};
    std::atomic<bool> isReadShadowData_{false};
    std::atomic<bool> hasHumidity_{false};
    std::atomic<bool> configDecoded_{true};
    std::atomic<bool> ownSummaryRead_{true};
    std::atomic<bool> cancelRead_{false};

    mutable std::mutex mutex_;  // guards the fields below
    DeviceConfigPtr config_;
    DeviceStatisticsPtr statistics_;
    std::shared_ptr<ReadingStore> readings_;  // never null
    std::vector<DeviceDataRecordPtr> TagRecordList_;
    std::vector<UserLogModelPtr> userLog_;
    std::vector<DeviceLabelModelPtr> deviceLabel_;
    QString identifier_;
    QString logid_;
    std::optional<int> version_;
    std::optional<ReadFailure> readFailure_;
    QString readIncompleteText_;

    mutable std::recursive_mutex delegateMutex_;
    DeviceDelegate* delegate_ = nullptr;  // not owned
};

using DevicePtr = std::shared_ptr<Device>;
