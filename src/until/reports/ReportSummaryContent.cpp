/*
 * Turns one logger read into the finished texts of the report summary.
 * ReportSummaryInput::fromDevice gathers what the summary reads from a Device and puts
 * default-constructed config and statistics in place of missing ones. build then fills the blocks
 * in order: title, logger information, trip, configuration, tags, alarms and statistics. The
 * transport (USB or serial), the humidity channel and the two-probe flag decide which lines
 * appear. Labels, dates and option codes go through the SummarySettings passed in, while limits
 * and statistics go through ShownValues so that they stand in the readings' unit.
 */
#include "until/reports/ReportSummaryContent.h"

#include <algorithm>

#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/usb/UsbDevice.h"

namespace {

// A missing value reads as 0 here and in the other helpers, so an absent limit, state, count or
// delay prints as zero instead of being skipped.
int intOf(const std::optional<int>& value) {
    return value.value_or(0);
}

// The float is defaulted to 0 and then handed to NumberHelper::intValue; this is how float zone
// limits are compared with the integer alarm-off value L.
int intOf(const std::optional<float>& value) {
    return NumberHelper::intValue(value.value_or(0.0f));
}

float realOf(const std::optional<float>& value) {
    return value.value_or(0.0f);
}

QString dec1(double value) {
    return SummaryFormat::oneDecimal(value);
}

// A line with only a left pair; its right pair stays empty, and the workbook layout then gets an
// empty cell for it.
SummaryLine line(QString leftLabel, QString leftValue) {
    return SummaryLine{SummaryPair{std::move(leftLabel), std::move(leftValue)}, std::nullopt};
}

SummaryLine line(QString leftLabel, QString leftValue, QString rightLabel, QString rightValue) {
    return SummaryLine{SummaryPair{std::move(leftLabel), std::move(leftValue)},
                       SummaryPair{std::move(rightLabel), std::move(rightValue)}};
}

// A null record gives no date, so callers treat a missing record and a missing date alike.
std::optional<QDateTime> dateOf(const DeviceDataRecordPtr& record) {
    if (!record) return std::nullopt;
    return record->date;
}

// One alarm zone as the summary sees it.
struct Zone {
    // Untranslated source text; it is translated only when the row is built.
    const char* label;
    // The zone's configured limit; when its integer value equals L, the row is shown as switched
    // off.
    std::optional<float> limit;
    // Configured delay in seconds; shown only on USB rows.
    std::optional<int> delay;
    std::optional<int> type;
    // From the statistics: only state 1 means the zone is in alarm.
    std::optional<int> state;
    // Seconds spent beyond the limit, formatted like a delay on USB rows.
    std::optional<int> times;
    std::optional<int> count;
    // Used only while the zone is in alarm; otherwise the row is Plain.
    SummaryEmphasis alarmEmphasis;
    // Selects the second channel and, unless the logger has two probes, the "%RH" unit.
    bool humidity;
};

}  // namespace

// A new line starts at every index divisible by kPerLine, so 7 entries give lines of 3, 3 and 1.
// No entry gives no line, because back() is only reached after the first emplace_back.
std::vector<std::vector<QString>> SummaryTagBlock::lines() const {
    std::vector<std::vector<QString>> out;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i % kPerLine == 0) out.emplace_back();
        out.back().push_back(entries[i]);
    }
    return out;
}

ReportSummaryInput ReportSummaryInput::fromDevice(const Device& device,
                                                  const QDateTime& exportTime) {
    ReportSummaryInput input;
    // A null config or statistics is replaced by a default-constructed object, which lets build
    // and the workbook layout dereference both without checks.
    input.config = device.config();
    if (!input.config) input.config = std::make_shared<DeviceConfig>();
    input.statistics = device.statistics();
    if (!input.statistics) input.statistics = std::make_shared<DeviceStatistics>();
    input.records = *device.readings();
    input.tagRecords = device.TagRecordList();
    input.deviceName = device.deviceName();
    input.rules = device.modelRules();
    // The transport comes from the object's dynamic type: a UsbDevice, or any class derived from
    // it, is USB, and every other Device counts as serial.
    input.isUsb = dynamic_cast<const UsbDevice*>(&device) != nullptr;
    input.hasHumidity = device.hasHumidity();
    input.isDoubleTemp = device.isDoubleTemp();
    input.hasOwnSummary = device.isSupportAdditional();
    input.probeType = device.probeType();
    input.isProbeTypeSet = device.isProbeTypeSet();
    input.deviceCapaticy = device.deviceCapaticy();
    input.exportTime = exportTime;
    return input;
}

