/*
 * Builds the workbook of several loggers as three sheet plans: a summary sheet with one
 * label/value column pair per logger, a record sheet with one three-column reading table per
 * logger, and a chart sheet that only names the picture. On the summary sheet logger i fills
 * columns 2i and 2i+1 at fixed rows 2-79, under a title and creation line merged across all pairs,
 * with the audit head line at row 81. On the record sheet each logger gets a RecordColumn holding
 * a cursor over its readings. fillRecordSheet writes every header first, then advances all open
 * columns one row at a time until each table has ended. A null device is skipped on both sheets
 * but keeps its index, so its columns stay empty.
 */
#include "until/reports/MultiWorkbookLayout.h"

#include <vector>

#include "base/NumberHelper.h"
#include "base/StringHelper.h"
#include "devices/usb/UsbDevice.h"
#include "until/reports/ExcelCreator.h"

namespace {

// The text of every value a logger's transport does not hold or that is not set.
const QString kNA = QStringLiteral("N/A");

// The device's dynamic type decides which configuration fields apply; for a serial logger most
// USB-only rows print "N/A".
bool isUsb(const Device& device) {
    return dynamic_cast<const UsbDevice*>(&device) != nullptr;
}

// The protocol's off value: a limit or alarm reading whose integer part is at or above it counts
// as not set, both in the alarm blocks and in firstAlarmText.
int offLimitOf(const DeviceConfig& config) {
    return SummaryFormat::offLimit(config.protolVer);
}

// The serial table first: the unit of the information row and of the limits.
QString comFirstUnit(const DeviceConfig& config, const SummarySettings& settings) {
    QString unit = settings.lookup("COMTempUnit", config.TempUnits);
    // An empty result falls back to the other table, so a code found in only one of the two still
    // gets a unit.
    if (unit.isEmpty()) unit = settings.lookup("TempUnits", config.TempUnits);
    return unit;
}

// The USB table first: the unit of the statistics rows and of the table headers.
QString usbFirstUnit(const DeviceConfig& config, const SummarySettings& settings) {
    QString unit = settings.lookup("TempUnits", config.TempUnits);
    if (unit.isEmpty()) unit = settings.lookup("COMTempUnit", config.TempUnits);
    return unit;
}

QString probeText(const Device& device, const DeviceConfig& config,
                  const SummarySettings& settings) {
    // The configured probe type is used when the device reports it as set; otherwise the device's
    // own probe type is looked up.
    QString probe = device.isProbeTypeSet() ? settings.lookup("ProbeType", config.TProbeType)
                                            : settings.lookup("ProbeType", device.probeType());
    // An external-probe model replaces whatever was looked up with one fixed translatable label.
    if (device.modelRules().externalProbe) probe = QString::fromUtf8(translatable("外置"));
    const bool humidity = device.hasHumidity();
    // The humidity label and its "&" appear only when the device has humidity; the probe text goes
    // through settings.translate only when that function is set.
    return QStringLiteral("%1%2%3(%4)")
        .arg(settings.tr(translatable("温度")), humidity ? QStringLiteral("&") : QString(),
             humidity ? settings.tr(translatable("湿度")) : QString(),
             settings.translate ? settings.translate(probe) : probe);
}

// "max/second max" of the logger's own statistics in the readings' unit; a value that is not
// available (or a probe fault) is "N/A".
QString extremeText(std::optional<float> temperature, std::optional<float> humidity,
                    const ShownValues& shown, const QString& unit) {
    using Channel = ShownValues::Channel;
    // Statistics come from the logger's stored values; a missing one gives "N/A". The second
    // channel carries "%RH" unless it holds a second temperature.
    const auto text = [&](Channel channel, const std::optional<float>& value) {
        const auto v = shown.statistic(channel, value, ShownValues::Source::Logger);
        if (!v) return kNA;
        const bool humidityValue = channel == Channel::Second && !shown.secondIsTemperature();
        return ShownValues::withUnit(SummaryFormat::oneDecimal(*v),
                                     humidityValue ? QStringLiteral("%RH") : unit);
    };
    const QString tempPart = text(Channel::First, temperature);
    // Without humidity only the first part is returned; with it both parts are joined by "/".
    if (!shown.facts().hasHumidity) return tempPart;
    return tempPart + QStringLiteral("/") + text(Channel::Second, humidity);
}

// No record gives "N/A". A missing value is read as 0; a value whose integer part reaches the off
// value also gives "N/A", otherwise the record's date is printed.
QString firstAlarmText(const DeviceDataRecordPtr& record, bool humidity, int limit,
                       const SummarySettings& settings) {
    if (!record) return kNA;
    const float value = (humidity ? record->Humidity : record->Temperature).value_or(0);
    if (SummaryFormat::integerPart(value) >= limit) return kNA;
    return settings.date(record->date);
}

// One alarm row: its label, channel and member pointers selecting the limit and delay in the
// configuration and the time, count and state in the statistics. The ideal zone holds null
// pointers.
struct Zone {
    const char* label;
    bool humidity;
    bool usbOnly;  // zones a serial configuration does not hold
    std::optional<float> DeviceConfig::*limit;
    std::optional<int> DeviceConfig::*delay;
    std::optional<int> DeviceStatistics::*times;
    std::optional<int> DeviceStatistics::*count;
    std::optional<int> DeviceStatistics::*state;
};

// The eight rows of every alarm block; the fourth (no fields) is the ideal zone.
const std::vector<Zone>& zones() {
    // Built once and shared by every logger; the list's order is the row order inside each block.
    static const std::vector<Zone> list = {
        {translatable("高于3:(温度)"), false, true, &DeviceConfig::TempAlarmHigh3,
         &DeviceConfig::TempAlarmHighDelay3, &DeviceStatistics::TH3Times,
         &DeviceStatistics::TH3Count, &DeviceStatistics::TH3State},
        {translatable("高于2:(温度)"), false, true, &DeviceConfig::TempAlarmHigh2,
         &DeviceConfig::TempAlarmHighDelay2, &DeviceStatistics::TH2Times,
         &DeviceStatistics::TH2Count, &DeviceStatistics::TH2State},
        {translatable("高于1:(温度)"), false, false, &DeviceConfig::TempAlarmHigh1,
         &DeviceConfig::TempAlarmHighDelay1, &DeviceStatistics::TH1Times,
         &DeviceStatistics::TH1Count, &DeviceStatistics::TH1State},
        {translatable("理想区域"), false, false, nullptr, nullptr, nullptr, nullptr, nullptr},
        {translatable("低于1:(温度)"), false, false, &DeviceConfig::TempAlarmLow1,
         &DeviceConfig::TempAlarmLowDelay1, &DeviceStatistics::TL1Times,
         &DeviceStatistics::TL1Count, &DeviceStatistics::TL1State},
        {translatable("低于2:(温度)"), false, true, &DeviceConfig::TempAlarmLow2,
         &DeviceConfig::TempAlarmLowDelay2, &DeviceStatistics::TL2Times,
         &DeviceStatistics::TL2Count, &DeviceStatistics::TL2State},
        {translatable("高于1:(湿度)"), true, false, &DeviceConfig::HumiAlarmHigh,
         &DeviceConfig::HumiAlarmHighDelay, &DeviceStatistics::HHTimes, &DeviceStatistics::HHCount,
         &DeviceStatistics::HHState},
        {translatable("低于1:(湿度)"), true, false, &DeviceConfig::HumiAlarmLow,
         &DeviceConfig::HumiAlarmLowDelay, &DeviceStatistics::HLTimes, &DeviceStatistics::HLCount,
         &DeviceStatistics::HLState},
    };
    return list;
}

// A second probe's zones are named for it, not for a humidity.
const char* zoneLabel(const Zone& zone, const ShownValues& shown) {
    // Only the two humidity zones are renamed, and only when the second channel is a temperature;
    // the limit's member pointer tells high from low.
    if (!zone.humidity || !shown.secondIsTemperature()) return zone.label;
    return zone.limit == &DeviceConfig::HumiAlarmHigh ? translatable("高于1:(温度2)")
                                                      : translatable("低于1:(温度2)");
}

void writeLoggerSummary(WorkbookSheet& sheet, const Device& device, int index,
                        const SummarySettings& settings) {
    // Logger index 0 takes columns 0-1, index 2 takes columns 4-5.
    const int a = 2 * index;
    const int b = a + 1;
    // The shared pointers are held for the whole function so the references taken from them stay
    // valid.
    const DeviceConfigPtr configPtr = device.config();
    const DeviceStatisticsPtr statisticsPtr = device.statistics();
    const DeviceConfig& config = *configPtr;
    const DeviceStatistics& statistics = *statisticsPtr;
    const bool usb = isUsb(device);
    const int limit = offLimitOf(config);
    const ShownValues shown = ShownValues::of(device);
    // The limits and the information row use the serial-first unit, the statistics the USB-first
    // one.
    const QString limitUnit = comFirstUnit(config, settings);
    const QString statisticsUnit = usbFirstUnit(config, settings);

    auto title = [&](int row, const QString& text) {
        sheet.merge(row, a, b, text, CellStyle::Title);
    };
    auto pair = [&](int row, const char* label, const QString& value) {
        sheet.text(row, a, settings.tr(label));
        sheet.text(row, b, value);
    };
    auto usbOr = [&](const QString& usbValue, const QString& comValue) {
        return usb ? usbValue : comValue;
    };

    // Logger information, rows 2-21.
    title(2, MultiWorkbookLayout::loggerTitle(device, index, settings));
    title(3, settings.tr(translatable("设备信息")));
    pair(4, translatable("设备型号"), device.deviceName());
    pair(5, translatable("记录间隔"), NumberHelper::formatInterval(config.Interval.value_or(0)));
    pair(6, translatable("温度单位"), limitUnit);
    pair(7, translatable("探头类型"), probeText(device, config, settings));
    pair(8, translatable("启动模式"), usbOr(settings.lookup("StartType", config.StartMode), kNA));
    pair(9, translatable("重复启动"),
         usbOr(settings.lookup("DeviceSwitch", config.MultiBoot), kNA));
    pair(10, translatable("固件版本"),
         QString::asprintf("V%.1f", double(config.FirmwareVer.value_or(0))));
    pair(11, translatable("启动延时"), NumberHelper::formatDelay(config.StartDelay.value_or(0)));
    pair(12, translatable("允许暂停"),
         usbOr(settings.lookup("DeviceSwitch", config.AllowPause), kNA));
    pair(13, translatable("时区"),
         usbOr(SummaryFormat::timeZone(config.TimeZone.value_or(0), std::nullopt), kNA));
    // A USB logger shows bit 0 of its stop mode; a serial logger shows its allow-pause flag in the
    // serial switch table.
    pair(14, translatable("按键停止"),
         usb ? settings.lookup("DeviceSwitch", config.StopMode.value_or(0) & 1)
             : settings.lookup("ComDeviceSwitch", config.AllowPause));
    pair(15, translatable("存储方式"),
         usbOr(kNA, settings.lookup("StoreMode", config.StorageMode)));
    pair(16, translatable("报警音"), settings.alarmTone(usb, config.Alarmtone));
    pair(17, translatable("提示音设置"),
         usbOr(kNA, settings.lookup("ComDeviceSwitch", config.KeyTone)));
    pair(18, translatable("间隔缩短"),
         usbOr(kNA, settings.lookup("ComDeviceSwitch", config.IntervalShortened)));
    title(19, settings.tr(translatable("行程描述")));
    pair(20, translatable("行程编码"), usbOr(config.TravelNum.value_or(QString()), kNA));
    pair(21, translatable("行程描述"), config.TravelDesc.value_or(QString()));

    // Summary values, rows 22-34: the stored statistics and the whole reading list, whatever
    // the time filter.
    title(22, settings.tr(translatable("概述")));
    pair(23, translatable("最大值"),
         extremeText(statistics.MaxTemp, statistics.MaxHumi, shown, statisticsUnit));
    pair(24, translatable("最小值"),
         extremeText(statistics.MinTemp, statistics.MinHumi, shown, statisticsUnit));
    pair(25, translatable("平均值"),
         extremeText(statistics.AvgTemp, statistics.AvgHumi, shown, statisticsUnit));
    // Computed over the readings, so in their unit.
    const auto mkt = shown.statistic(ShownValues::Channel::First, statistics.MeanKineticTemp,
                                     ShownValues::Source::Readings);
    pair(26, translatable("平均动力学温度 (MKT)"),
         mkt ? ShownValues::withUnit(SummaryFormat::oneDecimal(*mkt), statisticsUnit) : kNA);
    pair(27, translatable("停止模式（实际）"),
         usbOr(settings.lookup("StopModeActual", config.StopModeActual), kNA));
    pair(28, translatable("停止模式(设置)"),
         usbOr((config.StopMode.value_or(0) & 1) ? settings.tr(translatable("按键停止"))
                                                 : settings.tr(translatable("软件停止")),
               kNA));
    // The whole read, not the time-filtered table: the summary ignores the filter.
    const ReadingStorePtr readings = device.readings();
    const ReadingStore& records = *readings;
    sheet.text(29, a, settings.tr(translatable("当前条数")));
    sheet.number(29, b, double(records.size()));
    // With no readings the first time, last time and period rows show "N/A" instead of a derived
    // time.
    if (records.empty()) {
        // Not exported by the program; shown as not available rather than as a made-up time.
        pair(30, translatable("首条记录时间"), kNA);
        pair(31, translatable("末条记录时间"), kNA);
        pair(32, translatable("记录周期"), kNA);
    } else {
        const std::optional<QDateTime> first = records.front().date();
        const std::optional<QDateTime> last = records.back().date();
        pair(30, translatable("首条记录时间"), settings.date(first));
        pair(31, translatable("末条记录时间"), settings.date(last));
        pair(32, translatable("记录周期"),
             SummaryFormat::duration(SummaryFormat::secondsBetween(first.value_or(QDateTime()),
                                                                   last.value_or(QDateTime()))));
    }
    pair(33, translatable("首次报警(温度)"),
         firstAlarmText(statistics.tempAlarmRecord, false, limit, settings));
    // Both alarm rows compare against the same off value; the label depends on whether the second
    // channel is a temperature.
    pair(34,
         shown.secondIsTemperature() ? translatable("首次报警(温度2)")
                                     : translatable("首次报警(湿度)"),
         firstAlarmText(statistics.humiAlarmRecord, true, limit, settings));

    // Alarm blocks, rows 35-79: limits, delays, times, counts, states.
    const char* blockTitles[] = {translatable("报警"), translatable("报警延时"),
                                 translatable("超限时长"), translatable("超限次数"),
                                 translatable("报警状态")};
    // Five blocks of nine rows each, a title and the eight zones: block 0 has its title at row 35
    // and zones at 36-43, block 4 its title at 71 and zones at 72-79.
    for (int block = 0; block < 5; ++block) {
        const int titleRow = 35 + block * 9;
        title(titleRow, settings.tr(blockTitles[block]));
        for (size_t k = 0; k < zones().size(); ++k) {
            const Zone& zone = zones()[k];
            const int row = titleRow + 1 + int(k);
            QString value = kNA;
            // The ideal zone has no limit: only the times block shows a value, the logger's time
            // in the normal range; the other blocks print "N/A".
            if (!zone.limit) {
                if (block == 2) {
                    value = ExcelCreator::formatDelay(statistics.TempNormal.value_or(0));
                }
                pair(row, zone.label, value);
                continue;
            }
            const float limitValue = (config.*zone.limit).value_or(0);
            // A zone counts as set only while its limit's integer part is below the off value.
            const bool set = SummaryFormat::integerPart(limitValue) < limit;
            // A serial configuration holds no third or second high zone and no second low zone;
            // those stay "N/A" for serial loggers.
            const bool heldByTransport = usb || !zone.usbOnly;
            switch (block) {
                case 0:
                    if (set && heldByTransport) {
                        const auto channel = zone.humidity ? ShownValues::Channel::Second
                                                           : ShownValues::Channel::First;
                        // The limit is converted to the shown channel when ShownValues can;
                        // otherwise the stored limit is printed as it is.
                        const QString number = SummaryFormat::oneDecimal(
                            shown.limit(config.*zone.limit, channel).value_or(limitValue));
                        // A humidity zone prints "%RH" unless the logger has two temperatures, in
                        // which case it takes the temperature unit.
                        value = zone.humidity && !device.isDoubleTemp()
                                    ? number + QStringLiteral("%RH")
                                    : ShownValues::withUnit(number, limitUnit);
                    }
                    break;
                case 1:
                    // Delays and time-over-limit exist only on USB loggers.
                    if (set && usb)
                        value = ExcelCreator::formatDelay((config.*zone.delay).value_or(0));
                    break;
                case 2:
                    if (set && usb) {
                        value = ExcelCreator::formatDelay((statistics.*zone.times).value_or(0));
                    }
                    break;
                case 3:
                    if (set && heldByTransport) {
                        value = QString::number((statistics.*zone.count).value_or(0));
                    }
                    break;
                case 4:
                    if (set && heldByTransport) {
                        // Only a stored state of 1 reads as alarm; any other value, or none, reads
                        // as normal.
                        value = (statistics.*zone.state).value_or(0) == 1
                                    ? settings.tr(translatable("报警"))
                                    : settings.tr(translatable("正常"));
                    }
                    break;
            }
            pair(row, zoneLabel(zone, shown), value);
        }
    }
}

// One logger's reading table: its three columns and the readings the time filter lets through,
// taken one at a time so the sheet can be written row by row across all the tables.
class RecordColumn {
  public:
    // The logger's table starts at column 3 × index, e.g. columns 3-5 for index 1. Members are
    // initialized in declaration order: readings_ comes before the iterators taken from it, and
    // hasStart_ and hasEnd_ before the bounds they guard.
    RecordColumn(const Device& device, int index, const MultiWorkbookLayout::Input& input)
        : col_(3 * index),
          shown_(ShownValues::of(device)),
          humidity_(device.hasHumidity()),
          readings_(device.readings()),
          next_(readings_->begin()),
          end_(readings_->end()),
          hasStart_(input.filterStart.has_value()),
          hasEnd_(input.filterEnd.has_value()),
          start_(hasStart_ ? seconds(*input.filterStart) : 0),
          stop_(hasEnd_ ? seconds(*input.filterEnd) : 0) {}

