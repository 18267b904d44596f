#include "controller/common/history/SavedReads.h"

#include <malloc.h>

#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QUuid>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "base/FreeCores.h"
#include "base/LargeBlockArena.h"
#include "base/RunTogether.h"
#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/ShownValues.h"
#include "model/Database.h"
#include "model/ScratchBuffer.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

int SavedReads::alarmOffLimit(uint64_t protolVer) {
    return (protolVer >= 1 && protolVer <= 3) ? 400 : 300;
}

DeviceLog SavedReads::makeDeviceLog(const Device& device, const QString& logid,
                                    const QDateTime& now) {
    const DeviceConfigPtr config = device.config();
    const DeviceStatisticsPtr statistics = device.statistics();
    const ReadingStorePtr readings = device.readings();
    const ReadingStore& records = *readings;

    DeviceLog log;
    log.logid = logid;
    log.logTime = now;
    // A value is stored only when every view shows it: neither the no-value mark (888.8) nor a
    // probe-fault value nor a disconnected probe's -100, whichever of the minimum or maximum
    // they turn up in. A second probe's values are temperatures, below 0 as well; a humidity
    // is stored only above 0. The values stay as the logger gave them.
    const ShownValues shown = ShownValues::of(device);
    using Channel = ShownValues::Channel;
    const auto storable = [&](Channel channel, const std::optional<float>& value, bool minimum) {
        if (!shown.statistic(channel, value, ShownValues::Source::Logger)) return false;
        if (channel == Channel::Second && !shown.secondIsTemperature())
            return minimum ? std::trunc(*value) > 0 : *value > 0;
        return shown.reading(channel, value, false).measured();
    };
    if (storable(Channel::First, statistics->MaxTemp, false)) log.maxTemp = *statistics->MaxTemp;
    if (storable(Channel::First, statistics->MinTemp, true)) log.minTemp = *statistics->MinTemp;
    if (device.hasHumidity()) {
        if (storable(Channel::Second, statistics->MaxHumi, false))
            log.maxHumi = *statistics->MaxHumi;
        if (storable(Channel::Second, statistics->MinHumi, true))
            log.minHumi = *statistics->MinHumi;
    }
    log.tempUnit = qint16(config->TempUnits.value_or(0));
    log.recordCount = qint32(records.size());
    if (statistics->StartTime) {
        log.startTime = statistics->StartTime;
    } else if (!records.empty() && records.front().hasDate()) {
        log.startTime = records.front().date();
    }
    log.data = device.archivedData();
    bool alarm = false;
    for (const std::optional<int>* state :
         {&statistics->TL1State, &statistics->TL2State, &statistics->TH1State,
          &statistics->TH2State, &statistics->TH3State, &statistics->HHState,
          &statistics->HLState}) {
        if (*state && **state == 1) {
            alarm = true;
            break;
        }
    }
    log.alarmState = alarm ? 1 : 0;
    log.logName = QStringLiteral("%1_%2").arg(config->Serial.value_or(QString()),
                                              config->TravelNum.value_or(QString()));
    return log;
}

QString SavedReads::storageProblem(const QString& path) {
    if (path.isEmpty()) return {};
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // The write-ahead journal needs files of its own beside the database.
    if (!folder.isWritable()) return QStringLiteral("%1: permission denied").arg(folder.filePath());
    if (file.exists() && !file.isWritable())
        return QStringLiteral("%1: permission denied").arg(file.filePath());
    return {};
}

QString SavedReads::storageWarning(const QString& problem) {
    QString text = localizedString("无法写入数据库（%@：%@），读取的数据将不会被保存。");
    const qsizetype colon = problem.lastIndexOf(QLatin1String(": "));
    text.replace(text.indexOf(QLatin1String("%@")), 2, problem.left(colon));
    text.replace(text.indexOf(QLatin1String("%@")), 2, problem.mid(colon + 2));
    return text;
}

bool SavedReads::saveDeviceLog(const std::shared_ptr<Device>& device, bool alert, QWidget* window,
                               Database& database, std::function<void(bool saved)> done) {
    if (!device || !device->hasRecords()) return false;
    // The logid is the logger's before the save is queued: a sign or export command right after
    // the save must name this read, not the previous one.
    const QString logid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    device->setLogid(logid);
    const QString name = device->deviceName();
    // The read is taken now, on the calling thread: a configuration written to the logger right
    // after the save was asked for (the configuration screens do that) must not reach it. The
    // archive of a long read takes a while to write: it is made on the store's thread from a
    // copy of the logger as it is now.
    qInfo().noquote() << QStringLiteral("savedevicelog:%1").arg(name);
    const QDateTime now = QDateTime::currentDateTime();
    std::shared_ptr<const Device> snapshot = device->detachedCopy();
    std::optional<DeviceLog> made;
    if (!snapshot) made = makeDeviceLog(*device, logid, now);
    database.save(
        [snapshot = std::move(snapshot), made = std::move(made), logid,
         now](WriteContext& context) {
            const DeviceLog log = made ? *made : makeDeviceLog(*snapshot, logid, now);
            return context.insert(log).has_value();
        },
        [alert, window = QPointer<QWidget>(window), name, done = std::move(done),
         path = database.path(), database = &database](bool saved) {
            // The audit entry and the sheets follow the commit, so neither claims a read that
            // is not stored.
            if (saved) {
                QString detail = localizedString("%@成功保存数据");
                detail.replace(QLatin1String("%@"), name);
                Constants::addLog(18, 1, detail);
                if (alert) {
                    ViewControllerHelper::showAlert(window, localizedString("成功"),
                                                    localizedString("数据保存成功"));
                }
            } else {
                // Say why, so a user can mend it (a read-only file, a full disk ...).
                QString why = storageProblem(path);
                if (why.isEmpty()) why = database->lastError();
                QString message = localizedString("数据保存失败");
                if (!why.isEmpty()) message += QStringLiteral("\n") + why;
                ViewControllerHelper::showWarning(window, localizedString("提示"), message);
            }
            if (done) done(saved);
        });
    return true;
}