ShownValues ReportSummaryInput::shownValues() const {
    // The empty config is used only when config is null, as in an input filled by hand instead of
    // by fromDevice.
    const DeviceConfig empty;
    return ShownValues(config ? *config : empty, isUsb, hasHumidity, isDoubleTemp, hasOwnSummary);
}

// Each step uses truncating division. For 90061, days is 1, hours is 3661 / 3600 = 1, minutes is
// 61 / 60 = 1 and seconds is 90061 % 60 = 1, which gives "1D 1H 1M 1S".
QString ReportSummary::formatDelay(int32_t seconds) {
    const int days = seconds / 86400;
    const int hours = (seconds - days * 86400) / 3600;
    const int minutes = (seconds - days * 86400 - hours * 3600) / 60;
    return QString::asprintf("%dD %dH %dM %dS", days, hours, minutes, seconds % 60);
}

// Hour code 20 is west: 24 - 20 = 4, which gives "UTC -04:00". Code 8 with 30 minutes gives "UTC
// +08:30". Zero or negative minutes print as "00".
QString ReportSummary::timeZoneText(int hourCode, int minutes) {
    const bool west = hourCode >= 13;
    const int hours = west ? 24 - hourCode : hourCode;
    const char sign = west ? '-' : '+';
    if (minutes > 0) return QString::asprintf("UTC %c%02d:%d", sign, hours, minutes);
    return QString::asprintf("UTC %c%02d:00", sign, hours);
}

QString ReportSummary::unitText(std::optional<int> tempUnits, const SummarySettings& settings) {
    // The USB table is tried first, and the serial table only when that lookup is empty, so a code
    // that both tables know takes the USB table's name.
    QString unit = settings.lookup(QStringLiteral("TempUnits"), tempUnits);
    if (unit.isEmpty()) unit = settings.lookup(QStringLiteral("COMTempUnit"), tempUnits);
    return unit;
}

QString ReportSummary::unitSymbol(const QString& unitText) {
    const QString text = unitText.trimmed();
    // Either an ASCII or a fullwidth closing parenthesis is accepted, and the later of the two
    // kinds of opening parenthesis is used. For "摄氏度(℃)", which has six characters, open is 3 and
    // mid(4, 6 - 3 - 2) takes the one character "℃".
    if (!text.endsWith(u')') && !text.endsWith(u'\uFF09')) return unitText;
    const qsizetype open = std::max(text.lastIndexOf(u'('), text.lastIndexOf(u'\uFF08'));
    if (open < 0) return unitText;
    const QString symbol = text.mid(open + 1, text.size() - open - 2).trimmed();
    // A name with nothing inside its parentheses comes back as given and untrimmed, like a name
    // without parentheses.
    return symbol.isEmpty() ? unitText : symbol;
}

QString ReportSummary::spelledDegreeSigns(QString text) {
    // Replaces every occurrence, including any outside the parentheses.
    text.replace(QChar(0x2103), QStringLiteral("°C"));
    text.replace(QChar(0x2109), QStringLiteral("°F"));
    return text;
}

ReportSummary ReportSummary::build(const Device& device, const QDateTime& exportTime) {
    // Reads the device through fromDevice and uses the program's current settings.
    return build(ReportSummaryInput::fromDevice(device, exportTime), SummarySettings::current());
}

