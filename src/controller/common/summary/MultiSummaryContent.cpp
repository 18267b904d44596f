/*
 * Builds what the several-logger summary sheets show: the row labels, and for each logger a column
 * of kRows texts taken from its configuration, its statistics and its readings. For the
 * time-filtered sheet, a caller can first narrow the readings with readingsInRange and compute
 * fresh statistics over them with statisticsOver, then pass both to column with
 * StatisticsSource::Readings. Otherwise column shows the logger's stored statistics. The column,
 * statisticsOver and label overloads that take a record vector convert it with
 * ReadingStore::fromRecords and delegate, while readingsInRange filters each form itself. Any
 * value that is missing becomes the SummaryFormat::notAvailable() text.
 */
#include "controller/common/summary/MultiSummaryContent.h"

#include <functional>

#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceDict.h"
#include "devices/DeviceStatistics.h"
#include "devices/LoggerUnit.h"
#include "devices/ShownValues.h"
#include "devices/StatisticsCalculator.h"
#include "devices/usb/UsbDevice.h"

namespace {

// The unit symbols come from the settings' own dictionary when one is set, and from the shared one
// otherwise.
const DeviceDict& dict(const SummarySettings& settings) {
    return settings.dict ? *settings.dict : DeviceDict::sharedInstance();
}

// TempUnits codes meaning Fahrenheit: USB loggers use 1, serial loggers 0x13.
bool isFahrenheit(std::optional<int> tempUnits) {
    return tempUnits && (*tempUnits == 1 || *tempUnits == 0x13);
}

}  // namespace

QStringList MultiSummaryContent::labels(const SummarySettings& s,
                                        const std::vector<std::shared_ptr<Device>>& devices) {
    // The second channel's rows are named for a second probe when every logger that has one
    // measures a temperature there; otherwise for the humidity (the values carry their units).
    bool secondProbes = false;
    bool humidities = false;
    for (const auto& device : devices) {
        if (!device) continue;
        // A double-temperature logger counts as a second probe even if it also has humidity. Only
        // the other loggers are checked for humidity.
        if (device->isDoubleTemp()) {
            secondProbes = true;
        } else if (device->hasHumidity()) {
            humidities = true;
        }
    }
    QStringList texts = labels(s);
    // One label row serves every column, so a mix of second-probe and humidity loggers keeps the
    // humidity names. With no loggers, or only null entries, both flags stay false and the plain
    // labels are returned.
    if (secondProbes && !humidities) {
        // This overwrites the statistic rows 17 to 19 and the threshold rows 30 and 31. The
        // indices hold only while labels(s) keeps its order.
        texts[MaxHumi] = s.tr(translatable("最大值(温度2)"));
        texts[MaxHumi + 1] = s.tr(translatable("最小值(温度2)"));
        texts[MaxHumi + 2] = s.tr(translatable("平均值(温度2)"));
        texts[HumiAlarmLow - 1] = s.tr(translatable("高于1:(温度2)"));
        texts[HumiAlarmLow] = s.tr(translatable("低于1:(温度2)"));
    }
    return texts;
}

// The order must match the Row enum and the order in which column appends its texts. Both give
// kRows (32) entries, index 0 to 31.
QStringList MultiSummaryContent::labels(const SummarySettings& s) {
    return {
        s.tr(translatable("探头类型")),
        s.tr(translatable("编号")),
        s.tr(translatable("启动模式")),
        s.tr(translatable("记录间隔")),
        s.tr(translatable("启动延时")),
        s.tr(translatable("重复启动")),
        s.tr(translatable("时区")),
        s.tr(translatable("停止模式")),
        s.tr(translatable("存储方式")),
        s.tr(translatable("报警音")),
        s.tr(translatable("间隔缩短")),
        s.tr(translatable("提示音")),
        s.tr(translatable("行程编码")),
        s.tr(translatable("行程描述")),
        s.tr(translatable("最大值(温度)")),
        s.tr(translatable("最小值(温度)")),
        s.tr(translatable("平均值(温度)")),
        s.tr(translatable("最大值(湿度)")),
        s.tr(translatable("最小值(湿度)")),
        s.tr(translatable("平均值(湿度)")),
        s.tr(translatable("平均动力学温度 (MKT)")),
        s.tr(translatable("首条记录时间")),
        s.tr(translatable("末条记录时间")),
        s.tr(translatable("已记录次数")),
        s.tr(translatable("记录周期")),
        s.tr(translatable("高于3:(温度)")),
        s.tr(translatable("高于2:(温度)")),
        s.tr(translatable("高于1:(温度)")),
        s.tr(translatable("低于1:(温度)")),
        s.tr(translatable("低于2:(温度)")),
        s.tr(translatable("高于1:(湿度)")),
        s.tr(translatable("低于1:(湿度)")),
    };
}

