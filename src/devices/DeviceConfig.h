#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/Archivable.h"

// One logger's configuration as optional named values. The USB and serial codecs fill it from
// the logger's replies and encode it for a configuration write; the configuration screens change
// it; it travels inside every archived logger and is the root object of a qvtp template.
//
// Every field but protolVer, comProtolVer and isSave is absent until set. Integers are codes,
// counts or seconds; reals are single precision; temperatures are in the configured unit
// (TempUnits), humidities in %RH (the second temperature on two-probe serial loggers).
//
// The codec operations (initWithBuf/fromBuf/toBuf, fromComBuf/fromComAdditionalBuf/toComBuf) live
// in UsbConfigCodec and ComConfigCodec.
class DeviceConfig : public Archivable {
  public:
    // Set-point slots of the normal USB layout (decoded, read by nothing else).
    std::optional<int> tempset1;
    std::optional<float> tempvalue1;
    std::optional<int> tempdelay1;
    std::optional<int> tempset2;
    std::optional<float> tempvalue2;
    std::optional<int> tempdelay2;
    std::optional<int> tempset3;
    std::optional<float> tempvalue3;
    std::optional<int> tempdelay3;
    std::optional<int> tempset4;
    std::optional<float> tempvalue4;
    std::optional<int> tempdelay4;
    std::optional<int> tempset5;
    std::optional<float> tempvalue5;
    std::optional<int> tempdelay5;
    std::optional<int> tempset6;
    std::optional<float> tempvalue6;
    std::optional<int> tempdelay6;
    std::optional<int> humset1;
    std::optional<float> humvalue1;
    std::optional<int> humdelay1;
    std::optional<int> humset2;
    std::optional<float> humvalue2;
    std::optional<int> humdelay2;
    std::optional<int> humset3;
    std::optional<float> humvalue3;
    std::optional<int> humdelay3;
    std::optional<int> humset4;
    std::optional<float> humvalue4;
    std::optional<int> humdelay4;
    std::optional<int> humset5;
    std::optional<float> humvalue5;
    std::optional<int> humdelay5;
    std::optional<int> humset6;
    std::optional<float> humvalue6;
    std::optional<int> humdelay6;

    std::optional<double> availableTime;  // declared, set by no code
    std::optional<int> mode;              // USB model code; 0xD008 selects the KIV_6Y layout
    std::optional<QString> Serial;
    std::optional<QString> TravelNum;
    std::optional<QString> TravelDesc;
    std::optional<int> Interval;    // logging interval, seconds
    std::optional<int> StartDelay;  // USB: seconds; serial: hours << 4 | half-hour flag
    std::optional<QDateTime> StartTime;
    std::optional<double> TemperatureAlarmValue1;  // carried by archives and copies only
    std::optional<QDateTime> ConfigureTime;
    std::optional<int> DeviceStatus;
    std::optional<int> StartMode;
    std::optional<int> TempUnits;  // USB 0 Celsius / 1 Fahrenheit; serial 0x13 F / 0x31 C
    std::optional<int> TProbeType;
    std::optional<int> HProbeType;
    std::optional<int> MultiBoot;
    std::optional<int> AllowPause;
    std::optional<int> TimeZone;  // hour code 0-23: 0-12 UTC+h, 13-23 UTC-(24-h)
    std::optional<int> TimeZoneMin;
    std::optional<int> TemporaryPDF;
    std::optional<int> PDFLanguage;
    std::optional<int> Capaticy;
    std::optional<int> StopModeActual;
    std::optional<int> StopMode;
    std::optional<float> FirmwareVer;  // major.minor, e.g. 1.3
    std::optional<float> CalibrationTemp;
    std::optional<float> CalibrationHumi;
    std::optional<int> isPasswordEnable;
    std::optional<QString> Password;  // logger password, up to 6 characters
    std::optional<int> isCSVEnable;
    std::optional<int> LoopWhenFull;
    std::optional<int> Power;
    std::optional<QDateTime> deviceTime;  // the logger's clock when read
    std::optional<int> station;           // serial station number to write
    std::optional<int> oldStation;        // serial station number read from the logger
    std::optional<int> numberAfterStop;
    std::optional<int> actualNumber;
    std::optional<int> backLightTimeShow;
    std::optional<int> dailyExtremum;
    std::optional<int> LedFlashing;
    std::optional<int> deviceProperties;
    uint64_t protolVer = 0;     // USB protocol generation 0, 2 or 3; 1-3 make 400 the off limit
    uint64_t comProtolVer = 0;  // serial protocol version 0 or 1
    std::optional<int> protolVerNum;
    std::optional<QString> ConfigureCode;
    std::optional<QDateTime> timingSettings;  // declared, set by no code
    std::optional<double> timingWeekly;       // declared, set by no code
    std::optional<QString> customizedProductModel;
    std::optional<QString> originPassWord;  // declared, set by no code
    std::optional<QString> deviceName;
    std::optional<int> TempAlarmType;
    std::optional<float> TempAlarmHigh3;
    std::optional<float> TempAlarmHigh2;
    std::optional<float> TempAlarmHigh1;
    std::optional<float> TempAlarmLow2;
    std::optional<float> TempAlarmLow1;
    std::optional<int> TempAlarmHighDelay3;
    std::optional<int> TempAlarmHighDelay2;
    std::optional<int> TempAlarmHighDelay1;
    std::optional<int> TempAlarmLowDelay2;
    std::optional<int> TempAlarmLowDelay1;
    std::optional<int> TH3Type;
    std::optional<int> TH2Type;
    std::optional<int> TH1Type;
    std::optional<int> TL1Type;
    std::optional<int> TL2Type;
    std::optional<int> TL3Type;
    std::optional<int> HumiAlarmType;
    std::optional<float> HumiAlarmHigh;
    std::optional<float> HumiAlarmLow;
    std::optional<int> HumiAlarmHighDelay;
    std::optional<int> HumiAlarmLowDelay;
    std::optional<int> HHType;
    std::optional<int> HLType;
    std::optional<int> KeyTone;    // archived under "Prompttone"
    std::optional<int> Alarmtone;  // archived under "Warningtone"
    std::optional<int> WarningInterval;
    std::optional<int> TimeShow;
    std::optional<int> IntervalShortened;  // archived under "IntervalShort"
    std::optional<int> StorageMode;
    std::optional<int> sensor;
    int8_t isSave = 0;  // declared, set by no code
    std::optional<int> sensorType;

