/*
 * Builds the pieces USB transport tests share. series makes a run of readings and packAll packs
 * them; makeSimulator puts the configuration block, statistics block and packed readings into a
 * shared simulator; connect attaches a TestUsbLogger with immediate timing to that simulator's
 * transport. parse and its two wrappers turn the raw reports a simulator received back into header
 * fields. ReadDataFinishCounter counts read-finish notifications through the observer it holds.
 */
#include "support/UsbSimulatorFixture.h"

namespace usbsim {

std::vector<usbfixture::PackedReading> series(int count, usbfixture::LoggerDate start,
                                              int intervalSeconds) {
    std::vector<usbfixture::PackedReading> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        usbfixture::PackedReading r;
        r.date = start.plusSeconds(static_cast<int64_t>(i) * intervalSeconds);
        // Integer arithmetic before the division: temperatures cycle every 400 readings from -15.0
        // up to 24.9; i = 50 gives (350 - 150) / 10 = 20.0.
        r.temperature = ((i * 7) % 400 - 150) / 10.0;
        // Humidity rises in steps of 0.3 from 0.0 to 89.7 and wraps after 300 readings, since 3 *
        // 300 = 900.
        r.humidity = ((i * 3) % 900) / 10.0;
        out.push_back(r);
    }
    return out;
}

std::vector<UsbLoggerSimulator::Reading> packAll(
    const std::vector<usbfixture::PackedReading>& readings) {
    std::vector<UsbLoggerSimulator::Reading> out;
    out.reserve(readings.size());
    for (const auto& r : readings) out.push_back(usbfixture::packReading(r));
    return out;
}

std::shared_ptr<UsbLoggerSimulator> makeSimulator(
    const usbfixture::UsbConfigFields& config, usbfixture::UsbStatisticsFields statistics,
    const std::vector<usbfixture::PackedReading>& readings, std::optional<int> recordCount) {
    // The statistics argument is a copy, so the count set here reaches only the simulator's block;
    // a test passing recordCount 5 with 3 readings gets a block that claims more readings than the
    // simulator holds.
    statistics.recordCount =
        static_cast<int16_t>(recordCount.value_or(static_cast<int>(readings.size())));
    return std::make_shared<UsbLoggerSimulator>(usbfixture::buildUsbConfigBlock(config),
                                                usbfixture::buildUsbStatisticsBlock(statistics),
                                                packAll(readings));
}

std::shared_ptr<TestUsbLogger> connect(const std::shared_ptr<UsbLoggerSimulator>& simulator,
                                       const QString& name, bool humidity,
                                       std::chrono::milliseconds replyTimeout) {
    auto logger = std::make_shared<TestUsbLogger>(name, humidity);
    logger->setTiming(UsbTiming::immediate(replyTimeout));
    logger->attachTransport(simulator->connect());
    return logger;
}

Request parse(const UsbLoggerSimulator::Report& report) {
    Request r;
    r.size = report.size();
    // A report shorter than 11 bytes gives only its size; command, sub-command, address and length
    // stay -1.
    if (report.size() < 11) return r;
    r.command = report[4];
    r.subCommand = report[5];
    // Address and length are read big-endian: bytes 0x01 and 0x02 give 258.
    r.address = (report[7] << 8) | report[8];
    r.length = (report[9] << 8) | report[10];
    return r;
}

std::vector<Request> parseAll(const std::vector<UsbLoggerSimulator::Report>& reports) {
    std::vector<Request> out;
    for (const auto& report : reports) out.push_back(parse(report));
    return out;
}

std::vector<Request> withCommand(const std::vector<UsbLoggerSimulator::Report>& reports,
                                 int command) {
    std::vector<Request> out;
    for (const auto& report : reports) {
        const Request r = parse(report);
        if (r.command == command) out.push_back(r);
    }
    return out;
}

// The lambda captures this, and the observer is a member constructed with the counter. count_ is
// atomic, so count() can be read while posts come in.
ReadDataFinishCounter::ReadDataFinishCounter()
    : observer_(NotificationCenter::defaultCenter().addObserver(
          QString::fromLatin1(NotificationName::ReadDataFinish), this,
          [this](const Notification&) { ++count_; })) {}

}  // namespace usbsim
