/*
 * The history picker's rules: filtering saved reads by alarm state and save time, ticking and
 * unticking rows, refusing a selection to open, and the table's cell texts. Cell values go through
 * ShownValues so the picker converts temperatures as the views do; alarmOffLimit decodes a stored
 * configuration to choose the 300 or 400 off limit that cellText both tests against and uses to
 * pick the protocol for ShownValues. effectiveSelection and mayDelete decide what a command acts
 * on and whether deletion is allowed.
 */
#include "controller/common/history/DatabaseSelectorRules.h"

#include "base/DateHelper.h"
#include "base/KeyedUnarchiver.h"
#include "base/StringHelper.h"
#include "controller/fda/UserRights.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "devices/DeviceDict.h"
#include "devices/LoggerModels.h"
#include "devices/LoggerUnit.h"
#include "devices/ShownValues.h"

QList<DeviceLog> DatabaseSelectorRules::filtered(const QList<DeviceLog>& rows, bool alarmOnly,
                                                 const QDateTime& start, const QDateTime& end) {
    // Compared in whole seconds with both bounds included; the milliseconds of start and end are
    // dropped.
    const qint64 from = start.toSecsSinceEpoch();
    const qint64 to = end.toSecsSinceEpoch();
    QList<DeviceLog> kept;
    for (const DeviceLog& row : rows) {
        // Rows with alarm state 0 are dropped only when the alarm filter is on; rows with no save
        // time are always dropped.
        if (alarmOnly && row.alarmState == 0) continue;
        if (!row.logTime) continue;
        const qint64 saved = row.logTime->toSecsSinceEpoch();
        if (saved < from || saved > to) continue;
        kept.append(row);
    }
    return kept;
}

