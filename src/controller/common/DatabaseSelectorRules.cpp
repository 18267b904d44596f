/*
 * Pure rules for the history picker over DeviceLog rows: filtering by alarm state and save time,
 * tick toggling, the refusal check before opening, and the texts of the unit and value columns,
 * with unit names taken from the shared DeviceDict.
 */
#include "controller/common/DatabaseSelectorRules.h"

#include "devices/DeviceDict.h"
#include "until/StringHelper.h"

QList<DeviceLog> DatabaseSelectorRules::filtered(const QList<DeviceLog>& rows, bool alarmOnly,
                                                 const QDateTime& start, const QDateTime& end) {
    // Both bounds and every save time are compared in whole seconds, so sub-second parts of start
    // and end are ignored.
    const qint64 from = start.toSecsSinceEpoch();
    const qint64 to = end.toSecsSinceEpoch();
    QList<DeviceLog> kept;
    for (const DeviceLog& row : rows) {
        if (alarmOnly && row.alarmState == 0) continue;
        // A row without a save time cannot lie inside the range and is dropped.
        if (!row.logTime) continue;
        const qint64 saved = row.logTime->toSecsSinceEpoch();
        if (saved < from || saved > to) continue;
        kept.append(row);
    }
    return kept;
}

void DatabaseSelectorRules::toggle(QList<DeviceLog>& selection, const DeviceLog& row) {
    for (qsizetype i = 0; i < selection.size(); ++i) {
        // Rows are matched by rowId alone, so any copy of a ticked row unticks it.
        if (selection[i].rowId == row.rowId) {
            selection.removeAt(i);
            return;
        }
    }
    selection.append(row);
}

std::optional<QString> DatabaseSelectorRules::refusal(const QList<DeviceLog>& selection) {
    if (selection.isEmpty()) return QString::fromUtf8(translatable("请选择需要查看的数据"));
    if (selection.size() > kMaxOpened)
        return QString::fromUtf8(translatable("最多能查看10条历史记录"));
    // Units are compared by their displayed name, so two codes with the same name count as one
    // unit.
    const QString unit = unitText(selection.first().tempUnit);
    for (const DeviceLog& row : selection) {
        if (unitText(row.tempUnit) != unit)
            return QString::fromUtf8(translatable("要查看的数据温度单位不一致"));
    }
    return std::nullopt;
}

QString DatabaseSelectorRules::unitText(int tempUnit) {
    const QString usb = DeviceDict::sharedInstance().getTempUnits(tempUnit);
    return usb.isEmpty() ? DeviceDict::sharedInstance().getComTempUnits(tempUnit) : usb;
}

QString DatabaseSelectorRules::valueText(float value, int limit) {
    // Zero and anything at or above the limit mean no value; with limit 300, 300.0 gives empty and
    // 25.46 gives "25.5".
    if (value == 0 || value >= float(limit)) return {};
    return QString::number(double(value), 'f', 1);
}
