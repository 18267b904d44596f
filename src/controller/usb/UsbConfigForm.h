#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>

// The alarm rows of the USB configuration screen, in the order the configuration lists them.
enum class UsbAlarmRow { H1, H2, H3, L1, L2, HH, HL };
inline constexpr std::size_t kUsbAlarmRowCount = 7;
inline constexpr std::array<UsbAlarmRow, kUsbAlarmRowCount> kUsbAlarmRows{
    UsbAlarmRow::H1, UsbAlarmRow::H2, UsbAlarmRow::H3, UsbAlarmRow::L1,
    UsbAlarmRow::L2, UsbAlarmRow::HH, UsbAlarmRow::HL};

// One alarm row as the user sees it: its check box, zone type, limit text and delay pop-ups.
struct UsbAlarmRowValues {
    bool on = false;
    int type = 0;
    QString value;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;

    friend bool operator==(const UsbAlarmRowValues&, const UsbAlarmRowValues&) = default;
};

// Every value the USB configuration screen shows, as plain data: texts as typed, pop-ups as the
// code of their selected item (0 when none), check boxes and exclusive choices as flags. The
// screen reads its controls into one of these, the rules work on it, and the screen shows it
// again; so everything that decides a value can be tested without widgets.
struct UsbConfigForm {
    // identity
    QString DeviceNo;  // serial number, shown only
    QString TripNo;
    QString TripDesc;

    // extended information of the "KIV-6." model
    QString recordName;
    QString recordCapacity;
    QString currentRecordPoint;
    QString stopRecordPoint;
    int backLightTime = 0;
    int overrunInterval = 0;
    int voiceAlarm = 0;
    int voiceAlarmTimeInterval = 0;
    int keyPromptTone = 0;

    // recording: the record-cycle choice (radio2) when set, else the record-interval one (radio1)
    bool recordCycle = false;
    int IntervalH = 0;
    int IntervalM = 0;
    int IntervalS = 0;
    int LogCycleDay = 0;

    // measurement
    int TempUnit = 0;
    int ProbeType = 0;
    QString CalibrationTemp;
    QString CalibrationHumi;

    // logger options
    int LoopWhenFull = 0;
    int MultiBoot = 0;
    int TemporaryPDF = 0;
    int PDFLanguage = 0;
    int AllowPause = 0;
    int LedFlashing = 0;
    int showTime = 0;
    int RecordMode = 0;
    bool CSV = false;

    // start and stop
    int StartMode = 0;
    int DelayH = 0;
    int DelayM = 0;
    QDateTime StartTime;
    bool StopByButton = false;
    bool StopBySoft = false;

    // alarms: the multiple-alarm choice when set, else the no-alarm one
    bool AlarmMuli = false;
    std::array<UsbAlarmRowValues, kUsbAlarmRowCount> alarms{};

    // password
    bool SetPassword = false;
    QString password;

    // clock
    int TimeZone = 0;
    int TimeZoneMin = 0;

    UsbAlarmRowValues& row(UsbAlarmRow r) { return alarms[static_cast<std::size_t>(r)]; }
    const UsbAlarmRowValues& row(UsbAlarmRow r) const {
        return alarms[static_cast<std::size_t>(r)];
    }

    friend bool operator==(const UsbConfigForm&, const UsbConfigForm&) = default;
};
