// A template and a save keep every value's meaning, held to an independent model
// (support/TemplateModel) through the screens as the program runs them.
//
// Every model's screen exports a template of a logger holding random settings (its unit, start
// mode, a scheduled start ahead, its zone) under a computer in a zone drawn from both sides of
// UTC; every model's screen imports it over a logger of its own and saves. What the logger then
// holds, decoded here from the written block (USB) or the simulated logger's settings (serial),
// must be what the model says: which settings the template changed, each temperature in a unit,
// the scheduled start as an instant, the second channel with what it measures; and every setting
// left out or refused is named in the import's message. Then saves over loggers changed meanwhile
// (unit, calibration, a scheduled start) with a typed edit, against the model's save; and old
// templates and hand-edited files, each a fixture of its own.
//
// Each pair draws its case from QUILLMERE_TEMPLATE_MEANING_SEED and its index; every mismatch
// names the seed, the pair and the case, and QUILLMERE_TEMPLATE_MEANING_PAIR="A>B" runs one pair.
// QUILLMERE_TEMPLATE_MEANING_REPORT=<file> writes every mismatch of the pairs there (the log shows
// the first few hundred).
#include <QDateTime>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "base/KeyedArchiver.h"
#include "base/StringHelper.h"
#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "controller/common/templates/TemplateSettings.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModels.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModels.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "support/RawKeyedArchive.h"
#include "support/ScopedLocalZone.h"
#include "support/TemplateModel.h"
#include "support/TestWait.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;

