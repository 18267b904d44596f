/*
 * Turns one USB logger's configuration, statistics and readings into the texts of its summary
 * sheet. buildUsbSummary fills the value fields and the seven alarm-table columns. The static
 * field table serves both the lookup by name and the last pass, which writes "N/A" into every
 * value field still empty. alarmCell reads the built columns and hides a whole row when its
 * threshold text holds the off limit of the stored protocol version, so `version` must be set
 * before cells are read.
 */
#include "controller/usb/UsbSummaryContent.h"

#include "base/StringHelper.h"
#include "devices/Device.h"
#include "devices/ShownValues.h"
#include "devices/usb/UsbDevice.h"

namespace {

// An absent text becomes empty, and the closing pass of buildUsbSummary turns that into "N/A".
QString orEmpty(const std::optional<QString>& text) {
    return text.value_or(QString());
}

// The duration of a zone delay or time: absent counts as 0.
QString seconds(std::optional<int> value) {
    return SummaryFormat::duration(value.value_or(0));
}

}  // namespace

const std::vector<std::pair<const char*, UsbSummaryContent::Field>>& UsbSummaryContent::fields() {
    using C = UsbSummaryContent;
    // Built once, on the first call. The member pointers let field() and the "N/A" pass reach
    // every text without naming it, so a new value field needs an entry here as well.
    static const std::vector<std::pair<const char*, Field>> table = {
        {"deviceName", &C::deviceName},
        {"deviceNo", &C::deviceNo},
        {"deviceInterval", &C::deviceInterval},
        {"Status", &C::Status},
        {"TripNo", &C::TripNo},
        {"StartDelay", &C::StartDelay},
        {"StartMode", &C::StartMode},
        {"TempUnits", &C::TempUnits},
        {"SoftVer", &C::SoftVer},
        {"TripDesc", &C::TripDesc},
        {"MultiBoot", &C::MultiBoot},
        {"AllowPause", &C::AllowPause},
        {"TimeZone", &C::TimeZone},
        {"TemporaryPDF", &C::TemporaryPDF},
        {"Capacity", &C::Capacity},
        {"TotalPoints", &C::TotalPoints},
        {"StartTime", &C::StartTime},
        {"FirstPoint", &C::FirstPoint},
        {"LastPoint", &C::LastPoint},
        {"MeanKineticTemp", &C::MeanKineticTemp},
        {"ElapsedTime", &C::ElapsedTime},
        {"StopModeActual", &C::StopModeActual},
        {"StopMode", &C::StopMode},
        {"MaxTemp", &C::MaxTemp},
        {"MinTemp", &C::MinTemp},
        {"AvgTEmp", &C::AvgTEmp},
        {"AlarmTemp", &C::AlarmTemp},
        {"MaxHumi", &C::MaxHumi},
        {"MinHumi", &C::MinHumi},
        {"AvgHumi", &C::AvgHumi},
        {"AlarmHumi", &C::AlarmHumi},
    };
    return table;
}

QString UsbSummaryContent::field(const QString& name) const {
    for (const auto& [fieldName, member] : fields()) {
        // The comparison is exact and case-sensitive: "AvgTEmp" is found, "AvgTemp" is not.
        if (name == QLatin1String(fieldName)) return this->*member;
    }
    return QString();
}

const QStringList& UsbSummaryContent::alarmColumns() {
    // The position of each identifier is its index in alarmInfo: "yz" is 0 (labels), "yz1" is 1
    // (thresholds), and so on up to "lx" at 6.
    static const QStringList columns = {"yz", "yz1", "ys", "sc", "cs", "zt", "lx"};
    return columns;
}

QString UsbSummaryContent::alarmCell(int row, int column) const {
    if (row < 0 || row >= kAlarmRows || column < 0 || column >= int(alarmInfo.size()))
        return QString();
    const QStringList& texts = alarmInfo[size_t(column)];
    if (row >= texts.size()) return QString();
    // Thresholds are built with one decimal, so the off limit shows as "400.0" or "300.0" inside
    // texts such as "-400.0 ℃". For example, with version 2 and a threshold "400.0 ℉", every
    // column of that row reads "N/A", the label column included.
    const QString limitText =
        version >= 1 && version <= 3 ? QStringLiteral("400.0") : QStringLiteral("300.0");
    const QStringList& thresholds = alarmInfo[1];
    if (row < thresholds.size() && thresholds.at(row).contains(limitText))
        return SummaryFormat::notAvailable();
    return texts.at(row);
}

QString UsbSummaryContent::alarmCell(int row, const QString& columnIdentifier) const {
    // indexOf gives -1 for an unknown identifier, and the range check of the other overload then
    // returns "".
    return alarmCell(row, int(alarmColumns().indexOf(columnIdentifier)));
}