    void writeHeader(WorkbookSheet& sheet, const Device& device, int index,
                     const SummarySettings& settings) const {
        using Channel = ShownValues::Channel;
        // The headers use the USB-first unit's symbol, as the summary's statistics do.
        const QString unit = ShownValues::symbolOf(usbFirstUnit(*device.config(), settings));
        sheet.merge(0, col_, col_ + 2, MultiWorkbookLayout::loggerTitle(device, index, settings),
                    CellStyle::Title);
        sheet.text(1, col_, settings.tr(translatable("时间")));
        sheet.text(1, col_ + 1,
                   ShownValues::heading(settings.tr(shown_.channelName(Channel::First)), unit));
        sheet.text(
            1, col_ + 2,
            ShownValues::heading(settings.tr(shown_.channelName(Channel::Second)),
                                 shown_.secondIsTemperature() ? unit : QStringLiteral("%RH")));
    }

    // Writes the next reading the filter lets through into `row`; NO once the table has ended.
    // Readings before the start are skipped wherever they stand; the first reading after the end
    // ends the table.
    bool writeNext(WorkbookSheet& sheet, int row, const SummarySettings& settings) {
        // The cursor persists between calls, so each call resumes after the reading written last.
        for (; next_ != end_; ++next_) {
            const std::optional<QDateTime> date = next_->date();
            // A reading without a date passes the filter in both directions.
            if (date) {
                const double time = seconds(*date);
                if (hasStart_ && start_ > time) continue;
                // The break leaves the loop so the table ends here even if later readings fall
                // inside the bounds again.
                if (hasEnd_ && time > stop_) break;
            }
            // Post-increment: the reading is used, and the next call starts past it.
            const ReadingRow& record = *next_++;
            sheet.text(row, col_, settings.date(date));
            sheet.text(row, col_ + 1,
                       MultiWorkbookLayout::readingText(shown_.first(record), settings));
            if (humidity_) {
                sheet.text(row, col_ + 2,
                           MultiWorkbookLayout::readingText(shown_.second(record), settings));
            }
            return true;
        }
        // After the end, every later call returns NO at once.
        next_ = end_;
        return false;
    }