ReportSummary ReportSummary::build(const ReportSummaryInput& in, const SummarySettings& s) {
    // With null pointers, both config and statistics fall back to empty defaults, so the summary
    // still comes out complete, with zero and empty values.
    const DeviceConfig empty;
    const DeviceStatistics noStatistics;
    const DeviceConfig& c = in.config ? *in.config : empty;
    const DeviceStatistics& st = in.statistics ? *in.statistics : noStatistics;
    const auto tr = [&s](const char* text) { return s.tr(text); };

    ReportSummary r;
    r.isUsb = in.isUsb;
    // A unit set by the layout wins over the table name, and every temperature value below carries
    // this U.
    r.unit = in.unit ? *in.unit : unitText(c.TempUnits, s);
    // L depends on the protocol version. A zone limit whose integer value equals it is shown as
    // switched off.
    r.offLimit = SummaryFormat::offLimit(c.protolVer);
    const QString& U = r.unit;
    const int L = r.offLimit;
    const ShownValues shown = in.shownValues();
    using Channel = ShownValues::Channel;
    using Source = ShownValues::Source;
    // The dates come from the first and last readings of the whole read. They stay empty when the
    // read has no reading, and the period then stays 0.
    const std::optional<QDateTime> firstDate =
        in.records.empty() ? std::nullopt : in.records.front().date();
    const std::optional<QDateTime> lastDate =
        in.records.empty() ? std::nullopt : in.records.back().date();

    // 1. Title block.
    r.title = tr(translatable("数据报告"));
    // The "%@" in the translated text is replaced by the formatted export time.
    r.creationLine =
        tr(translatable("文件创建于:%@")).replace(QStringLiteral("%@"), s.date(in.exportTime));

    // 2. Logger information.
    r.info.heading = tr(translatable("设备信息"));
    if (in.isUsb) {
        // Loggers whose deviceProperties is 2 or more print the configured custom model name,
        // empty when unset, instead of the device name.
        const QString model =
            intOf(c.deviceProperties) >= 2 ? c.customizedProductModel.value_or("") : in.deviceName;
        // Once a probe type has been set, the configured TProbeType is looked up; otherwise the
        // device's own probeType is looked up.
        QString probeName = in.isProbeTypeSet ? s.lookup(QStringLiteral("ProbeType"), c.TProbeType)
                                              : s.lookup(QStringLiteral("ProbeType"), in.probeType);
        // A model with an external probe overrides either lookup with the untranslated "外置", which
        // s.translate then translates like the table names.
        if (in.rules.externalProbe) probeName = QString::fromUtf8(translatable("外置"));
        // Gives "温度&湿度(<probe>)" on a humidity logger and "温度(<probe>)" otherwise.
        const QString probe = tr(translatable("温度")) +
                              (in.hasHumidity ? QStringLiteral("&") : QString()) +
                              (in.hasHumidity ? tr(translatable("湿度")) : QString()) +
                              QStringLiteral("(") + s.translate(probeName) + QStringLiteral(")");
        r.info.lines.push_back(
            line(tr(translatable("设备型号:")), model, tr(translatable("探头类型:")), probe));
        // The firmware version prints with one decimal, so 2 gives "V2.0".
        r.info.lines.push_back(line(tr(translatable("序列号:")), c.Serial.value_or(""),
                                    tr(translatable("固件版本:")),
                                    QString::asprintf("V%.1f", double(realOf(c.FirmwareVer)))));
    } else {
        // Serial loggers get five information lines, and the interval moves here from the
        // configuration block.
        r.info.lines.push_back(line(tr(translatable("设备型号:")), in.deviceName,
                                    tr(translatable("记录间隔:")),
                                    NumberHelper::formatInterval(intOf(c.Interval))));
        r.info.lines.push_back(line(tr(translatable("总空间:")),
                                    QString::asprintf("%d", in.deviceCapaticy),
                                    tr(translatable("按键停止:")),
                                    s.lookup(QStringLiteral("ComDeviceSwitch"), c.AllowPause)));
        // The serial unit name comes from the serial table only. It is spelled with "°C"/"°F" when
        // the layout's font lacks the degree characters.
        const QString unitName = s.lookup(QStringLiteral("COMTempUnit"), c.TempUnits);
        r.info.lines.push_back(line(tr(translatable("启动时间:")), s.date(firstDate),
                                    tr(translatable("温度单位:")),
                                    in.spellDegreeSigns ? spelledDegreeSigns(unitName) : unitName));
        r.info.lines.push_back(line(tr(translatable("存储方式:")),
                                    s.lookup(QStringLiteral("StoreMode"), c.StorageMode),
                                    tr(translatable("报警音:")), s.alarmTone(false, c.Alarmtone)));
        r.info.lines.push_back(line(
            tr(translatable("提示音设置:")), s.lookup(QStringLiteral("ComDeviceSwitch"), c.KeyTone),
            tr(translatable("间隔缩短:")),
            s.lookup(QStringLiteral("ComDeviceSwitch"), c.IntervalShortened)));
    }

    // 3. Trip.
    r.trip.heading = tr(translatable("行程描述"));
    if (in.isUsb) {
        r.trip.lines.push_back(line(tr(translatable("行程编码:")), c.TravelNum.value_or(""),
                                    tr(translatable("配置编码:")), c.ConfigureCode.value_or("")));
        r.trip.lines.push_back(line(tr(translatable("行程描述:")), c.TravelDesc.value_or("")));
    } else {
        r.trip.lines.push_back(line(tr(translatable("序列号:")), c.Serial.value_or("")));
        r.trip.lines.push_back(line(tr(translatable("行程描述:")), c.TravelDesc.value_or("")));
    }

    // 4. Configuration (USB only; a serial logger's settings are in its information block).
    if (in.isUsb) {
        SummaryBlock b;
        b.heading = tr(translatable("配置信息"));
        b.lines.push_back(
            line(tr(translatable("启动模式:")), s.lookup(QStringLiteral("StartType"), c.StartMode),
                 tr(translatable("记录间隔:")), NumberHelper::formatInterval(intOf(c.Interval))));
        b.lines.push_back(line(tr(translatable("启动延时:")),
                               NumberHelper::formatDelay(intOf(c.StartDelay)),
                               tr(translatable("循环记录:")),
                               s.lookup(QStringLiteral("DeviceSwitch"), c.LoopWhenFull)));
        // Only bit 0 of StopMode is read: when set, the text names key and software stop; when
        // clear, software stop alone.
        const QString stop = (intOf(c.StopMode) & 1) ? tr(translatable("按键停止+软件停止"))
                                                     : tr(translatable("软件停止"));
        b.lines.push_back(line(tr(translatable("时区:")),
                               timeZoneText(intOf(c.TimeZone), intOf(c.TimeZoneMin)),
                               tr(translatable("停止模式:")), stop));
        r.configuration = std::move(b);
    }

    // 5. Tagged readings.
    r.tags.heading = tr(translatable("标记时间"));
    r.tags.emptyText = SummaryFormat::notAvailable();
    int number = 0;
    // Null tags are skipped before counting, so the numbers stay consecutive.
    for (const DeviceDataRecordPtr& tag : in.tagRecords) {
        if (!tag) continue;
        ++number;
        const QString temperature = ShownValues::withUnit(dec1(realOf(tag->Temperature)), U);
        QString second;
        // The two-probe flag is checked first, so such a logger shows its second temperature in U
        // even if it also reports humidity. With neither flag, `second` stays empty and the entry
        // ends with the space from the format.
        if (in.isDoubleTemp)
            second = QStringLiteral("&") + ShownValues::withUnit(dec1(realOf(tag->Humidity)), U);
        else if (in.hasHumidity)
            second = QStringLiteral("&") + dec1(realOf(tag->Humidity)) + QStringLiteral("%RH");
        r.tags.entries.push_back(
            QStringLiteral("%1:%2 %3 %4").arg(number).arg(s.date(tag->date), temperature, second));
    }

    // 6. Alarms.
    SummaryAlarmBlock& a = r.alarms;
    a.heading = tr(translatable("报警"));
    // Only USB loggers get column headings; on serial loggers they stay empty.
    if (in.isUsb) {
        a.delayHeading = tr(translatable("报警延时"));
        a.timeHeading = tr(translatable("超限时长"));
        a.countHeading = tr(translatable("超限次数"));
        a.stateHeading = tr(translatable("报警状态"));
    }
    a.noAlarmText = tr(translatable("无报警"));
    // A missing TempAlarmType counts as 0, so the block holds only "无报警" and builds no rows.
    a.noAlarm = intOf(c.TempAlarmType) == 0;
    if (!a.noAlarm) {
        const auto H = SummaryEmphasis::HighAlarm;
        const auto Lo = SummaryEmphasis::LowAlarm;
        const Zone th3{translatable("高于3:"),
                       c.TempAlarmHigh3,
                       c.TempAlarmHighDelay3,
                       c.TH3Type,
                       st.TH3State,
                       st.TH3Times,
                       st.TH3Count,
                       H,
                       false};
        const Zone th2{translatable("高于2:"),
                       c.TempAlarmHigh2,
                       c.TempAlarmHighDelay2,
                       c.TH2Type,
                       st.TH2State,
                       st.TH2Times,
                       st.TH2Count,
                       H,
                       false};
        const Zone th1{translatable("高于1:"),
                       c.TempAlarmHigh1,
                       c.TempAlarmHighDelay1,
                       c.TH1Type,
                       st.TH1State,
                       st.TH1Times,
                       st.TH1Count,
                       H,
                       false};
        const Zone tl1{translatable("低于1:"),
                       c.TempAlarmLow1,
                       c.TempAlarmLowDelay1,
                       c.TL1Type,
                       st.TL1State,
                       st.TL1Times,
                       st.TL1Count,
                       Lo,
                       false};
        const Zone tl2{translatable("低于2:"),
                       c.TempAlarmLow2,
                       c.TempAlarmLowDelay2,
                       c.TL2Type,
                       st.TL2State,
                       st.TL2Times,
                       st.TL2Count,
                       Lo,
                       false};
        // The humidity zones reuse the labels of the first temperature zones. Only the last field
        // tells them apart, and it switches their channel and unit.
        const Zone hh{translatable("高于1:"),
                      c.HumiAlarmHigh,
                      c.HumiAlarmHighDelay,
                      c.HHType,
                      st.HHState,
                      st.HHTimes,
                      st.HHCount,
                      H,
                      true};
        const Zone hl{translatable("低于1:"),
                      c.HumiAlarmLow,
                      c.HumiAlarmLowDelay,
                      c.HLType,
                      st.HLState,
                      st.HLTimes,
                      st.HLCount,
                      Lo,
                      true};

        const auto zoneRow = [&](const Zone& z) {
            SummaryAlarmRow row;
            const QString label = tr(z.label);
            // A limit at the alarm-off value ends the row here. It keeps kind LimitOff and Plain
            // emphasis and carries only the translated label, with no value, delay or state.
            if (intOf(z.limit) == L) {
                row.kind = SummaryAlarmRow::Kind::LimitOff;
                row.limit = label;
                return row;
            }
            // Any state other than 1, including a missing one, gives Plain emphasis and "正常".
            const bool inAlarm = intOf(z.state) == 1;
            row.emphasis = inAlarm ? z.alarmEmphasis : SummaryEmphasis::Plain;
            // The humidity zones of a two-probe logger hold the second probe's temperature.
            const QString unit = z.humidity && !in.isDoubleTemp ? QStringLiteral("%RH") : U;
            // ... whose limits are shown in the unit of its readings.
            const auto channel = z.humidity ? Channel::Second : Channel::First;
            // shown.limit converts the stored limit for the channel's unit. When it gives no
            // value, the raw stored limit is printed.
            const float limit = shown.limit(z.limit, channel).value_or(realOf(z.limit));
            row.limit = label + QStringLiteral("  ") + ShownValues::withUnit(dec1(limit), unit);
            // Only USB rows get delay, type, time and count; serial zone rows carry just the limit
            // and the state.
            if (in.isUsb) {
                row.delay = formatDelay(intOf(z.delay));
                // Type 0 is single; any other value, including an unknown code, is shown as
                // cumulative.
                row.type = intOf(z.type) == 0 ? tr(translatable("单一")) : tr(translatable("累计"));
                row.time = formatDelay(intOf(z.times));
                row.count = QString::number(intOf(z.count));
            }
            row.state = inAlarm ? tr(translatable("报警")) : tr(translatable("正常"));
            return row;
        };
        // The ideal row carries the statistics' time within the limits, formatted like a delay,
        // and leaves type, count and state empty.
        const auto idealRow = [&](const std::optional<int>& normal) {
            SummaryAlarmRow row;
            row.kind = SummaryAlarmRow::Kind::Ideal;
            row.emphasis = SummaryEmphasis::Ideal;
            row.limit = tr(translatable("理想区域:"));
            row.delay = tr(translatable("不限"));
            row.time = formatDelay(intOf(normal));
            return row;
        };
        // USB builds 6 rows, or 9 with humidity; serial builds 3, or 6 with humidity. Each ideal
        // row sits between its channel's high and low zones.
        if (in.isUsb) {
            a.rows.push_back(zoneRow(th3));
            a.rows.push_back(zoneRow(th2));
        }
        a.rows.push_back(zoneRow(th1));
        a.rows.push_back(idealRow(st.TempNormal));
        a.rows.push_back(zoneRow(tl1));
        if (in.isUsb) a.rows.push_back(zoneRow(tl2));
        if (in.hasHumidity) {
            a.rows.push_back(zoneRow(hh));
            a.rows.push_back(idealRow(st.HumiNormal));
            a.rows.push_back(zoneRow(hl));
        }
    }

    // 7. Statistics.
    const QString NA = SummaryFormat::notAvailable();
    // The logger's own statistics, in the readings' unit; a probe-fault value is not available.
    const auto statisticText = [&](Channel channel, const std::optional<float>& value) {
        // With Source::Logger the value is treated as the logger's own figure. When no value comes
        // back, the cell reads "N/A".
        const std::optional<double> v = shown.statistic(channel, value, Source::Logger);
        if (!v) return NA;
        // Second-channel statistics take "%RH" unless the logger has two probes, in which case
        // they are temperatures in U.
        const QString unit =
            channel == Channel::Second && !in.isDoubleTemp ? QStringLiteral("%RH") : U;
        return ShownValues::withUnit(dec1(*v), unit);
    };
    // On humidity loggers, the temperature and second-channel texts are joined as
    // "<temperature>/<second>"; on other loggers, only the temperature text is shown.
    const auto extreme = [&](const std::optional<float>& t, const std::optional<float>& h) {
        const QString first = statisticText(Channel::First, t);
        if (!in.hasHumidity) return first;
        return first + QStringLiteral("/") + statisticText(Channel::Second, h);
    };
    const auto alarmDate = [&](const DeviceDataRecordPtr& record) {
        const std::optional<QDateTime> date = dateOf(record);
        // A null record, a missing date or an invalid date all read as "N/A".
        return date && date->isValid() ? s.date(date) : NA;
    };
    // Computed over the readings, so in their unit.
    const std::optional<double> mkt =
        shown.statistic(Channel::First, st.MeanKineticTemp, Source::Readings);
    // Seconds between the first and last reading; 0 when the read is empty.
    const int64_t period =
        firstDate && lastDate ? SummaryFormat::secondsBetween(*firstDate, *lastDate) : 0;
    r.statistics.heading = tr(translatable("统计信息"));
    r.statistics.lines.push_back(line(tr(translatable("最大值:")), extreme(st.MaxTemp, st.MaxHumi),
                                      tr(translatable("首条记录时间:")), s.date(firstDate)));
    r.statistics.lines.push_back(line(tr(translatable("最小值:")), extreme(st.MinTemp, st.MinHumi),
                                      tr(translatable("末条记录时间:")), s.date(lastDate)));
    r.statistics.lines.push_back(line(tr(translatable("平均值:")), extreme(st.AvgTemp, st.AvgHumi),
                                      tr(translatable("记录周期:")),
                                      SummaryFormat::duration(period)));
    // The reading count is that of the whole read, not of any filtered list, and the MKT reads
    // "N/A" when the statistic gives no value.
    r.statistics.lines.push_back(line(
        tr(translatable("平均动力学温度 (MKT)")), mkt ? ShownValues::withUnit(dec1(*mkt), U) : NA,
        tr(translatable("当前条数:")), QString::number(qulonglong(in.records.size()))));
    // The right pair exists only on humidity loggers, and its label names a second temperature on
    // two-probe loggers.
    SummaryLine last = line(tr(translatable("首次报警(温度):")), alarmDate(st.tempAlarmRecord));
    if (in.hasHumidity)
        last.right = SummaryPair{in.isDoubleTemp ? tr(translatable("首次报警(温度2):"))
                                                 : tr(translatable("首次报警(湿度):")),
                                 alarmDate(st.humiAlarmRecord)};
    r.statistics.lines.push_back(std::move(last));
    return r;
}
