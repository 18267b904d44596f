/*
 * Draws realistic logger settings from one random generator and opens loggers of every model
 * behind simulators, each with its configuration screen. Every random choice goes through the
 * caller's Rng in a fixed order, so one seed gives the same loggers each run as long as that order
 * stays the same. openUsb makes the device by class name from the archive registry, and openCom
 * makes it through the current ComDevice model factory. Each then reads the simulated logger's
 * settings before attaching a screen. Logger::reset puts the simulator back to the block or
 * settings the logger was opened with and reads again.
 */
#include "support/ConfigScreenLoggers.h"

#include <QDate>
#include <cmath>

#include "base/ArchiveClassRegistry.h"
#include "devices/com/ComDevice.h"
#include "support/SimulatorComLine.h"

namespace config_screen_fixture {

namespace {

// Uniform over the listed values; the list must not be empty.
template <class T>
T pick(Rng& rng, std::initializer_list<T> values) {
    std::uniform_int_distribution<std::size_t> d(0, values.size() - 1);
    return *(values.begin() + d(rng));
}
}  // namespace

// Both ends are inclusive.
int between(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool coin(Rng& rng) {
    return between(rng, 0, 1) == 1;
}
std::string words(Rng& rng, int maxLength) {
    // sizeof counts the terminating NUL, so the index range 0 to sizeof-2 covers only the visible
    // characters.
    static const char kChars[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz0123456789 -.";
    std::string out;
    const int n = between(rng, 1, maxLength);
    for (int i = 0; i < n; ++i) out += kChars[between(rng, 0, int(sizeof(kChars)) - 2)];
    // A one-character result " " becomes "X": the back check then sees 'X' and leaves it.
    if (out.front() == ' ') out.front() = 'X';
    if (out.back() == ' ') out.back() = 'Y';
    return out;
}

// ---- what a USB logger holds, as a user of such a logger would have set it ----

usbfixture::UsbConfigFields usbFields(Rng& rng, const UsbModelTraits& model) {
    usbfixture::UsbConfigFields f;
    // Models with extended info start from kiv6yConfigFields and draw its five extra switches;
    // other models start from the defaults.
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
    f.protocolByte = pick(rng, {0x21, 0x30, 0x36});
    // The threshold written for an unused alarm: ±300 with protocol byte 0x21, ±400 otherwise.
    const double off = f.protocolByte == 0x21 ? 300 : 400;
    f.pdfLanguage = uint8_t(between(rng, 0, 1));
    f.loopWhenFull = coin(rng);
    f.multiBoot = coin(rng);
    f.temporaryPdf = coin(rng);
    f.ledFlashing = uint8_t(between(rng, 0, 1));
    f.timeShow = uint8_t(between(rng, 0, 5));
    f.startMode = uint8_t(between(rng, 0, 2));
    // Whole minutes from 0 to 11 h 59 min; a draw of 125 gives 7500 seconds.
    f.startDelaySeconds = 60 * between(rng, 0, 11 * 60 + 59);
    f.stopMode = uint8_t(between(rng, 0, 3));
    f.timeZone = uint8_t(between(rng, 0, 23));
    f.timeZoneMin = uint8_t(pick(rng, {0, 15, 30, 45}));
    // When the model's password support is empty or false, coin is not drawn at all, so the draw
    // count changes with the model.
    f.passwordEnabled = model.isSupportPassowrd.value_or(false) && coin(rng);
    f.password = std::to_string(between(rng, 100000, 999999));
    const bool fahrenheit = f.tempUnits == 1;
    const auto inUnit = [&](double celsius) {
        // Rounds to a tenth. For example, 25.3 °C gives 77.54, stored as 77.5 °F.
        return fahrenheit ? std::round((celsius * 1.8 + 32) * 10) / 10 : celsius;
    };
    f.calibrationTemp = between(rng, -45, 45) / 10.0;
    f.calibrationHumi = between(rng, -150, 150) / 10.0;
    // Alarms: off, or the first pair with the second and third rows now and then.
    const bool alarms = coin(rng) || coin(rng);
    f.tempAlarmType = alarms ? 2 : 0;
    f.humiAlarmType = alarms ? 1 : 0;
    const double h1 = between(rng, 50, 350) / 10.0;
    const double l1 = between(rng, -200, 40) / 10.0;
    f.tempAlarmHigh1 = alarms ? inUnit(h1) : off;
    f.tempAlarmLow1 = alarms ? inUnit(l1) : -off;
    const bool second = alarms && coin(rng);
    f.tempAlarmHigh2 = second ? inUnit(h1 + between(rng, 20, 100) / 10.0) : off;
    f.tempAlarmLow2 = second ? inUnit(l1 - between(rng, 20, 100) / 10.0) : -off;
    f.tempAlarmHigh3 = off;
    // Multiples of 10 seconds, from 0 up to 32400.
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
    // Humidity alarms are set only when alarms are on and the model reports humidity. Otherwise
    // both humidity thresholds get +off.
    const bool humidity = alarms && model.hasHumidity.value_or(false);
    f.humiAlarmHigh = humidity ? between(rng, 600, 950) / 10.0 : off;
    f.humiAlarmLow = humidity ? between(rng, 50, 550) / 10.0 : off;
    f.humiAlarmHighDelay = humidity ? delay() : 0;
    f.humiAlarmLowDelay = humidity ? delay() : 0;
    f.hhType = humidity ? uint8_t(between(rng, 0, 1)) : 0;
    f.hlType = humidity ? uint8_t(between(rng, 0, 1)) : 0;
    if (f.startMode == 2) {
        // A scheduled start some days ahead, as a wall clock of the logger's zone (drawn last,
        // so that the other settings a seed gives stay what they were).
        const QDate day = QDate::currentDate().addDays(between(rng, 2, 400));
        // Drawn only in start mode 2.
        f.startTime =
            usbfixture::LoggerDate{day.year(),          day.month(),         day.day(),
                                   between(rng, 0, 23), between(rng, 0, 59), between(rng, 0, 59)};
    }
    return f;
}

// ---- what a serial logger holds ----

ComLoggerSimulator::Settings comSettings(Rng& rng, const ComModelTraits& model) {
    // Fields not drawn here keep the Settings defaults.
    ComLoggerSimulator::Settings s;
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
    // Only models that support double temperature can draw type 21; all others always get 19.
    s.sensorType = model.isSuportDoubleTemp.value_or(false) ? pick(rng, {19, 21, 49}) : 19;
    // With a second probe, the humidity fields hold temperature limits, so they are redrawn from
    // the temperature ranges.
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

// Also compares fields comSettings never draws, such as firmwareTenths, power and serial, so it
// catches changes to them as well.
QStringList comDifferences(const ComLoggerSimulator::Settings& a,
                           const ComLoggerSimulator::Settings& b) {
    QStringList out;
// Uses the field name both as the member to compare and as the text reported.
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

// Returns the USB screen when one exists, otherwise dereferences comScreen, so it should only be
// called on a logger that was opened.
ConfigurationScreen& Logger::screen() {
    if (usbScreen) return *usbScreen;
    return *comScreen;
}

// Returns false if the read fails, and then leaves the screens as they were.
bool Logger::reset() {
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

void Logger::exportTemplate() {
    if (usbScreen) usbScreen->exportTemplate();
    if (comScreen) comScreen->exportTemplate();
}

void Logger::importTemplate() {
    if (usbScreen) usbScreen->importTemplate();
    if (comScreen) comScreen->importTemplate();
}

// Returns null if the registry's object for the class name is not a UsbDevice, or if the first
// read fails.
std::unique_ptr<Logger> openUsb(const UsbModelTraits& model, usbfixture::UsbConfigFields fields) {
    auto l = std::make_unique<Logger>();
    l->model = QString::fromUtf8(model.deviceName);
    l->kind = Kind::Usb;
    auto device = std::dynamic_pointer_cast<UsbDevice>(
        ArchiveClassRegistry::sharedInstance().make(QString::fromLatin1(model.className)));
    if (!device) return nullptr;
    // Only extended-info models carry the model name inside the configuration block.
    if (model.rules.extendedInfo) fields.deviceName = model.deviceName;
    l->block = usbfixture::buildUsbConfigBlock(fields);
    l->usbSimulator = std::make_shared<UsbLoggerSimulator>(
        l->block, usbfixture::buildUsbStatisticsBlock(usbfixture::UsbStatisticsFields{}));
    // Immediate timing with a 200 ms bound, so simulated exchanges do not wait in real time.
    device->setTiming(UsbTiming::immediate(std::chrono::milliseconds{200}));
    device->attachTransport(l->usbSimulator->connect());
    if (!device->readSetting()) return nullptr;
    device->setIsConnecting(true);
    l->device = device;
    l->usbScreen = std::make_unique<DeviceConfigViewController>();
    l->usbScreen->setDeviceList({device});
    l->usbScreen->loadViewIfNeeded();
    return l;
}

std::unique_ptr<Logger> openCom(const ComModelTraits& model,
                                const ComLoggerSimulator::Settings& settings) {
    auto l = std::make_unique<Logger>();
    l->model = QString::fromUtf8(model.deviceName);
    l->kind = Kind::Com;
    l->comSimulator = std::make_unique<ComLoggerSimulator>(model.code);
    l->settings = settings;
    l->comSimulator->setSettings(l->settings);
    // The logger of the model's code, over a line on made-up time to the simulator: the quiet
    // a serial exchange keeps after every reply costs no real time.
    const ComDevice::ModelFactory factory = ComDevice::modelFactory();
    // With no factory installed, or a factory that does not know the code, the result is null and
    // opening fails.
    const std::shared_ptr<ComDevice> device = factory ? factory(model.code) : nullptr;
    if (!device) return nullptr;
    device->setTiming(ComTiming::immediate());
    // The line runs against this Logger's own simulator; the port path only carries the model
    // code.
    device->initWithLine(std::make_unique<SimulatorComLine>(*l->comSimulator),
                         QStringLiteral("/dev/made-up-%1").arg(model.code));
    if (!device->readSetting()) return nullptr;
    // The statistics result is not checked; only the settings read decides success.
    device->readStatistics();
    l->device = device;
    l->device->setIsConnecting(true);
    l->comScreen = std::make_unique<ComDeviceConfigViewController>();
    l->comScreen->setDeviceList({l->device});
    l->comScreen->loadViewIfNeeded();
    return l;
}

std::unique_ptr<Logger> openUsb(const UsbModelTraits& model, Rng& rng) {
    return openUsb(model, usbFields(rng, model));
}

std::unique_ptr<Logger> openCom(const ComModelTraits& model, Rng& rng) {
    return openCom(model, comSettings(rng, model));
}

// Entries may be null when a model fails to open. USB models come first, then serial ones, each in
// table order, which fixes the sequence of draws from rng.
std::vector<std::unique_ptr<Logger>> openAll(Rng& rng) {
    std::vector<std::unique_ptr<Logger>> out;
    for (const UsbModelTraits& m : usb_model_table::kRows) out.push_back(openUsb(m, rng));
    for (const ComModelTraits& m : com_model_table::kRows) out.push_back(openCom(m, rng));
    return out;
}

}  // namespace config_screen_fixture
