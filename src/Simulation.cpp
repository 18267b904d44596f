/*
 * Builds the simulated loggers and plugs them in where real ones would be reported.
 * kindsFromEnvironment turns the environment variable into a list of kinds, and start runs
 * startUsb and startSerial for the kinds asked for. startUsb gets its logger from usbLogger, which
 * makes up readings plus the configuration and statistics blocks a logger reports over them. It
 * then routes HID opening through the simulated bus, plugs the logger in and injects its arrival
 * on the monitor. startSerial runs a pseudo-terminal simulator and appends its port to the serial
 * port variable; the destructor takes the bus entry out and stops that simulator.
 */
#include "Simulation.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

#include "devices/DeviceMonitor.h"
#include "devices/InjectedEventSource.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/usb/SimulatedHidBus.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbFirmwareSimulator.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModelChain.h"

namespace {
Q_LOGGING_CATEGORY(lcSim, "quillmere.simulation")

constexpr char kUsbModel[] = "Wexa477Q";

// A local time as the logger stores it.
usbfixture::LoggerDate loggerDate(const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    return usbfixture::LoggerDate{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

// The temperature and humidity of reading `i`: a slow daily-like swing well inside the limits.
double simulatedTemperature(int i) {
    // A sine with a period of 48π ≈ 151 readings, about 12.6 hours at five-minute steps, swinging
    // 15 to 25 degrees, so it never leaves the 10 to 30 limits set in usbLogger; humidity swings
    // 45 to 65 inside 20 to 80.
    return 20.0 + 5.0 * std::sin(i / 24.0);
}
double simulatedHumidity(int i) {
    return 55.0 + 10.0 * std::cos(i / 24.0);
}

// std::round takes halves away from zero: 20.04 gives 200.4, which rounds to 200 and yields 20.0,
// while 20.05 gives 20.1.
double roundTenths(double value) {
    return std::round(value * 10.0) / 10.0;
}

// How many values lie strictly beyond a limit, and which was the first.
struct Crossings {
    uint16_t count = 0;
    std::optional<int> first;
};

template <typename Beyond>
Crossings crossings(const std::vector<double>& values, Beyond beyond) {
    // The first index is set only once, at the earliest match: values {5, 31, 32} against "above
    // 30" give count 2, first 1.
    Crossings c;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        if (!beyond(values[static_cast<std::size_t>(i)])) continue;
        if (!c.first) c.first = i;
        ++c.count;
    }
    return c;
}
}  // namespace

// "USB, serial,,usb" gives ["usb", "serial"]; the repeated "usb" fails the contains test and falls
// into the warning branch, while a blank part trims to empty and is passed over silently.
QStringList Simulation::kindsFromEnvironment() {
    QStringList kinds;
    const QString value = qEnvironmentVariable("QUILLMERE_SIMULATE");
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed().toLower();
        if ((kind == QLatin1String("usb") || kind == QLatin1String("usb-failing") ||
             kind == QLatin1String("serial")) &&
            !kinds.contains(kind))
            kinds << kind;
        else if (!kind.isEmpty())
            qCWarning(lcSim) << "unknown simulated logger" << kind;
    }
    return kinds;
}

Simulation::Simulation(QStringList kinds, int readings)
    : kinds_(std::move(kinds)), readings_(readings) {}

Simulation::~Simulation() {
    // Only a started USB logger has a bus entry to remove, and serial_ is null when its simulator
    // failed to start.
    if (usb_) SimulatedHidBus::sharedInstance().remove(kUsbPath);
    if (serial_) serial_->stop();
}

QString Simulation::serialPort() const {
    return serial_ ? serial_->slavePath() : QString();
}

bool Simulation::start(DeviceMonitor& monitor, QString* error) {
    bool ok = true;
    const bool failing = kinds_.contains(QLatin1String("usb-failing"));
    // startUsb is called before the && so it runs even when an earlier step failed; "usb" and
    // "usb-failing" together still start a single logger.
    if (kinds_.contains(QLatin1String("usb")) || failing) ok = startUsb(monitor, error) && ok;
    // Its readings never come through intact: every read of them fails, as over a bad cable.
    if (failing && usb_)
        usb_->addFault({UsbLoggerSimulator::Fault::BadChecksum, HidPacket::kReadRecords});
    if (kinds_.contains(QLatin1String("serial"))) ok = startSerial(error) && ok;
    return ok;
}