QStringList MultiSummaryContent::column(
    const Device& device, const DeviceStatistics* statistics,
    const std::vector<std::shared_ptr<DeviceDataRecord>>& readings, const SummarySettings& settings,
    StatisticsSource source) {
    return column(device, statistics, ReadingStore::fromRecords(readings), settings, source);
}

QStringList MultiSummaryContent::column(const Device& device, const DeviceStatistics* statistics,
                                        const ReadingStore& readings,
                                        const SummarySettings& settings, StatisticsSource source) {
    // The shared pointer keeps the configuration alive while the reference is used.
    // device.config() must not be null, because it is dereferenced directly.
    const DeviceConfigPtr configPtr = device.config();
    const DeviceConfig& config = *configPtr;
    // A threshold whose integer part equals this protocol-dependent limit counts as switched off.
    const int limit = SummaryFormat::offLimit(config.protolVer);
    const QString na = SummaryFormat::notAvailable();

    // Every value as every output shows it, with its unit: the logger's own values that are
    // not in its readings' unit converted, a probe-fault value not available.
    const ShownValues shown = ShownValues::of(device);
    using Channel = ShownValues::Channel;
    // This decides whether shown.statistic treats the stored values as the logger's own, which may
    // need converting, or as already in the readings' unit.
    const ShownValues::Source from = source == StatisticsSource::Logger
                                         ? ShownValues::Source::Logger
                                         : ShownValues::Source::Readings;
    const QString unit = shown.unitSymbol(Channel::First, dict(settings));
    const QString secondUnit = shown.unitSymbol(Channel::Second, dict(settings));
    const auto withUnit = [&](double value, Channel channel) {
        return ShownValues::withUnit(SummaryFormat::oneDecimal(value),
                                     channel == Channel::First ? unit : secondUnit);
    };
    // A pointer to member lets one lambda read any optional statistic. It yields na when there is
    // no statistics object or when the converted value is empty.
    auto stat = [&](std::optional<float> DeviceStatistics::*member, Channel channel,
                    ShownValues::Source statisticSource) {
        if (!statistics) return na;
        const auto value = shown.statistic(channel, statistics->*member, statisticSource);
        return value ? withUnit(*value, channel) : na;
    };
    // A threshold shows when it is set and not at the off limit (where it is switched off).
    const bool thresholds = config.TempAlarmType.has_value();
    // With a limit of 400, a stored 400.0 or 400.6 shows na, while 399.9 is shown. Every threshold
    // is na when the configuration has no TempAlarmType. If shown.limit gives no value, the raw
    // stored value is shown instead.
    auto threshold = [&](const std::optional<float>& value, Channel channel) {
        if (!thresholds || !value || float(SummaryFormat::integerPart(*value)) == float(limit))
            return na;
        return withUnit(shown.limit(value, channel).value_or(*value), channel);
    };
    // An empty string is treated the same as an absent one.
    auto text = [&](const std::optional<QString>& value) {
        return value && !value->isEmpty() ? *value : na;
    };
    auto date = [&](const ReadingRow& record) {
        const QString t = settings.date(record.date());
        return t.isEmpty() ? na : t;
    };

    QStringList c;
    c.reserve(kRows);
    // The configured probe type is used only when the device reports it as set. Otherwise the
    // device's own probeType() is looked up under the same key.
    c << settings.lookup("ProbeType", device.isProbeTypeSet()
                                          ? config.TProbeType
                                          : std::optional<int>(device.probeType()));
    c << text(config.Serial);
    c << settings.lookup("StartType", config.StartMode);
    // An absent interval or delay shows as zero seconds rather than na. For example, 3661 seconds
    // becomes 01:01:01.
    c << formatTime(config.Interval.value_or(0));
    c << formatTime1(config.StartDelay.value_or(0));
    c << settings.lookup("DeviceSwitch", config.MultiBoot);
    // An absent time zone is shown as offset 0.
    c << SummaryFormat::timeZone(config.TimeZone.value_or(0), std::nullopt);
    c << settings.lookup("StopModeActual", config.StopModeActual);
    c << na;  // storage mode
    // The same tone text as the workbooks and the single-logger summaries.
    const bool usb = dynamic_cast<const UsbDevice*>(&device) != nullptr;
    c << text(settings.alarmTone(usb, config.Alarmtone));
    c << na;  // interval shortened
    c << na;  // key tone
    c << text(config.TravelNum);
    c << text(config.TravelDesc);
    c << stat(&DeviceStatistics::MaxTemp, Channel::First, from)
      << stat(&DeviceStatistics::MinTemp, Channel::First, from)
      << stat(&DeviceStatistics::AvgTemp, Channel::First, from);
    // Rows 17 to 19 come from the second channel only when hasHumidity() is true. Otherwise three
    // na texts keep every later row at its fixed index.
    if (device.hasHumidity()) {
        c << stat(&DeviceStatistics::MaxHumi, Channel::Second, from)
          << stat(&DeviceStatistics::MinHumi, Channel::Second, from)
          << stat(&DeviceStatistics::AvgHumi, Channel::Second, from);
    } else {
        c << na << na << na;
    }
    // Computed over the readings, so already in their unit.
    c << stat(&DeviceStatistics::MeanKineticTemp, Channel::First, ShownValues::Source::Readings);
    // front and back follow logging order, so they are the first and last readings logged, not the
    // earliest and latest times.
    c << (readings.empty() ? na : date(readings.front()));
    c << (readings.empty() ? na : date(readings.back()));
    // The readings shown; with none, a logger whose count was not read (its statistics read
    // failed) has no count to show, not 0. A range that holds none of its readings shows 0.
    const auto* usbLogger = dynamic_cast<const UsbDevice*>(&device);
    // device.statistics() is dereferenced here, so it must not be null even when the statistics
    // argument is. With no readings, a read count shows "0" and an unread one shows na.
    const bool countRead = device.statistics()->RecordCount.has_value() &&
                           (!usbLogger || usbLogger->isStatisticsRead());
    c << (readings.empty() && !countRead ? na : QString::number(readings.size()));
    QString period = na;
    // A period needs at least two readings, and both ends must be dated. A single reading shows
    // na.
    if (readings.size() >= 2 && readings.front().hasDate() && readings.back().hasDate())
        period = formatTime2(*readings.front().date(), *readings.back().date());
    c << period;
    // These come in row order, 25 to 31: three high and two low temperature limits, then the
    // second channel's high and low.
    c << threshold(config.TempAlarmHigh3, Channel::First)
      << threshold(config.TempAlarmHigh2, Channel::First)
      << threshold(config.TempAlarmHigh1, Channel::First)
      << threshold(config.TempAlarmLow1, Channel::First)
      << threshold(config.TempAlarmLow2, Channel::First)
      << threshold(config.HumiAlarmHigh, Channel::Second)
      << threshold(config.HumiAlarmLow, Channel::Second);
    return c;
}