namespace {

using S = tmodel::Setting;
using tmodel::Unit;

// ---- civil time, without any zone: seconds since the epoch of a wall clock read as UTC ----

long long daysFromCivil(int y, unsigned m, unsigned d) {
    // January and February count as months 11 and 12 of the year before, so each computed year
    // runs from March 1 and its leap day falls last. Traced for 1970-01-01: y becomes 1969, era 4,
    // yoe 369, doy 306, doe 135080, and 4 × 146097 + 135080 − 719468 gives 0.
    y -= m <= 2;
    // This is floor division for years before year 0. For y = −1, (−1 − 399) / 400 gives era −1
    // instead of the truncated 0, so yoe always lands in 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // doy is the day of the year counted from March 1. The (153 × month + 2) / 5 step steps
    // through the 31/30-day month lengths from March on. March gives offset 0, and January (m + 9
    // = 10) gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // doe is the day within the 400-year era. It adds one day every four years and takes one back
    // every hundred; the four-hundred rule is carried by the era itself.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era holds 146097 days (400 × 365 + 97 leap days). Subtracting 719468 moves day 0 from the
    // March 1 that starts the proleptic year 0 to 1970-01-01.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of daysFromCivil. It splits a wall-clock count of seconds into a day number and a second
// of the day, then rebuilds year, month and day with the same March-based eras. No zone is applied
// anywhere.
usbfixture::LoggerDate civilOf(long long wall) {
    // Floors toward minus infinity so the second of the day stays in 0..86399 for instants before
    // 1970. For example, wall = −1 gives days −1 and secs 86399, which is 1969-12-31 23:59:59.
    long long days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
    const long long secs = wall - days * 86400;
    days += 719468;
    // The same flooring as in daysFromCivil, done on days shifted to the March-based epoch.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days counted up to doe before dividing by 365. The doe / 146096 term
    // handles the last day of an era, which would otherwise roll over into year 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp is the month index counted from March (0 = March, 11 = February). It inverts the 153/5
    // step of daysFromCivil.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the March-based index back into 1..12 and moves January and February into the next
    // civil year.
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
    return {int(y), int(m), int(d), int(secs / 3600), int(secs % 3600 / 60), int(secs % 60)};
}

// ---- the USB configuration block, decoded here from its wire layout ----

int u8(const std::vector<uint8_t>& b, std::size_t o) {
    // at() makes an offset past the block throw instead of reading beyond it. Every decoder below
    // goes through u8, u16 or bits for that reason.
    return b.at(o);
}
int u16(const std::vector<uint8_t>& b, std::size_t o) {
    // Reads a big-endian 16-bit word: byte o is the high byte. For example, 0x01 0x2c reads as
    // 300.
    return b.at(o) << 8 | b.at(o + 1);
}
int bits(const std::vector<uint8_t>& b, std::size_t o, int start, int count) {
    // Takes count bits starting at bit start of one byte. For example, bits(b, 0x20, 0, 3) is the
    // low three bits, 0..7.
    return (b.at(o) >> start) & ((1 << count) - 1);
}
double signMagnitude(const std::vector<uint8_t>& b, std::size_t o) {
    const int raw = u16(b, o);
    // Reads a sign-magnitude value in tenths: the top bit is the sign and the low 15 bits are the
    // size. For example, 0x812c gives −300 / 10 = −30.0.
    return (raw & 0x8000 ? -1 : 1) * (raw & 0x7fff) / 10.0;
}
double twosComplement(const std::vector<uint8_t>& b, std::size_t o) {
    // Reads a two's-complement value in tenths. For example, 0xff9c is −100 as int16_t and gives
    // −10.0.
    return int16_t(uint16_t(u16(b, o))) / 10.0;
}
std::string text(const std::vector<uint8_t>& b, std::size_t o, std::size_t width) {
    std::string s;
    // Stops at the first zero byte or after width bytes. A field that fills its whole width
    // therefore has no terminator, and each byte becomes one char without any conversion.
    for (std::size_t i = 0; i < width && b.at(o + i); ++i) s += char(b.at(o + i));
    return s;
}
std::optional<long long> wallAt(const std::vector<uint8_t>& b, std::size_t o) {
    // A date whose year, month and day bytes are all zero means no start is held. Byte o + 2 is
    // never read. The year byte counts from 2000.
    if (u8(b, o) == 0 && u8(b, o + 1) == 0 && u8(b, o + 3) == 0) return std::nullopt;
    // The result is the logger's wall clock counted as if it were UTC. Turning it into an instant
    // is left to the caller, which knows the zone.
    return daysFromCivil(2000 + u8(b, o), unsigned(u8(b, o + 1)), unsigned(u8(b, o + 3))) * 86400 +
           u8(b, o + 4) * 3600 + u8(b, o + 5) * 60 + u8(b, o + 6);
}

// Where one alarm row of the USB block lives: the offsets of its limit word and delay word, and
// the bit in byte 0x22 that holds its zone type. The humidity flag picks two's complement for
// second-channel limits and sign-magnitude for temperature limits.
struct UsbRowAt {
    S setting;
    std::size_t limit, delay;
    int typeBit;
    bool humidity;
};
// Seven rows: three high and two low temperature limits, plus the second channel's high and low
// limits. Each setting appears once, so decodeUsb fills each key of c.rows once.
constexpr UsbRowAt kUsbRows[] = {
    {S::TempHigh1, 0x54, 0x64, 2, false}, {S::TempHigh2, 0x52, 0x62, 1, false},
    {S::TempHigh3, 0x50, 0x60, 0, false}, {S::TempLow1, 0x56, 0x66, 3, false},
    {S::TempLow2, 0x58, 0x68, 4, false},  {S::Ch2High, 0x70, 0x78, 6, true},
    {S::Ch2Low, 0x72, 0x7a, 7, true},
};

// Decodes the written block straight from its byte layout, without going through the program's
// codec. A value misplaced by the codec therefore shows up as a mismatch instead of being read
// back the same wrong way.
tmodel::Config decodeUsb(const std::vector<uint8_t>& b) {
    tmodel::Config c;
    c.kind = tmodel::Kind::Usb;
    const int protocol = u8(b, 0x95);
    // Rows whose limit reaches the off value count as off. That value is 400 for protocol bytes
    // 0x24..0x44 and 300 for the rest. The 0.05 margin absorbs tenths, so with the 300 rule 299.9
    // counts as on and 300.0 as off.
    const double off = protocol >= 0x24 && protocol <= 0x44 ? 400 : 300;
    // Bit 3 of byte 0x21 is the unit code in the USB numbering that tmodel::unitOf takes.
    c.unitCode = bits(b, 0x21, 3, 1);
    for (const UsbRowAt& r : kUsbRows) {
        tmodel::AlarmRow row;
        row.limit = r.humidity ? twosComplement(b, r.limit) : signMagnitude(b, r.limit);
        row.on = std::fabs(row.limit) < off - 0.05;
        // The delay word is signed and counts tens of seconds. For example, 6 gives 60 s.
        row.delaySec = int16_t(uint16_t(u16(b, r.delay))) * 10;
        row.zoneType = bits(b, 0x22, r.typeBit, 1);
        c.rows[r.setting] = row;
    }
    c.tempCal = signMagnitude(b, 0x4e);
    c.ch2Cal = signMagnitude(b, 0x5e);
    // Always Humidity for USB. The second-channel rows are decoded for every block, but compare
    // looks at them only when the model has humidity.
    c.ch2 = tmodel::Channel2::Humidity;
    const int mode = bits(b, 0x20, 0, 3);
    // The zone's hour code is the low five bits of byte 0x24, and its minutes are the whole of
    // byte 0x2f.
    c.zone = tmodel::Zone{bits(b, 0x24, 0, 5), u8(b, 0x2f)};
    // The scheduled start becomes an instant through the logger's own zone. When utcFromWritten
    // yields nothing, the wall time itself is kept as if it were UTC, so the value is still
    // compared instead of dropped.
    if (auto wall = wallAt(b, 0x30))
        c.startUtc = tmodel::utcFromWritten(*wall, *c.zone).value_or(*wall);
    // Interval and start delay count tens of seconds. For example, 0x0006 gives 60 s.
    c.ints[S::Interval] = u16(b, 0x4c) * 10;
    c.ints[S::StartMode] = mode;
    c.ints[S::StartDelay] = u16(b, 0x40) * 10;
    // Any nonzero two-bit alarm code collapses to 2. Only "no alarm" versus "some alarm" is
    // compared.
    c.ints[S::AlarmChoice] = bits(b, 0x21, 4, 2) == 0 ? 0 : 2;
    c.ints[S::PDFLanguage] = u8(b, 0x1d);
    c.ints[S::Password] = bits(b, 0x21, 0, 1);
    // The extended fields (shown by the model with the extended layout only).
    c.ints[S::IntervalShortened] = u8(b, 0x74);
    c.ints[S::KeyTone] = u8(b, 0x75);
    c.ints[S::AlarmTone] = u8(b, 0x7c);
    c.ints[S::WarningInterval] = u8(b, 0x7d);
    // Widths 13, 101 and 6 bound the trip number, description and password texts.
    c.texts[S::TripNo] = text(b, 0x10, 13);
    c.texts[S::TripDesc] = text(b, 0x98, 101);
    c.texts[S::Password] = text(b, 0x80, 6);
    return c;
}

// ---- a serial logger's settings (wire units: limits in tenths of a degree Celsius) ----

tmodel::Config fromCom(const ComLoggerSimulator::Settings& s, bool hasHumidity) {
    tmodel::Config c;
    c.kind = tmodel::Kind::Serial;
    c.unitCode = s.tempUnits;
    // Only unit code 0x13 is read as Fahrenheit here; every other code, 0x00 included, reads as
    // Celsius.
    const Unit u = s.tempUnits == 0x13 ? Unit::F : Unit::C;
    // Converts a wire value in tenths of °C into the logger's unit and passes it through
    // tmodel::tenths. For example, 250 with unit 0x13 gives 25.0 °C expressed in °F.
    const auto shown = [&](int tenths) {
        return tmodel::tenths(tmodel::toUnit(tenths / 10.0, Unit::C, u));
    };
    // Serial rows are always on and carry no delay or zone type. compare checks delay and type
    // only for USB, so the zeros are never compared.
    c.rows[S::TempHigh1] = {true, shown(s.tempHighTenths), 0, 0};
    c.rows[S::TempLow1] = {true, shown(s.tempLowTenths), 0, 0};
    // Calibration stays in the wire's tenths with no unit conversion. compare converts it through
    // tmodel::calUnit.
    c.tempCal = s.calibrationTempTenths / 10.0;
    // Without humidity there is no second channel. Sensor types 21 and 23 make it a second
    // temperature probe; every other type makes it humidity.
    c.ch2 = !hasHumidity                                 ? tmodel::Channel2::None
            : (s.sensorType == 21 || s.sensorType == 23) ? tmodel::Channel2::Probe2
                                                         : tmodel::Channel2::Humidity;
    // Second-channel limits are plain tenths with no unit, and are always on.
    c.rows[S::Ch2High] = {true, s.humiHighTenths / 10.0, 0, 0};
    c.rows[S::Ch2Low] = {true, s.humiLowTenths / 10.0, 0, 0};
    c.ch2Cal = s.calibrationHumiTenths / 10.0;
    // Replaces the whole map. The logger's stopMode is filed under AllowPause because keysOf maps
    // that setting to the screen's "StopByButton" on serial loggers.
    c.ints = {{S::Interval, s.intervalSeconds},
              {S::Station, s.station},
              {S::AllowPause, s.stopMode},
              {S::StartDelay, s.startDelay},
              {S::AlarmTone, s.alarmTone},
              {S::KeyTone, s.keyTone},
              {S::WarningInterval, s.warningInterval},
              {S::TimeShow, s.timeShow},
              {S::IntervalShortened, s.intervalShortened},
              {S::StorageMode, s.storageMode},
              {S::SensorType, s.sensorType}};
    c.texts[S::TripDesc] = s.travelDesc.toStdString();
    return c;
}

// ---- a model's facts, from its logger object (the answers of its table row) ----

tmodel::Caps capsOf(const Device& d, Kind kind, const DeviceConfig& config) {
    // Collects the model's capability answers into tmodel::Caps, so the model predicts from the
    // same facts the screen reads. Only the fields of the logger's kind are filled.
    tmodel::Caps c;
    c.name = d.deviceName().toStdString();
    c.hasHumidity = d.hasHumidity();
    c.capacity = d.deviceCapaticy();
    if (kind == Kind::Usb) {
        c.kind = tmodel::Kind::Usb;
        c.tempMax = d.tempMax();
        c.tempMin = d.tempMin();
        c.probeTypeSet = d.isProbeTypeSet();
        c.password = d.isSupportPassowrd();
        c.showTime = d.isSupportShowTime();
        c.removeShowTime = d.isRemoveShowTime();
        c.ledFlashing = d.isLedFlashing();
        c.multiBoot = d.isSupportMultiBoot();
        // The same condition usbOffer in TemplateImport_qtest.cpp uses to decide whether the
        // screen offers LoopWhenFull.
        c.loopWhenFull =
            d.isSupportLoopWhenFull() || (d.isSupportRecordMode() && !d.isRemoveRecordMode());
        c.onlyChinesePdf = d.isSupportOnlyChinesepdf();
        // The extended layout is known to the model by its kiv6y flag and comes from
        // modelRules().extendedInfo.
        c.kiv6y = d.modelRules().extendedInfo;
        c.protolVer = int(config.protolVer);
        return c;
    }
    c.kind = tmodel::Kind::Serial;
    c.additional = d.isSupportAdditional();
    c.doubleTemp = d.isSuportDoubleTemp();
    c.comProtolVer = int(config.comProtolVer);
    // The allowed sensor types come from the table row with the same device name. A model with no
    // matching row or no sensor filter leaves the list empty.
    for (const ComModelTraits& row : com_model_table::kRows) {
        if (c.name != row.deviceName) continue;
        if (row.sensorFilter)
            for (std::size_t i = 0; i < row.sensorFilter->keptCount; ++i)
                c.sensorTypes.push_back(row.sensorFilter->kept[i]);
    }
    return c;
}

// ---- the template keys a setting is named by ----

QStringList keysOf(S s, tmodel::Kind kind) {
    // Lists every template key a setting may be filed under for one kind. The first entry is the
    // screen's key, and later entries are further keys tried after it. namesOf keeps only keys
    // that TemplateSettings lists for that kind, so an extra key costs nothing where it is
    // unknown.
    const bool usb = kind == tmodel::Kind::Usb;
    switch (s) {
        case S::Interval:
            return {"Interval"};
        case S::TripNo:
            return {"TravelNum"};
        case S::TripDesc:
            return {"TravelDesc"};
        case S::TempUnit:
            return {"TempUnits"};
        case S::TempHigh1:
            return {usb ? "TempAlarms" : "TempHigh"};
        case S::TempLow1:
            return {usb ? "TempAlarms" : "TempLow"};
        case S::TempHigh2:
        case S::TempHigh3:
        case S::TempLow2:
            return {"TempAlarms"};
        case S::TempCal:
            return {"CalibrationTemp"};
        case S::Ch2High:
            return {usb ? "HumiAlarms" : "HumiHigh"};
        case S::Ch2Low:
            return {usb ? "HumiAlarms" : "HumiLow"};
        case S::Ch2Cal:
            return {"CalibrationHumi"};
        // The USB start settings are one group, named once.
        case S::StartMode:
        case S::StartTime:
        case S::TimeZone:
            return {"Start", "StartMode", "TimeZone"};
        case S::StartDelay:
            // A USB screen folds the delay into the start group, while a serial screen has a key
            // of its own for it.
            return {usb ? "Start" : "StartDelay", "StartDelay"};
        case S::StopByButton:
            return {"StopByButton", "StopMode"};
        // The serial key switch is the screen's "stop by button".
        case S::AllowPause:
            // On a USB screen AllowPause keeps its own key. On a serial screen it is the
            // stop-by-button row, which is why naming warns when that label appears twice.
            return {usb ? "AllowPause" : "StopByButton", "AllowPause"};
        case S::PDFLanguage:
            return {"PDFLanguage"};
        case S::TemporaryPDF:
            return {"TemporaryPDF"};
        case S::MultiBoot:
            return {"MultiBoot"};
        case S::LoopWhenFull:
            return {"LoopWhenFull"};
        case S::LedFlashing:
            return {"LedFlashing"};
        case S::TimeShow:
            return {"TimeShow"};
        case S::ProbeType:
            return {"ProbeType"};
        case S::Password:
            return {"Password"};
        case S::SensorType:
            return {"SensorType"};
        case S::StorageMode:
            return {"StorageMode"};
        case S::IntervalShortened:
            return {"IntervalShortened"};
        case S::WarningInterval:
            return {"WarningInterval"};
        case S::AlarmTone:
            return {"Alarmtone"};
        case S::KeyTone:
            return {"KeyTone"};
        case S::BackLight:
            return {"BackLight"};
        // Settings with no key, such as the station or the alarm choice, get no names. naming then
        // skips them instead of demanding a label the screens do not have.
        default:
            return {};
    }
}

// Maps the model's kind onto the screen's; anything other than USB is treated as serial.
Kind screenKind(tmodel::Kind k) {
    return k == tmodel::Kind::Usb ? Kind::Usb : Kind::Com;
}

// The names a message may call a setting by: its label in the words of either kind's screen.
QStringList namesOf(S s, tmodel::Kind source, tmodel::Kind target) {
    // Collects the localized labels of the setting under the source's keys and the target's keys.
    // A message may use either screen's wording. Keys a kind does not list and empty labels are
    // dropped, and a label shared by both kinds appears once.
    QStringList out;
    for (tmodel::Kind k : {source, target})
        for (const QString& key : keysOf(s, k)) {
            if (!TemplateSettings::keys(screenKind(k)).contains(key)) continue;
            const char* label = TemplateSettings::label(key, screenKind(k));
            if (label && *label) out << localizedString(QString::fromUtf8(label));
        }
    out.removeDuplicates();
    return out;
}

// ---- comparing what a logger holds with what the model expects ----

QString fmt(double v) {
    // One decimal, matching how limits and calibrations are typed on the screens.
    return QString::number(v, 'f', 1);
}
QString unitName(tmodel::Kind k, int code) {
    const auto u = tmodel::unitOf(k, code);
    // A code that unitOf cannot map is printed as a raw hexadecimal code, so a stray unit byte
    // shows in the message instead of being guessed as °C or °F.
    return !u ? QStringLiteral("code 0x%1").arg(code, 0, 16) : *u == Unit::C ? "°C" : "°F";
}
QString instant(std::optional<long long> utc) {
    if (!utc) return QStringLiteral("none");
    // An absent start prints as "none"; a present one prints as an ISO date in UTC.
    return QDateTime::fromSecsSinceEpoch(*utc, QTimeZone::utc()).toString(Qt::ISODate);
}

// Temperatures compare as temperatures: a limit in another unit is named as such.
void compareTemperature(QStringList& out, const QString& what, double expected, Unit eu, double got,
                        Unit gu, bool offset) {
    // Converts what the logger holds into the expected unit before comparing. Limits go through
    // toUnit and calibration offsets through offsetToUnit. The 0.11 margin allows one tenth of
    // rounding after conversion, so an expected 77.0 °F and a held 25.0 °C pass when toUnit gives
    // 77.0.
    const double inExpected =
        offset ? tmodel::offsetToUnit(got, gu, eu) : tmodel::toUnit(got, gu, eu);
    if (std::fabs(inExpected - expected) <= 0.11) return;
    out << QStringLiteral("%1: expected %2 %3, got %4 %5")
               .arg(what, fmt(expected), eu == Unit::C ? "°C" : "°F", fmt(got),
                    gu == Unit::C ? "°C" : "°F");
}

// Compares the expected configuration e with the one held g and returns one line per difference.
// Temperature rows, calibration, sensor type and the integer settings are checked only when they
// are in shown. The second channel, start delay, zone, scheduled start and description are checked
// without that filter.
QStringList compare(const tmodel::Caps& b, const tmodel::Config& e, const tmodel::Config& g,
                    const std::set<S>& shown) {
    QStringList out;
    const tmodel::Kind k = b.kind;
    const auto eu = tmodel::unitOf(k, e.unitCode);
    const auto gu = tmodel::unitOf(k, g.unitCode);
    // A unit mismatch is reported, but the temperatures are still compared as temperatures, so a
    // limit converted correctly into the other unit is not counted twice.
    if (e.unitCode != g.unitCode)
        out << QStringLiteral("unit: expected %1, got %2")
                   .arg(unitName(k, e.unitCode), unitName(k, g.unitCode));
    const auto intOf = [](const tmodel::Config& c, S s) -> std::optional<long long> {
        const auto it = c.ints.find(s);
        return it == c.ints.end() ? std::nullopt : std::optional<long long>(it->second);
    };
    // Temperatures are compared only when both unit codes map to a unit; an unknown code leaves
    // nothing to convert.
    if (eu && gu) {
        for (S s : {S::TempHigh1, S::TempHigh2, S::TempHigh3, S::TempLow1, S::TempLow2}) {
            // A row missing on either side, or not shown, is skipped.
            if (!shown.count(s) || !e.rows.count(s) || !g.rows.count(s)) continue;
            const tmodel::AlarmRow& er = e.rows.at(s);
            const tmodel::AlarmRow& gr = g.rows.at(s);
            const QString name = QString::fromStdString(tmodel::settingName(s));
            // An on/off mismatch is reported once, and the limit is then not compared.
            if (er.on != gr.on) {
                out << QStringLiteral("%1: expected %2, got %3")
                           .arg(name, er.on ? "on at " + fmt(er.limit) : "off",
                                gr.on ? "on at " + fmt(gr.limit) : "off");
                continue;
            }
            if (!er.on) continue;
            compareTemperature(out, name, er.limit, *eu, gr.limit, *gu, false);
            // Delay and zone type are compared only on USB, because fromCom fills them with zeros.
            if (k == tmodel::Kind::Usb &&
                (er.delaySec != gr.delaySec || er.zoneType != gr.zoneType))
                out << QStringLiteral("%1: expected delay %2 s type %3, got %4 s type %5")
                           .arg(name)
                           .arg(er.delaySec)
                           .arg(er.zoneType)
                           .arg(gr.delaySec)
                           .arg(gr.zoneType);
        }
        // Calibration is compared only when both sides hold one. Each side's calibration unit
        // comes from tmodel::calUnit on its own config.
        if (shown.count(S::TempCal) && e.tempCal && g.tempCal)
            compareTemperature(out, "Temperature calibration", *e.tempCal, *tmodel::calUnit(e),
                               *g.tempCal, *tmodel::calUnit(g), true);
    }
    if (shown.count(S::SensorType) && intOf(e, S::SensorType) != intOf(g, S::SensorType))
        out << QStringLiteral("sensor type: expected %1, got %2")
                   .arg(intOf(e, S::SensorType).value_or(-1))
                   .arg(intOf(g, S::SensorType).value_or(-1));
    if (b.hasHumidity) {
        for (S s : {S::Ch2High, S::Ch2Low}) {
            if (!e.rows.count(s) || !g.rows.count(s)) continue;
            const tmodel::AlarmRow& er = e.rows.at(s);
            const tmodel::AlarmRow& gr = g.rows.at(s);
            // Second-channel limits are compared without units. The 0.051 margin allows half a
            // tenth.
            if (er.on != gr.on || (er.on && std::fabs(er.limit - gr.limit) > 0.051))
                out << QStringLiteral("%1: expected %2, got %3")
                           .arg(QString::fromStdString(tmodel::settingName(s)),
                                er.on ? fmt(er.limit) : "off", gr.on ? fmt(gr.limit) : "off");
        }
        // The second channel's calibration is compared without units, with the same half-tenth
        // margin.
        if (e.ch2Cal && g.ch2Cal && std::fabs(*e.ch2Cal - *g.ch2Cal) > 0.051)
            out << QStringLiteral("second channel calibration: expected %1, got %2")
                       .arg(fmt(*e.ch2Cal), fmt(*g.ch2Cal));
    }
    for (S s : {S::Interval, S::StartMode, S::AlarmChoice, S::PDFLanguage, S::AlarmTone,
                S::WarningInterval, S::KeyTone, S::AllowPause, S::TimeShow, S::IntervalShortened,
                S::StorageMode}) {
        // A setting the model does not expect, or does not show, is not compared. A setting the
        // logger lacks prints as −1.
        if (!shown.count(s) || !intOf(e, s)) continue;
        if (intOf(e, s) != intOf(g, s))
            out << QStringLiteral("%1: expected %2, got %3")
                       .arg(QString::fromStdString(tmodel::settingName(s)))
                       .arg(*intOf(e, s))
                       .arg(intOf(g, s).value_or(-1));
    }
    // A missing start mode counts as 0. The delay is compared on every serial logger and on USB
    // only in mode 1, where a delay is in force.
    const long long mode = intOf(e, S::StartMode).value_or(0);
    if (k == tmodel::Kind::Serial || mode == 1) {
        if (intOf(e, S::StartDelay) != intOf(g, S::StartDelay))
            out << QStringLiteral("start delay: expected %1, got %2")
                       .arg(intOf(e, S::StartDelay).value_or(-1))
                       .arg(intOf(g, S::StartDelay).value_or(-1));
    }
    if (k == tmodel::Kind::Usb) {
        // The zone is compared whenever both sides hold one, since a template can change it even
        // where the screen hides it.
        if (e.zone && g.zone &&
            (e.zone->hourCode != g.zone->hourCode || e.zone->minutes != g.zone->minutes))
            out << QStringLiteral("time zone: expected %1/%2, got %3/%4")
                       .arg(e.zone->hourCode)
                       .arg(e.zone->minutes)
                       .arg(g.zone->hourCode)
                       .arg(g.zone->minutes);
        // The scheduled start is compared as an instant, and only in start mode 2. The last figure
        // is the difference in seconds, or 0 when either side has no start.
        if (mode == 2 && e.startUtc != g.startUtc)
            out << QStringLiteral("scheduled start: expected %1, got %2 (%3 s off)")
                       .arg(instant(e.startUtc), instant(g.startUtc))
                       .arg(g.startUtc && e.startUtc ? *g.startUtc - *e.startUtc : 0);
    }
    // Only the description is compared among the texts. A missing entry on either side skips it.
    for (S s : {S::TripDesc}) {
        const auto et = e.texts.find(s);
        const auto gt = g.texts.find(s);
        if (et != e.texts.end() && gt != g.texts.end() && et->second != gt->second)
            out << QStringLiteral("description: expected \"%1\", got \"%2\"")
                       .arg(QString::fromStdString(et->second), QString::fromStdString(gt->second));
    }
    return out;
}

// ---- what the loggers hold for one pair ----

constexpr const char* kComputerZones[] = {"UTC", "Asia/Kolkata", "Asia/Kathmandu",
                                          "America/St_Johns", "Australia/Adelaide"};

// A USB logger as a user left it: its unit, its start (a delay, or a start scheduled ahead), its
// zone; the rest as such loggers hold it.
usbfixture::UsbConfigFields usbState(Rng& rng, const UsbModelTraits& model, long long now) {
    // Draws the remaining fields with usbFields, then overrides the start, zone and PDF language
    // with values that exercise zone handling.
    usbfixture::UsbConfigFields f = usbFields(rng, model);
    // Start mode is drawn from 0..2, so delayed and scheduled starts both occur.
    f.startMode = uint8_t(between(rng, 0, 2));
    // A logger that prints its reports in Chinese only holds no other language.
    if (model.isSupportOnlyChinesepdf.value_or(false)) f.pdfLanguage = 0;
    // The zone's hour code is drawn from 0..23 and its minutes from 0, 15, 30 or 45. Zones such as
    // +5:45 therefore occur next to the computer zones drawn per pair.
    f.timeZone = uint8_t(between(rng, 0, 23));
    f.timeZoneMin = uint8_t(std::vector<int>{0, 15, 30, 45}[std::size_t(between(rng, 0, 3))]);
    // The start is 2..300 days after now plus a random second of the day, so it always lies ahead
    // of the clock.
    const long long start = now + 86400LL * between(rng, 2, 300) + between(rng, 0, 86399);
    const auto offset = tmodel::zoneOffsetSeconds({f.timeZone, f.timeZoneMin});
    // The logger holds its start as a wall clock in its own zone: the UTC instant plus the zone
    // offset, split into fields by civilOf. decodeUsb takes the offset back off through
    // utcFromWritten.
    f.startTime = civilOf(start + *offset);
    return f;
}

ComLoggerSimulator::Settings comState(Rng& rng, const ComModelTraits& model) {
    // Draws with comSettings, then replaces two fields with codes from the screen's own lists, so
    // the screen can show them as loaded.
    ComLoggerSimulator::Settings s = comSettings(rng, model);
    // The codes of the screen's own lists.
    s.warningInterval = std::vector<int>{0, 1, 5, 10, 15, 30, 60}[std::size_t(between(rng, 0, 6))];
    // timeShow is drawn from 0..5.
    s.timeShow = between(rng, 0, 5);
    return s;
}

uint32_t seed() {
    const QByteArray env = qgetenv("QUILLMERE_TEMPLATE_MEANING_SEED");
    // Without the variable the seed is 51. A value that is not a number reads as 0 through toUInt.
    return env.isEmpty() ? 51u : env.toUInt();
}

long long nowUtc() {
    return QDateTime::currentSecsSinceEpoch();
}

}  // namespace

class TemplateMeaningTest : public QObject {
    Q_OBJECT