void DatabaseSelectorRules::toggle(QList<DeviceLog>& selection, const DeviceLog& row) {
    for (qsizetype i = 0; i < selection.size(); ++i) {
        // Identity is the rowId, so a re-fetched copy of a ticked row unticks it; new rows go to
        // the end, keeping tick order.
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
    // Units are compared by their text, not their code, so two codes showing the same text count
    // as one unit.
    const QString unit = unitText(selection.first().tempUnit);
    for (const DeviceLog& row : selection) {
        if (unitText(row.tempUnit) != unit)
            return QString::fromUtf8(translatable("要查看的数据温度单位不一致"));
    }
    return std::nullopt;
}

QString DatabaseSelectorRules::unitText(int tempUnit) {
    const QString usb = DeviceDict::sharedInstance().getTempUnits(tempUnit);
    // The USB unit table is tried first; the serial table only when it gives no text.
    return usb.isEmpty() ? DeviceDict::sharedInstance().getComTempUnits(tempUnit) : usb;
}

QStringList DatabaseSelectorRules::unitTexts() {
    QStringList texts;
    for (const char* table : {"TempUnits", "COMTempUnit"}) {
        const auto entries = DeviceDict::sharedInstance().getDictArray(QString::fromLatin1(table));
        if (!entries) continue;
        for (const DictEntry& entry : *entries) texts << unitText(entry.value);
    }
    // The first occurrence is kept, so USB texts come before serial ones.
    texts.removeDuplicates();
    return texts;
}

QString DatabaseSelectorRules::valueText(float value, int limit) {
    // Zero and anything at or above the limit show as empty: with limit 300, 300.0 gives "" and
    // 25.04 gives "25.0".
    if (value == 0 || value >= float(limit)) return {};
    return QString::number(double(value), 'f', 1);
}

int DatabaseSelectorRules::alarmOffLimit(const QByteArray& config) {
    constexpr int kLimit = 300;
    constexpr int kOldProtocolLimit = 400;
    // No configuration, or one that does not decode, gives the 300 limit.
    if (config.isEmpty()) return kLimit;
    // The logger classes are registered before decoding so the keyed decoder can rebuild a
    // DeviceConfig.
    LoggerModels::registerArchiveClasses();
    const auto decoded = KeyedUnarchiver::unarchive<DeviceConfig>(config);
    if (!decoded) return kLimit;
    // Protocol versions 1 to 3 give 400; any other version gives 300.
    return decoded->protolVer >= 1 && decoded->protolVer <= 3 ? kOldProtocolLimit : kLimit;
}

QString DatabaseSelectorRules::cellText(const DeviceLog& row, const QString& identifier, int limit,
                                        const QString& dateTimePattern) {
    // Default StoredUnits, so neither the own statistics nor the second probe are treated as held
    // in Celsius.
    return cellText(row, identifier, limit, dateTimePattern, StoredUnits{});
}

bool DatabaseSelectorRules::mayHoldCelsius(const DeviceLog& row) {
    // Only rows of the serial Fahrenheit unit may hold Celsius values.
    return row.tempUnit == LoggerUnit::kSerialFahrenheit;
}

DatabaseSelectorRules::StoredUnits DatabaseSelectorRules::storedUnits(const Device& device) {
    const DeviceConfigPtr config = device.config();
    return {LoggerUnit::ownStatisticsInCelsius(*config, device.isSupportAdditional()),
            LoggerUnit::secondProbeInCelsius(*config, device.isDoubleTemp())};
}

QString DatabaseSelectorRules::cellText(const DeviceLog& row, const QString& identifier, int limit,
                                        const QString& dateTimePattern, const StoredUnits& units) {
    // The empty and off tests look at the stored value; the text shows it in the read's unit,
    // converted as every view converts the logger's own values.
    ShownValues::Facts facts;
    facts.tempUnits = row.tempUnit;
    // Recovers the protocol from the limit: 400 is what alarmOffLimit gives versions 1 to 3, so it
    // stands for version 1.
    facts.protolVer = limit == 400 ? 1 : 0;
    facts.hasOwnSummary = units.temperatureInCelsius;
    facts.isDoubleTemp = units.secondChannelInCelsius;
    const ShownValues values(facts);
    const auto shown = [&](float value, ShownValues::Channel channel) {
        const QString text = valueText(value, limit);
        // The empty and off tests use the stored value, so a stored 0 stays empty even where
        // converting it would give a number.
        if (text.isEmpty()) return text;
        const auto inUnit =
            values.statistic(channel, value, ShownValues::Source::Logger).value_or(value);
        return QString::number(inUnit, 'f', 1);
    };
    using Channel = ShownValues::Channel;
    const auto date = [&dateTimePattern](const std::optional<QDateTime>& value) {
        return value ? DateHelper::formatDate(*value, dateTimePattern) : QString();
    };
    if (identifier == QLatin1String("name")) return row.logName.value_or(QString());
    // The whole count: loggers keep up to 100,000 readings, more than 16 bits hold.
    if (identifier == QLatin1String("count")) return QString::number(row.recordCount);
    if (identifier == QLatin1String("unit")) return unitText(row.tempUnit);
    if (identifier == QLatin1String("tmax")) return shown(row.maxTemp, Channel::First);
    if (identifier == QLatin1String("tmin")) return shown(row.minTemp, Channel::First);
    if (identifier == QLatin1String("hmax")) return shown(row.maxHumi, Channel::Second);
    if (identifier == QLatin1String("hmin")) return shown(row.minHumi, Channel::Second);
    if (identifier == QLatin1String("starttime")) return date(row.startTime);
    if (identifier == QLatin1String("savetime")) return date(row.logTime);
    // Any other identifier gives an empty cell.
    return {};
}

bool DatabaseSelectorRules::mayDelete(const std::optional<SystemUser>& user, bool complianceMode) {
    // Outside compliance mode deletion is open to anyone; inside it the user's delete right
    // decides, an absent user included.
    if (!complianceMode) return true;
    return UserRights::allows(user, UserRights::AuthDeleteData);
}

QList<DeviceLog> DatabaseSelectorRules::effectiveSelection(
    const QList<DeviceLog>& ticked, const std::optional<DeviceLog>& highlighted) {
    // Ticked rows take precedence; the highlighted row is used only when none are ticked, and with
    // neither the list is empty.
    if (!ticked.isEmpty() || !highlighted) return ticked;
    return {*highlighted};
}