  private:
    // Compared as seconds since 1970 in double precision, as the filter bounds are given.
    static double seconds(const QDateTime& date) {
        // Millisecond precision kept as a fraction, e.g. 1500 ms gives 1.5.
        return double(date.toMSecsSinceEpoch()) / 1000.0;
    }

    int col_;
    ShownValues shown_;
    bool humidity_;
    ReadingStorePtr readings_;  // kept for the cursor below
    ReadingStore::const_iterator next_;
    ReadingStore::const_iterator end_;
    bool hasStart_;
    bool hasEnd_;
    double start_;
    double stop_;
};

}  // namespace

QString MultiWorkbookLayout::loggerTitle(const Device& device, int index,
                                         const SummarySettings& settings) {
    const DeviceConfigPtr config = device.config();
    // The serial and trip number follow the colon with no separator, e.g. index 0 gives the
    // translated name, "1:", then both texts.
    return QStringLiteral("%1%2:%3%4")
        .arg(settings.tr(translatable("设备名称")), QString::number(index + 1),
             config->Serial.value_or(QString()), config->TravelNum.value_or(QString()));
}

QString MultiWorkbookLayout::readingText(const ShownValues::Value& value,
                                         const SummarySettings& settings) {
    // A Fault, and any kind the switch does not return for, falls through to the fault text.
    switch (value.kind) {
        case ShownValues::Value::Kind::Measured:
            return SummaryFormat::oneDecimal(value.value);
        case ShownValues::Value::Kind::NotConnected:
            return settings.tr("NC");
        case ShownValues::Value::Kind::Fault:
            break;
    }
    return settings.tr(translatable("故障"));
}