  public:
    // Sets the language the tests run in, so the Chinese prefixes compared below, such as
    // "参数设置成功", are the messages shown.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    // alerts_ records every alert the screens raise, through the presenter installed in
    // initTestCase.
    QStringList alerts_;
    QTemporaryDir dir_;
    // The one file path both file panels return: exports write it and imports read it.
    QString path_;
    // Opened once in initTestCase and shared by every test. Each case sets its logger's state with
    // show and ends with reset.
    std::vector<std::unique_ptr<Logger>> loggers_;

    // Clears the alerts, runs the action and waits up to test_wait::kHangMs for the first alert.
    // It returns the last alert recorded by then, or an empty string on timeout.
    QString messageOf(const std::function<void()>& action) {
        alerts_.clear();
        action();
        if (!QTest::qWaitFor([&] { return !alerts_.isEmpty(); }, test_wait::kHangMs)) return {};
        return alerts_.last();
    }

    // The save as the user makes it: its last message (the result, or the check that refused it).
    QString saveMessage(ConfigurationScreen& screen) {
        // Runs the save flow and waits until the last alert is no longer a "是否" question. The
        // recording presenter answers those questions with their first button, so the last alert
        // is the result or the refusal.
        alerts_.clear();
        ConfigSaveFlow::saveConfig(screen);
        const auto done = [&] {
            return !alerts_.isEmpty() && !alerts_.last().startsWith(QStringLiteral("是否"));
        };
        if (!QTest::qWaitFor(done, test_wait::kHangMs)) return {};
        // Also waits for the serial job queues to drain, so a serial simulator read afterwards
        // holds what the save wrote. The result of this wait is ignored; a hang shows up later as
        // a mismatch.
        static_cast<void>(QTest::qWaitFor([] { return ComJobQueue::pendingEverywhere() == 0; },
                                          test_wait::kHangMs));
        return alerts_.last();
    }

