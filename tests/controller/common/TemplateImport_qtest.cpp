// A template changes only what it should, on every model pair, through the screens as the
// program runs them: each model's screen exports a template of a logger holding random settings;
// each model's screen then imports every template over a logger holding other random settings
// and saves. Whatever the logger receives outside the settings both models have and the target
// offers is what it held before (USB: bit for bit of the block; serial: setting for setting of
// the simulated logger), and every setting of the template that was left out is named.
//
// The cases are drawn from a fixed seed; QUILLMERE_TEMPLATE_SEED replays or varies it, and every
// failure names the seed and the pair.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <variant>

#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/ConfigSaveFlow.h"
#include "controller/common/ConfigTemplates.h"
#include "controller/common/TemplateSettings.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/UsbConfigCodec.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModels.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModels.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "until/ArchiveClassRegistry.h"
#include "until/StringHelper.h"
#include "until/ViewControllerHelper.h"

namespace {

using Kind = ConfigurationScreen::Kind;
using C = DeviceConfig;
using Rng = std::mt19937;

// Returns one of the listed values, each with the same chance.
template <class T>
T pick(Rng& rng, std::initializer_list<T> values) {
    std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
    return *(values.begin() + d(rng));
}
// A uniform integer from low to high, both ends included.
int between(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool coin(Rng& rng) {
    return between(rng, 0, 1) == 1;
}
// Draws a random length from 1 to maxLength and fills it from kChars. sizeof counts the closing
// zero, so -2 is the index of the last visible character. A space at either end is replaced, so
// the text never starts or ends with a space.
std::string words(Rng& rng, int maxLength) {
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789 -.";
    std::string out;
    const int n = between(rng, 1, maxLength);
    for (int i = 0; i < n; ++i) out += kChars[between(rng, 0, int(sizeof(kChars)) - 2)];
    if (out.front() == ' ') out.front() = 'X';
    if (out.back() == ' ') out.back() = 'Y';
    return out;
}

// ---- what a USB logger holds, as a user of such a logger would have set it ----

usbfixture::UsbConfigFields usbFields(Rng& rng, const UsbModelTraits& model) {
    // Models with extended info start from the KIV_6Y field set and get five 0/1 switches redrawn.
    // Every later draw runs in a fixed order, so reordering any draw changes every case a seed
    // produces.
    usbfixture::UsbConfigFields f;
    if (model.rules.extendedInfo) {
        f = usbfixture::kiv6yConfigFields();
        f.backLightTimeShow = uint8_t(between(rng, 0, 1));
        f.keyTone = uint8_t(between(rng, 0, 1));
        f.alarmTone = uint8_t(between(rng, 0, 1));
        f.warningInterval = uint8_t(between(rng, 0, 1));
        f.intervalShortened = uint8_t(between(rng, 0, 1));
    }
    f.serial = "QM" + std::to_string(between(rng, 100000, 999999));
    f.travelNum = words(rng, 7);
    f.travelDesc = words(rng, 60);
    f.intervalSeconds = pick(rng, {60, 120, 300, 600, 900, 3600, 7200});
    f.tempUnits = uint8_t(between(rng, 0, 1));
    // The protocol byte picks the value written for an unused alarm limit: ±300 for 0x21 and ±400
    // for the other two.
    f.protocolByte = pick(rng, {0x21, 0x30, 0x36});
    const double off = f.protocolByte == 0x21 ? 300 : 400;
    f.pdfLanguage = uint8_t(between(rng, 0, 1));
    f.loopWhenFull = coin(rng);
    f.multiBoot = coin(rng);
    f.temporaryPdf = coin(rng);
    f.ledFlashing = uint8_t(between(rng, 0, 1));
    f.timeShow = uint8_t(between(rng, 0, 5));
    f.startMode = uint8_t(between(rng, 0, 1));
    // The start delay is a whole number of minutes from 0 to 11 h 59 min, which is 0 to 43140 s.
    f.startDelaySeconds = 60 * between(rng, 0, 11 * 60 + 59);
    f.stopMode = uint8_t(between(rng, 0, 3));
    f.timeZone = uint8_t(between(rng, 0, 23));
    f.timeZoneMin = uint8_t(pick(rng, {0, 15, 30, 45}));
    // A password is turned on only for models that report password support, and then only half the
    // time.
    f.passwordEnabled = model.isSupportPassowrd.value_or(false) && coin(rng);
    f.password = std::to_string(between(rng, 100000, 999999));
    const bool fahrenheit = f.tempUnits == 1;
    // Converts a Celsius limit to the logger's unit, rounding to a tenth in Fahrenheit; for
    // example 21.3 becomes 70.34 and then 70.3.
    const auto inUnit = [&](double celsius) {
        return fahrenheit ? std::round((celsius * 1.8 + 32) * 10) / 10 : celsius;
    };
    f.calibrationTemp = between(rng, -45, 45) / 10.0;
    f.calibrationHumi = between(rng, -150, 150) / 10.0;
    // Alarms: off, or the first pair with the second and third rows now and then.
    const bool alarms = coin(rng) || coin(rng);
    f.tempAlarmType = alarms ? 2 : 0;
    f.humiAlarmType = alarms ? 1 : 0;
    // The first high limit is drawn from 5.0..35.0 °C and the low limit from -20.0..4.0 °C. The
    // second pair lies a further 2.0..10.0 beyond them.
    const double h1 = between(rng, 50, 350) / 10.0;
    const double l1 = between(rng, -200, 40) / 10.0;
    f.tempAlarmHigh1 = alarms ? inUnit(h1) : off;
    f.tempAlarmLow1 = alarms ? inUnit(l1) : -off;
    // coin is drawn only when alarms are on, so the number of random draws, and with it every
    // later value, depends on that result.
    const bool second = alarms && coin(rng);
    f.tempAlarmHigh2 = second ? inUnit(h1 + between(rng, 20, 100) / 10.0) : off;
    f.tempAlarmLow2 = second ? inUnit(l1 - between(rng, 20, 100) / 10.0) : -off;
    f.tempAlarmHigh3 = off;
    // Alarm delays are multiples of 10 s from 0 to 32400 s (9 × 360 × 10).
    const auto delay = [&] { return 10 * between(rng, 0, 9 * 360); };
    f.tempAlarmHighDelay1 = alarms ? delay() : 0;
    f.tempAlarmLowDelay1 = alarms ? delay() : 0;
    f.tempAlarmHighDelay2 = second ? delay() : 0;
    f.tempAlarmLowDelay2 = second ? delay() : 0;
    f.tempAlarmHighDelay3 = 0;
    f.th1Type = uint8_t(between(rng, 0, 1));
    f.tl1Type = uint8_t(between(rng, 0, 1));
    f.th2Type = second ? uint8_t(between(rng, 0, 1)) : 0;
    f.tl2Type = second ? uint8_t(between(rng, 0, 1)) : 0;
    f.th3Type = 0;
    // Humidity limits and delays are drawn only for humidity models with alarms on; other models
    // keep the unused value.
    const bool humidity = alarms && model.hasHumidity.value_or(false);
    f.humiAlarmHigh = humidity ? between(rng, 600, 950) / 10.0 : off;
    f.humiAlarmLow = humidity ? between(rng, 50, 550) / 10.0 : off;
    f.humiAlarmHighDelay = humidity ? delay() : 0;
    f.humiAlarmLowDelay = humidity ? delay() : 0;
    f.hhType = humidity ? uint8_t(between(rng, 0, 1)) : 0;
    f.hlType = humidity ? uint8_t(between(rng, 0, 1)) : 0;
    return f;
}

// ---- what a serial logger holds ----

ComLoggerSimulator::Settings comSettings(Rng& rng, const ComModelTraits& model) {
    ComLoggerSimulator::Settings s;
    // The serial settings are drawn in a fixed order from the same generator as the USB ones, so
    // one seed fixes every logger.
    s.station = between(rng, 1, 254);
    s.intervalSeconds = pick(rng, {60, 120, 300, 600, 3600, 7200});
    s.tempUnits = pick(rng, {0x13, 0x31});
    s.tempHighTenths = int16_t(between(rng, 50, 350));
    s.tempLowTenths = int16_t(between(rng, -300, 40));
    s.stopMode = pick(rng, {0x13, 0x31});
    s.travelDesc = QByteArray::fromStdString(words(rng, 80));
    s.startDelay = pick(rng, {0x00, 0x01, 0x10, 0x21, 0x40, 0x51, 0x60});
    s.keyTone = pick(rng, {0x13, 0x31});
    s.alarmTone = pick(rng, {0x13, 0x31});
    s.calibrationTempTenths = between(rng, -40, 40);
    s.humiHighTenths = int16_t(between(rng, 600, 950));
    s.humiLowTenths = int16_t(between(rng, 50, 550));
    s.calibrationHumiTenths = int16_t(between(rng, -150, 150));
    s.storageMode = pick(rng, {0x13, 0x31});
    // Only double-temperature models draw a sensor type other than 19.
    s.sensorType = model.isSuportDoubleTemp.value_or(false) ? pick(rng, {19, 21, 49}) : 19;
    // With sensor type 21, the second channel's limits and calibration are redrawn in temperature
    // ranges, like the first channel's.
    if (s.sensorType == 21) {
        // A second temperature probe in the second channel.
        s.humiHighTenths = int16_t(between(rng, 50, 350));
        s.humiLowTenths = int16_t(between(rng, -300, 40));
        s.calibrationHumiTenths = int16_t(between(rng, -40, 40));
    }
    s.intervalShortened = pick(rng, {0x13, 0x31});
    s.timeShow = pick(rng, {0x13, 0x31});
    s.warningInterval = between(rng, 0, 1);
    s.dailyExtremum = pick(rng, {0x13, 0x31});
    return s;
}

// ---- which bytes a setting writes (USB), found from the codec by changing its fields ----

using Member = std::variant<std::optional<int> C::*, std::optional<float> C::*,
                            std::optional<QString> C::*, std::optional<QDateTime> C::*>;

// Maps a template setting to the DeviceConfig members it writes on a USB logger. An unknown key
// maps to no member and so allows no byte to change.
std::vector<Member> usbMembers(const QString& key) {
    static const std::map<QString, std::vector<Member>> table{
        {"TravelNum", {&C::TravelNum}},
        {"TravelDesc", {&C::TravelDesc}},
        {"Interval", {&C::Interval}},
        {"TempUnits", {&C::TempUnits}},
        {"ProbeType", {&C::TProbeType, &C::HProbeType}},
        {"CalibrationTemp", {&C::CalibrationTemp}},
        {"CalibrationHumi", {&C::CalibrationHumi}},
        {"LoopWhenFull", {&C::LoopWhenFull}},
        {"MultiBoot", {&C::MultiBoot}},
        {"TemporaryPDF", {&C::TemporaryPDF}},
        {"PDFLanguage", {&C::PDFLanguage}},
        {"AllowPause", {&C::AllowPause}},
        {"LedFlashing", {&C::LedFlashing}},
        {"TimeShow", {&C::TimeShow}},
        {"StartMode", {&C::StartMode, &C::StartTime}},
        {"StartDelay", {&C::StartDelay}},
        {"TempAlarms",
         {&C::TempAlarmType, &C::HumiAlarmType, &C::TempAlarmHigh1, &C::TempAlarmHigh2,
          &C::TempAlarmHigh3, &C::TempAlarmLow1, &C::TempAlarmLow2, &C::TempAlarmHighDelay1,
          &C::TempAlarmHighDelay2, &C::TempAlarmHighDelay3, &C::TempAlarmLowDelay1,
          &C::TempAlarmLowDelay2, &C::TH1Type, &C::TH2Type, &C::TH3Type, &C::TL1Type, &C::TL2Type}},
        {"HumiAlarms",
         {&C::HumiAlarmHigh, &C::HumiAlarmLow, &C::HumiAlarmHighDelay, &C::HumiAlarmLowDelay,
          &C::HHType, &C::HLType}},
        {"Password", {&C::isPasswordEnable, &C::Password}},
        // The zone also moves the start time, which the logger keeps in its own zone.
        {"TimeZone", {&C::TimeZone, &C::TimeZoneMin, &C::StartTime}},
        {"BackLight", {&C::backLightTimeShow}},
        {"KeyTone", {&C::KeyTone}},
        {"Alarmtone", {&C::Alarmtone}},
        {"WarningInterval", {&C::WarningInterval}},
        {"IntervalShortened", {&C::IntervalShortened}},
    };
    const auto it = table.find(key);
    return it == table.end() ? std::vector<Member>{} : it->second;
}

// The bits of the written part that `change` moves, over the block the logger holds (with
// `wholeBytes`, every bit of a byte it moves: texts and dates, whose values cannot be made to
// cover every bit).
void markChanged(std::vector<uint8_t>& mask, const std::vector<uint8_t>& block, bool humidity,
                 const std::function<void(C&)>& change, bool wholeBytes = false) {
    // The logger's block is decoded, changed and encoded again over a copy of the block. XOR with
    // the original then gives the bits the change moved in the written part, and these are OR-ed
    // into the mask. For example, 0x31 written as 0x35 adds 0x04; with wholeBytes, that byte adds
    // 0xff instead.
    auto config = UsbConfigCodec::initWithBuf(block, humidity);
    change(*config);
    std::vector<uint8_t> written = block;
    UsbConfigCodec::toBuf(*config, written, humidity);
    for (std::size_t i = 0; i < usbfixture::kConfigWriteSize; ++i) {
        const auto moved = uint8_t(written[i] ^ block[i]);
        mask[i] |= wholeBytes && moved ? uint8_t(0xff) : moved;
    }
}

// Builds the mask of bits a save may change for the taken keys. Each member of a key is set, one
// value at a time, to a spread of values (single bits, alternating patterns, extremes and
// negatives), so that every bit the codec can reach differs from the block in at least one of
// them. A bit that stays clear must equal the old block after the save.
std::vector<uint8_t> allowedBits(const std::vector<uint8_t>& block, bool humidity,
                                 const QSet<QString>& keys) {
    std::vector<uint8_t> mask(usbfixture::kConfigWriteSize, 0);
    for (const QString& key : keys) {
        // For the stop mode, only the lowest bit is flipped, so just that bit is allowed.
        if (key == QLatin1String("StopMode")) {  // the stop button's bit only
            markChanged(mask, block, humidity,
                        [](C& c) { c.StopMode = c.StopMode.value_or(0) ^ 1; });
            continue;
        }
        for (const Member& m : usbMembers(key)) {
            std::visit(
                [&](auto member) {
                    using T = typename std::remove_reference_t<decltype(C().*member)>::value_type;
                    std::vector<T> values;
                    if constexpr (std::is_same_v<T, int>) {
                        values = {0,      1,      2,      3,          5,      7,      0xf,
                                  0x1f,   0x3f,   0x7f,   0xff,       0x5555, 0xaaaa, 0x7fff,
                                  0xffff, 655350, 327670, 0x7fffffff, -1,     -32768};
                    } else if constexpr (std::is_same_v<T, float>) {
                        values = {0.0f,     0.1f,    -0.1f,    99.9f,  -99.9f, 3276.7f,
                                  -3276.7f, 1638.3f, -1638.3f, 819.1f, -819.1f};
                    } else if constexpr (std::is_same_v<T, QString>) {
                        // An empty text and two 120-character texts of different letters move the
                        // bytes a text field can fill.
                        values = {QString(), QString(120, QLatin1Char('Z')),
                                  QString(120, QLatin1Char('y'))};
                    } else {
                        values = {QDateTime(QDate(2099, 12, 28), QTime(23, 59, 59)),
                                  QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0))};
                    }
                    // Texts and dates allow whole bytes, since their values cannot be made to
                    // reach every bit.
                    constexpr bool whole =
                        std::is_same_v<T, QString> || std::is_same_v<T, QDateTime>;
                    for (const T& v : values)
                        markChanged(
                            mask, block, humidity, [&](C& c) { c.*member = v; }, whole);
                },
                m);
        }
    }
    // What every write sets: the configuration time (the clock of the moment) and the
    // after-stop count (the KIV_6Y layout takes its halves back elsewhere).
    for (std::size_t i = 0x28; i <= 0x2e; ++i) mask[i] = 0xff;
    for (std::size_t i : {0x4a, 0x4b, 0x5c, 0x5d}) mask[i] = 0xff;
    return mask;
}