namespace {

void fillSummarySheet(WorkbookSheet& sheet, const MultiWorkbookLayout::Input& input,
                      const SummarySettings& settings) {
    // Two columns a logger: three loggers give last column 5; with no loggers max keeps it at 0.
    const int lastCol = std::max(0, 2 * int(input.devices.size()) - 1);
    sheet.merge(0, 0, lastCol, settings.tr(translatable("数据报告")), CellStyle::Title);
    // Every "%@" in the translated creation line is replaced by the export time.
    sheet.merge(1, 0, lastCol,
                settings.tr(translatable("文件创建于:%@"))
                    .replace(QStringLiteral("%@"), settings.date(input.exportTime)),
                CellStyle::Title);
    for (size_t i = 0; i < input.devices.size(); ++i) {
        // Passing the vector index, not a count of non-null devices, keeps each logger in its own
        // columns.
        if (input.devices[i]) writeLoggerSummary(sheet, *input.devices[i], int(i), settings);
    }
    // The chain head, as the PDF and the single-logger workbook print it: an auditor compares
    // it with the trail later.
    if (!input.auditHeadLine.isEmpty())
        sheet.merge(81, 0, lastCol, input.auditHeadLine, CellStyle::Normal);
}

void fillRecordSheet(WorkbookSheet& sheet, const MultiWorkbookLayout::Input& input,
                     const SummarySettings& settings) {
    std::vector<RecordColumn> columns;
    // The reservation keeps emplace_back from moving the columns, so the pointers collected below
    // stay valid.
    columns.reserve(input.devices.size());
    for (size_t i = 0; i < input.devices.size(); ++i) {
        if (!input.devices[i]) continue;
        columns.emplace_back(*input.devices[i], int(i), input);
        columns.back().writeHeader(sheet, *input.devices[i], int(i), settings);
    }
    // The tables stand side by side, so the sheet is written across them a row at a time: the
    // writer then holds one row, not the whole sheet, however many loggers and readings.
    sheet.rowsInOrderFromHere();
    std::vector<RecordColumn*> open;
    for (RecordColumn& column : columns) open.push_back(&column);
    // Each pass writes one row in every open column and drops the columns whose tables ended. With
    // 3 and 5 passing readings, rows 2-4 hold both, rows 5-6 only the second, and the pass at row
    // 7 empties the list.
    for (int row = 2; !open.empty(); ++row) {
        std::erase_if(
            open, [&](RecordColumn* column) { return !column->writeNext(sheet, row, settings); });
    }
}

}  // namespace