// When neither end is a valid date time, the vector of pointers is returned as a copy, with null
// and undated records included.
std::vector<std::shared_ptr<DeviceDataRecord>> MultiSummaryContent::readingsInRange(
    const std::vector<std::shared_ptr<DeviceDataRecord>>& readings,
    const std::optional<QDateTime>& start, const std::optional<QDateTime>& end) {
    const bool hasStart = start && start->isValid();
    const bool hasEnd = end && end->isValid();
    if (!hasStart && !hasEnd) return readings;
    // Seconds since 1970 in double precision, as the readings' times are compared.
    auto seconds = [](const QDateTime& date) { return date.toMSecsSinceEpoch() / 1000.0; };
    // The value 0 for an absent end is never compared, because each test checks its flag first.
    const double from = hasStart ? seconds(*start) : 0;
    const double to = hasEnd ? seconds(*end) : 0;
    std::vector<std::shared_ptr<DeviceDataRecord>> kept;
    for (const auto& reading : readings) {
        // Once an end is given, null records and records without a valid date are dropped.
        if (!reading || !reading->date || !reading->date->isValid()) continue;
        const double t = seconds(*reading->date);
        if (hasStart && t < from) continue;
        // Take readings logged at 10:00, 10:05, 10:10 and 10:03 with the range 10:00 to 10:07. The
        // walk keeps 10:00 and 10:05, and 10:10 ends it, so 10:03 is never reached.
        if (hasEnd && t > to) break;
        kept.push_back(reading);
    }
    return kept;
}

