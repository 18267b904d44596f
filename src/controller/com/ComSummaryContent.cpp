/*
 * Turns one serial logger's configuration, statistics and readings into the display strings of its
 * summary sheet, and maps field names to those strings through two static member-pointer tables.
 * buildComSummary fills every value once, in order: settings lookups and formatting for the
 * configuration, then statistics through ShownValues so units and probe faults match other
 * outputs. It then overwrites the statistics when the logger's own summary was not read, sets the
 * second channel's captions by probe kind, and makes a final pass that puts not-available in every
 * empty value and translates the rest. The alarm table is three columns of six rows, looked up by
 * position or by column identifier.
 */
#include "controller/com/ComSummaryContent.h"

#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/LoggerUnit.h"
#include "devices/ShownValues.h"

const std::vector<std::pair<const char*, ComSummaryContent::Field>>& ComSummaryContent::fields() {
    using C = ComSummaryContent;
    // Maps each name to a member pointer. The names match the labels the sheet creates, and
    // buildComSummary's final pass walks this table, so a member left out here gets neither the
    // not-available default nor translation.
    static const std::vector<std::pair<const char*, Field>> table = {
        {"deviceName", &C::deviceName},
        {"interval", &C::interval},
        {"startTime", &C::startTime},
        {"allowPause", &C::allowPause},
        {"deviceStatus", &C::deviceStatus},
        {"stopTime", &C::stopTime},
        {"keyTone", &C::keyTone},
        {"serial", &C::serial},
        {"startDelay", &C::startDelay},
        {"elapsedTime", &C::elapsedTime},
        {"alarmTone", &C::alarmTone},
        {"firmwareVer", &C::firmwareVer},
        {"tempUnits", &C::tempUnits},
        {"storageMode", &C::storageMode},
        {"capacity", &C::capacity},
        {"tripDesc", &C::tripDesc},
        {"intervalShortened", &C::intervalShortened},
        {"totalPoints", &C::totalPoints},
        {"tempMax", &C::tempMax},
        {"humiMax", &C::humiMax},
        {"firstPoint", &C::firstPoint},
        {"tempMin", &C::tempMin},
        {"humiMin", &C::humiMin},
        {"lastPoint", &C::lastPoint},
        {"tempAvg", &C::tempAvg},
        {"humiAvg", &C::humiAvg},
        {"MKT", &C::MKT},
        {"alarmTemp", &C::alarmTemp},
        {"alarmHumi", &C::alarmHumi},
        {"sensorType", &C::sensorType},
    };
    return table;
}

const std::vector<std::pair<const char*, ComSummaryContent::Field>>&
ComSummaryContent::captionFields() {
    using C = ComSummaryContent;
    // Captions are kept apart from fields(): they are set explicitly for both probe kinds and so
    // skip the not-available and translation pass.
    static const std::vector<std::pair<const char*, Field>> table = {
        {"humiMaxLabel", &C::humiMaxLabel},
        {"humiMinLabel", &C::humiMinLabel},
        {"humiAvgLabel", &C::humiAvgLabel},
        {"humiAlarmLabel", &C::humiAlarmLabel},
    };
    return table;
}

QString ComSummaryContent::field(const QString& name) const {
    // Value fields are searched before captions; an unknown name, deviceTime among them, gives an
    // empty string.
    for (const auto* table : {&fields(), &captionFields()}) {
        for (const auto& [fieldName, member] : *table) {
            if (name == QLatin1String(fieldName)) return this->*member;
        }
    }
    return QString();
}

const QStringList& ComSummaryContent::alarmColumns() {
    static const QStringList columns = {"yz", "yz1", "zt"};
    return columns;
}

QString ComSummaryContent::alarmCell(int row, int column) const {
    // alarm holds one QStringList per column; a column or row outside it, negative included, gives
    // an empty string.
    if (column < 0 || column >= int(alarm.size())) return QString();
    const QStringList& texts = alarm[size_t(column)];
    return row >= 0 && row < texts.size() ? texts.at(row) : QString();
}

QString ComSummaryContent::alarmCell(int row, const QString& columnIdentifier) const {
    // An identifier not in alarmColumns() makes indexOf return -1, which the bounds check above
    // turns into an empty cell; "zt", for example, reads column 2.
    return alarmCell(row, int(alarmColumns().indexOf(columnIdentifier)));
}

