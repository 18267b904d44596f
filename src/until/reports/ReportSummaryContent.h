#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "devices/DeviceConfig.h"
#include "devices/DeviceDataRecord.h"
#include "devices/DeviceStatistics.h"
#include "devices/ModelRules.h"
#include "devices/ReadingStore.h"
#include "devices/ShownValues.h"
#include "until/reports/SummaryFormat.h"

class Device;

// The summary that opens every report of one logger read (the PDF report's first page, the top
// of the single-logger workbook's data sheet) as content only: the blocks in their order, each
// line's label and value texts, which lines are shown and the emphasis a line carries. Where the
// texts stand, and in which font and colour, is the report writer's business.
//
// Every text comes out finished: labels translated through the settings' translation, dates
// through its date format, option codes through its tables. "N/A", units and numbers are never
// translated.

// How a line is set off; the writers map it to a colour.
enum class SummaryEmphasis { Plain, Title, Tag, HighAlarm, LowAlarm, Ideal };

struct SummaryPair {
    QString label;
    QString value;
};

// One line of a block: a left pair and, on most lines, a right pair beside it.
struct SummaryLine {
    SummaryPair left;
    std::optional<SummaryPair> right;
};

struct SummaryBlock {
    QString heading;
    std::vector<SummaryLine> lines;
};

struct SummaryTagBlock {
    QString heading;                    // "标记时间"
    std::vector<QString> entries;       // "1:<date> 20.5°C &50.0%RH", ... (emphasis: tag)
    QString emptyText;                  // "N/A", shown alone when there is no entry
    static constexpr int kPerLine = 3;  // entries side by side on one line
    // The entries cut into lines of three (none when there is no entry).
    std::vector<std::vector<QString>> lines() const;
};

struct SummaryAlarmRow {
    enum class Kind {
        Zone,      // a zone whose limit is on: every cell below that the transport has
        LimitOff,  // a zone whose limit stands at the alarm-off value: the label alone, plain
        Ideal,     // "理想区域:" with "不限" and the time within the limits
    };
    Kind kind = Kind::Zone;
    SummaryEmphasis emphasis = SummaryEmphasis::Plain;
    QString limit;  // the limit cell ("高于1:  30.0°C"), the label alone, or "理想区域:"
    QString delay;  // USB zone: delay; ideal row: "不限"; otherwise empty
    QString type;   // USB zone: "单一" / "累计"
    QString time;   // USB zone: time beyond the limit; ideal row: time within the limits
    QString count;  // USB zone: "%d"
    QString state;  // zone rows of both transports: "报警" / "正常"
};

struct SummaryAlarmBlock {
    QString heading;  // "报警", the heading over the zone labels
    // Column headings of USB loggers; empty for serial loggers.
    QString delayHeading;  // "报警延时"
    QString timeHeading;   // "超限时长"
    QString countHeading;  // "超限次数"
    QString stateHeading;  // "报警状态"
    // Alarms switched off (`TempAlarmType` 0): the block holds noAlarmText ("无报警") alone.
    bool noAlarm = false;
    QString noAlarmText;
    std::vector<SummaryAlarmRow> rows;  // USB: TH3 TH2 TH1 ideal TL1 TL2 [HH ideal HL]
};

// What the summary reads of one logger read, as plain values.
struct ReportSummaryInput {
    DeviceConfigPtr config;                       // never null after fromDevice
    DeviceStatisticsPtr statistics;               // never null after fromDevice
    ReadingStore records;                         // the whole read, not the filtered list
    std::vector<DeviceDataRecordPtr> tagRecords;  // TagRecordList
    QString deviceName;
    ModelRules rules;    // the rules of the logger's model
    bool isUsb = false;  // the logger object is a UsbDevice; anything else is a serial logger
    bool hasHumidity = false;
    bool isDoubleTemp = false;
    // The extremes and averages are the logger's own (a serial model with the additional
    // block), reported in Celsius whatever unit it is set to.
    bool hasOwnSummary = false;
    int32_t probeType = 0;
    bool isProbeTypeSet = false;
    int32_t deviceCapaticy = 0;
    QDateTime exportTime;  // taken once when the report starts
    // The unit text to print after values instead of the table's name ("摄氏度(℃)"): for
    // layouts whose fixed columns are too narrow for the name (the PDF report prints "°C").
    std::optional<QString> unit;
    // The layout's font has no "℃"/"℉": names printed in full spell them "°C"/"°F".
    bool spellDegreeSigns = false;

    static ReportSummaryInput fromDevice(const Device& device, const QDateTime& exportTime);
    // The read's values as every output shows them.
    ShownValues shownValues() const;
};

struct ReportSummary {
    bool isUsb = false;
    QString unit;        // the temperature unit text U
    int offLimit = 300;  // the alarm-off limit L

    QString title;         // "数据报告" (emphasis: title)
    QString creationLine;  // "文件创建于:<export time>" (emphasis: title)
    SummaryBlock info;     // "设备信息": USB 2 lines, serial 5 lines
    // "行程描述". USB: line 1 two pairs, line 2 the trip description alone (to be wrapped);
    // serial: "序列号:" and "行程描述:" (one line), single pairs.
    SummaryBlock trip;
    std::optional<SummaryBlock> configuration;  // "配置信息", USB loggers only
    SummaryTagBlock tags;
    SummaryAlarmBlock alarms;
    SummaryBlock statistics;  // "统计信息", 5 lines; line 5's right pair on humidity loggers only

    static ReportSummary build(const ReportSummaryInput& input, const SummarySettings& settings);
    // Shortcut with the program's own date format, translation and tables.
    static ReportSummary build(const Device& device, const QDateTime& exportTime);

    // Seconds as "%dD %dH %dM %dS" (truncating division, remainders take the sign of s):
    // 61 -> "0D 0H 1M 1S", -61 -> "0D 0H -1M -1S".
    static QString formatDelay(int32_t seconds);
    // The configured time zone: hour codes up to 12 are east of UTC, 13 and up west by 24 - h
    // hours. Minutes are printed as they are ("UTC +08:5"), "00" when there are none.
    static QString timeZoneText(int hourCode, int minutes);
    // The unit text of a temperature unit code: the USB table's name, else the serial table's.
    static QString unitText(std::optional<int> tempUnits, const SummarySettings& settings);
    // The symbol of a unit name: the text inside its last pair of parentheses ("摄氏度(℃)" ->
    // "℃", "Celsius (°C)" -> "°C"); a name without one is returned as it is.
    static QString unitSymbol(const QString& unitText);
    // "℃" and "℉" spelled with the degree sign: "华氏度(℉)" -> "华氏度(°F)".
    static QString spelledDegreeSigns(QString text);
};