// This is the same walk over a ReadingStore. Each kept row is copied into a new store with
// appendRowOf.
ReadingStore MultiSummaryContent::readingsInRange(const ReadingStore& readings,
                                                  const std::optional<QDateTime>& start,
                                                  const std::optional<QDateTime>& end) {
    const bool hasStart = start && start->isValid();
    const bool hasEnd = end && end->isValid();
    if (!hasStart && !hasEnd) return readings;
    // Seconds since 1970 in double precision, as the readings' times are compared.
    const double from = hasStart ? start->toMSecsSinceEpoch() / 1000.0 : 0;
    const double to = hasEnd ? end->toMSecsSinceEpoch() / 1000.0 : 0;
    ReadingStore kept;
    for (size_t row = 0; row < readings.size(); ++row) {
        const ReadingRow& reading = readings[row];
        if (!reading.hasDate()) continue;
        // utcMsecs is converted to seconds the same way as the range ends, so both sides compare
        // in one scale.
        const double t = reading.utcMsecs() / 1000.0;
        if (hasStart && t < from) continue;
        if (hasEnd && t > to) break;
        kept.appendRowOf(readings, row);
    }
    return kept;
}

std::shared_ptr<DeviceStatistics> MultiSummaryContent::statisticsOver(
    const Device& device, const ReadingStore& readings) {
    // The statistics are a new object and are not stored on the device.
    auto statistics = std::make_shared<DeviceStatistics>();
    const DeviceConfigPtr config = device.config();
    // The logger's configuration gives the computation its alarm-off limit (400 on the
    // protocol versions that use it), the same limit the sheet then shows the values against.
    statistics->config = config;
    const auto second = [&](const std::optional<float>& limit) {
        // Only a limit the logger holds is converted; an absent one counts as 0, as above.
        return LoggerUnit::secondProbeLimit(limit, *config, device.isDoubleTemp()).value_or(0);
    };
    // Only the first high and low temperature limits are passed. The Fahrenheit flag comes from
    // the configured TempUnits.
    StatisticsCalculator::fromData(*statistics, readings, false, config->TempAlarmHigh1.value_or(0),
                                   config->TempAlarmLow1.value_or(0), second(config->HumiAlarmHigh),
                                   second(config->HumiAlarmLow), isFahrenheit(config->TempUnits),
                                   device.isDoubleTemp());
    return statistics;
}

std::shared_ptr<DeviceStatistics> MultiSummaryContent::statisticsOver(
    const Device& device, const std::vector<std::shared_ptr<DeviceDataRecord>>& readings) {
    return statisticsOver(device, ReadingStore::fromRecords(readings));
}

QString MultiSummaryContent::columnIdentifier(const Device& device) {
    const QString identifier = device.identifier();
    if (!identifier.isEmpty()) return identifier;
    // The object's address in hexadecimal: an object at 0x1a2b gives "device-1a2b". The key is
    // unique only while that object lives.
    return QStringLiteral("device-%1").arg(quintptr(&device), 0, 16);
}

// For example, 90061 seconds between start and end gives "1D 1H 1M 1S".
QString MultiSummaryContent::formatTime2(const QDateTime& start, const QDateTime& end) {
    return SummaryFormat::duration(SummaryFormat::secondsBetween(start, end));
}