std::shared_ptr<UsbLoggerSimulator> Simulation::usbLogger(const QString& className, int readings) {
    const std::optional<UsbModelChain::Route> route = UsbModelChain::routeTo(className);
    // The route supplies the model code; a class the chain cannot reach yields no logger.
    if (!route) return nullptr;
    // A logger recording every five minutes since `readings` intervals ago, with the alarm
    // limits set around its readings and the statistics it keeps over them, so the program
    // shows what a user of a real logger would see.
    const int interval = 300;
    // At least one reading, so the min, max and mean below always have values and never divide by
    // zero.
    const int count = std::max(1, readings);
    const QDateTime now = QDateTime::currentDateTime();
    // With 240 readings, first is 72000 s (20 hours) before now and last is 300 s before now, one
    // interval short of the present.
    const QDateTime first = now.addSecs(-static_cast<qint64>(interval) * count);
    const QDateTime last = first.addSecs(static_cast<qint64>(interval) * (count - 1));
    const double tempHigh = 30.0, tempLow = 10.0, humiHigh = 80.0, humiLow = 20.0;

    std::vector<double> temps, humis;
    std::vector<UsbLoggerSimulator::Reading> packed;
    temps.reserve(static_cast<std::size_t>(count));
    humis.reserve(static_cast<std::size_t>(count));
    packed.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // The logger keeps tenths; its statistics are over what it kept.
        temps.push_back(roundTenths(simulatedTemperature(i)));
        humis.push_back(roundTenths(simulatedHumidity(i)));
        packed.push_back(
            usbfixture::packReading({loggerDate(first.addSecs(static_cast<qint64>(interval) * i)),
                                     temps.back(), humis.back(), 0}));
    }
    const auto dateOf = [&](int i) {
        return loggerDate(first.addSecs(static_cast<qint64>(interval) * i));
    };

    // Time zone as the logger codes it: hours 0-12 east, 13-23 for 24 minus the hours west.
    const int offsetMinutes = now.offsetFromUtc() / 60;
    // Division truncates toward zero: +5:30 gives 330 minutes and 5 hours; -3:30 gives -210
    // minutes and -3 hours, coded as 21, with 30 left over as minutes.
    const int zoneHours = offsetMinutes / 60;

    usbfixture::UsbConfigFields config;
    // A route without its own model code gets this one.
    config.mode = route->mode.value_or(0x0A21);
    config.serial = "SIM0000001";
    config.travelNum = "TRIP-01";  // a logger takes at most 7 characters
    config.travelDesc = "Simulated logger";
    config.configureCode.clear();
    config.customizedProductModel.clear();
    config.firmwareByte = 0x23;  // 2.3
    config.protocolByte = 0x30;  // alarm-off limit 400
    config.passwordEnabled = false;
    config.password.clear();
    config.deviceStatus = 7;  // recording
    config.timeZone = static_cast<uint8_t>(zoneHours >= 0 ? zoneHours : 24 + zoneHours);
    // abs keeps the minutes positive for zones west of UTC: -210 % 60 is -30, stored as 30.
    config.timeZoneMin = static_cast<uint8_t>(std::abs(offsetMinutes % 60));
    config.configureTime = loggerDate(first.addSecs(-600));
    config.startTime = loggerDate(first);
    config.startDelaySeconds = 0;
    config.capacity = 32000;
    config.actualNumber = count;
    config.intervalSeconds = interval;
    config.calibrationTemp = 0.0;
    config.calibrationHumi = 0.0;
    config.tempAlarmHigh3 = 400.0;  // off
    config.tempAlarmHigh2 = 400.0;  // off
    config.tempAlarmHigh1 = tempHigh;
    config.tempAlarmLow1 = tempLow;
    config.tempAlarmLow2 = -400.0;  // off
    config.tempAlarmHighDelay3 = config.tempAlarmHighDelay2 = 0;
    config.tempAlarmLowDelay2 = 0;
    config.humiAlarmHigh = humiHigh;
    config.humiAlarmLow = humiLow;
    config.deviceTime = loggerDate(now);
    const std::vector<uint8_t> configBlock = usbfixture::buildUsbConfigBlock(config);

    usbfixture::UsbStatisticsFields stats;
    stats.startTime = loggerDate(first);
    stats.startRecordTime = dateOf(0);
    stats.stopRecordTime = dateOf(count - 1);
    stats.tagRecords = {};
    // One interval less than count intervals: 240 readings give 71700 s.
    stats.elapsedSeconds = static_cast<int32_t>(first.secsTo(last));
    // Capped at the largest int16 so a large count cannot turn negative in the field.
    stats.recordCount = static_cast<int16_t>(std::min(count, 32767));
    stats.maxTemp = *std::max_element(temps.begin(), temps.end());
    stats.minTemp = *std::min_element(temps.begin(), temps.end());
    stats.avgTemp = std::accumulate(temps.begin(), temps.end(), 0.0) / count;
    // Mean kinetic temperature on the absolute scale, kept in whole degrees.
    double kinetic = 0.0;
    // Averages exp(-10000 / T) over the absolute temperatures, then inverts it, so warmer readings
    // weigh more than in the plain mean.
    for (double t : temps) kinetic += std::exp(-10000.0 / (t + 273.1));
    stats.meanKineticTemp = std::round(10000.0 / -std::log(kinetic / count) - 273.1);
    stats.maxHumi = *std::max_element(humis.begin(), humis.end());
    stats.minHumi = *std::min_element(humis.begin(), humis.end());
    stats.avgHumi = std::accumulate(humis.begin(), humis.end(), 0.0) / count;
    stats.lastRecord = usbfixture::PackedReading{dateOf(count - 1), temps.back(), humis.back(), 0};

    // Zones: state 0 in use, 0xFF for limits that are off. Each reading stands for one interval.
    const auto zone = [&](const Crossings& c) {
        // Each reading counts one full interval: three readings beyond a limit give 900 s and
        // count 3.
        return usbfixture::UsbZone{0, c.first ? std::optional(dateOf(*c.first)) : std::nullopt,
                                   static_cast<int32_t>(c.count) * interval, c.count};
    };
    const Crossings th1 = crossings(temps, [&](double t) { return t > tempHigh; });
    const Crossings tl1 = crossings(temps, [&](double t) { return t < tempLow; });
    const Crossings tIn = crossings(temps, [&](double t) { return t <= tempHigh && t >= tempLow; });
    const Crossings hh = crossings(humis, [&](double h) { return h > humiHigh; });
    const Crossings hl = crossings(humis, [&](double h) { return h < humiLow; });
    const Crossings hIn = crossings(humis, [&](double h) { return h <= humiHigh && h >= humiLow; });
    // Limits that are off get a default-constructed zone.
    stats.th3 = stats.th2 = stats.tl2 = stats.slot130 = usbfixture::UsbZone{};
    stats.th1 = zone(th1);
    stats.tl1 = zone(tl1);
    stats.tempInRange = zone(tIn);
    stats.hh = zone(hh);
    stats.hl = zone(hl);
    stats.humiInRange = zone(hIn);
    // The time within the limits is the elapsed time less the time beyond them.
    stats.tempInRange.totalSeconds =
        std::max(0, stats.elapsedSeconds - stats.th1.totalSeconds - stats.tl1.totalSeconds);
    stats.humiInRange.totalSeconds =
        std::max(0, stats.elapsedSeconds - stats.hh.totalSeconds - stats.hl.totalSeconds);
    // The alarm readings are the first crossings, when there are any.
    const std::optional<int> tempAlarm = th1.first && tl1.first ? std::min(*th1.first, *tl1.first)
                                         : th1.first            ? th1.first
                                                                : tl1.first;
    const std::optional<int> humiAlarm = hh.first && hl.first ? std::min(*hh.first, *hl.first)
                                         : hh.first           ? hh.first
                                                              : hl.first;
    stats.tempAlarmRecord.reset();
    stats.humiAlarmRecord.reset();
    if (tempAlarm)
        stats.tempAlarmRecord = usbfixture::PackedReading{
            dateOf(*tempAlarm), temps[std::size_t(*tempAlarm)], humis[std::size_t(*tempAlarm)], 0};
    if (humiAlarm)
        stats.humiAlarmRecord = usbfixture::PackedReading{
            dateOf(*humiAlarm), temps[std::size_t(*humiAlarm)], humis[std::size_t(*humiAlarm)], 0};
    const std::vector<uint8_t> statisticsBlock = usbfixture::buildUsbStatisticsBlock(stats);

    return std::make_shared<UsbLoggerSimulator>(configBlock, statisticsBlock, packed);
}