// ---- the serial settings a setting writes ----

QStringList comSettingsOf(const QString& key) {
    // Maps a template setting to the simulator fields a serial save may change for it; an unknown
    // key allows none.
    static const std::map<QString, QStringList> table{
        {"TravelDesc", {"travelDesc"}},
        // Below one minute the shortened interval is switched off with it.
        {"Interval", {"intervalSeconds", "intervalShortened"}},
        {"AllowPause", {"stopMode"}},
        {"StartDelay", {"startDelay"}},
        {"TempUnits", {"tempUnits"}},
        {"Alarmtone", {"alarmTone"}},
        {"KeyTone", {"keyTone"}},
        {"TempHigh", {"tempHighTenths"}},
        {"TempLow", {"tempLowTenths"}},
        {"CalibrationTemp", {"calibrationTempTenths"}},
        {"WarningInterval", {"warningInterval"}},
        {"TimeShow", {"timeShow"}},
        {"IntervalShortened", {"intervalShortened"}},
        {"StorageMode", {"storageMode"}},
        {"DailyExtremum", {"dailyExtremum"}},
        {"SensorType", {"sensorType"}},
        {"HumiHigh", {"humiHighTenths"}},
        {"HumiLow", {"humiLowTenths"}},
        {"CalibrationHumi", {"calibrationHumiTenths"}},
    };
    const auto it = table.find(key);
    return it == table.end() ? QStringList{} : it->second;
}