ComSummaryContent buildComSummary(const Device& device, const SummarySettings& settings) {
    ComSummaryContent c;
    const DeviceConfigPtr configPtr = device.config();
    const DeviceStatisticsPtr statisticsPtr = device.statistics();
    // The config and statistics pointers are dereferenced without a check, so a Device passed here
    // must have both.
    const DeviceConfig& config = *configPtr;
    const DeviceStatistics& statistics = *statisticsPtr;
    const ReadingStorePtr readingsPtr = device.readings();
    const ReadingStore& readings = *readingsPtr;
    const bool hasReadings = !readings.empty();
    const bool doubleTemp = device.isDoubleTemp();
    const bool hasHumidity = device.hasHumidity();

    // Every statistic as every output shows it: the logger's own values in its readings' unit
    // (its own extremes and averages, and a second probe's, come in Celsius), a value not
    // measured or a probe-fault value not available.
    const ShownValues shown = ShownValues::of(device);
    using Channel = ShownValues::Channel;
    auto statistic = [&](Channel channel, const std::optional<float>& value,
                         ShownValues::Source source) {
        // An empty result is later replaced by not-available, so a logger without readings, or the
        // second channel of a logger without humidity, shows that text.
        if (!hasReadings || (channel == Channel::Second && !hasHumidity)) return QString();
        const auto v = shown.statistic(channel, value, source);
        return v ? SummaryFormat::oneDecimal(*v) : QString();
    };
    auto ownTemperature = [&](const std::optional<float>& value) {
        return statistic(Channel::First, value, ShownValues::Source::Logger);
    };
    auto secondChannel = [&](const std::optional<float>& value) {
        return statistic(Channel::Second, value, ShownValues::Source::Logger);
    };

    c.deviceName = device.deviceName();
    c.serial = config.Serial.value_or(QString());
    c.firmwareVer = SummaryFormat::oneDecimal(config.FirmwareVer.value_or(0));
    c.interval = SummaryFormat::paddedInterval(config.Interval.value_or(0));
    c.deviceStatus = settings.lookup("ComDeviceStatus", config.DeviceStatus);
    const int delayCode = config.StartDelay.value_or(0);
    // The high nibble gives the whole part and any nonzero low nibble adds a half: 0x25 shows
    // "2.5" and 0x30 shows "3.0".
    c.startDelay = QString::asprintf("%d.%d", (delayCode >> 4) & 0x0F, (delayCode & 0x0F) ? 5 : 0);
    c.tempUnits = settings.lookup("COMTempUnit", config.TempUnits);
    c.sensorType = settings.lookup("SensorType", config.sensorType);
    c.tripDesc = config.TravelDesc.value_or(QString());
    c.allowPause = settings.lookup("ComDeviceSwitch", config.AllowPause);
    c.keyTone = settings.lookup("ComDeviceSwitch", config.KeyTone);
    c.alarmTone = settings.alarmTone(false, config.Alarmtone);
    c.capacity = QString::number(device.deviceCapaticy());
    c.intervalShortened = settings.lookup("ComDeviceSwitch", config.IntervalShortened);
    c.storageMode = settings.lookup("StoreMode", config.StorageMode);
    // The readings held; with none, the logger's count says whether it holds none. A count
    // that was never read (the read failed) is not available, not 0.
    if (hasReadings || statistics.RecordCount) c.totalPoints = QString::number(readings.size());

    if (hasReadings) {
        const std::optional<QDateTime> first = readings.front().date();
        const std::optional<QDateTime> last = readings.back().date();
        c.startTime = settings.date(first);
        c.firstPoint = settings.date(first);
        c.lastPoint = settings.date(last);
        if (first && first->isValid()) {
            // The stop time is where a full memory would end: capacity readings at the interval.
            const double span = double(device.deviceCapaticy()) * config.Interval.value_or(0);
            c.stopTime = settings.date(first->addMSecs(qint64(span * 1000.0)));
            // The elapsed time needs both ends valid; otherwise it stays empty and becomes
            // not-available.
            if (last && last->isValid())
                c.elapsedTime =
                    SummaryFormat::duration(SummaryFormat::secondsBetween(*first, *last));
        }
        c.tempMax = ownTemperature(statistics.MaxTemp);
        c.tempMin = ownTemperature(statistics.MinTemp);
        c.tempAvg = ownTemperature(statistics.AvgTemp);
        // MKT alone takes its value from the readings source; the other temperature statistics use
        // the logger's own values.
        c.MKT =
            statistic(Channel::First, statistics.MeanKineticTemp, ShownValues::Source::Readings);
        c.humiMax = secondChannel(statistics.MaxHumi);
        c.humiMin = secondChannel(statistics.MinHumi);
        c.humiAvg = secondChannel(statistics.AvgHumi);
        const auto alarmDate = [&](const DeviceDataRecordPtr& record) {
            return record ? settings.date(record->date) : QString();
        };
        c.alarmTemp = alarmDate(statistics.tempAlarmRecord);
        // The humidity alarm date is dropped on a logger without humidity, even if an alarm record
        // exists.
        c.alarmHumi = hasHumidity ? alarmDate(statistics.humiAlarmRecord) : QString();
    }
    if (hasReadings && device.isSupportAdditional() && !device.isOwnSummaryRead()) {
        // The logger's own summary did not come: say so rather than show blanks or the values
        // of an earlier read as if they were its answer.
        const QString unread = settings.tr(translatable("无法读取记录仪自身的统计数据"));
        for (QString* field : {&c.tempMax, &c.tempMin, &c.tempAvg, &c.MKT}) *field = unread;
        // Second-channel values are overwritten only when that channel exists, as humidity or as a
        // second probe; otherwise they keep what the statistic lambda gave.
        if (hasHumidity || doubleTemp) {
            for (QString* field : {&c.humiMax, &c.humiMin, &c.humiAvg}) *field = unread;
        }
    }

    // The captions follow the probe kind even when there are no readings, since they sit outside
    // the hasReadings block.
    if (doubleTemp) {
        c.humiMaxLabel = settings.tr(translatable("最大值(温度2)"));
        c.humiMinLabel = settings.tr(translatable("最小值(温度2)"));
        c.humiAvgLabel = settings.tr(translatable("平均值(温度2)"));
        c.humiAlarmLabel = settings.tr(translatable("首次报警(温度2)"));
    } else {
        c.humiMaxLabel = settings.tr(translatable("最大值(湿度)"));
        c.humiMinLabel = settings.tr(translatable("最小值(湿度)"));
        c.humiAvgLabel = settings.tr(translatable("平均值(湿度)"));
        c.humiAlarmLabel = settings.tr(translatable("首次报警(湿度)"));
    }

    // The sheet passes its values through the translation table too: a value that is one of
    // its keys (a table name, say) shows translated.
    for (const auto& [name, member] : ComSummaryContent::fields()) {
        QString& text = c.*member;
        // Only value fields get this pass: an empty value becomes not-available, and any other
        // value goes through settings.translate when one is set.
        if (text.isEmpty()) {
            text = SummaryFormat::notAvailable();
        } else if (settings.translate) {
            text = settings.translate(text);
        }
    }

    // The alarm table.
    const QString unit = settings.lookup("COMTempUnit", config.TempUnits);
    const QString na = SummaryFormat::notAvailable();
    auto temp = [&](const std::optional<float>& v) {
        // An unset limit shows as 0.0 with the unit, not as not-available.
        return ShownValues::withUnit(SummaryFormat::oneDecimal(v.value_or(0)), unit);
    };
    // The second channel's thresholds: degrees (as stored) on a two-probe logger, else percent.
    auto second = [&](const std::optional<float>& v) {
        if (!hasHumidity) return na;
        if (doubleTemp) return temp(v);
        // A percent limit takes no unit lookup, while a two-probe logger's limit reuses temp() and
        // so the first channel's unit.
        return SummaryFormat::oneDecimal(v.value_or(0)) + QStringLiteral("%");
    };
    // A read that did not end well never got its readings checked against the limits (the
    // zones are worked out from the readings at the end of a download): no zone is "normal".
    const bool zonesUnread = !device.readIncompleteText().isEmpty();
    auto state = [&](const std::optional<QDateTime>& firstAlarm) {
        // An incomplete read overrides any first-alarm time, so every state cell shows unread.
        if (zonesUnread) return settings.tr(translatable("未读取"));
        return firstAlarm ? settings.tr(translatable("报警")) : settings.tr(translatable("正常"));
    };
    // Rows 0 to 2 are the first channel's high, ideal and low zones and rows 3 to 5 the second
    // channel's, in the same order in every column.
    c.alarm[0] = {settings.tr(translatable("高于1:")),   settings.tr(translatable("理想区域")),
                  settings.tr(translatable("低于1:")),   settings.tr(translatable("高于1:")),
                  settings.tr(translatable("理想区域")), settings.tr(translatable("低于1:"))};
    // A second probe's limits are shown in the unit of its readings.
    const auto secondLimit = [&](const std::optional<float>& v) {
        // When ShownValues gives no converted limit, the stored value is used as is, or 0 when it
        // is unset.
        return second(shown.limit(v, Channel::Second).value_or(v.value_or(0)));
    };
    c.alarm[1] = {temp(config.TempAlarmHigh1),       na, temp(config.TempAlarmLow1),
                  secondLimit(config.HumiAlarmHigh), na, secondLimit(config.HumiAlarmLow)};
    // Ideal rows have no state; without humidity, the second channel's states read not-available
    // rather than normal.
    c.alarm[2] = {state(statistics.TH1StartTime),
                  QString(),
                  state(statistics.TL1StartTime),
                  hasHumidity ? state(statistics.HHStartTime) : na,
                  QString(),
                  hasHumidity ? state(statistics.HLStartTime) : na};
    return c;
}

std::optional<QString> comDeviceTimeText(const Device& device, const SummarySettings& settings) {
    const auto deviceTime = device.config()->deviceTime;
    // When the logger has no valid time the result is nullopt, and the overview's clock label
    // keeps its previous text.
    if (!deviceTime || !deviceTime->isValid()) return std::nullopt;
    return settings.date(deviceTime);
}
