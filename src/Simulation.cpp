#include "Simulation.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <cmath>

#include "devices/DeviceConfig.h"
#include "devices/DeviceMonitor.h"
#include "devices/InjectedEventSource.h"
#include "devices/UsbConfigCodec.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/usb/SimulatedHidBus.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModelChain.h"

namespace {
Q_LOGGING_CATEGORY(lcSim, "quillmere.simulation")

constexpr char kUsbModel[] = "Wexa477Q";

// One packed USB reading: status bits, the local time fields and tenths in sign and magnitude.
UsbLoggerSimulator::Reading packReading(const QDateTime& local, double temperature,
                                        double humidity) {
    const int t = std::min(2047, static_cast<int>(std::lround(std::fabs(temperature) * 10.0)));
    const int h = std::min(1023, static_cast<int>(std::lround(std::fabs(humidity) * 10.0)));
    const QDate d = local.date();
    const QTime tm = local.time();
    const int month = d.month();
    UsbLoggerSimulator::Reading r{};
    r[0] = static_cast<uint8_t>((temperature < 0 ? 0x08 : 0) | (humidity < 0 ? 0x40 : 0));
    r[1] = static_cast<uint8_t>(tm.second() << 2);
    r[2] = static_cast<uint8_t>(((d.year() - 2000) & 0x7F) | ((month & 0x01) << 7));
    r[3] = static_cast<uint8_t>(((month >> 1) & 0x07) | (d.day() << 3));
    r[4] = static_cast<uint8_t>((tm.hour() & 0x1F) | ((t & 0x07) << 5));
    r[5] = static_cast<uint8_t>(t >> 3);
    r[6] = static_cast<uint8_t>((tm.minute() & 0x3F) | ((h & 0x03) << 6));
    r[7] = static_cast<uint8_t>(h >> 2);
    return r;
}

void putDeviceDate(std::vector<uint8_t>& block, std::size_t offset, const QDateTime& local) {
    const QDate d = local.date();
    const QTime t = local.time();
    const uint8_t bytes[7] = {static_cast<uint8_t>(d.year() - 2000),
                              static_cast<uint8_t>(d.month()),
                              static_cast<uint8_t>(d.dayOfWeek() % 7 + 1),
                              static_cast<uint8_t>(d.day()),
                              static_cast<uint8_t>(t.hour()),
                              static_cast<uint8_t>(t.minute()),
                              static_cast<uint8_t>(t.second())};
    for (std::size_t i = 0; i < 7; ++i) block[offset + i] = bytes[i];
}
}  // namespace

QStringList Simulation::kindsFromEnvironment() {
    QStringList kinds;
    const QString value = qEnvironmentVariable("QUILLMERE_SIMULATE");
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString kind = part.trimmed().toLower();
        if ((kind == QLatin1String("usb") || kind == QLatin1String("serial")) &&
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
    if (usb_) SimulatedHidBus::sharedInstance().remove(kUsbPath);
    if (serial_) serial_->stop();
}

QString Simulation::serialPort() const {
    return serial_ ? serial_->slavePath() : QString();
}

bool Simulation::start(DeviceMonitor& monitor, QString* error) {
    bool ok = true;
    if (kinds_.contains(QLatin1String("usb"))) ok = startUsb(monitor, error) && ok;
    if (kinds_.contains(QLatin1String("serial"))) ok = startSerial(error) && ok;
    return ok;
}

bool Simulation::startUsb(DeviceMonitor& monitor, QString* error) {
    const std::optional<UsbModelChain::Route> route = UsbModelChain::routeTo(kUsbModel);
    if (!route) {
        if (error) *error = QStringLiteral("no USB route to the simulated model");
        return false;
    }
    // A logger that finished its recording: the configuration as the program would write it,
    // the readings every five minutes up to now.
    const int interval = 300;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime first = now.addSecs(-static_cast<qint64>(interval) * readings_);
    DeviceConfig config;
    config.mode = route->mode.value_or(0x0A21);
    config.Serial = QStringLiteral("SIM0000001");
    config.TravelNum = QStringLiteral("SIM-TRIP");
    config.Interval = interval;
    config.DeviceStatus = 9;
    config.StartTime = first;
    config.deviceTime = now;
    config.Capaticy = 32000;
    config.actualNumber = readings_;
    config.TempAlarmHigh1 = 30;
    config.TempAlarmLow1 = 0;
    config.HumiAlarmHigh = 80;
    config.HumiAlarmLow = 20;
    std::vector<uint8_t> configBlock(UsbConfigCodec::kBlockSize, 0);
    UsbConfigCodec::toBuf(config, configBlock);

    std::vector<uint8_t> statisticsBlock(UsbLoggerSimulator::kStatisticsBlockSize, 0);
    putDeviceDate(statisticsBlock, 0x01, first);
    // Models of this family count their readings in the statistics block (16 bits at 0x84).
    statisticsBlock[0x84] = static_cast<uint8_t>((readings_ >> 8) & 0xFF);
    statisticsBlock[0x85] = static_cast<uint8_t>(readings_ & 0xFF);

    std::vector<UsbLoggerSimulator::Reading> readings;
    readings.reserve(static_cast<std::size_t>(readings_));
    for (int i = 0; i < readings_; ++i) {
        const double phase = i / 24.0;
        readings.push_back(packReading(first.addSecs(static_cast<qint64>(interval) * i),
                                       4.0 + 3.0 * std::sin(phase), 55.0 + 10.0 * std::cos(phase)));
    }
    usb_ = std::make_shared<UsbLoggerSimulator>(configBlock, statisticsBlock, readings);

    UsbDevice::setTransportOpener(SimulatedHidBus::opener(UsbDevice::transportOpener()));
    UsbTiming timing = UsbTiming::immediate(std::chrono::milliseconds{500});
    UsbDevice::setDefaultTiming(timing);
    SimulatedHidBus::sharedInstance().plugIn(kUsbPath, usb_);

    DeviceArrival arrival;
    arrival.kind = DeviceEventKind::Hid;
    arrival.vid = route->vid;
    arrival.pid = route->pid;
    arrival.locationID = kUsbLocation;
    arrival.path = QByteArray(kUsbPath);
    arrival.syspath = QString::fromLatin1(kUsbSyspath);
    usbLocation_ = kUsbLocation;
    monitor.injectedSource().arrive(arrival);
    return true;
}

void Simulation::unplugUsb(DeviceMonitor& monitor) {
    if (!usb_) return;
    usb_->unplug();
    monitor.injectedSource().remove(QString::fromLatin1(kUsbSyspath));
}

bool Simulation::startSerial(QString* error) {
    serial_ = std::make_unique<ComLoggerSimulator>();
    if (!serial_->start(error)) {
        serial_.reset();
        return false;
    }
    const bool humidity = serial_->model().hasHumidity;
    serial_->setReadings(ComLoggerSimulator::sampleReadings(readings_, humidity),
                         QDateTime::currentDateTime().addSecs(-300LL * readings_));
    serial_->setClock(QDateTime::currentDateTime());
    // The simulator answers at once; a short pause keeps the progress visible.
    ComTiming timing = ComTiming::immediate();
    timing.groupPause = std::chrono::milliseconds{20};
    ComDevice::setDefaultTiming(timing);

    QStringList ports = qEnvironmentVariable(ComPortDiscovery::kEnvironmentVariable)
                            .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    ports << serial_->slavePath();
    qputenv(ComPortDiscovery::kEnvironmentVariable, ports.join(QLatin1Char(':')).toLocal8Bit());
    return true;
}