SavedReads::ThreadPlan SavedReads::threadPlan(int reads, int cores, int freeCores) {
    cores = std::max(cores, 1);
    freeCores = std::clamp(freeCores, 1, cores);
    ThreadPlan plan;
    // Every decoding thread keeps a heap of its own and holds an archive and its tables at a
    // time: two at once on eight cores halve the wait for a few tens of MB more at the peak.
    plan.readers = std::clamp(std::min({reads, cores / 4, freeCores}), 1, 4);
    // The readings of each long read are shared out among the free cores left over, which holds
    // no more memory: those threads read the same archive.
    plan.sharing = std::clamp(freeCores / plan.readers - 1, 0, 3);
    return plan;
}

QList<std::shared_ptr<Device>> SavedReads::openDeviceLogs(const QList<DeviceLog>& rows,
                                                          const Database& database,
                                                          QStringList* skipped,
                                                          const Progress& progress) {
    const int total = static_cast<int>(rows.size());
    // What the window freed before (the history picker's list, closed just now) goes back to the
    // system before the archives come in: the decoding threads take their memory from heaps of
    // their own and would not reuse it.
    malloc_trim(0);
    std::vector<std::shared_ptr<Device>> opened(size_t(rows.size()));
    std::vector<QString> errors(size_t(rows.size()));
    // Each read is fetched and decoded on its own: several at once when there are cores to
    // spare. The readings go straight into their compact stores, so the threads share nothing
    // but the database's read connections (one per thread).
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::mutex progressMutex;
    const ThreadPlan plan = threadPlan(total, QThread::idealThreadCount(), FreeCores::now());
    const int readers = plan.readers;
    const int sharing = plan.sharing;
    // The loggers' reading stores are made together and closed together with the tab: they
    // share huge pages rather than each fault in its memory a small page at a time.
    LargeBlockArena stores;
    auto work = [&] {
        const LargeBlockArena::Scope storesHere(stores);
        // One buffer per thread for the archives it reads (tens of MB each), given back when the
        // thread is done: the readings are copied out of it into their stores.
        ScratchBuffer scratch;
        // Its memory is faulted in by the threads that share the readings out, idle until then.
        scratch.setFaultThreads(sharing + 1);
        for (int i = next++; i < total; i = next++) {
            const DeviceLog& row = rows[i];
            ScratchBytes fetched;
            if (row.data.isEmpty() && row.rowId != 0) {
                fetched = database.fetchBlob<DeviceLog>(row.rowId, QStringLiteral("data"), scratch)
                              .value_or(ScratchBytes());
            }
            // The decoder copies what it keeps out of the archive, so a view of the fetched
            // bytes for the length of the call is enough.
            const QByteArray data = row.data.isEmpty()
                                        ? QByteArray::fromRawData(fetched.data(), fetched.size())
                                        : row.data;
            QString error;
            opened[size_t(i)] = data.isEmpty() ? nullptr : Device::unarchive(data, &error, sharing);
            errors[size_t(i)] = error;
            const int finished = ++done;
            if (progress && finished < total) {
                std::lock_guard lock(progressMutex);
                progress(finished, total);
            }
        }
    };
    runTogether(readers, work);
    // The archives went back with their buffers; what the decoding freed in the heaps besides
    // (a few MB of smaller blocks) goes back to the system too rather than stay with them.
    malloc_trim(0);

    QList<std::shared_ptr<Device>> devices;
    for (int i = 0; i < total; ++i) {
        const DeviceLog& row = rows[i];
        const std::shared_ptr<Device>& device = opened[size_t(i)];
        if (!device) {
            qWarning().noquote() << "saved read not opened:" << row.logName.value_or(QString())
                                 << errors[size_t(i)];
            if (skipped) skipped->append(row.logName.value_or(QString()));
            continue;
        }
        device->setLogid(row.logid.value_or(QString()));
        device->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
        devices.append(device);
    }
    if (progress && total > 0) progress(total, total);
    return devices;
}
