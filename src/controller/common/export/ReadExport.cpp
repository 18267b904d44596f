/*
 * Static helpers behind the export and import commands: the format choices and their tags, a
 * time-window filter over a logger's readings, and the ".qvnd" archive. qvndData gathers the
 * readings, the audit rows of one login and the logger's stored labels into a
 * Device::ArchiveContent and hands it to Device::archivedData. exportQvnd writes that data through
 * QSaveFile. importQvnd reads a size-limited file, unarchives it and gives the logger a fresh
 * identifier.
 */
#include "controller/common/export/ReadExport.h"

#include <QDebug>
#include <QSaveFile>
#include <QUuid>
#include <limits>

#include "base/KeyedUnarchiver.h"
#include "base/RegularFileReader.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceLabelModel.h"
#include "devices/UserLogModel.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "model/UserLog.h"
#include "until/audit/AuditTrail.h"

QList<ReadExport::Format> ReadExport::formats(std::size_t loggerCount) {
    // The tags here are the ones fileType maps back to extensions: 0 xlsx, 1 pdf, 2 qvnd.
    QList<Format> list{{QStringLiteral("EXCEL"), 0, QStringLiteral("xlsx")}};
    if (loggerCount == 1) {
        list.append({QStringLiteral("PDF"), 1, QStringLiteral("pdf")});
        list.append({QStringLiteral("QVND"), 2, QStringLiteral("qvnd")});
    }
    return list;
}

int ReadExport::preselectedTag(std::size_t loggerCount) {
    // Tag 1 is offered only for one logger, so the preselected tag always appears in formats() for
    // the same count.
    return loggerCount == 1 ? 1 : 0;
}

QString ReadExport::fileType(int tag) {
    if (tag == 1) return QStringLiteral("pdf");
    if (tag == 0) return QStringLiteral("xlsx");
    return QStringLiteral("qvnd");
}

QString ReadExport::proposedFileName(const Device& device) {
    const DeviceConfigPtr config = device.config();
    // An absent part becomes empty: Serial "A1" with no TravelNum gives "A1_".
    return QStringLiteral("%1_%2").arg(config->Serial.value_or(QString()),
                                       config->TravelNum.value_or(QString()));
}

ReadingStore ReadExport::readingsInWindow(const ReadingStore& readings,
                                          const std::optional<QDateTime>& start,
                                          const std::optional<QDateTime>& end) {
    // No bound lets everything through; an invalid bound compares before every date, as a
    // QDateTime comparison has it.
    constexpr int64_t kEarliest = std::numeric_limits<int64_t>::min();
    constexpr int64_t kLatest = std::numeric_limits<int64_t>::max();
    const int64_t lower = !start             ? kEarliest
                          : start->isValid() ? start->toMSecsSinceEpoch()
                                             : kEarliest;
    // An invalid end maps to kEarliest, so the first dated reading already lies beyond it and ends
    // the walk; only undated readings before it are kept.
    const int64_t upper = !end ? kLatest : end->isValid() ? end->toMSecsSinceEpoch() : kEarliest;
    ReadingStore kept;
    kept.reserve(readings.size());
    for (size_t row = 0; row < readings.size(); ++row) {
        const ReadingRow& reading = readings[row];
        // Undated readings pass whatever the bounds and never end the walk.
        if (reading.hasDate()) {
            if (reading.utcMsecs() < lower) continue;
            // The walk stops here, so no later reading is looked at, whatever its date.
            if (reading.utcMsecs() > upper) break;
        }
        kept.appendRowOf(readings, row);
    }
    return kept;
}

namespace {

// The stored rows whose `column` holds `value`, oldest first.
template <class Entity>
QList<Entity> storedRows(const Database& database, const QString& column, const QString& value) {
    // Rows whose column equals the value, ordered by createTime.
    return database.fetch<Entity>(
        Entity::fetchRequest().where(column, value).sorted("createTime", false));
}

// The archive's copies of stored rows; nothing (not an empty list) when there are none, as the
// archive leaves the key out then.
template <class Model, class Entity, class Copy>
std::optional<std::vector<std::shared_ptr<Model>>> archiveCopies(const QList<Entity>& rows,
                                                                 Copy copy) {
    // The optional is left empty rather than holding an empty vector.
    if (rows.isEmpty()) return std::nullopt;
    std::vector<std::shared_ptr<Model>> models;
    models.reserve(rows.size());
    for (const Entity& row : rows) {
        auto model = std::make_shared<Model>();
        copy(row, *model);
        models.push_back(std::move(model));
    }
    return models;
}

}  // namespace

QByteArray ReadExport::qvndData(const Device& device, const ReadingStore& list,
                                const Database& database, const QString& loginid) {
    Device::ArchiveContent content;
    content.readings = list;

    // Only the audit rows of this login are taken from the store.
    QList<UserLog> entries = storedRows<UserLog>(database, QStringLiteral("loginid"), loginid);
    // The trail's head line comes first, as in the PDF report: an auditor compares it with the
    // trail later.
    if (auto head = AuditTrail::headEntry(database)) entries.prepend(*head);
    content.userLog =
        archiveCopies<UserLogModel>(entries, [](const UserLog& entry, UserLogModel& model) {
            model.createTime = entry.createTime;
            model.detail = entry.detail;
            model.opt = entry.opt;
            model.opttype = entry.opttype;
            model.type = entry.type;
            model.username = entry.username;
            model.logid = entry.logid;
            model.loginid = entry.loginid;
        });
    // Without a logid no label rows are looked up and deviceLabel keeps its default.
    if (!device.logid().isEmpty()) {
        content.deviceLabel = archiveCopies<DeviceLabelModel>(
            storedRows<DeviceLabel>(database, QStringLiteral("logid"), device.logid()),
            [](const DeviceLabel& label, DeviceLabelModel& model) {
                model.createTime = label.createTime;
                model.logid = label.logid;
                model.label = label.label;
                model.username = label.username;
                model.name = label.name;
            });
    }
    return device.archivedData(content);
}

bool ReadExport::exportQvnd(const QString& path, const Device& device, const ReadingStore& list,
                            const Database& database, const QString& loginid) {
    const QByteArray data = qvndData(device, list, database, loginid);
    // Empty archive data counts as failure and no file is opened.
    if (data.isEmpty()) return false;
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit; a failed open
    // or short write skips commit, so the target is left as it was.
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
    // A new uppercase, brace-less UUID, so importing the same file twice gives two distinct
    // identifiers.
    device->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    return device;
}