    // A save counts as done only when its message starts with the success text, which may be
    // followed by notes such as a conversion.
    static bool savedOk(const QString& message) {
        return message.startsWith(QStringLiteral("参数设置成功"));
    }

    // Puts `l` into a state and shows it on its screen, as after a read.
    static bool show(Logger& l, const std::optional<usbfixture::UsbConfigFields>& usb,
                     const std::optional<ComLoggerSimulator::Settings>& com) {
        // Replaces only the parts that are given; a USB logger gets a new block and a serial
        // logger new settings. reset then loads the logger and its screen, and its result is
        // returned.
        if (usb) l.block = usbfixture::buildUsbConfigBlock(*usb);
        if (com) l.settings = *com;
        return l.reset();
    }

    // Reads what the simulator holds, not what the screen shows, so every check is made against
    // what was actually written.
    tmodel::Config modelState(const Logger& l) const {
        if (l.kind == Kind::Usb) return decodeUsb(l.usbSimulator->configBlock());
        return fromCom(l.comSimulator->settings(), l.device->hasHumidity());
    }

    tmodel::Caps caps(const Logger& l) const {
        return capsOf(*l.device, l.kind, *l.device->config());
    }

    // Returns an empty array when the file cannot be opened.
    QByteArray templateFile() const {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }
    // Does nothing when the file cannot be opened.
    void writeTemplateFile(const QByteArray& bytes) const {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
    }

