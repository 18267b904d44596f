/*
 * Helpers of the export commands. They decide which formats are offered for how many loggers,
 * propose a file name and pick the readings inside a time window. They also build the QVND
 * archive, which bundles the readings with the login's user log and the logger's labels and is
 * written atomically. Importing reads such an archive back into a Device with a fresh identifier.
 */
#include "controller/common/ReadExport.h"

#include <QDebug>
#include <QSaveFile>
#include <QUuid>

#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "model/DeviceLabelModel.h"
#include "model/UserLog.h"
#include "model/UserLogModel.h"
#include "until/KeyedUnarchiver.h"
#include "until/RegularFileReader.h"

QList<ReadExport::Format> ReadExport::formats(std::size_t loggerCount) {
    // Excel (tag 0) is offered for any count; PDF and QVND only for exactly one logger, so two
    // loggers get Excel alone.
    QList<Format> list{{QStringLiteral("EXCEL"), 0, QStringLiteral("xlsx")}};
    if (loggerCount == 1) {
        list.append({QStringLiteral("PDF"), 1, QStringLiteral("pdf")});
        list.append({QStringLiteral("QVND"), 2, QStringLiteral("qvnd")});
    }
    return list;
}

int ReadExport::preselectedTag(std::size_t loggerCount) {
    // Tag 1 (PDF) for a single logger; otherwise Excel, the only format offered then.
    return loggerCount == 1 ? 1 : 0;
}

QString ReadExport::fileType(int tag) {
    if (tag == 1) return QStringLiteral("pdf");
    if (tag == 0) return QStringLiteral("xlsx");
    // Any tag other than 0 and 1 maps to qvnd.
    return QStringLiteral("qvnd");
}

QString ReadExport::proposedFileName(const Device& device) {
    const DeviceConfigPtr config = device.config();
    // A missing serial or travel number becomes empty: serial A1 without a travel number gives
    // "A1_".
    return QStringLiteral("%1_%2").arg(config->Serial.value_or(QString()),
                                       config->TravelNum.value_or(QString()));
}

std::vector<DeviceDataRecordPtr> ReadExport::readingsInWindow(
    const std::vector<DeviceDataRecordPtr>& readings, const std::optional<QDateTime>& start,
    const std::optional<QDateTime>& end) {
    std::vector<DeviceDataRecordPtr> kept;
    kept.reserve(readings.size());
    for (const DeviceDataRecordPtr& reading : readings) {
        if (!reading) continue;
        const std::optional<QDateTime>& date = reading->date;
        if (start && date && *date < *start) continue;
        // The readings are taken to be in date order: the first dated reading past end ends the
        // scan and drops all after it. Undated readings are kept, even inside a window.
        if (end && date && *date > *end) break;
        kept.push_back(reading);
    }
    return kept;
}

QByteArray ReadExport::qvndData(const Device& device, const std::vector<DeviceDataRecordPtr>& list,
                                const Database& database, const QString& loginid) {
    Device::ArchiveContent content;
    content.RecordList = list;

    // Only the entries of the given login go into the archive.
    const QList<UserLog> entries =
        database.fetch<UserLog>(UserLog::fetchRequest()
                                    .where(QStringLiteral("loginid"), loginid)
                                    .sorted("createTime", false));
    if (!entries.isEmpty()) {
        std::vector<UserLogModelPtr> models;
        models.reserve(entries.size());
        for (const UserLog& entry : entries) {
            auto model = std::make_shared<UserLogModel>();
            model->createTime = entry.createTime;
            model->detail = entry.detail;
            model->opt = entry.opt;
            model->opttype = entry.opttype;
            model->type = entry.type;
            model->username = entry.username;
            model->logid = entry.logid;
            model->loginid = entry.loginid;
            models.push_back(std::move(model));
        }
        content.userLog = std::move(models);
    }

    // Labels are looked up only for a logger with a logid; otherwise the archive carries none.
    if (!device.logid().isEmpty()) {
        const QList<DeviceLabel> labels =
            database.fetch<DeviceLabel>(DeviceLabel::fetchRequest()
                                            .where(QStringLiteral("logid"), device.logid())
                                            .sorted("createTime", false));
        if (!labels.isEmpty()) {
            std::vector<DeviceLabelModelPtr> models;
            models.reserve(labels.size());
            for (const DeviceLabel& label : labels) {
                auto model = std::make_shared<DeviceLabelModel>();
                model->createTime = label.createTime;
                model->logid = label.logid;
                model->label = label.label;
                model->username = label.username;
                model->name = label.name;
                models.push_back(std::move(model));
            }
            content.deviceLabel = std::move(models);
        }
    }
    return device.archivedData(content);
}

bool ReadExport::exportQvnd(const QString& path, const Device& device,
                            const std::vector<DeviceDataRecordPtr>& list, const Database& database,
                            const QString& loginid) {
    const QByteArray data = qvndData(device, list, database, loginid);
    // An empty archive writes nothing and reports failure.
    if (data.isEmpty()) return false;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed open or short write leaves any
    // existing file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

std::shared_ptr<Device> ReadExport::importQvnd(const QString& path) {
    QString error;
    const std::optional<QByteArray> data =
        RegularFileReader::read(path, KeyedUnarchiver::kMaxInputBytes, &error);
    std::shared_ptr<Device> device = data ? Device::unarchive(*data, &error) : nullptr;
    if (!device) {
        qWarning().noquote() << "archive not imported:" << path << error;
        return nullptr;
    }
    // Each import gets a new upper-case UUID without braces, so the same file imported twice
    // yields two distinct identifiers.
    device->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return device;
}