    // Not a configuration value and never archived: when set, encodeWithCoder leaves "Password"
    // out. A logger archive (qvnd file, database blob) sets it on the copy it encodes, because
    // those archives travel and viewing them never needs the logger password; a template (a
    // configuration archived alone) keeps it. See copyWithoutPassword().
    bool omitPasswordInArchive = false;

    // Not configuration values and never archived or copied by copy(): the bytes the codec decoded
    // this record from (a USB configuration block; a serial setting block and additional block),
    // empty for a record that was not read from a logger. An encoding writes back from them what
    // nobody changed, and a screen tells from them which texts it cannot show.
    std::vector<uint8_t> readBlock;
    std::vector<uint8_t> readAdditionalBlock;
    // Text fields ("TravelNum", "TravelDesc") the user cleared on purpose although the logger's
    // bytes for them could not be shown: such bytes read as the empty text, so an empty text
    // alone means "unchanged". An encoding writes these fields empty. Never archived.
    QStringList clearedTexts;

    // Where a configuration template came from: the kind of screen that exported it ("usb" or
    // "serial"), the model of the logger it was exported from, and the form of the file (2).
    // Set only on a template being written and on one read back, never on a logger's own
    // configuration, and not copied by copy(). When set they are archived beside the 70 values
    // under "TemplateKind", "TemplateModel" and "TemplateFormat"; a reader that does not know
    // these keys passes over them, so older builds still read such a file.
    std::optional<QString> templateKind;
    std::optional<QString> templateModel;
    std::optional<int> templateFormat;

    // copyWithZone / mutableCopyWithZone: a new record holding the 70 archived fields, sharing
    // their values; every other field is absent or 0 (omitPasswordInArchive false).
    std::shared_ptr<DeviceConfig> copy() const;
    std::shared_ptr<DeviceConfig> mutableCopy() const { return copy(); }

    // A full copy (every field, not only the archived ones) with omitPasswordInArchive set: what
    // a logger archive encodes in place of its configuration. The caller keeps it alive until the
    // whole archive has been written.
    std::shared_ptr<DeviceConfig> copyWithoutPassword() const;

    // Archivable: class "DeviceConfig", the 70 archived values (and a template's origin).
    QStringList archiveClassHierarchy() const override;
    void encodeWithCoder(KeyedArchiver& coder) const override;
    void initWithCoder(KeyedUnarchiver& coder) override;
};

using DeviceConfigPtr = std::shared_ptr<DeviceConfig>;