// Names every simulator field that differs between a and b, using the macro to turn each field
// into its name. station, firmwareTenths, deviceStatus, power and serial appear in no entry of
// comSettingsOf, so any change to them fails the check.
QStringList comDifferences(const ComLoggerSimulator::Settings& a,
                           const ComLoggerSimulator::Settings& b) {
    QStringList out;
#define QM_SETTING(name) \
    if (a.name != b.name) out << QStringLiteral(#name)
    QM_SETTING(station);
    QM_SETTING(firmwareTenths);
    QM_SETTING(intervalSeconds);
    QM_SETTING(tempHighTenths);
    QM_SETTING(tempLowTenths);
    QM_SETTING(deviceStatus);
    QM_SETTING(stopMode);
    QM_SETTING(power);
    QM_SETTING(travelDesc);
    QM_SETTING(serial);
    QM_SETTING(startDelay);
    QM_SETTING(keyTone);
    QM_SETTING(alarmTone);
    QM_SETTING(tempUnits);
    QM_SETTING(calibrationTempTenths);
    QM_SETTING(humiHighTenths);
    QM_SETTING(humiLowTenths);
    QM_SETTING(calibrationHumiTenths);
    QM_SETTING(storageMode);
    QM_SETTING(sensorType);
    QM_SETTING(intervalShortened);
    QM_SETTING(timeShow);
    QM_SETTING(warningInterval);
    QM_SETTING(dailyExtremum);
#undef QM_SETTING
    return out;
}

// ---- what each model offers, from its capability answers (not from the screen) ----

QSet<QString> usbOffer(const Device& d, const DeviceConfig& c) {
    // The settings every USB model is expected to offer. The capability checks below add the rest,
    // and the result must equal what the screen offers.
    QSet<QString> s{"TravelNum",       "TravelDesc",   "Interval",    "TempUnits",
                    "CalibrationTemp", "TemporaryPDF", "PDFLanguage", "StartMode",
                    "StartDelay",      "StopMode",     "TempAlarms",  "TimeZone"};
    const ModelRules rules = d.modelRules();
    if (d.isProbeTypeSet() || rules.extendedInfo) s << "ProbeType";
    if (d.hasHumidity())
        s << "CalibrationHumi"
          << "HumiAlarms";
    if (d.isSupportLoopWhenFull() || (d.isSupportRecordMode() && !d.isRemoveRecordMode()))
        s << "LoopWhenFull";
    if (d.isSupportMultiBoot()) s << "MultiBoot";
    // LED flashing also needs protocol version 3 in the logger's config, not just the device flag.
    if (d.isLedFlashing() && c.protolVer == 3) s << "LedFlashing";
    if (d.isSupportShowTime() && !d.isRemoveShowTime()) s << "TimeShow";
    if (d.isSupportPassowrd()) s << "Password";
    if (rules.extendedInfo)
        s << "BackLight"
          << "KeyTone"
          << "Alarmtone"
          << "WarningInterval"
          << "IntervalShortened";
    return s;
}

QSet<QString> comOffer(const Device& d, const DeviceConfig& c) {
    // The serial settings offered on every model; additional-block, double-temperature and
    // humidity models add theirs below.
    QSet<QString> s{"TravelDesc", "Interval", "AllowPause", "StartDelay", "TempUnits",
                    "Alarmtone",  "KeyTone",  "TempHigh",   "TempLow",    "CalibrationTemp"};
    if (d.isSupportAdditional()) {
        s << "WarningInterval"
          << "TimeShow"
          << "IntervalShortened"
          << "StorageMode";
        // Daily extremes are offered only when the config has comProtolVer 1 and dailyExtremum
        // tests true.
        if (c.comProtolVer == 1 && c.dailyExtremum) s << "DailyExtremum";
    }
    if (d.isSuportDoubleTemp()) s << "SensorType";
    if (d.hasHumidity())
        s << "HumiHigh"
          << "HumiLow"
          << "CalibrationHumi";
    return s;
}

// One logger of one model behind its simulator, and its configuration screen.
struct Logger {
    QString model;
    Kind kind = Kind::Usb;
    // USB
    std::shared_ptr<UsbLoggerSimulator> usbSimulator;
    std::vector<uint8_t> block;
    // serial
    std::unique_ptr<ComLoggerSimulator> comSimulator;
    ComLoggerSimulator::Settings settings;

    std::shared_ptr<Device> device;
    std::unique_ptr<DeviceConfigViewController> usbScreen;
    std::unique_ptr<ComDeviceConfigViewController> comScreen;

    // Returns the USB screen if there is one, otherwise the serial screen.
    ConfigurationScreen& screen() {
        if (usbScreen) return *usbScreen;
        return *comScreen;
    }
    // The logger as it was made, read again, and shown as after a read.
    bool reset() {
        if (kind == Kind::Usb) {
            usbSimulator->setConfigBlock(block);
        } else {
            comSimulator->setSettings(settings);
        }
        if (!device->readSetting()) return false;
        if (usbScreen) usbScreen->setupView();
        if (comScreen) comScreen->setupView();
        return true;
    }
};

// Returns nullptr when the registry cannot make a UsbDevice of the class or the first read fails;
// the caller verifies the result.
std::unique_ptr<Logger> openUsb(const UsbModelTraits& model, Rng& rng) {
    auto l = std::make_unique<Logger>();
    l->model = QString::fromUtf8(model.deviceName);
    l->kind = Kind::Usb;
    auto device = std::dynamic_pointer_cast<UsbDevice>(
        ArchiveClassRegistry::sharedInstance().make(QString::fromLatin1(model.className)));
    if (!device) return nullptr;
    usbfixture::UsbConfigFields fields = usbFields(rng, model);
    // Extended-info models get their own device name written into the block.
    if (model.rules.extendedInfo) fields.deviceName = model.deviceName;
    l->block = usbfixture::buildUsbConfigBlock(fields);
    l->usbSimulator = std::make_shared<UsbLoggerSimulator>(
        l->block, usbfixture::buildUsbStatisticsBlock(usbfixture::UsbStatisticsFields{}));
    device->setTiming(UsbTiming::immediate(std::chrono::milliseconds{200}));
    device->attachTransport(l->usbSimulator->connect());
    if (!device->readSetting()) return nullptr;
    // The device is marked as connecting only after a successful read, and then handed to a new
    // screen.
    device->setIsConnecting(true);
    l->device = device;
    l->usbScreen = std::make_unique<DeviceConfigViewController>();
    l->usbScreen->setDeviceList({device});
    l->usbScreen->loadViewIfNeeded();
    return l;
}

std::unique_ptr<Logger> openCom(const ComModelTraits& model, Rng& rng) {
    auto l = std::make_unique<Logger>();
    l->model = QString::fromUtf8(model.deviceName);
    l->kind = Kind::Com;
    // The serial simulator is started, and the device is opened on the simulator's slave path.
    l->comSimulator = std::make_unique<ComLoggerSimulator>(model.code);
    l->settings = comSettings(rng, model);
    l->comSimulator->setSettings(l->settings);
    QString error;
    if (!l->comSimulator->start(&error)) return nullptr;
    l->device = ComDevice::initWithCom({l->comSimulator->slavePath()}, ComTiming::immediate());
    if (!l->device) return nullptr;
    l->device->setIsConnecting(true);
    l->comScreen = std::make_unique<ComDeviceConfigViewController>();
    l->comScreen->setDeviceList({l->device});
    l->comScreen->loadViewIfNeeded();
    return l;
}

// One exported template: its file bytes, the kind and model that made it, and the keys it holds.
// interval and description are decoded from the bytes, because every save must end with these two
// values.
struct Template {
    QString model;
    Kind kind = Kind::Usb;
    QByteArray bytes;
    QSet<QString> offered;  // what the source screen offered, so what the template holds
    int interval = 0;
    QString description;
};

uint32_t seed() {
    const QByteArray env = qgetenv("QUILLMERE_TEMPLATE_SEED");
    // Without the environment variable the seed is 38. A value that does not parse as a number
    // gives 0 from toUInt.
    return env.isEmpty() ? 38u : env.toUInt();
}

}  // namespace