    // Every setting the model names (left out or refused) must be named in the message; a sensor
    // type the template does not carry must not be.
    static QStringList naming(const tmodel::ImportResult& im, const tmodel::Template& t,
                              const tmodel::Caps& b, const tmodel::Config& before,
                              const QString& message) {
        // Checks that every setting the model lists as left out or refused is named in the import
        // message under at least one of the names namesOf gives. Returns one line per setting that
        // was not named.
        const tmodel::Kind target = b.kind;
        QStringList out;
        std::set<S> named = im.leftOut;
        // A unit left out where the logger already has the template's unit loses nothing.
        const auto tu = tmodel::unitOf(t.kind, t.values.unitCode);
        // For example, a °C template on a logger already in °C leaves nothing to lose, so the unit
        // is not demanded even when the model leaves it out.
        if (tu && tu == tmodel::unitOf(target, before.unitCode)) named.erase(S::TempUnit);
        // A logger that never shows a sensor type is told nothing of one: its second channel's
        // fields, when left out, are named instead.
        const bool sensorRow = tmodel::shownSettings(b, before).count(S::SensorType) > 0;
        if (!sensorRow) named.erase(S::SensorType);
        // Refused settings are added after the exemptions above, so a refused unit is still
        // demanded.
        for (const auto& r : im.refused) named.insert(r.setting);
        for (S s : named) {
            const QStringList names = namesOf(s, t.kind, target);
            // Settings without any label are skipped.
            if (names.isEmpty()) continue;
            bool found = false;
            // Any one of the names is enough.
            for (const QString& n : names) found = found || message.contains(n);
            if (!found)
                out << QStringLiteral("%1 %2 but not named (as %3)")
                           .arg(QString::fromStdString(tmodel::settingName(s)),
                                im.leftOut.count(s) ? "left out" : "refused", names.join(" / "));
        }
        // On a logger without the sensor row, any mention of a sensor type counts as a mismatch.
        if (!sensorRow)
            for (const QString& n : namesOf(S::SensorType, t.kind, target))
                if (message.contains(n))
                    out << QStringLiteral("Sensor type named on a logger that never shows it");
        // On a serial logger StopByButton and AllowPause share one label, so more than one
        // occurrence means the same row was named twice.
        for (const QString& n : namesOf(S::StopByButton, t.kind, target))
            if (message.count(n) > 1) out << QStringLiteral("%1 named twice").arg(n);
        return out;
    }

