/*
 * Runs one seeded USB exchange trial. A simulated logger gets a random number of readings at a
 * random interval. It is read once through a fault-free transport as the reference, then again
 * through a faulty one. `readOver` follows the program's order (open, re-read, download) and
 * snapshots each step with `taken`. `honest` compares each snapshot with the reference's re-read,
 * and the run is classed Exact, FailedWithExactPrefix or Wrong, with a description keyed by the
 * seed.
 */
#include "support/UsbExchangeProperty.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "devices/DeviceConfig.h"
#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"
#include "support/UsbSimulatorFixture.h"

namespace {

using namespace usbsim;

// What the program holds after one read. The block, count and start are compared only when their
// flag says they were taken.
struct Taken {
    bool configDecoded = false;
    bool statisticsRead = false;
    std::vector<uint8_t> configBlock;
    std::optional<int> count;
    std::optional<QDateTime> start;
};

// One pass: the plug-in and re-read snapshots, whether the download was accepted, any named
// failure, and the readings kept.
struct Read {
    Taken plugIn;
    Taken reread;
    bool downloaded = false;
    std::optional<Device::ReadFailure> failure;
    std::vector<ReadingRow> readings;
};

Taken taken(const UsbDevice& logger) {
    Taken t;
    t.configDecoded = logger.isConfigDecoded();
    t.statisticsRead = logger.isStatisticsRead();
    t.configBlock = logger.config()->readBlock;
    t.count = logger.statistics()->RecordCount;
    t.start = logger.statistics()->StartRecordTime;
    return t;
}

// The program's path: opening reads the configuration (a logger whose configuration cannot be
// read is not shown) and the statistics; a re-read reads both again, then downloads when the
// configuration was read (the download itself refuses a failed statistics read).
Read readOver(const std::shared_ptr<UsbLoggerSimulator>& simulator,
              const FifoHidTransport::Faults& faults, uint64_t seed) {
    // A fresh logger for each call, so the faulty read starts from nothing the reference read left
    // behind; both reads share the simulator and the seed.
    auto logger = std::make_shared<TestUsbLogger>();
    logger->setTiming(UsbTiming::standard());
    logger->attachTransport(std::make_unique<FifoHidTransport>(simulator, faults, seed));
    Read read;
    const bool opened = logger->readSetting();
    if (opened) logger->readStatistics();
    read.plugIn = taken(*logger);
    if (!opened) {
        read.plugIn.statisticsRead = false;  // never asked for: the logger is not shown
        return read;
    }
    // The re-read runs even when the plug-in statistics failed, so a fault at plug-in can still
    // recover here.
    logger->readSetting();
    logger->readStatistics();
    read.reread = taken(*logger);
    // Only a decoded configuration allows a download; otherwise `downloaded` stays false and
    // counts as refused.
    if (read.reread.configDecoded) read.downloaded = logger->readData();
    read.failure = logger->readFailure();
    const auto rows = logger->readings()->rows();
    read.readings.assign(rows.begin(), rows.end());
    return read;
}

// What was taken is the logger's own, or was visibly not taken.
bool honest(const Taken& t, const Taken& reference) {
    // A flag that is cleared passes: for example, statisticsRead false is honest whatever count
    // and start hold.
    const bool config = !t.configDecoded || t.configBlock == reference.configBlock;
    const bool statistics =
        !t.statisticsRead || (t.count == reference.count && t.start == reference.start);
    return config && statistics;
}

}  // namespace

// Fault times are drawn from the seed and bounded by the standard reply timeout and quiet margin.
FifoHidTransport::Faults usbFaultsFor(uint64_t seed) {
    const UsbTiming standard = UsbTiming::standard();
    return FifoHidTransport::Faults::random(seed, standard.replyTimeout, standard.quietMargin);
}

ExchangeRun runUsbExchange(uint64_t seed, const FifoHidTransport::Faults* given) {
    std::mt19937_64 r(seed);
    // The count is 0..699, and the interval is 60..600 s in whole minutes, since r() % 10 gives
    // 0..9.
    const int count = static_cast<int>(r() % 700);
    const usbfixture::LoggerDate first{2026, 3, 1, 8, 0, 0};
    const auto readings = series(count, first, 60 * (1 + static_cast<int>(r() % 10)));
    const auto simulator =
        makeSimulator(usbfixture::UsbConfigFields{}, usbfixture::UsbStatisticsFields{}, readings);
    simulator->setKeepRequests(false);

    // Given faults replace the seed's own, while the seed still drives the readings and the
    // transport.
    const FifoHidTransport::Faults faults = given ? *given : usbFaultsFor(seed);
    const Read reference = readOver(simulator, FifoHidTransport::Faults{}, seed);
    const Read read = readOver(simulator, faults, seed);

    ExchangeRun run;
    run.expected = static_cast<int64_t>(reference.readings.size());
    run.held = static_cast<int64_t>(read.readings.size());
    std::ostringstream d;
    d << "seed " << seed << ": " << count << " readings; " << faults.describe()
      << "; at plug-in settings " << (read.plugIn.configDecoded ? "read" : "unread")
      << ", statistics " << (read.plugIn.statisticsRead ? "read" : "unread")
      << "; at the re-read settings " << (read.reread.configDecoded ? "read" : "unread")
      << ", statistics " << (read.reread.statisticsRead ? "read" : "unread") << ", download "
      << (read.downloaded ? "accepted" : "refused") << ", " << run.held << " readings kept";
    if (read.failure) d << " (" << read.failure->reason.toStdString() << ")";

    // True when the faulty read's readings equal the first N reference readings; an empty list
    // passes.
    const bool prefix =
        read.readings.size() <= reference.readings.size() &&
        std::equal(read.readings.begin(), read.readings.end(), reference.readings.begin());
    const bool blocks =
        honest(read.plugIn, reference.reread) && honest(read.reread, reference.reread);
    // A reference that fails or misses any of the `count` readings makes the trial itself Wrong.
    if (!reference.downloaded || reference.failure ||
        reference.readings.size() != static_cast<std::size_t>(count)) {
        d << "; the fault-free reference read failed";
        run.outcome = ExchangeRun::Outcome::Wrong;
    } else if (!blocks) {
        d << "; a configuration or statistics block was taken that is not the logger's (at "
          << (honest(read.plugIn, reference.reread) ? "the re-read" : "plug-in") << ")";
        run.outcome = ExchangeRun::Outcome::Wrong;
    } else if (read.downloaded && !read.failure) {
        // A clean download counts only with all readings and statistics read at the re-read;
        // anything less is Wrong.
        const bool exact = prefix && read.readings.size() == reference.readings.size() &&
                           read.reread.statisticsRead;
        run.outcome = exact ? ExchangeRun::Outcome::Exact : ExchangeRun::Outcome::Wrong;
    } else {
        // Refused: the user must be told (no decoded settings, or a named failure), and
        // nothing but the logger's own readings from the first on may be kept.
        const bool told = !read.reread.configDecoded || read.failure.has_value();
        run.outcome = told && prefix ? ExchangeRun::Outcome::FailedWithExactPrefix
                                     : ExchangeRun::Outcome::Wrong;
    }
    run.detail = d.str();
    return run;
}