class TemplateImportTest : public QObject {
    Q_OBJECT

  public:
    // The test language is set here, so the alert texts match the Chinese literals compared below.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    // Filled by the alert presenter installed in initTestCase; each wait below watches this list.
    QStringList alerts_;
    QTemporaryDir dir_;
    // The single file path that both the export panel and the import panel return.
    QString path_;

    // Runs `action` and waits for the message it ends with (a serial write ends on its queue).
    QString messageOf(const std::function<void()>& action) {
        alerts_.clear();
        action();
        if (!QTest::qWaitFor([&] { return !alerts_.isEmpty(); }, 60000)) return {};
        return alerts_.last();
    }

    // The save command's last message: the result of the write, or the check that refused it.
    QString saveMessage(ConfigurationScreen& screen) {
        // Waits until the last alert is not a question starting with "是否", so the confirmation
        // asked along the way is not taken as the result. An empty string means nothing arrived
        // within 60 s.
        alerts_.clear();
        ConfigSaveFlow::saveConfig(screen);
        const auto done = [&] {
            return !alerts_.isEmpty() && !alerts_.last().startsWith(QStringLiteral("是否"));
        };
        if (!QTest::qWaitFor(done, 60000)) return {};
        return alerts_.last();
    }

    // Opens every USB model and then every serial model from the same generator. Entries can be
    // null; the caller verifies each one.
    std::vector<std::unique_ptr<Logger>> openAll(Rng& rng) {
        std::vector<std::unique_ptr<Logger>> out;
        for (const UsbModelTraits& m : usb_model_table::kRows) out.push_back(openUsb(m, rng));
        for (const ComModelTraits& m : com_model_table::kRows) out.push_back(openCom(m, rng));
        return out;
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        // The serial save pause is set to zero, so saves finish without waiting.
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds{0});
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("t.qvtp"));
        // Both file panels return path_, so an export writes the file that the next import reads.
        ConfigTemplates::setPanels([this](QWidget*, const QString&) { return path_; },
                                   [this](QWidget*) { return path_; });
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        // Removes the panel and alert hooks, so nothing set up here outlives the test case.
        ConfigTemplates::setPanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
    }

    void everyTemplateOnEveryLoggerChangesOnlyWhatBothHaveAndNamesTheRest() {
        const uint32_t s = seed();
        Rng rng(s);

        // The templates: every model's screen exports the settings of a logger of its own.
        std::vector<Template> templates;
        // The sources are opened first and the targets afterwards from the same generator. The
        // targets therefore get later draws and hold other settings than the templates.
        for (const auto& source : openAll(rng)) {
            QVERIFY2(source, qPrintable(QStringLiteral("seed %1: a logger did not open").arg(s)));
            alerts_.clear();
            if (source->kind == Kind::Usb) {
                source->usbScreen->exportTemplate();
            } else {
                source->comScreen->exportTemplate();
            }
            // value(0) is an empty string when no alert came, so a missing alert fails the
            // comparison.
            QCOMPARE(alerts_.value(0), QString("模板保存成功"));
            QFile file(path_);
            QVERIFY(file.open(QIODevice::ReadOnly));
            Template t;
            t.model = source->model;
            t.kind = source->kind;
            t.bytes = file.readAll();
            t.offered = source->screen().offeredSettings();
            // The backlight time is no archived field, and a serial screen's template carries
            // no protocol version and so no daily extremes: no template holds them.
            t.offered.remove(QStringLiteral("BackLight"));
            t.offered.remove(QStringLiteral("DailyExtremum"));
            const auto decoded = ConfigTemplates::decodeTemplate(t.bytes);
            QVERIFY(decoded);
            t.interval = decoded->Interval.value_or(-1);
            t.description = decoded->TravelDesc.value_or(QString());
            templates.push_back(t);
        }
        // The serial jobs started by the exports must finish before the targets are opened.
        QTRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);

        int pairs = 0;
        for (const auto& target : openAll(rng)) {
            QVERIFY(target);
            const Kind kind = target->kind;
            // The screen offers what the model's answers say it has.
            const QSet<QString> offer = kind == Kind::Usb
                                            ? usbOffer(*target->device, *target->device->config())
                                            : comOffer(*target->device, *target->device->config());
            // The screen's offer must equal the one worked out from the device's capability
            // answers.
            QCOMPARE(target->screen().offeredSettings(), offer);
            const QStringList targetKeys = TemplateSettings::keys(kind);

            for (const Template& t : templates) {
                const QString pair = QStringLiteral("seed %1, template of %2 on %3")
                                         .arg(s)
                                         .arg(t.model, target->model);
                // Each template is imported over a freshly reset logger, so nothing from an
                // earlier import carries over.
                QVERIFY2(target->reset(), qPrintable(pair));
                QFile file(path_);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(t.bytes);
                file.close();

                const QString imported = messageOf([&] {
                    if (target->usbScreen) target->usbScreen->importTemplate();
                    if (target->comScreen) target->comScreen->importTemplate();
                });
                QVERIFY2(imported.startsWith(QStringLiteral("模板导入成功")),
                         qPrintable(pair + QStringLiteral(": ") + imported));

                // Every setting the template holds that this logger does not take is named.
                QSet<QString> taken;
                // A key the source offered is taken only when the target's kind has it, the target
                // offers it, and it means the same on both. That holds when both kinds match, or
                // for the five keys shared across kinds. For example, a serial template's
                // TempUnits is taken on a USB logger, while its AllowPause must be named in the
                // import message by its label.
                for (const QString& key : TemplateSettings::keys(t.kind)) {
                    if (!t.offered.contains(key)) continue;
                    const bool sameMeaning =
                        t.kind == kind || QStringList{"TravelDesc", "Interval", "CalibrationTemp",
                                                      "CalibrationHumi", "TempUnits"}
                                              .contains(key);
                    if (targetKeys.contains(key) && offer.contains(key) && sameMeaning) {
                        taken << key;
                        continue;
                    }
                    const QString name = localizedString(TemplateSettings::label(key, kind));
                    QVERIFY2(imported.contains(name),
                             qPrintable(pair + QStringLiteral(": %1 not named in: ").arg(key) +
                                        imported));
                }

                // The save, as the user makes it (the confirmation answered "确定").
                const QString saved = saveMessage(target->screen());
                QVERIFY2(saved.startsWith(QStringLiteral("参数设置成功")),
                         qPrintable(pair + QStringLiteral(": ") + alerts_.join(" | ")));

                // On USB, every bit outside the allowed mask must equal the block the logger held
                // before the import.
                if (kind == Kind::Usb) {
                    const std::vector<uint8_t> after = target->usbSimulator->configBlock();
                    const std::vector<uint8_t> mask =
                        allowedBits(target->block, target->device->hasHumidity(), taken);
                    for (std::size_t i = 0; i < usbfixture::kConfigWriteSize; ++i) {
                        // For example, if the byte was 0x31 before and 0x35 after, and its mask is
                        // 0, this gives 0x04 and fails.
                        const uint8_t moved = uint8_t((after[i] ^ target->block[i]) & ~mask[i]);
                        QVERIFY2(moved == 0,
                                 qPrintable(pair + QStringLiteral(": byte 0x%1 changed (%2 → %3)")
                                                       .arg(i, 2, 16, QLatin1Char('0'))
                                                       .arg(target->block[i])
                                                       .arg(after[i])));
                    }
                    // What both have was taken.
                    const auto written = UsbConfigCodec::initWithBuf(after, true);
                    QCOMPARE(written->Interval.value_or(-1), t.interval);
                    QCOMPARE(written->TravelDesc.value_or(QString()), t.description);
                } else {
                    // On serial, the save is checked only after the job queue is empty. Every
                    // field that changed must belong to a taken key.
                    QTRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);
                    const ComLoggerSimulator::Settings after = target->comSimulator->settings();
                    QStringList allowed;
                    for (const QString& key : taken) allowed << comSettingsOf(key);
                    for (const QString& changed : comDifferences(target->settings, after))
                        QVERIFY2(allowed.contains(changed),
                                 qPrintable(pair + QStringLiteral(": %1 changed").arg(changed)));
                    // The interval and description are taken on every pair, so they must equal the
                    // template's.
                    QCOMPARE(after.intervalSeconds, t.interval);
                    QCOMPARE(QString::fromLatin1(after.travelDesc), t.description);
                }
                ++pairs;
            }
        }
        // A failed check returns from the test early, so reaching this count means every template
        // was imported and saved on every target, for models × models pairs.
        QCOMPARE(pairs,
                 int((std::size(usb_model_table::kRows) + std::size(com_model_table::kRows)) *
                     (std::size(usb_model_table::kRows) + std::size(com_model_table::kRows))));
    }
};

QTEST_MAIN(TemplateImportTest)
#include "TemplateImport_qtest.moc"
