#pragma once

#include <QDateTime>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Builds the byte blocks a USB logger answers with, from plain field values: the 450-byte
// configuration block, the 560-byte statistics block and 8-byte packed readings. Everything is
// written here from the wire layout itself, independently of the program's codecs, so tests can
// compare what the codecs decode with what a logger would hold, and the simulated logger can
// serve realistic blocks.
//
// The Fields structs start out as a realistic logger (a normal-layout temperature/humidity
// logger five days into a recording); change only what a test is about. The put* writers poke
// single fields into any block for the cases the structs do not cover (impossible dates,
// out-of-range values, stray bits).
namespace usbfixture {

inline constexpr std::size_t kConfigBlockSize = 450;
inline constexpr std::size_t kConfigWriteSize = 300;
inline constexpr std::size_t kStatisticsBlockSize = 560;
inline constexpr uint16_t kKIV6YMode = 0xD008;

// A local civil time as a logger stores it (in the computer's time zone).
struct LoggerDate {
    int year = 2024;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;

    // The instant this local time denotes (QDateTime in local time).
    QDateTime toDateTime() const;
    // This time moved by a number of seconds (calendar arithmetic in local time).
    LoggerDate plusSeconds(int64_t seconds) const;
};

// One packed reading. The temperature and humidity sign bits (3 and 6) follow the values; the
// other status bits come from `flags`.
struct PackedReading {
    LoggerDate date;
    double temperature = 0.0;  // -204.7 .. 204.7
    double humidity = 0.0;     // -102.3 .. 102.3
    uint8_t flags = 0;         // status bits 0-2, 4, 5, 7
};
std::array<uint8_t, 8> packReading(const PackedReading& reading);

// ---- raw writers (big-endian); a field outside the block is left unwritten and gives false --
bool putU8(std::vector<uint8_t>& block, std::size_t offset, uint8_t value);
bool putU16(std::vector<uint8_t>& block, std::size_t offset, uint16_t value);
bool putI32(std::vector<uint8_t>& block, std::size_t offset, int32_t value);
// Tenths, rounded: sign bit 0x8000 over a 15-bit magnitude.
bool putSignMagnitudeTenths(std::vector<uint8_t>& block, std::size_t offset, double value);
// Tenths, rounded, two's complement.
bool putTwosComplementTenths(std::vector<uint8_t>& block, std::size_t offset, double value);
// `count` bits from `start` of one byte; the other bits stay.
bool putBits(std::vector<uint8_t>& block, std::size_t offset, int start, int count, unsigned value);
// The field cleared, then the bytes of `text` (at most `width`).
bool putText(std::vector<uint8_t>& block, std::size_t offset, std::size_t width,
             std::string_view text);
// A 7-byte device date (weekday 1 = Sunday); absent: seven zero bytes (no date).
bool putDeviceDate(std::vector<uint8_t>& block, std::size_t offset,
                   const std::optional<LoggerDate>& date);
// Seven raw date bytes, for impossible dates: year-2000, month, weekday, day, h, m, s.
bool putRawDate(std::vector<uint8_t>& block, std::size_t offset,
                const std::array<uint8_t, 7>& bytes);
// An 8-byte packed reading; absent: eight zero bytes (an invalid date, so no reading).
bool putPackedReading(std::vector<uint8_t>& block, std::size_t offset,
                      const std::optional<PackedReading>& reading);

// ---- configuration block ------------------------------------------------------------------

struct SetPoint {
    uint8_t set = 0;
    double value = 0.0;    // temperature: sign and magnitude; humidity: two's complement
    int delaySeconds = 0;  // signed count of 10-second units on the wire
};

// Wire values of a configuration block. Limits are written as given: an off upper limit is +L
// and an off lower limit -L, with L = 400 for protocol bytes 0x24-0x44 and 300 otherwise.
struct UsbConfigFields {
    uint16_t mode = 0x0A21;  // any code but 0xD008 selects the normal layout
    std::string serial = "QM2403150017";
    std::string travelNum = "TRIP-0042";
    uint8_t pdfLanguage = 1;
    uint8_t deviceProperties = 0;  // 5 bits (the KIV_6Y layout reads bit 0 only)
    bool loopWhenFull = false;
    uint8_t firmwareByte = 0x21;  // major in the high nibble, tenths in the low one: 2.1
    uint8_t startMode = 1;
    uint8_t stopMode = 2;
    bool multiBoot = false;
    bool allowPause = true;
    bool passwordEnabled = true;
    uint8_t probeBit = 0;  // bit 1 of 0x21: TProbeType, or `sensor` on KIV_6Y
    uint8_t hProbeType = 0;
    uint8_t tempUnits = 0;  // 0 Celsius, 1 Fahrenheit
    uint8_t tempAlarmType = 1;
    uint8_t humiAlarmType = 1;
    uint8_t th3Type = 0, th2Type = 1, th1Type = 0, tl1Type = 0, tl2Type = 1, tl3Type = 0;
    uint8_t hhType = 1, hlType = 0;
    uint8_t backLightTimeShow = 0;  // high nibble of 0x23 (KIV_6Y)
    uint8_t timeZone = 8;
    uint8_t deviceStatus = 2;  // 5 bits; bit 4 is also the CSV option the encoder writes
    uint8_t stopModeActual = 0;
    bool temporaryPdf = false;
    uint8_t timeShow = 3;
    uint8_t power = 4;
    std::optional<LoggerDate> configureTime = LoggerDate{2024, 3, 15, 9, 30, 0};
    uint8_t timeZoneMin = 30;
    std::optional<LoggerDate> startTime = LoggerDate{2024, 3, 15, 10, 0, 0};
    int startDelaySeconds = 1800;  // unsigned count of 10-second units
    int32_t capacity = 32000;
    int32_t actualNumber = 1440;
    // Normal layout: signed 16-bit at 0x4a. KIV_6Y: low half at 0x4a, high half at 0x5a.
    int32_t numberAfterStop = 0;
    int intervalSeconds = 300;
    double calibrationTemp = -0.5;
    double tempAlarmHigh3 = 400.0;  // off
    double tempAlarmHigh2 = 12.0;
    double tempAlarmHigh1 = 8.0;
    double tempAlarmLow1 = 2.0;
    double tempAlarmLow2 = -400.0;  // off
    double calibrationHumi = 1.5;
    int tempAlarmHighDelay3 = 0, tempAlarmHighDelay2 = 600, tempAlarmHighDelay1 = 300;
    int tempAlarmLowDelay1 = 300, tempAlarmLowDelay2 = 0;
    double humiAlarmHigh = 80.0;  // two's complement, as a logger reports them
    double humiAlarmLow = 20.0;
    uint8_t intervalShortened = 0;
    uint8_t keyTone = 1;
    uint8_t ledFlashing = 1;
    int humiAlarmHighDelay = 600, humiAlarmLowDelay = 900;
    uint8_t alarmTone = 2;
    uint8_t warningInterval = 3;
    std::string password = "135790";
    std::optional<LoggerDate> deviceTime = LoggerDate{2024, 3, 20, 14, 5, 33};
    uint8_t protocolByte = 0x30;  // generation 2: alarm-off limit 400
    std::string travelDesc = "Cold chain, pallet 7";
    std::string configureCode = "CFG-0007";
    std::string customizedProductModel = "CX-200";
    std::string deviceName;  // 35 bytes at 0x132 (KIV_6Y reads it)
    std::array<SetPoint, 6> tempSetPoints{};
    std::array<SetPoint, 6> humiSetPoints{};
};

// The fields of a KIV_6Y logger (model code 0xD008, display name "KIV-6.").
UsbConfigFields kiv6yConfigFields();

// The 450-byte block holding `fields`; bytes no field covers are 0.
std::vector<uint8_t> buildUsbConfigBlock(const UsbConfigFields& fields);

// ---- statistics block ---------------------------------------------------------------------

// One 16-byte zone record. State 0xFF: the zone is not in use.
struct UsbZone {
    uint8_t state = 0xFF;
    std::optional<LoggerDate> firstTime;
    int32_t totalSeconds = 0;
    uint16_t count = 0;
};

struct UsbStatisticsFields {
    std::optional<LoggerDate> startTime = LoggerDate{2024, 3, 15, 10, 0, 0};
    std::optional<LoggerDate> startRecordTime = LoggerDate{2024, 3, 15, 10, 30, 0};
    std::optional<LoggerDate> stopRecordTime = LoggerDate{2024, 3, 20, 10, 25, 0};
    std::array<std::optional<PackedReading>, 10> tagRecords{};  // the first is also Record1
    std::optional<PackedReading> tempAlarmRecord;
    std::optional<PackedReading> humiAlarmRecord;
    int32_t elapsedSeconds = 431700;
    int16_t recordCount = 1440;  // the count at 0x84 (read for some models only)
    double maxTemp = 9.4, minTemp = 2.6, avgTemp = 5.1, meanKineticTemp = 5.3;  // sign+magnitude
    double maxHumi = 71.2, minHumi = 40.5, avgHumi = 55.0;                      // unsigned
    std::optional<PackedReading> lastRecord;
    // Zone slots by offset. The "KIV-6." firmware 1.3 variant reads HH from slot130 and HL from
    // humiInRange (0x150).
    UsbZone th3;          // 0xD0
    UsbZone th2;          // 0xE0
    UsbZone th1;          // 0xF0
    UsbZone tempInRange;  // 0x100 (its total time is the time within the limits)
    UsbZone tl1;          // 0x110
    UsbZone tl2;          // 0x120
    UsbZone slot130;      // 0x130
    UsbZone hh;           // 0x140
    UsbZone humiInRange;  // 0x150
    UsbZone hl;           // 0x160

    UsbStatisticsFields();  // fills the readings and zones of the default recording
};

// The 560-byte block holding `fields`; bytes no field covers are 0.
std::vector<uint8_t> buildUsbStatisticsBlock(const UsbStatisticsFields& fields);

}  // namespace usbfixture