bool Simulation::startUsb(DeviceMonitor& monitor, QString* error) {
    // Looked up again for the vendor and product ids the arrival carries.
    const std::optional<UsbModelChain::Route> route = UsbModelChain::routeTo(kUsbModel);
    usb_ = usbLogger(QString::fromLatin1(kUsbModel), readings_);
    if (!route || !usb_) {
        if (error) *error = QStringLiteral("no USB route to the simulated model");
        return false;
    }

    // The bus's opener is built around the current opener, which it receives.
    UsbDevice::setTransportOpener(SimulatedHidBus::opener(UsbDevice::transportOpener()));
    UsbTiming timing = UsbTiming::immediate(std::chrono::milliseconds{500});
    // A pause after each firmware block, so that an upload lasts long enough to be watched.
    if (const int ms = qEnvironmentVariableIntValue("QUILLMERE_SIMULATE_FIRMWARE_BLOCK_MS");
        ms > 0) {
        timing.firmwareBlockPause = timing.firmwareBlockPauseWexa = std::chrono::milliseconds{ms};
    }
    UsbDevice::setDefaultTiming(timing);
    // It takes a firmware upload as a logger does, and confirms its end.
    UsbFirmwareSimulator::attach(usb_);
    // The logger is on the bus before its arrival is injected, so opening kUsbPath in response to
    // the arrival finds it.
    SimulatedHidBus::sharedInstance().plugIn(kUsbPath, usb_);

    DeviceArrival arrival;
    arrival.kind = DeviceEventKind::Hid;
    arrival.vid = route->vid;
    arrival.pid = route->pid;
    arrival.locationID = kUsbLocation;
    arrival.path = QByteArray(kUsbPath);
    arrival.syspath = QString::fromLatin1(kUsbSyspath);
    // Set only here, so it stays 0 when no USB logger started.
    usbLocation_ = kUsbLocation;
    monitor.injectedSource().arrive(arrival);
    return true;
}