UsbSummaryContent buildUsbSummary(const Device& device, const SummarySettings& settings) {
    UsbSummaryContent c;
    // The pointers stay in locals for the whole build, so the references taken from them remain
    // usable until it ends.
    const DeviceConfigPtr configPtr = device.config();
    const DeviceStatisticsPtr statisticsPtr = device.statistics();
    const DeviceConfig& config = *configPtr;
    const DeviceStatistics& statistics = *statisticsPtr;
    const ReadingStorePtr readings = device.readings();
    // The count is the logger's answer to the last statistics read. Without it (the read failed,
    // or there was none) the count is not available, like every value that depends on it, and
    // never a count of 0 beside them: a count an earlier read left no longer says what the
    // logger holds.
    const auto* usb = dynamic_cast<const UsbDevice*>(&device);
    std::optional<int> recordCount;
    // A device that is not a UsbDevice has no read flag, so its statistics count is taken as it
    // stands.
    if (!usb || usb->isStatisticsRead()) recordCount = statistics.RecordCount;
    // Recorded needs at least one record, and an absent count counts as 0. Without a record, no
    // statistic, start time, point time or elapsed time is filled, and all of them later read
    // "N/A".
    const bool recorded = recordCount.value_or(0) >= 1;
    c.version = config.protolVer;

    // A statistic is shown when the logger recorded something and the value is one every
    // output shows: known, not the no-value mark and not a probe-fault value.
    const ShownValues shown = ShownValues::of(device);
    auto stat = [&](const std::optional<float>& value, ShownValues::Channel channel) {
        if (!recorded) return QString();
        const auto v = shown.statistic(channel, value, ShownValues::Source::Logger);
        return v ? SummaryFormat::oneDecimal(*v) : QString();
    };
    auto recordDate = [&](const DeviceDataRecordPtr& record) {
        return record ? settings.date(record->date) : QString();
    };

    // An absent firmware version still yields a text, "V" followed by 0 with one decimal, so this
    // field never reads "N/A".
    c.SoftVer = QStringLiteral("V") + SummaryFormat::oneDecimal(config.FirmwareVer.value_or(0));
    c.deviceName = device.deviceName();
    c.deviceNo = orEmpty(config.Serial);
    c.TripNo = orEmpty(config.TravelNum);
    c.TripDesc = orEmpty(config.TravelDesc);
    // Times of day and spans as "HH:MM:SS", as the serial loggers' sheet shows them.
    c.deviceInterval = SummaryFormat::paddedInterval(config.Interval.value_or(0));
    c.Status = settings.lookup("DeviceStatus", config.DeviceStatus);
    // A button start has no delay.
    c.StartDelay = SummaryFormat::paddedInterval(
        config.StartMode.value_or(0) == 0 ? 0 : config.StartDelay.value_or(0));
    c.StartMode = settings.lookup("StartType", config.StartMode);
    c.TempUnits = settings.lookup("TempUnits", config.TempUnits);
    c.MultiBoot = settings.lookup("DeviceSwitch", config.MultiBoot);
    c.AllowPause = settings.lookup("DeviceSwitch", config.AllowPause);
    c.TimeZone = SummaryFormat::timeZone(config.TimeZone.value_or(0), config.TimeZoneMin);
    c.TemporaryPDF = settings.lookup("DeviceSwitch", config.TemporaryPDF);
    // An absent capacity shows as "0", not "N/A", because the text is never empty.
    c.Capacity = QString::number(config.Capaticy.value_or(0));
    // Without a count, TotalPoints stays empty and reads "N/A" rather than 0.
    if (recordCount) c.TotalPoints = QString::number(*recordCount);
    c.StopModeActual = settings.lookup("StopModeActual", config.StopModeActual);
    // Only bit 0 of StopMode matters: 3 gives button plus software stop, while 2 or an absent
    // value gives software stop only.
    c.StopMode = (config.StopMode.value_or(0) & 1) ? settings.tr(translatable("按键停止+软件停止"))
                                                   : settings.tr(translatable("软件停止"));

    if (recorded) {
        // The time recording started is preferred; the start time is used only when the statistics
        // lack it.
        c.StartTime = settings.date(statistics.StartRecordTime ? statistics.StartRecordTime
                                                               : statistics.StartTime);
        // A logger that reports records but has no readings loaded shows "NA" for both point
        // times.
        if (readings->empty()) {
            c.FirstPoint = c.LastPoint = QStringLiteral("NA");
        } else {
            c.FirstPoint = settings.date(readings->front().date());
            c.LastPoint = settings.date(readings->back().date());
        }
        c.ElapsedTime = SummaryFormat::duration(statistics.ElapsedTime.value_or(0));
    }
    using Channel = ShownValues::Channel;
    c.MeanKineticTemp = stat(statistics.MeanKineticTemp, Channel::First);
    c.MaxTemp = stat(statistics.MaxTemp, Channel::First);
    c.MinTemp = stat(statistics.MinTemp, Channel::First);
    c.AvgTEmp = stat(statistics.AvgTemp, Channel::First);
    // For a logger without humidity the three humidity statistics stay empty and read "N/A".
    if (device.hasHumidity()) {
        c.MaxHumi = stat(statistics.MaxHumi, Channel::Second);
        c.MinHumi = stat(statistics.MinHumi, Channel::Second);
        c.AvgHumi = stat(statistics.AvgHumi, Channel::Second);
    }
    c.AlarmTemp = recordDate(statistics.tempAlarmRecord);
    c.AlarmHumi = recordDate(statistics.humiAlarmRecord);

    // The alarm zones.
    const QStringList labels = {
        settings.tr(translatable("高于3:")), settings.tr(translatable("高于2:")),
        settings.tr(translatable("高于1:")), settings.tr(translatable("理想区域:")),
        settings.tr(translatable("低于1:")), settings.tr(translatable("低于2:")),
        settings.tr(translatable("高于1:")), settings.tr(translatable("理想区域:")),
        settings.tr(translatable("低于1:"))};
    // A nonzero temperature or humidity alarm type turns the whole table on.
    const bool zonesOn =
        config.HumiAlarmType.value_or(0) != 0 || config.TempAlarmType.value_or(0) != 0;
    c.alarmTableEnabled = zonesOn;
    c.alarmInfo[0] = labels;
    if (!zonesOn) {
        for (size_t column = 1; column < c.alarmInfo.size(); ++column)
            c.alarmInfo[column] = QStringList(UsbSummaryContent::kAlarmRows, QString());
    } else {
        const QString unit = settings.lookup("TempUnits", config.TempUnits);
        auto temp = [&](const std::optional<float>& v) {
            return ShownValues::withUnit(SummaryFormat::oneDecimal(v.value_or(0)), unit);
        };
        auto humi = [&](const std::optional<float>& v) {
            return SummaryFormat::oneDecimal(v.value_or(0)) + QStringLiteral("%");
        };
        auto count = [](std::optional<int> v) { return QString::number(v.value_or(0)); };
        auto state = [&](std::optional<int> v) {
            return v.value_or(0) != 0 ? settings.tr(translatable("报警"))
                                      : settings.tr(translatable("正常"));
        };
        auto kind = [&](std::optional<int> v) {
            return v.value_or(0) != 0 ? settings.tr(translatable("累计型"))
                                      : settings.tr(translatable("单一"));
        };
        const QString na = SummaryFormat::notAvailable();
        const DeviceStatistics& s = statistics;
        // The ideal rows, 3 and 7, have no threshold and read "N/A"; absent limits show as 0 with
        // the unit.
        c.alarmInfo[1] = {temp(config.TempAlarmHigh3), temp(config.TempAlarmHigh2),
                          temp(config.TempAlarmHigh1), na,
                          temp(config.TempAlarmLow1),  temp(config.TempAlarmLow2),
                          humi(config.HumiAlarmHigh),  na,
                          humi(config.HumiAlarmLow)};
        c.alarmInfo[2] = {seconds(config.TempAlarmHighDelay3), seconds(config.TempAlarmHighDelay2),
                          seconds(config.TempAlarmHighDelay1), QString(),
                          seconds(config.TempAlarmLowDelay1),  seconds(config.TempAlarmLowDelay2),
                          seconds(config.HumiAlarmHighDelay),  QString(),
                          seconds(config.HumiAlarmLowDelay)};
        // The time column is the only one with values in the ideal rows: the time spent in the
        // normal zone.
        c.alarmInfo[3] = {seconds(s.TH3Times),   seconds(s.TH2Times),   seconds(s.TH1Times),
                          seconds(s.TempNormal), seconds(s.TL1Times),   seconds(s.TL2Times),
                          seconds(s.HHTimes),    seconds(s.HumiNormal), seconds(s.HLTimes)};
        if (!device.hasHumidity()) {
            // A logger without humidity spent no time in the humidity zones.
            c.alarmInfo[3][6] = seconds(0);
            c.alarmInfo[3][7] = QString();
            c.alarmInfo[3][8] = seconds(0);
        }
        c.alarmInfo[4] = {count(s.TH3Count), count(s.TH2Count), count(s.TH1Count),
                          QString(),         count(s.TL1Count), count(s.TL2Count),
                          count(s.HHCount),  QString(),         count(s.HLCount)};
        // Any nonzero state reads as an alarm, and an absent state reads as normal.
        c.alarmInfo[5] = {state(s.TH3State), state(s.TH2State), state(s.TH1State),
                          QString(),         state(s.TL1State), state(s.TL2State),
                          state(s.HHState),  QString(),         state(s.HLState)};
        c.alarmInfo[6] = {
            kind(config.TH3Type), kind(config.TH2Type), kind(config.TH1Type), QString(),
            kind(config.TL1Type), kind(config.TL2Type), kind(config.HHType),  QString(),
            kind(config.HLType)};
    }

    // What the sheet could not fill reads "N/A".
    for (const auto& [name, member] : UsbSummaryContent::fields()) {
        // This runs after every field is set, so anything left empty reads "N/A", including the
        // fields skipped when nothing was recorded. The alarm table is not touched here.
        if ((c.*member).isEmpty()) c.*member = SummaryFormat::notAvailable();
    }
    return c;
}