WorkbookSheet MultiWorkbookLayout::summarySheet(const Input& input,
                                                const SummarySettings& settings) {
    // The same name as the first plan's sheet.
    WorkbookSheet sheet(settings.tr(translatable("概述")));
    fillSummarySheet(sheet, input, settings);
    return sheet;
}

WorkbookSheet MultiWorkbookLayout::recordSheet(const Input& input,
                                               const SummarySettings& settings) {
    // The same name as the second plan's sheet.
    WorkbookSheet sheet(settings.tr(translatable("数据表")));
    fillRecordSheet(sheet, input, settings);
    return sheet;
}

std::vector<WorkbookSheetPlan> MultiWorkbookLayout::plans(const Input& input,
                                                          const SummarySettings& settings) {
    std::vector<WorkbookSheetPlan> result;
    // The fill callbacks capture input and settings by reference; they run only when the writer
    // calls them, so both must still exist then.
    result.push_back(
        {settings.tr(translatable("概述")), std::nullopt,
         [&input, &settings](WorkbookSheet& s) { fillSummarySheet(s, input, settings); }});
    result.push_back(
        {settings.tr(translatable("数据表")), std::nullopt,
         [&input, &settings](WorkbookSheet& s) { fillRecordSheet(s, input, settings); }});
    // The chart sheet holds only the image path and no fill callback.
    result.push_back({settings.tr(translatable("曲线")), input.imagePath, {}});
    return result;
}

std::vector<WorkbookSheet> MultiWorkbookLayout::sheets(const Input& input,
                                                       const SummarySettings& settings) {
    // Built from the same plans, so the sheets match what a writer fed by plans() produces.
    return collectSheets(plans(input, settings));
}