void Simulation::unplugUsb(DeviceMonitor& monitor) {
    if (!usb_) return;
    // The logger is only unplugged; usb_ and its bus entry remain until the destructor.
    usb_->unplug();
    monitor.injectedSource().remove(QString::fromLatin1(kUsbSyspath));
}

bool Simulation::startSerial(QString* error) {
    serial_ = std::make_unique<ComLoggerSimulator>();
    if (!serial_->start(error)) {
        // Resetting leaves serialPort() empty and keeps the destructor from stopping a simulator
        // that never started.
        serial_.reset();
        return false;
    }
    const bool humidity = serial_->model().hasHumidity;
    // The readings start 300 s × readings ago, the same five-minute spacing as the USB logger.
    serial_->setReadings(ComLoggerSimulator::sampleReadings(readings_, humidity),
                         QDateTime::currentDateTime().addSecs(-300LL * readings_));
    serial_->setClock(QDateTime::currentDateTime());
    // The simulator answers at once; a short pause keeps the progress visible.
    ComTiming timing = ComTiming::immediate();
    timing.groupPause = std::chrono::milliseconds{20};
    ComDevice::setDefaultTiming(timing);

    // Ports already listed are kept: "/dev/ttyUSB0" becomes "/dev/ttyUSB0:" followed by the slave
    // path.
    QStringList ports = qEnvironmentVariable(ComPortDiscovery::kEnvironmentVariable)
                            .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    ports << serial_->slavePath();
    qputenv(ComPortDiscovery::kEnvironmentVariable, ports.join(QLatin1Char(':')).toLocal8Bit());
    return true;
}
