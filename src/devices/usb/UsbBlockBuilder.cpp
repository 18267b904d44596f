/*
 * Builds the byte images of a logger's configuration and statistics blocks from plain field
 * structs. Each writer takes a block and an offset, checks that the whole span fits, and returns
 * false instead of writing past the end. Multi-byte integers are stored big-endian, and
 * temperatures and humidities are stored as tenths. Both block builders start from a zero-filled
 * vector, place each field at a fixed offset and ignore the writers' results, so any field that
 * does not fit is skipped. Dates use a seven-byte form, and readings use the 8-byte form from
 * packReading, which RecordContinuity::clockSeconds decodes.
 */
#include "devices/usb/UsbBlockBuilder.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdlib>

namespace usbfixture {

namespace {

// Compares offset with the size first and then size with the room left, so offset + size is never
// computed and cannot overflow. For example, a 10-byte block accepts offset 8 with size 2 but
// rejects offset 9 with size 2.
bool inside(const std::vector<uint8_t>& block, std::size_t offset, std::size_t size) {
    return offset <= block.size() && size <= block.size() - offset;
}

// Rounds to the nearest tenth with halves away from zero: 4.25 gives 43, because lround of 42.5 is
// 43, and -1.5 gives -15.
int tenths(double value) {
    return static_cast<int>(std::lround(value * 10.0));
}

// Zone slots in block order.
constexpr std::size_t kZoneTH3 = 0xD0;
// The slots sit 0x10 apart from 0xD0 to 0x160, and putZone fills 15 bytes of each.
constexpr std::size_t kZoneTH2 = 0xE0;
constexpr std::size_t kZoneTH1 = 0xF0;
constexpr std::size_t kZoneTempInRange = 0x100;
constexpr std::size_t kZoneTL1 = 0x110;
constexpr std::size_t kZoneTL2 = 0x120;
constexpr std::size_t kZone130 = 0x130;
constexpr std::size_t kZoneHH = 0x140;
constexpr std::size_t kZoneHumiInRange = 0x150;
constexpr std::size_t kZoneHL = 0x160;

// Byte 1 of the slot keeps its previous value. The date takes bytes 2 to 8, the total seconds
// bytes 9 to 12 and the count bytes 13 to 14.
void putZone(std::vector<uint8_t>& block, std::size_t offset, const UsbZone& zone) {
    putU8(block, offset, zone.state);
    putDeviceDate(block, offset + 2, zone.firstTime);
    putI32(block, offset + 9, zone.totalSeconds);
    putU16(block, offset + 13, zone.count);
}

}  // namespace

QDateTime LoggerDate::toDateTime() const {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// Moves through local time, so a step across a daylight-saving change follows the computer's wall
// clock. The result can then differ by an hour from simply adding the seconds to the fields.
LoggerDate LoggerDate::plusSeconds(int64_t seconds) const {
    const QDateTime moved = toDateTime().addSecs(seconds);
    const QDate d = moved.date();
    const QTime t = moved.time();
    return LoggerDate{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

std::array<uint8_t, 8> packReading(const PackedReading& r) {
    // Magnitudes are masked to 11 and 10 bits, so a temperature beyond 204.7 or a humidity beyond
    // 102.3 wraps around.
    const int tempMagnitude = std::abs(tenths(r.temperature)) & 0x7FF;
    const int humiMagnitude = std::abs(tenths(r.humidity)) & 0x3FF;
    // The caller's 0x08 and 0x40 bits are always replaced by the signs of temperature and
    // humidity; other flag bits such as 0x01 and 0x04 pass through.
    uint8_t status = r.flags & uint8_t(~0x48u);
    if (r.temperature < 0) status |= 0x08;
    if (r.humidity < 0) status |= 0x40;
    const LoggerDate& d = r.date;
    // Bytes 1 to 7 interleave the date fields with the magnitudes. The second sits in bits 2 to 7
    // of byte 1. Month bit 0 goes into bit 7 of byte 2 and the month's upper bits into bits 0 to 2
    // of byte 3. The temperature's low 3 bits follow the hour, and the humidity's low 2 bits
    // follow the minute. For example, -1.5 gives magnitude 15, which writes 0xE0 into byte 4
    // alongside the hour and 1 into byte 5.
    return {
        status,
        uint8_t((d.second & 0x3F) << 2),
        uint8_t(((d.year - 2000) & 0x7F) | ((d.month & 1) << 7)),
        uint8_t(((d.month >> 1) & 0x07) | ((d.day & 0x1F) << 3)),
        uint8_t((d.hour & 0x1F) | ((tempMagnitude & 0x07) << 5)),
        uint8_t(tempMagnitude >> 3),
        uint8_t((d.minute & 0x3F) | ((humiMagnitude & 0x03) << 6)),
        uint8_t(humiMagnitude >> 2),
    };
}

bool putU8(std::vector<uint8_t>& block, std::size_t offset, uint8_t value) {
    if (!inside(block, offset, 1)) return false;
    block[offset] = value;
    return true;
}

// The high byte comes first: 0x1234 becomes 12 34.
bool putU16(std::vector<uint8_t>& block, std::size_t offset, uint16_t value) {
    if (!inside(block, offset, 2)) return false;
    block[offset] = uint8_t(value >> 8);
    block[offset + 1] = uint8_t(value);
    return true;
}

bool putI32(std::vector<uint8_t>& block, std::size_t offset, int32_t value) {
    if (!inside(block, offset, 4)) return false;
    // The value is converted to unsigned first so that negative values keep their two's-complement
    // bits: -1 writes FF FF FF FF.
    const auto v = static_cast<uint32_t>(value);
    block[offset] = uint8_t(v >> 24);
    block[offset + 1] = uint8_t(v >> 16);
    block[offset + 2] = uint8_t(v >> 8);
    block[offset + 3] = uint8_t(v);
    return true;
}

// The top bit holds the sign and the low 15 bits hold the magnitude in tenths: -1.5 writes 80 0F,
// and 4.2 writes 00 2A.
bool putSignMagnitudeTenths(std::vector<uint8_t>& block, std::size_t offset, double value) {
    const int t = tenths(value);
    const auto magnitude = static_cast<uint16_t>(std::abs(t) & 0x7FFF);
    return putU16(block, offset, uint16_t(magnitude | (t < 0 ? 0x8000u : 0u)));
}

// Stores the tenths as a signed 16-bit value: -1.5 writes FF F1.
bool putTwosComplementTenths(std::vector<uint8_t>& block, std::size_t offset, double value) {
    return putU16(block, offset, static_cast<uint16_t>(static_cast<int16_t>(tenths(value))));
}

// Replaces bits start to start+count-1 of one byte and leaves the other bits unchanged, and the
// mask drops any value bits beyond count. For example, start 3, count 3 and value 5 turn 0xFF into
// 0xEF. count must stay below 32 for the shift.
bool putBits(std::vector<uint8_t>& block, std::size_t offset, int start, int count,
             unsigned value) {
    if (!inside(block, offset, 1)) return false;
    const unsigned mask = ((1u << count) - 1u) << start;
    block[offset] = uint8_t((block[offset] & ~mask) | ((value << start) & mask));
    return true;
}

// Always fills exactly width bytes. Longer text is cut, and shorter text is padded with zeros, so
// no terminator is written when the text fills the width.
bool putText(std::vector<uint8_t>& block, std::size_t offset, std::size_t width,
             std::string_view text) {
    if (!inside(block, offset, width)) return false;
    for (std::size_t i = 0; i < width; ++i) {
        block[offset + i] = i < text.size() ? uint8_t(text[i]) : 0;
    }
    return true;
}

bool putDeviceDate(std::vector<uint8_t>& block, std::size_t offset,
                   const std::optional<LoggerDate>& date) {
    // An absent date writes seven zero bytes. Otherwise the bytes are year minus 2000, month,
    // weekday, day, hour, minute and second.
    if (!date) return putRawDate(block, offset, {0, 0, 0, 0, 0, 0, 0});
    const int dayOfWeek = QDate(date->year, date->month, date->day).dayOfWeek();  // 1 = Monday
    // Shifts Qt's numbering so Sunday 7 becomes 1, Monday 1 becomes 2 and Saturday 6 becomes 7.
    const auto weekday = uint8_t(dayOfWeek % 7 + 1);                              // 1 = Sunday
    return putRawDate(
        block, offset,
        {uint8_t(date->year - 2000), uint8_t(date->month), weekday, uint8_t(date->day),
         uint8_t(date->hour), uint8_t(date->minute), uint8_t(date->second)});
}

bool putRawDate(std::vector<uint8_t>& block, std::size_t offset,
                const std::array<uint8_t, 7>& bytes) {
    if (!inside(block, offset, bytes.size())) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) block[offset + i] = bytes[i];
    return true;
}

bool putPackedReading(std::vector<uint8_t>& block, std::size_t offset,
                      const std::optional<PackedReading>& reading) {
    if (!inside(block, offset, 8)) return false;
    // An absent reading writes eight zero bytes, and the full 8-byte span is checked before
    // anything is written.
    const std::array<uint8_t, 8> bytes = reading ? packReading(*reading) : std::array<uint8_t, 8>{};
    for (std::size_t i = 0; i < bytes.size(); ++i) block[offset + i] = bytes[i];
    return true;
}

// Starts from the struct's defaults and overrides what kKIV6YMode needs. configureCode and
// customizedProductModel are emptied, so putText fills their bytes with zeros.
UsbConfigFields kiv6yConfigFields() {
    UsbConfigFields f;
    f.mode = kKIV6YMode;
    f.deviceProperties = 1;
    f.probeBit = 1;
    f.backLightTimeShow = 3;
    f.intervalShortened = 2;
    f.keyTone = 1;
    f.ledFlashing = 0;
    f.alarmTone = 1;
    f.warningInterval = 4;
    // 65541 is 0x00010005, so buildUsbConfigBlock writes 0x0005 at 0x4a and 0x0001 at 0x5a.
    f.numberAfterStop = 65541;  // both halves in use
    f.deviceName = "KIV-6.";
    f.configureCode.clear();
    f.customizedProductModel.clear();
    return f;
}

std::vector<uint8_t> buildUsbConfigBlock(const UsbConfigFields& f) {
    std::vector<uint8_t> b(kConfigBlockSize, 0);
    // mode decides below how numberAfterStop is split.
    const bool kiv = f.mode == kKIV6YMode;

    putU16(b, 0x00, f.mode);
    putText(b, 0x02, 13, f.serial);
    putText(b, 0x10, 13, f.travelNum);
    putU8(b, 0x1d, f.pdfLanguage);
    // Bytes 0x1e and 0x20 to 0x27 pack several narrow fields each, and no two masks in the same
    // byte overlap, so these calls could run in any order.
    putBits(b, 0x1e, 0, 5, f.deviceProperties);
    putBits(b, 0x1e, 7, 1, f.loopWhenFull);
    putU8(b, 0x1f, f.firmwareByte);

    putBits(b, 0x20, 0, 3, f.startMode);
    putBits(b, 0x20, 3, 3, f.stopMode);
    putBits(b, 0x20, 6, 1, f.multiBoot);
    putBits(b, 0x20, 7, 1, f.allowPause);
    putBits(b, 0x21, 0, 1, f.passwordEnabled);
    putBits(b, 0x21, 1, 1, f.probeBit);
    putBits(b, 0x21, 2, 1, f.hProbeType);
    putBits(b, 0x21, 3, 1, f.tempUnits);
    putBits(b, 0x21, 4, 2, f.tempAlarmType);
    putBits(b, 0x21, 6, 2, f.humiAlarmType);
    putBits(b, 0x22, 0, 1, f.th3Type);
    putBits(b, 0x22, 1, 1, f.th2Type);
    putBits(b, 0x22, 2, 1, f.th1Type);
    putBits(b, 0x22, 3, 1, f.tl1Type);
    putBits(b, 0x22, 4, 1, f.tl2Type);
    putBits(b, 0x22, 5, 1, f.tl3Type);
    putBits(b, 0x22, 6, 1, f.hhType);
    putBits(b, 0x22, 7, 1, f.hlType);
    putBits(b, 0x23, 4, 4, f.backLightTimeShow);
    putBits(b, 0x24, 0, 5, f.timeZone);
    putBits(b, 0x25, 0, 5, f.deviceStatus);
    putBits(b, 0x26, 0, 3, f.stopModeActual);
    putBits(b, 0x26, 3, 1, f.temporaryPdf);
    putBits(b, 0x26, 4, 4, f.timeShow);
    putBits(b, 0x27, 0, 4, f.power);

    putDeviceDate(b, 0x28, f.configureTime);
    putU8(b, 0x2f, f.timeZoneMin);
    putDeviceDate(b, 0x30, f.startTime);
    // Durations are stored in tens of seconds with truncation: a start delay of 125 s writes 12.
    // The interval and all alarm delays below follow the same rule.
    putU16(b, 0x40, uint16_t(f.startDelaySeconds / 10));
    putI32(b, 0x42, f.capacity);
    putI32(b, 0x46, f.actualNumber);
    // In this mode the low 16 bits go to 0x4a and the high 16 bits to 0x5a. Other modes keep only
    // the low 16 bits at 0x4a, and 0x5a stays zero.
    if (kiv) {
        const auto n = static_cast<uint32_t>(f.numberAfterStop);
        putU16(b, 0x4a, uint16_t(n & 0xFFFF));
        putU16(b, 0x5a, uint16_t(n >> 16));
    } else {
        putU16(b, 0x4a, static_cast<uint16_t>(static_cast<int16_t>(f.numberAfterStop)));
    }
    putU16(b, 0x4c, uint16_t(f.intervalSeconds / 10));
    // Temperature thresholds and both calibrations use sign-magnitude tenths, while the humidity
    // alarms at 0x70 and 0x72 use two's complement.
    putSignMagnitudeTenths(b, 0x4e, f.calibrationTemp);
    putSignMagnitudeTenths(b, 0x50, f.tempAlarmHigh3);
    putSignMagnitudeTenths(b, 0x52, f.tempAlarmHigh2);
    putSignMagnitudeTenths(b, 0x54, f.tempAlarmHigh1);
    putSignMagnitudeTenths(b, 0x56, f.tempAlarmLow1);
    putSignMagnitudeTenths(b, 0x58, f.tempAlarmLow2);
    putSignMagnitudeTenths(b, 0x5e, f.calibrationHumi);
    // Delays pass through int16_t, so each one is stored as a signed count of tens of seconds.
    putU16(b, 0x60, static_cast<uint16_t>(int16_t(f.tempAlarmHighDelay3 / 10)));
    putU16(b, 0x62, static_cast<uint16_t>(int16_t(f.tempAlarmHighDelay2 / 10)));
    putU16(b, 0x64, static_cast<uint16_t>(int16_t(f.tempAlarmHighDelay1 / 10)));
    putU16(b, 0x66, static_cast<uint16_t>(int16_t(f.tempAlarmLowDelay1 / 10)));
    putU16(b, 0x68, static_cast<uint16_t>(int16_t(f.tempAlarmLowDelay2 / 10)));
    putTwosComplementTenths(b, 0x70, f.humiAlarmHigh);
    putTwosComplementTenths(b, 0x72, f.humiAlarmLow);
    putU8(b, 0x74, f.intervalShortened);
    putU8(b, 0x75, f.keyTone);
    putU8(b, 0x76, f.ledFlashing);
    putU16(b, 0x78, static_cast<uint16_t>(int16_t(f.humiAlarmHighDelay / 10)));
    putU16(b, 0x7a, static_cast<uint16_t>(int16_t(f.humiAlarmLowDelay / 10)));
    putU8(b, 0x7c, f.alarmTone);
    putU8(b, 0x7d, f.warningInterval);
    putText(b, 0x80, 6, f.password);
    putDeviceDate(b, 0x88, f.deviceTime);
    putU8(b, 0x95, f.protocolByte);
    putText(b, 0x98, 101, f.travelDesc);
    putText(b, 0xfd, 12, f.configureCode);
    putText(b, 0x121, 11, f.customizedProductModel);
    putText(b, 0x132, 35, f.deviceName);
    // Each set point takes 5 bytes: a flag byte, a 2-byte value and a 2-byte delay. The six
    // temperature entries fill 0x15c to 0x179, and the six humidity entries start at 0x17c with
    // two's-complement values.
    for (std::size_t k = 0; k < 6; ++k) {
        const SetPoint& t = f.tempSetPoints[k];
        putU8(b, 0x15c + 5 * k, t.set);
        putSignMagnitudeTenths(b, 0x15d + 5 * k, t.value);
        putU16(b, 0x15f + 5 * k, static_cast<uint16_t>(int16_t(t.delaySeconds / 10)));
        const SetPoint& h = f.humiSetPoints[k];
        putU8(b, 0x17c + 5 * k, h.set);
        putTwosComplementTenths(b, 0x17d + 5 * k, h.value);
        putU16(b, 0x17f + 5 * k, static_cast<uint16_t>(int16_t(h.delaySeconds / 10)));
    }
    return b;
}

UsbStatisticsFields::UsbStatisticsFields() {
    // Each reading's date, temperature, humidity and flags are packed by packReading when the
    // block is built.
    tagRecords[0] = PackedReading{{2024, 3, 16, 8, 0, 0}, 4.2, 50.1, 0x01};
    tagRecords[1] = PackedReading{{2024, 3, 18, 12, 0, 0}, -1.5, 62.3, 0x01};
    tempAlarmRecord = PackedReading{{2024, 3, 17, 14, 35, 0}, 9.4, 60.0, 0};
    lastRecord = PackedReading{{2024, 3, 20, 10, 25, 0}, 5.0, 56.0, 0x04};
    th2 = UsbZone{0, std::nullopt, 0, 0};
    // The temperature zones add up to the humidity total: 3600 + 428100 = 431700 s and 12 + 1428 =
    // 1440 readings, which is 300 s per reading in th1.
    th1 = UsbZone{1, LoggerDate{2024, 3, 17, 14, 35, 0}, 3600, 12};
    tempInRange = UsbZone{0, LoggerDate{2024, 3, 15, 10, 30, 0}, 428100, 1428};
    tl1 = UsbZone{0, std::nullopt, 0, 0};
    hh = UsbZone{0, std::nullopt, 0, 0};
    humiInRange = UsbZone{0, LoggerDate{2024, 3, 15, 10, 30, 0}, 431700, 1440};
    hl = UsbZone{0, std::nullopt, 0, 0};
}

// Only the listed offsets are written, and everything else stays zero. Tag reading k goes to 0x20
// + 8k, for as many entries as tagRecords holds.
std::vector<uint8_t> buildUsbStatisticsBlock(const UsbStatisticsFields& f) {
    std::vector<uint8_t> b(kStatisticsBlockSize, 0);
    putDeviceDate(b, 0x01, f.startTime);
    putDeviceDate(b, 0x08, f.startRecordTime);
    putDeviceDate(b, 0x12, f.stopRecordTime);
    for (std::size_t k = 0; k < f.tagRecords.size(); ++k) {
        putPackedReading(b, 0x20 + 8 * k, f.tagRecords[k]);
    }
    putPackedReading(b, 0x70, f.tempAlarmRecord);
    putPackedReading(b, 0x78, f.humiAlarmRecord);
    putI32(b, 0x80, f.elapsedSeconds);
    putU16(b, 0x84, static_cast<uint16_t>(f.recordCount));
    putSignMagnitudeTenths(b, 0x90, f.maxTemp);
    putSignMagnitudeTenths(b, 0x98, f.minTemp);
    putSignMagnitudeTenths(b, 0xA0, f.avgTemp);
    putSignMagnitudeTenths(b, 0xA2, f.meanKineticTemp);
    // Humidity statistics are stored as plain unsigned tenths: 56.0 writes 0x0230.
    putU16(b, 0xB0, uint16_t(tenths(f.maxHumi)));
    putU16(b, 0xB8, uint16_t(tenths(f.minHumi)));
    putU16(b, 0xC0, uint16_t(tenths(f.avgHumi)));
    putPackedReading(b, 0xC2, f.lastRecord);
    // Zone slots are written in block order, one per UsbZone member.
    putZone(b, kZoneTH3, f.th3);
    putZone(b, kZoneTH2, f.th2);
    putZone(b, kZoneTH1, f.th1);
    putZone(b, kZoneTempInRange, f.tempInRange);
    putZone(b, kZoneTL1, f.tl1);
    putZone(b, kZoneTL2, f.tl2);
    putZone(b, kZone130, f.slot130);
    putZone(b, kZoneHH, f.hh);
    putZone(b, kZoneHumiInRange, f.humiInRange);
    putZone(b, kZoneHL, f.hl);
    return b;
}

}  // namespace usbfixture