  private slots:
    // Registers the models, removes the pause between serial save steps, and points both file
    // panels at path_. Alerts are recorded with the first button answered. The loggers are then
    // opened once from the seed and shared by every test.
    void initTestCase() {
        LoggerModels::registerAll();
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds{0});
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("t.qvtp"));
        ConfigTemplates::setPanels([this](QWidget*, const QString&) { return path_; },
                                   [this](QWidget*) { return path_; });
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        Rng rng(seed());
        loggers_ = openAll(rng);
        for (const auto& l : loggers_) QVERIFY(l);
    }
    // Closes the loggers before removing the panels and the presenter they use.
    void cleanupTestCase() {
        loggers_.clear();
        ConfigTemplates::setPanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
    }

    // Runs every model's template on every model's logger and checks what was written against
    // tmodel's prediction. Mismatches are collected instead of failing at once, so a single run
    // reports every pair.
    void everyTemplateOnEveryLoggerKeepsEachValuesMeaning() {
        const uint32_t s = seed();
        const QByteArray only = qgetenv("QUILLMERE_TEMPLATE_MEANING_PAIR");
        QStringList mismatches;
        std::map<QString, int> byKind;
        int pairs = 0;
        // index counts every pair, including those skipped by the pair filter, so a pair draws the
        // same case whether it runs alone or with the others.
        int index = -1;
        for (const auto& a : loggers_) {
            for (const auto& b : loggers_) {
                ++index;
                const QString pairName = a->model + ">" + b->model;
                if (!only.isEmpty() && QString::fromUtf8(only) != pairName) continue;
                // Each pair seeds its own generator from the seed and its index. For seed 51, pair
                // 0 draws from 5100153.
                Rng rng(s * 100003u + uint32_t(index));
                const char* computer = kComputerZones[std::size_t(
                    between(rng, 0, int(std::size(kComputerZones)) - 1))];
                // The computer's zone is drawn per pair and held for this iteration.
                ScopedLocalZone zone(computer);
                const long long now = nowUtc();

                // The source's state, drawn, and its template.
                std::optional<usbfixture::UsbConfigFields> ua, ub;
                std::optional<ComLoggerSimulator::Settings> ca, cb;
                // Finds the source's table row and calls f with exactly one non-null pointer, or
                // with both null when the model is in neither table.
                const auto traitsA = [&](auto f) {
                    for (const UsbModelTraits& m : usb_model_table::kRows)
                        if (a->model == QString::fromUtf8(m.deviceName)) return f(&m, nullptr);
                    for (const ComModelTraits& m : com_model_table::kRows)
                        if (a->model == QString::fromUtf8(m.deviceName)) return f(nullptr, &m);
                    return f(nullptr, nullptr);
                };
                const auto traitsB = [&](auto f) {
                    for (const UsbModelTraits& m : usb_model_table::kRows)
                        if (b->model == QString::fromUtf8(m.deviceName)) return f(&m, nullptr);
                    for (const ComModelTraits& m : com_model_table::kRows)
                        if (b->model == QString::fromUtf8(m.deviceName)) return f(nullptr, &m);
                    return f(nullptr, nullptr);
                };
                // The source is drawn before the target, always in this order, so one seed gives
                // one case.
                traitsA([&](const UsbModelTraits* um, const ComModelTraits* cm) {
                    if (um) ua = usbState(rng, *um, now);
                    if (cm) ca = comState(rng, *cm);
                });
                traitsB([&](const UsbModelTraits* um, const ComModelTraits* cm) {
                    if (um) ub = usbState(rng, *um, now);
                    if (cm) cb = comState(rng, *cm);
                });
                // For a serial source the mode and zone print as −1 and the sensor type is given
                // instead.
                const QString where =
                    QStringLiteral(
                        "seed %1, pair %2 (computer %3, source %4 %5 mode %6 zone %7/%8)")
                        .arg(s)
                        .arg(pairName, QString::fromLatin1(computer),
                             ua ? unitName(tmodel::Kind::Usb, ua->tempUnits)
                                : unitName(tmodel::Kind::Serial, ca->tempUnits),
                             ua ? QString() : QStringLiteral("sensor %1").arg(ca->sensorType))
                        .arg(ua ? ua->startMode : -1)
                        .arg(ua ? ua->timeZone : -1)
                        .arg(ua ? ua->timeZoneMin : -1);

                QVERIFY2(show(*a, ua, ca), qPrintable(where));
                const tmodel::Caps capsA = caps(*a);
                const tmodel::Config stateA = modelState(*a);
                alerts_.clear();
                a->exportTemplate();
                const QByteArray bytes = templateFile();
                // The file says which kind of logger and which model it came from.
                const QMap<QString, QString> keys = raw_archive::rootEntryKinds(bytes);
                const auto recorded = ConfigTemplates::decodeTemplate(bytes);
                if (!keys.contains("TemplateKind") || !keys.contains("TemplateModel") ||
                    !recorded ||
                    recorded->templateKind != QString::fromLatin1(ua ? "usb" : "serial") ||
                    recorded->templateModel != a->model)
                    mismatches << where + ": the template does not record its kind and model";

                // The target's state is taken before the import, because the model predicts the
                // import from it.
                QVERIFY2(show(*b, ub, cb), qPrintable(where));
                const tmodel::Caps capsB = caps(*b);
                const tmodel::Config stateB = modelState(*b);
                // Puts the exported bytes back at path_ so the import reads exactly them.
                writeTemplateFile(bytes);
                const QString imported = messageOf([&] { b->importTemplate(); });
                const QString saved = saveMessage(b->screen());
                // The model's prediction: A's template from A's facts and state, then imported
                // onto B's state. It yields the screen B should show and what is left out or
                // refused.
                const tmodel::Template t = tmodel::exportTemplate(capsA, stateA);
                const tmodel::ImportResult im = tmodel::importTemplate(capsB, stateB, t);
                QStringList found;
                // After a refused save nothing is compared with the logger; the message is still
                // checked for names.
                if (!savedOk(saved)) {
                    found << QStringLiteral("the save was refused: ") + saved;
                } else {
                    // Compared over the settings the model says B's screen shows after the import.
                    found << compare(capsB, im.screen, modelState(*b),
                                     tmodel::shownSettings(capsB, im.screen));
                }
                found << naming(im, t, capsB, stateB, imported);
                // The import message is added once per pair with mismatches, its lines joined by "
                // | ".
                if (!found.isEmpty())
                    found << QStringLiteral("the import said: ") +
                                 QString(imported).replace('\n', QLatin1String(" | "));
                for (const QString& f : found) {
                    mismatches << where + ": " + f;
                    if (!f.startsWith(QStringLiteral("the import said")))
                        byKind[QString(f).remove(QRegularExpression(":.*|[0-9.-]+"))]++;
                }
                ++pairs;
            }
        }
        // The report file gets every mismatch, one per line, beyond the 400 written to the log.
        if (const QByteArray report = qgetenv("QUILLMERE_TEMPLATE_MEANING_REPORT");
            !report.isEmpty()) {
            QFile out(QString::fromLocal8Bit(report));
            if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                out.write(mismatches.join('\n').toUtf8() + '\n');
        }
        if (!mismatches.isEmpty()) {
            // The counts per kind come first, then at most 400 mismatch lines.
            for (const auto& [kind, count] : byKind)
                qWarning().noquote() << QStringLiteral("%1 × %2").arg(count).arg(kind);
            for (const QString& m : mismatches.mid(0, 400)) qWarning().noquote() << m;
        }
        QVERIFY2(mismatches.isEmpty(),
                 qPrintable(QStringLiteral("seed %1: %2 mismatches over %3 pairs")
                                .arg(s)
                                .arg(mismatches.size())
                                .arg(pairs)));
    }

    // Loggers changed meanwhile: between the screen's load and its save another program switched
    // the logger's unit, changed its calibration or scheduled a start, and the user made one
    // edit. The save is held to the model's: the result unit is the user's if the user chose one,
    // else the logger's current unit; every temperature keeps its value in a unit; a start moves
    // only with the start group; a refusal writes nothing and names the setting.
    void savesOverLoggersChangedMeanwhileKeepEachValuesMeaning() {
        // One case per logger. The logger loads, another program changes it, the user makes one
        // edit on the screen as loaded, and the save is compared with tmodel::save.
        const uint32_t s = seed();
        QStringList mismatches;
        int index = -1;
        for (const auto& l : loggers_) {
            ++index;
            // A generator per logger, seeded from the seed and the logger's index.
            Rng rng(s * 7919u + uint32_t(index));
            const char* computer =
                kComputerZones[std::size_t(between(rng, 0, int(std::size(kComputerZones)) - 1))];
            ScopedLocalZone zone(computer);
            const long long now = nowUtc();
            const bool usb = l->kind == Kind::Usb;
            std::optional<usbfixture::UsbConfigFields> uf;
            std::optional<ComLoggerSimulator::Settings> cf;
            for (const UsbModelTraits& m : usb_model_table::kRows)
                if (l->model == QString::fromUtf8(m.deviceName)) uf = usbState(rng, m, now);
            for (const ComModelTraits& m : com_model_table::kRows)
                if (l->model == QString::fromUtf8(m.deviceName)) cf = comState(rng, m);
            QVERIFY(show(*l, uf, cf));
            const tmodel::Caps c = caps(*l);
            const tmodel::Config loaded = modelState(*l);
            // The loaded unit code must map to a unit; the typed values are taken to be in it.
            const auto shownUnit = *tmodel::unitOf(c.kind, loaded.unitCode);

            // Meanwhile: another program changes the logger.
            const int change = between(rng, 0, usb ? 2 : 1);
            const char* changeName[] = {"unit switched", "calibration changed", "start scheduled"};
            if (usb) {
                usbfixture::UsbConfigFields f = *uf;
                // Switches the unit and converts every limit still below the off value, along with
                // the calibration. Limits at the off value stay. For example, a limit of 30.0 °C
                // becomes the tenths of toUnit(30.0, °C, °F).
                if (change == 0) {
                    const Unit from = f.tempUnits ? Unit::F : Unit::C;
                    const Unit to = f.tempUnits ? Unit::C : Unit::F;
                    // The off value is 300 for protocol byte 0x21 and 400 otherwise.
                    const double off = f.protocolByte == 0x21 ? 300 : 400;
                    for (double* v : {&f.tempAlarmHigh1, &f.tempAlarmHigh2, &f.tempAlarmHigh3,
                                      &f.tempAlarmLow1, &f.tempAlarmLow2})
                        if (std::fabs(*v) < off) *v = tmodel::tenths(tmodel::toUnit(*v, from, to));
                    f.calibrationTemp =
                        tmodel::tenths(tmodel::offsetToUnit(f.calibrationTemp, from, to));
                    f.tempUnits = uint8_t(1 - f.tempUnits);
                } else if (change == 1) {
                    // A new calibration from −4.0 to 4.0.
                    f.calibrationTemp = between(rng, -40, 40) / 10.0;
                } else {
                    // Schedules a start 2..300 days ahead at the current time of day. It is
                    // written as a wall clock in the logger's own zone, as usbState does.
                    f.startMode = 2;
                    const long long start = now + 86400LL * between(rng, 2, 300);
                    f.startTime =
                        civilOf(start + *tmodel::zoneOffsetSeconds({f.timeZone, f.timeZoneMin}));
                }
                // Written to the simulator only. The screen still shows the state it loaded, and
                // l->block still holds the drawn state for reset.
                l->usbSimulator->setConfigBlock(usbfixture::buildUsbConfigBlock(f));
            } else {
                ComLoggerSimulator::Settings f = *cf;
                if (change == 0) {
                    // Serial unit codes 0x13 and 0x31 swap. Only the calibration is converted,
                    // because the wire holds limits in tenths of °C whatever the unit.
                    const Unit from = f.tempUnits == 0x13 ? Unit::F : Unit::C;
                    const Unit to = from == Unit::F ? Unit::C : Unit::F;
                    f.calibrationTempTenths = int(std::lround(
                        tmodel::offsetToUnit(f.calibrationTempTenths / 10.0, from, to) * 10));
                    f.tempUnits = from == Unit::F ? 0x31 : 0x13;
                } else {
                    // A new calibration from −40 to 40 tenths.
                    f.calibrationTempTenths = between(rng, -40, 40);
                }
                l->comSimulator->setSettings(f);
            }
            // What the logger holds when the save begins; the model saves over it.
            const tmodel::Config current = modelState(*l);

            // The user's edit, typed on the screen as it was loaded.
            int edit = between(rng, 0, usb ? 3 : 2);
            const bool h1On = loaded.rows.count(S::TempHigh1) && loaded.rows.at(S::TempHigh1).on;
            // A high limit can only be typed into a row that is on; otherwise the calibration is
            // typed.
            if (edit == 0 && !h1On) edit = 1;
            const char* editName[] = {"high limit typed", "calibration typed", "unit switched",
                                      "zone changed"};
            tmodel::Edit e;
            if (edit == 0) {
                // Half a degree above the loaded limit, in the unit shown. For example, 30.0
                // becomes 30.5.
                const double v = tmodel::tenths(loaded.rows.at(S::TempHigh1).limit + 0.5);
                e.setting = S::TempHigh1;
                e.number = v;
                // The number is in the unit the screen showed when it loaded, not the unit the
                // logger holds now.
                e.typedIn = shownUnit;
                if (usb) {
                    // The form is copied, one field is changed, and the form is shown again.
                    UsbConfigForm f = l->usbScreen->form();
                    f.row(UsbAlarmRow::H1).value = fmt(v);
                    l->usbScreen->showForm(f);
                } else {
                    l->comScreen->textField("tempUpLimit")->setText(fmt(v));
                }
            } else if (edit == 1) {
                // Draws −3.0..3.0. A value equal to the loaded one is moved half a degree toward
                // zero, so it is still an edit: 1.2 becomes 0.7, −1.2 becomes −0.7, and 0.0
                // becomes 0.5.
                double v = between(rng, -30, 30) / 10.0;
                // An edit: not the value the screen already shows.
                if (loaded.tempCal && std::fabs(*loaded.tempCal - v) < 0.05)
                    v = tmodel::tenths(v + (v > 0 ? -0.5 : 0.5));
                e.setting = S::TempCal;
                e.number = v;
                e.typedIn = shownUnit;
                if (usb) {
                    UsbConfigForm f = l->usbScreen->form();
                    f.CalibrationTemp = fmt(v);
                    l->usbScreen->showForm(f);
                } else {
                    l->comScreen->textField("tempCalibration")->setText(fmt(v));
                }
            } else if (edit == 2) {
                // Selects the other unit and calls the screen's unit handler, as a change of
                // selection would.
                const Unit other = shownUnit == Unit::C ? Unit::F : Unit::C;
                e.setting = S::TempUnit;
                e.code = tmodel::unitCode(c.kind, other);
                if (usb) {
                    PopUpHelper::setSelectOption(l->usbScreen->popUp("TempUnit"), int(e.code));
                    l->usbScreen->changeTempUnit();
                } else {
                    PopUpHelper::setSelectOption(l->comScreen->selector("tempUnit"), int(e.code));
                    l->comScreen->changeTempUnit();
                }
            } else {
                // Moves the hour code 1..22 hours around the 24 codes, so it never lands on the
                // loaded hour, and keeps the minutes. This edit is drawn on USB only.
                const tmodel::Zone z{(loaded.zone->hourCode + between(rng, 1, 22)) % 24,
                                     loaded.zone->minutes};
                e.setting = S::TimeZone;
                e.zone = z;
                // Only the selection changes; no handler is called.
                PopUpHelper::setSelectOption(l->usbScreen->popUp("TimeZone"), z.hourCode);
            }

            const QString where = QStringLiteral("seed %1, %2 (computer %3): %4 meanwhile, %5")
                                      .arg(s)
                                      .arg(l->model, QString::fromLatin1(computer),
                                           QString::fromLatin1(changeName[change]),
                                           QString::fromLatin1(editName[edit]));
            const QString saved = saveMessage(l->screen());
            // The model's save from the facts, the state as loaded, the state now and the single
            // edit. The screen's save above must match it.
            const tmodel::SaveResult expected = tmodel::save(c, loaded, current, {e}, now);
            const tmodel::Config got = modelState(*l);
            QStringList found;
            // When the model writes, the logger must hold the model's result. If the model notes a
            // conversion, a bare success message is a mismatch.
            if (expected.written) {
                if (!savedOk(saved))
                    found << QStringLiteral("the save was refused: ") + saved;
                else
                    found << compare(c, expected.logger, got,
                                     tmodel::shownSettings(c, expected.logger));
                // A conversion is said.
                if (savedOk(saved) && !expected.notes.empty() &&
                    saved == QStringLiteral("参数设置成功"))
                    found << QStringLiteral("a conversion was made and not said");
            } else {
                // When the model refuses, the save must fail too, and the logger must still hold
                // what it held before the save.
                if (savedOk(saved))
                    found << QStringLiteral("saved, but the model refuses: ") +
                                 QString::fromStdString(expected.refused.at(0).message);
                found << compare(c, current, got, tmodel::shownSettings(c, current));
            }
            for (const QString& f : found) mismatches << where + ": " + f;
            // The next case starts from the logger as drawn.
            QVERIFY(l->reset());
        }
        for (const QString& m : mismatches) qWarning().noquote() << m;
        QVERIFY2(
            mismatches.isEmpty(),
            qPrintable(QStringLiteral("seed %1: %2 mismatches").arg(s).arg(mismatches.size())));
    }

    // Old templates (files that record no kind) and hand-edited files, each a fixture of its own.
    void oldAndHandEditedTemplatesKeepEachValuesMeaning_data() {
        // Each fixture's name picks its source, its target and the edit made to the file.
        QTest::addColumn<QString>("fixture");
        for (const char* name :
             {"old serial template of a Nerin-2 into a Nerin-34",
              "old serial template with unit byte 0x00 into a Wexa477Q",
              "old USB template of a Nerin-84 (no password) into a Wexa477Q",
              "interval of 10^9 s into a Wexa477Q", "interval of 10^9 s into a Nerin-34",
              "start delay of 10^8 s into a Wexa477Q", "time zone 99 into a Wexa477Q",
              "unit code 7 into a Wexa477Q", "high limit 9999 into a Wexa477Q",
              "PDF language 250 into a Wexa477Q", "interval and description missing",
              "serial template with unit byte 0x00 into a Wexa477Q",
              "serial template with unit byte 0x00 into a Nerin-34"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Builds the file a fixture names, imports it onto the target and saves. The result is held to
    // the model's import of the same template, edited the same way.
    void oldAndHandEditedTemplatesKeepEachValuesMeaning() {
        QFETCH(QString, fixture);
        // A zone with 45 minutes, so a zone applied wrongly also moves the minutes.
        ScopedLocalZone zone("Asia/Kathmandu");
        const long long now = nowUtc();
        // A draw of its own for each fixture, the same in every run (qHash is seeded per process).
        uint32_t salt = 0;
        // A multiply-by-31 hash of the name, the same in every run.
        for (const QChar ch : fixture) salt = salt * 31u + ch.unicode();
        Rng rng(seed() + salt);
        const auto find = [&](const char* name) -> Logger* {
            for (const auto& l : loggers_)
                if (l->model == QString::fromUtf8(name)) return l.get();
            return nullptr;
        };
        // Names containing "serial" or "Nerin-34" have a serial source. For example, "interval of
        // 10^9 s into a Nerin-34" runs Nerin-34 into Nerin-34.
        const bool oldFile = fixture.startsWith("old");
        const bool serialSource = fixture.contains("serial") || fixture.contains("Nerin-34");
        const char* sourceName = fixture.contains("Nerin-2 ")   ? "Nerin-2"
                                 : fixture.contains("Nerin-84") ? "Nerin-84"
                                 : serialSource                 ? "Nerin-34"
                                                                : "Wexa477Q";
        // The target is Nerin-34 only when the name ends with it; otherwise it is Wexa477Q.
        const char* targetName = fixture.endsWith("Nerin-34") ? "Nerin-34" : "Wexa477Q";
        Logger* a = find(sourceName);
        Logger* b = find(targetName);
        QVERIFY(a && b);

        // The source is drawn with its alarms on and the target with its alarms off. Whatever a
        // refused temperature group takes along with it then changes the target visibly.
        const auto draw = [&](Logger& l, bool forSource) {
            std::optional<usbfixture::UsbConfigFields> uf;
            std::optional<ComLoggerSimulator::Settings> cf;
            // A source with its alarms on, and a logger whose alarms are off: what a refused
            // temperature group may take along with it shows.
            const bool alarmsWanted = forSource;
            for (const UsbModelTraits& m : usb_model_table::kRows) {
                if (l.model != QString::fromUtf8(m.deviceName)) continue;
                uf = usbState(rng, m, now);
                while ((uf->tempAlarmType != 0) != alarmsWanted) uf = usbState(rng, m, now);
            }
            for (const ComModelTraits& m : com_model_table::kRows)
                if (l.model == QString::fromUtf8(m.deviceName)) cf = comState(rng, m);
            // A start-delay fixture puts the source in start mode 1, where the delay is in force.
            if (uf && forSource && fixture.contains("start delay")) uf->startMode = 1;
            // The target's password flag follows whether the model supports a password.
            if (uf && !forSource) uf->passwordEnabled = l.device->isSupportPassowrd();
            return show(l, uf, cf);
        };
        QVERIFY(draw(*a, true));
        const tmodel::Caps capsA = caps(*a);
        const tmodel::Config stateA = modelState(*a);
        tmodel::Template t = tmodel::exportTemplate(capsA, stateA);
        std::shared_ptr<DeviceConfig> file;
        // This fixture uses the source's whole configuration instead of an export. The model's
        // template carries everything shown, plus the password and the second channel.
        if (fixture.contains("USB template of a Nerin-84")) {
            // An old USB export: the logger's whole configuration.
            file = a->device->config()->copy();
            t.carried = tmodel::shownSettings(capsA, stateA);
            t.carried.insert({S::Password, S::Ch2High, S::Ch2Low, S::Ch2Cal});
        } else {
            alerts_.clear();
            // Every other fixture starts from the template the source's screen exports.
            a->exportTemplate();
            file = ConfigTemplates::decodeTemplate(templateFile());
            QVERIFY(file);
        }
        // An old file records no kind, model or format. The model's template is told so, together
        // with what such files held by the source's kind.
        if (oldFile) {
            file->templateKind.reset();
            file->templateModel.reset();
            file->templateFormat.reset();
            t.recorded = false;
            t.holdsUsbOnlyKeys = !serialSource;
            t.holdsStation = serialSource;
            t.holdsAlarmRows = serialSource;
        }
        // Old serial exports are rebuilt with station 3, the alarm rows set to 300, and zeros in
        // every other field listed. The model's template receives the same values, and they are
        // marked as carried.
        if (oldFile && serialSource) {
            // What old serial exports held: the station, the alarm rows it only fills in, and
            // zeros for every setting its model did not show.
            file->station = 3;
            file->TempAlarmType = 0;
            file->TempAlarmHigh2 = 300;
            file->TempAlarmHigh3 = 300;
            file->TempAlarmLow2 = 300;
            file->HumiAlarmHigh = 0;
            file->HumiAlarmLow = 0;
            file->CalibrationHumi = 0;
            file->sensorType = 0;
            file->StorageMode = 0;
            file->IntervalShortened = 0;
            file->TimeShow = 0;
            file->WarningInterval = 0;
            t.values.rows[S::Ch2High] = {true, 0, 0, 0};
            t.values.rows[S::Ch2Low] = {true, 0, 0, 0};
            t.values.ch2Cal = 0;
            t.values.ch2 = tmodel::Channel2::Humidity;
            for (S z : {S::SensorType, S::StorageMode, S::IntervalShortened, S::TimeShow,
                        S::WarningInterval})
                t.values.ints[z] = 0;
            t.values.ints[S::Station] = 3;
            t.carried.insert({S::Ch2High, S::Ch2Low, S::Ch2Cal, S::SensorType, S::StorageMode,
                              S::IntervalShortened, S::TimeShow, S::WarningInterval, S::Station});
        }
        // Exactly one change per fixture, made to both the file and the model's template so the
        // two describe the same contents.
        if (fixture.contains("unit byte 0x00")) {
            file->TempUnits = 0;
            t.values.unitCode = 0;
        } else if (fixture.contains("10^9")) {
            file->Interval = 1000000000;
            t.values.ints[S::Interval] = 1000000000;
        } else if (fixture.contains("10^8")) {
            file->StartDelay = 100000000;
            t.values.ints[S::StartDelay] = 100000000;
        } else if (fixture.contains("zone 99")) {
            file->TimeZone = 99;
            // These fixtures take a USB source, whose template holds a zone.
            t.values.zone->hourCode = 99;
        } else if (fixture.contains("unit code 7")) {
            file->TempUnits = 7;
            t.values.unitCode = 7;
        } else if (fixture.contains("9999")) {
            file->TempAlarmHigh1 = 9999;
            file->TempAlarmType = 2;
            // Alarm type 2 puts the file's alarms on. The model's row is on at 9999 and keeps its
            // delay and type.
            t.values.rows[S::TempHigh1] = {true, 9999, t.values.rows[S::TempHigh1].delaySec,
                                           t.values.rows[S::TempHigh1].zoneType};
        } else if (fixture.contains("PDF language")) {
            file->PDFLanguage = 250;
            t.values.ints[S::PDFLanguage] = 250;
        } else if (fixture.contains("missing")) {
            // The fields are removed from the file and no longer carried by the model's template.
            file->Interval.reset();
            file->TravelDesc.reset();
            t.carried.erase(S::Interval);
            t.carried.erase(S::TripDesc);
        }
        writeTemplateFile(KeyedArchiver::archivedDataWithRootObject(*file));

        // The target is drawn after the file is built, from the same generator.
        QVERIFY(draw(*b, false));
        const tmodel::Caps capsB = caps(*b);
        const tmodel::Config stateB = modelState(*b);
        // The file is written again right before the import, after the target's reset.
        writeTemplateFile(KeyedArchiver::archivedDataWithRootObject(*file));
        const QString imported = messageOf([&] { b->importTemplate(); });
        const QString saved = saveMessage(b->screen());
        // The same checks as for a pair, but one fixture fails at once and carries the import's
        // message.
        const tmodel::ImportResult im = tmodel::importTemplate(capsB, stateB, t);
        QStringList found;
        if (!savedOk(saved))
            found << QStringLiteral("the save was refused: ") + saved;
        else
            found << compare(capsB, im.screen, modelState(*b),
                             tmodel::shownSettings(capsB, im.screen));
        found << naming(im, t, capsB, stateB, imported);
        for (const QString& f : found) qWarning().noquote() << fixture + ": " + f;
        QVERIFY2(found.isEmpty(), qPrintable(fixture + ": " + found.join("; ") +
                                             QStringLiteral(" (import said: ") + imported + ")"));
    }
};

// QTEST_MAIN calls initMain before the application object exists, so the language is set before
// any screen is made.
QTEST_MAIN(TemplateMeaningTest)
#include "TemplateMeaning_qtest.moc"
