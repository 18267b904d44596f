/*
 * Runs one seeded case of the serial exchange and grades it. The seed picks a model, a reading
 * count and the settings, and loads them into a logger simulator. readOver then reads that logger
 * twice through a FIFO line: once with no faults as the reference, and once with the seed's faults
 * or those given. runSerialExchange compares the two reads, sorts the result into one of its
 * outcomes and writes a one-line description. Every choice comes from one mt19937_64 taken in a
 * fixed order, so a seed always rebuilds the same case.
 */
#include "support/SerialExchangeProperty.h"

#include <QDateTime>
#include <algorithm>
#include <random>
#include <sstream>

#include "devices/DeviceStatistics.h"
#include "devices/ReadingStore.h"
#include "devices/com/ComLoggerSimulator.h"
#include "support/ComTestModels.h"

namespace {

using namespace std::chrono_literals;

// What one read left behind: a flag for each step, the failure the device named, the rows it kept,
// and the count and start time of its statistics.
struct Read {
    bool configDecoded = false;
    bool statisticsRead = false;
    bool downloaded = false;
    std::optional<Device::ReadFailure> failure;
    std::vector<ReadingRow> readings;
    std::optional<int> count;
    std::optional<QDateTime> start;
};

// The program's path for a logger it has just found: settings and count, then the download when
// the settings could be read (the tab refuses it otherwise, and says so).
Read readOver(ComLoggerSimulator& sim, const ComLoggerSimulator::Model& model,
              const FifoComLine::Faults& faults, uint64_t seed) {
    auto device = std::make_shared<TestComModel>(model);
    device->setTiming(ComTiming::standard());
    // Each request the device writes is answered by sim.replyTo, with the faults applied through
    // the line's own generator seeded by `seed`.
    device->initWithLine(
        std::make_unique<FifoComLine>(
            [&sim](const std::vector<uint8_t>& request) { return sim.replyTo(request); }, faults,
            seed),
        QStringLiteral("/dev/fifo"));
    Read read;
    device->readSetting();
    device->readStatistics();
    read.configDecoded = device->isConfigDecoded();
    read.statisticsRead = device->isStatisticsRead();
    // The download is attempted only when the settings were decoded, so `downloaded` stays false
    // otherwise.
    if (read.configDecoded) read.downloaded = device->readData();
    read.failure = device->readFailure();
    const auto rows = device->readings()->rows();
    read.readings.assign(rows.begin(), rows.end());
    // The count and start are kept so that an exact result must also agree with the reference's
    // statistics.
    read.count = device->statistics()->RecordCount;
    read.start = device->statistics()->StartRecordTime;
    return read;
}

}  // namespace

// The same seed always gives the same faults, so a failing case can be replayed from its seed
// alone.
FifoComLine::Faults serialFaultsFor(uint64_t seed) {
    const ComTiming standard = ComTiming::standard();
    // Late replies reach beyond the time limit; copies of a reply come up to three seconds after
    // it, past the next request (a copy is told by its content, not by when it comes).
    return FifoComLine::Faults::random(seed, standard.latencyLimit + 1500ms, 3000ms);
}

ExchangeRun runSerialExchange(uint64_t seed, const FifoComLine::Faults* given) {
    // The draws come in a fixed order: model, count, interval, probes, units. Reordering them
    // changes the case every seed stands for.
    std::mt19937_64 r(seed);
    const auto& models = ComLoggerSimulator::serialModels();
    const ComLoggerSimulator::Model model =
        models[static_cast<qsizetype>(r() % static_cast<uint64_t>(models.size()))];
    // The count ranges from 0 to 1200, so an empty logger is among the cases.
    const int count = static_cast<int>(r() % 1201);
    ComLoggerSimulator sim(model.code);
    ComLoggerSimulator::Settings settings;
    // The interval is a whole number of minutes, from 60 s to 600 s.
    settings.intervalSeconds = 60 * (1 + static_cast<int>(r() % 10));
    if (model.isSupportAdditional && r() % 2 == 0) settings.sensorType = 21;  // two probes
    if (r() % 3 == 0) settings.tempUnits = 0x13;
    sim.setSettings(settings);
    const QDateTime first(QDate(2026, 3, 1), QTime(8, 0));
    sim.setReadings(ComLoggerSimulator::sampleReadings(count, model.hasHumidity), first);

    const FifoComLine::Faults faults = given ? *given : serialFaultsFor(seed);
    // Both reads use the same simulator and seed, so any difference between them comes from the
    // faults.
    const Read reference = readOver(sim, model, FifoComLine::Faults{}, seed);
    const Read read = readOver(sim, model, faults, seed);

    ExchangeRun run;
    run.expected = static_cast<int64_t>(reference.readings.size());
    run.held = static_cast<int64_t>(read.readings.size());
    std::ostringstream d;
    d << "seed " << seed << ": model " << model.code << ", " << count << " readings; "
      << faults.describe() << "; settings " << (read.configDecoded ? "read" : "unread")
      << ", count " << (read.statisticsRead ? "read" : "unread") << ", download "
      << (read.downloaded ? "accepted" : "refused") << ", " << run.held << " readings kept";
    if (read.failure) d << " (" << read.failure->reason.toStdString() << ")";

    // The check holds when the kept rows equal the reference's first rows one for one; an empty
    // read counts as a prefix.
    const bool prefix =
        read.readings.size() <= reference.readings.size() &&
        std::equal(read.readings.begin(), read.readings.end(), reference.readings.begin());
    if (!prefix) {
        const auto differ = std::mismatch(read.readings.begin(), read.readings.end(),
                                          reference.readings.begin(), reference.readings.end());
        const auto show = [&d](const ReadingRow& r) {
            d << (r.hasDate() ? r.utcMsecs() : -1) << " ms, "
              << (r.hasTemperature() ? r.temperatureValue : -999.0f) << ", "
              << (r.hasHumidity() ? r.humidityValue : -999.0f);
        };
        d << "; reading " << (differ.first - read.readings.begin()) << " is not the logger's (";
        show(*differ.first);
        d << " where the logger has ";
        show(*differ.second);
        d << ")";
    }
    // A reference that fails or is short makes the run Wrong, whatever the faulty read did, since
    // there is nothing sound to compare against.
    if (!reference.downloaded || reference.readings.size() != static_cast<std::size_t>(count)) {
        d << "; the fault-free reference read failed";
        run.outcome = ExchangeRun::Outcome::Wrong;
    } else if (read.downloaded && !read.failure) {
        // Exact needs every row, and the same count and start as the reference.
        const bool exact = prefix && read.readings.size() == reference.readings.size() &&
                           read.count == reference.count && read.start == reference.start;
        run.outcome = exact ? ExchangeRun::Outcome::Exact : ExchangeRun::Outcome::Wrong;
    } else {
        // Refused: the user must be told (no decoded settings, or a named failure), and
        // nothing but the logger's own readings from the first on may be kept.
        const bool told = !read.configDecoded || read.failure.has_value();
        // A download that was accepted but still carries a failure is graded here, like a refused
        // one.
        run.outcome = told && prefix ? ExchangeRun::Outcome::FailedWithExactPrefix
                                     : ExchangeRun::Outcome::Wrong;
    }
    run.detail = d.str();
    return run;
}
