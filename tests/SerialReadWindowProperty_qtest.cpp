/*
 * Reads a serial logger through the whole main window and judges only what the user ends with.
 * Each run builds the logger's content, from a seed or from the fixed named-case content, and
 * wraps it in an InOrderSerialLogger behind a fresh port path. It then injects a bridge arrival
 * into the monitor, waits until the window has ended the read, and compares the saved rows, the
 * tab and the shown notices with readings computed independently from that content. The hooks
 * installed in initTestCase find the logger through currentPath_ and logger_ under mutex_;
 * runWindow sets both before the arrival and clears them afterwards. Program messages are captured
 * per run only to explain a failure.
 */
#include <QPointer>
#include <QSettings>
#include <QtTest>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "MainWindow.h"
#include "ViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/common/tabs/LoggerJobs.h"
#include "devices/Device.h"
#include "devices/DeviceList.h"
#include "devices/DeviceLocation.h"
#include "devices/DeviceMonitor.h"
#include "devices/DeviceStatistics.h"
#include "devices/InjectedEventSource.h"
#include "devices/LoggerModels.h"
#include "devices/ReadingRow.h"
#include "devices/ReadingStore.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComPortScan.h"
#include "devices/com/ComTiming.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "support/InOrderSerialLine.h"
#include "support/InOrderSerialLogger.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace std::chrono_literals;

// A serial logger read through the whole window, at the logger's real pace on made-up time,
// held to what the user ends with: the read saved exactly as the logger holds it, or a notice
// that tells the failure (keeping at most an exact beginning of the readings, never saved as a
// complete read), or a notice naming the port of a logger that answered but could not be
// identified. Never a silent end. The logger is a model of its own (InOrderSerialLogger) that
// answers in order and misbehaves as real loggers and cables do.
namespace {

using Fault = InOrderSerialLogger::Fault;
using Plan = InOrderSerialLogger::Plan;
using Reading = ComLoggerSimulator::Reading;

// The serial models as the protocol describes them: model code, name, humidity (4-byte records,
// else 2-byte), the additional block, records per group.
struct SerialModel {
    // Passed to the simulator both as its constructor argument and as Model.code.
    int code;
    const char* name;
    bool humidity;
    bool additional;
    // Records per group request; groups() divides the reading count by it, rounding up.
    int perGroup;
};
// drawContent picks one entry uniformly; namedCaseContent always takes the first, a humidity model
// with the additional block and 200 records a group.
constexpr SerialModel kModels[] = {
    {61, "Nerin-34", true, true, 200},   {40, "Nerin-2", false, false, 100},
    {41, "Nerin-2QY", true, false, 100}, {42, "Nerin-2QK", true, false, 100},
    {50, "Nerin-8", false, false, 500},  {62, "KIV-3", true, true, 200},
    {63, "Nerin-34m", true, true, 200},  {64, "KIV-3m", true, true, 200},
    {189, "QOR-34", true, true, 200},    {80, "KIV-6", true, true, 200},
};

// expectedReadings leaves a field unset for this wire value instead of dividing it by ten, so the
// program must not show it as a temperature or humidity either.
constexpr int16_t kNoValue = 8888;

// What the logger holds: its model, its readings and how they are dated.
struct LoggerContent {
    // Only a default: drawContent and namedCaseContent both overwrite the model, interval, unit
    // and time.
    SerialModel model = kModels[0];
    std::vector<Reading> readings;
    QDateTime first;  // local time of the first reading
    int interval = 300;
    bool fahrenheit = false;
    QByteArray serial = "H1234567";

    // Ceiling division: 450 readings at 200 a group give (450 + 199) / 200 = 3 groups, 400 give
    // exactly 2, and an empty logger gives 0.
    int groups() const {
        return (static_cast<int>(readings.size()) + model.perGroup - 1) / model.perGroup;
    }
    // Handshake, model code, settings (and the additional block), statistics, groups.
    int expectedRequests() const { return 4 + (model.additional ? 1 : 0) + groups(); }
    // Used in the failure report; %6 is empty unless the logger is set to Fahrenheit, so the
    // serial then follows the time directly.
    QString describe() const {
        return QStringLiteral("%1 (code %2), %3 readings every %4 s from %5%6, serial %7")
            .arg(QString::fromLatin1(model.name))
            .arg(model.code)
            .arg(readings.size())
            .arg(interval)
            .arg(first.toString(Qt::ISODate))
            .arg(fahrenheit ? QStringLiteral(", Fahrenheit") : QString())
            .arg(QString::fromLatin1(serial));
    }
};

// Deterministic per seed, so a failing seed from the summary can be run again alone by setting the
// first-seed variable and a soak of 1. The seed is mixed with a fixed constant before it seeds the
// generator.
LoggerContent drawContent(uint32_t seed) {
    std::mt19937 rng(seed ^ 0x51A7E5u);
    // Both bounds are inclusive; each call builds a new distribution but all calls draw from the
    // same rng, so the order of calls below fixes the content.
    const auto between = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    LoggerContent c;
    c.model = kModels[between(0, int(std::size(kModels)) - 1)];
    // shape 0 to 7 gives an empty logger, 8 to 17 a count that is a whole number of groups (the
    // last group full), and anything else a count from 1 to 1200.
    const int shape = between(0, 99);
    int count = between(1, 1200);
    if (shape < 8)
        count = 0;
    else if (shape < 18)
        count = c.model.perGroup * between(1, std::max(1, 1200 / c.model.perGroup));
    static const int kIntervals[] = {60, 300, 600, 900, 1800, 3600};
    // Half the time one of the common intervals, otherwise any whole number of seconds from 1 to
    // 7200.
    c.interval =
        between(0, 1) ? kIntervals[between(0, int(std::size(kIntervals)) - 1)] : between(1, 7200);
    // One logger in four reports Fahrenheit.
    c.fahrenheit = between(0, 3) == 0;
    // Daytime on any day of some years: no daylight-saving change lies near the readings' start.
    c.first = QDateTime(QDate(2019, 1, 1).addDays(between(0, 2500)),
                        QTime(9, 0).addSecs(between(0, 6 * 3600)));
    // An "H" followed by seven digits.
    c.serial = "H" + QByteArray::number(between(1000000, 9999999));
    // Random walks in tenths: temperature starts between -30.0 and 50.0, humidity between 20.0 and
    // 90.0.
    int temperature = between(-300, 500);
    int humidity = between(200, 900);
    for (int i = 0; i < count; ++i) {
        // Each step moves at most 1.5 degrees or 1.0 humidity, clamped to -40.0..120.0 and
        // 0..100.0, so consecutive readings stay close, as a real logger's do.
        temperature = std::clamp(temperature + between(-15, 15), -400, 1200);
        humidity = std::clamp(humidity + between(-10, 10), 0, 1000);
        Reading r;
        // About one reading in 25 has no temperature. A model without humidity always carries the
        // no-value mark, and then no extra draw is made because of the short-circuit.
        r.temperature = between(0, 24) == 0 ? kNoValue : int16_t(temperature);
        r.humidity = !c.model.humidity || between(0, 24) == 0 ? kNoValue : int16_t(humidity);
        c.readings.push_back(r);
    }
    return c;
}

// The readings the program must end with: the wire values in tenths (8888 is no value), the
// temperature converted when the logger is set to Fahrenheit, dated from the first record's
// time on by the interval.
std::vector<ReadingRow> expectedReadings(const LoggerContent& c) {
    // One row per wire record, in order; the program's readings are compared with these index by
    // index.
    std::vector<ReadingRow> rows;
    const qint64 firstMs = c.first.toMSecsSinceEpoch();
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
        const Reading& r = c.readings[i];
        ReadingRow row;
        // qint64(i) makes the whole product 64-bit: 1199 readings at 7200 s already exceed the int
        // range in milliseconds.
        row.setUtcMsecs(firstMs + qint64(i) * c.interval * 1000);
        if (r.temperature != kNoValue) {
            // A wire value of 235 becomes 23.5; with Fahrenheit it becomes 23.5 * 1.8 + 32 = 74.3,
            // computed in double and stored as float.
            float t = static_cast<float>(r.temperature) / 10.0f;
            if (c.fahrenheit) t = static_cast<float>(static_cast<double>(t) * 1.8 + 32.0);
            row.setTemperature(t);
        }
        // A model without humidity never gets a humidity, whatever the wire value.
        if (c.model.humidity && r.humidity != kNoValue)
            row.setHumidity(static_cast<float>(r.humidity) / 10.0f);
        rows.push_back(row);
    }
    return rows;
}

// Gives the simulator the same model, settings and readings that expectedReadings works from, so
// the two stay in step.
std::shared_ptr<ComLoggerSimulator> contentOf(const LoggerContent& c) {
    auto content = std::make_shared<ComLoggerSimulator>(c.model.code);
    ComLoggerSimulator::Model model;
    model.code = c.model.code;
    model.name = QString::fromLatin1(c.model.name);
    model.hasHumidity = c.model.humidity;
    model.isSupportAdditional = c.model.additional;
    model.countPerGroup = c.model.perGroup;
    content->setModel(model);
    ComLoggerSimulator::Settings settings;
    settings.intervalSeconds = c.interval;
    // One of two unit codes, chosen only by the Fahrenheit flag.
    settings.tempUnits = c.fahrenheit ? 0x13 : 0x31;
    settings.intervalShortened = 0x31;  // every reading one interval after the one before
    settings.sensorType = 19;           // one probe
    settings.serial = c.serial;
    content->setSettings(settings);
    content->setReadings(c.readings, c.first);
    // The logger's clock stands one interval per reading past the first reading: 450 readings at
    // 300 s put it 135000 s, or 37.5 hours, later.
    content->setClock(c.first.addSecs(qint64(c.interval) * qint64(c.readings.size())));
    return content;
}

// Nine significant digits show floats that differ only in their low bits as different text; a
// missing value prints as "-".
QString readingText(const ReadingRow& row) {
    const auto value = [](const std::optional<float>& v) {
        return v ? QString::number(double(*v), 'g', 9) : QStringLiteral("-");
    };
    return QStringLiteral("%1 %2 %3%4")
        .arg(row.hasDate() ? QDateTime::fromMSecsSinceEpoch(row.utcMsecs()).toString(Qt::ISODate)
                           : QStringLiteral("(no date)"))
        .arg(value(row.temperature()))
        .arg(value(row.humidity()))
        .arg(row.isLowBattery() ? QStringLiteral(" low-battery") : QString());
}

// Times are compared only when both rows are dated; the optionals compare the floats with ==, so a
// value off by rounding counts as a different reading.
bool sameReading(const ReadingRow& a, const ReadingRow& b) {
    return a.hasDate() == b.hasDate() && (!a.hasDate() || a.utcMsecs() == b.utcMsecs()) &&
           a.temperature() == b.temperature() && a.humidity() == b.humidity() &&
           a.isLowBattery() == b.isLowBattery() && a.statusBits() == b.statusBits();
}

// Empty when `got` is the beginning of `expected` (all of it when `whole`); else the first
// difference.
QString differenceFrom(const ReadingStore& got, const std::vector<ReadingRow>& expected,
                       bool whole) {
    // More readings than the logger holds is a difference even when only a beginning is asked for.
    if (got.size() > expected.size())
        return QStringLiteral("%1 readings, the logger holds %2")
            .arg(got.size())
            .arg(expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!sameReading(got[i], expected[i]))
            return QStringLiteral("reading %1 is %2, the logger holds %3")
                .arg(i)
                .arg(readingText(got[i]), readingText(expected[i]));
    }
    // Example: 200 matching readings of 450 give an empty result when whole is false, and "200
    // readings of 450" when it is true.
    if (whole && got.size() != expected.size())
        return QStringLiteral("%1 readings of %2").arg(got.size()).arg(expected.size());
    return {};
}

// The first four are acceptable endings; Wrong, Silent and Hung fail the random test. RunResult
// starts as Hung.
enum class Outcome { Exact, Told, PortNamed, Gone, Wrong, Silent, Hung };
// Fixes the order of the summary lines.
const Outcome kOutcomes[] = {Outcome::Exact, Outcome::Told,   Outcome::PortNamed, Outcome::Gone,
                             Outcome::Wrong, Outcome::Silent, Outcome::Hung};

QString outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Exact:
            return QStringLiteral("exact");
        case Outcome::Told:
            return QStringLiteral("failed-with-notice");
        case Outcome::PortNamed:
            return QStringLiteral("unidentified-named");
        case Outcome::Gone:
            return QStringLiteral("unplugged-or-mute-before-identification");
        case Outcome::Wrong:
            return QStringLiteral("wrong");
        case Outcome::Silent:
            return QStringLiteral("silent");
        case Outcome::Hung:
            return QStringLiteral("hung");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

bool acceptable(Outcome outcome) {
    return outcome == Outcome::Exact || outcome == Outcome::Told || outcome == Outcome::PortNamed ||
           outcome == Outcome::Gone;
}

// What the program logs while a logger is read: kept for the story of a run that fails, and
// otherwise not shown (a soak reads thousands of loggers).
std::mutex gMessagesMutex;
// Appended to by the message handler and by the port scan's line sink; the handler can be called
// from the program's worker threads, hence the mutex. run clears it at the start of each read.
QStringList gMessages;
// Messages past this count are dropped, so a report shows the first 200 of its run.
constexpr qsizetype kMessagesKept = 200;

// The message type is ignored; the category is prefixed unless it is absent or "default".
void keepMessage(QtMsgType, const QMessageLogContext& context, const QString& message) {
    std::lock_guard lock(gMessagesMutex);
    if (gMessages.size() < kMessagesKept)
        gMessages << (context.category && qstrcmp(context.category, "default") != 0
                          ? QStringLiteral("%1: %2").arg(QLatin1String(context.category), message)
                          : message);
}

// What the alert presenter received, kept in the order the notices were requested.
struct ShownAlert {
    QString name;
    QString title;
    QString message;
};

struct RunResult {
    Outcome outcome = Outcome::Hung;
    QString why;  // what the user ended with
    // Taken from the logger after the run, also for a hang; it holds the faults drawn and the
    // faults that acted.
    InOrderSerialLogger::Census census;
    // The logger's own account of the run, printed under "story:" in the report.
    QStringList story;
    QStringList messages;  // what the program logged meanwhile
};

// A named case: a logger with one kind of trouble that the program must still read exactly.
struct NamedCase {
    std::string name;
    Plan plan;
};

// A fixed seed, 30 ms a reply and noise that never looks like a reply, so each named case differs
// from this plan only by its one added trouble.
Plan quietPlan() {
    Plan plan;
    plan.seed = 7;
    plan.latency = 30ms;
    plan.noiseMayLookLikeReply = false;
    return plan;
}

Plan slowThroughout(std::chrono::milliseconds latency) {
    Plan plan = quietPlan();
    plan.slowThroughout = true;
    plan.latency = latency;
    return plan;
}

// delay is how late or how far apart the disturbance acts, and bytes how much noise it sends; both
// default to none.
Plan withDisturbance(Fault fault, InOrderSerialLogger::Target target,
                     std::chrono::milliseconds delay = 0ms, int bytes = 0) {
    Plan plan = quietPlan();
    plan.disturbances.push_back({fault, target, delay, bytes});
    return plan;
}

// Without a group the target is the first request of that command; with one, the first request for
// that group.
InOrderSerialLogger::Target firstOf(uint8_t command, std::optional<int> group = std::nullopt) {
    InOrderSerialLogger::Target target;
    target.command = command;
    target.group = group;
    return target;
}

// Rebuilt identically by the data function and by the test, which finds its case by index, so the
// list must not depend on anything that could change between the two calls.
std::vector<NamedCase> namedCases() {
    std::vector<NamedCase> cases;
    // Every reply delayed by up to 3.5 s.
    for (auto latency : {500ms, 1200ms, 2000ms, 3000ms, 3500ms}) {
        cases.push_back({"slow throughout, " + std::to_string(latency.count()) + " ms a reply",
                         slowThroughout(latency)});
    }
    // Only the first reply to the group-1 request is late; later requests are answered at the
    // plan's latency.
    for (auto late : {4000ms, 4500ms, 5000ms, 5500ms, 6000ms, 7500ms}) {
        cases.push_back(
            {"group 1 first reply " + std::to_string(late.count()) + " ms late",
             withDisturbance(Fault::Late, firstOf(InOrderSerialLogger::kGroup, 1), late)});
    }
    const auto modelCode = firstOf(InOrderSerialLogger::kSetting);
    cases.push_back(
        {"banner before the model-code reply", withDisturbance(Fault::Banner, modelCode)});
    cases.push_back(
        {"noise before the model-code reply", withDisturbance(Fault::Noise, modelCode, 0ms, 8)});
    // The same reply arrives a second time 0.3 s after the first.
    cases.push_back({"model-code reply sent twice 0.3 s apart",
                     withDisturbance(Fault::Twice, modelCode, 300ms)});
    cases.push_back({"model-code reply 5 s late", withDisturbance(Fault::Late, modelCode, 5000ms)});
    for (auto late : {1500ms, 3000ms}) {
        Plan plan = quietPlan();
        // The handshake reply is late by 1.5 s or 3 s.
        plan.handshakeLate = late;
        cases.push_back({"handshake " + std::to_string(late.count()) + " ms late", plan});
    }
    Plan trickle = quietPlan();
    trickle.pace = InOrderSerialLogger::Pace::Trickle;
    cases.push_back({"replies trickled 5-20 ms a byte", trickle});
    Plan pieces = quietPlan();
    pieces.pace = InOrderSerialLogger::Pace::Pieces;
    cases.push_back({"replies in 100-byte pieces 60 ms apart", pieces});
    return cases;
}

// The logger of the named cases: three groups, the last one short.
LoggerContent namedCaseContent() {
    // The seeded draw supplies only the serial; model, interval, unit, time and every reading are
    // overwritten.
    LoggerContent c = drawContent(20240305);
    c.model = kModels[0];
    c.interval = 300;
    c.fahrenheit = false;
    c.first = QDateTime(QDate(2024, 3, 5), QTime(10, 0));
    // 450 readings at 200 a group make groups of 200, 200 and 50.
    c.readings.resize(450);
    for (std::size_t i = 0; i < c.readings.size(); ++i) {
        // Temperatures cycle every 37 readings through 18.2 to 21.8 degrees (200 + 0..36 - 18
        // tenths).
        c.readings[i].temperature = int16_t(200 + int(i % 37) - 18);
        // Humidity is missing at i = 7, 57, ..., 407 (nine readings) and otherwise cycles through
        // 55.0 to 57.2.
        c.readings[i].humidity = i % 50 == 7 ? kNoValue : int16_t(550 + int(i % 23));
    }
    return c;
}

}  // namespace

class SerialReadWindowPropertyTest : public QObject {
    Q_OBJECT

  public:
    // QTest calls initMain before the application object exists, so the language is chosen before
    // any window text is made.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        QSettings().remove("fda");
        // The database file lives in dir_, which is deleted with the test object.
        QVERIFY(Database::sharedInstance().open(dir_.filePath("reads.db")));
        LoggerModels::registerAll();
        // Short delays keep the window's connect and read steps from costing real time between
        // runs.
        ViewController::setDefaultConnectDelay(5ms);
        DeviceTabViewController::setDefaultReadDelay(5ms);
        // The logger's real pace: on made-up time it costs no real time.
        ComDevice::setDefaultTiming(ComTiming::standard());
        // Only the current run's port is offered; between runs the list is empty. The lock is
        // needed because the scan's workers call this.
        ComDevice::setCandidateProvider([this] {
            std::lock_guard lock(mutex_);
            return currentPath_.isEmpty() ? QStringList() : QStringList{currentPath_};
        });
        // Only the current path opens, and only while a logger is set; any other path fails with
        // "No such device".
        ComDevice::setLineOpener(
            [this](const QString& path, QString* error) -> std::unique_ptr<ComLine> {
                std::shared_ptr<InOrderSerialLogger> logger;
                {
                    std::lock_guard lock(mutex_);
                    // The shared_ptr is copied under the lock and the line is opened outside it,
                    // so opening never holds mutex_.
                    if (path == currentPath_) logger = logger_;
                }
                std::unique_ptr<ComLine> line;
                if (logger) line = InOrderSerialLine::open(logger);
                if (!line && error) *error = QStringLiteral("No such device");
                return line;
            });
        // Port-scan lines go into the same per-run message store as the program's log.
        ComPortScan::setLineSink(
            [](const QString& line) { keepMessage(QtInfoMsg, QMessageLogContext(), line); });
        // Records each notice and answers its first button at once, so no dialog waits for a
        // click; a request without a completion handler is only recorded.
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.push_back({request.name, request.title, request.message});
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });

        // The arrival borrows the VID and PID of the first shipped COM bridge, so the window takes
        // it for that bridge.
        const QList<DeviceListEntry> bridges = DeviceList::comEntries(DeviceList::shipped());
        QVERIFY(!bridges.isEmpty());
        bridge_ = bridges.first();
        // A monitor with no real event sources: only its injected source delivers arrivals and
        // removals.
        monitor_ =
            std::make_unique<DeviceMonitor>(std::vector<std::unique_ptr<DeviceEventSource>>{});
        window_ = std::make_unique<MainWindow>();
        window_->show();
        window_->viewController()->startMonitor(*monitor_, DeviceList::shipped());
    }

    // The window and monitor go first, while the hooks that capture this are still installed, and
    // the database is closed last.
    void cleanupTestCase() {
        window_.reset();
        monitor_.reset();
        ComDevice::setLineOpener({});
        ComDevice::setCandidateProvider({});
        ComPortScan::setLineSink({});
        ViewControllerHelper::setAlertPresenter({});
        QVERIFY(Database::sharedInstance().close(test_wait::kHang));
    }

    // A logger with one kind of trouble a real one has, which the program must still read
    // exactly, with no notice.
    void namedCasesEndExact_data() {
        // One row per named case, carrying only its index.
        QTest::addColumn<int>("index");
        const std::vector<NamedCase> cases = namedCases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.c_str()) << static_cast<int>(i);
    }

    void namedCasesEndExact() {
        QFETCH(int, index);
        const NamedCase named = namedCases()[static_cast<std::size_t>(index)];
        const LoggerContent content = namedCaseContent();
        const RunResult result = run(content, named.plan);
        // Checked first so a stuck program is reported apart from a wrong ending.
        QVERIFY2(result.outcome != Outcome::Hung, qPrintable(report(content, named.plan, result)));
        QVERIFY2(result.outcome == Outcome::Exact, qPrintable(report(content, named.plan, result)));
    }

    // Loggers of every serial model with random readings and faults drawn from a seed: every
    // read ends exact, told, or with the unidentified port named. QUILLMERE_SERIAL_WINDOW_SOAK=N
    // runs N seeds (QUILLMERE_SERIAL_WINDOW_FIRST_SEED the first) instead of the usual few.
    void randomLoggersEndExactOrTold() {
        bool ok = false;
        // An unset, non-numeric or non-positive soak value falls back to kSeeds; an unset first
        // seed reads as 0.
        const int soak = qEnvironmentVariableIntValue("QUILLMERE_SERIAL_WINDOW_SOAK", &ok);
        const int seeds = ok && soak > 0 ? soak : kSeeds;
        const uint32_t firstSeed = static_cast<uint32_t>(
            qEnvironmentVariableIntValue("QUILLMERE_SERIAL_WINDOW_FIRST_SEED"));

        std::map<Outcome, int> outcomes;
        // Per fault kind: the runs it happened in, by outcome.
        std::map<Fault, std::map<Outcome, int>> byFault;
        std::map<Fault, int> drawn;
        QStringList failures;
        // Reads that failed although the logger could still answer (no unplug, no silence).
        QStringList toldWhileAnswering;
        int told = 0;
        for (int i = 0; i < seeds; ++i) {
            // Unsigned arithmetic, so seeds wrap rather than overflow.
            const uint32_t seed = firstSeed + static_cast<uint32_t>(i);
            const LoggerContent content = drawContent(seed);
            // The plan comes from the same seed and is sized by the requests this content needs,
            // so the faults can fall on any of them.
            const Plan plan = InOrderSerialLogger::draw(seed, content.expectedRequests());
            const RunResult result = run(content, plan);
            ++outcomes[result.outcome];
            // Drawn faults are counted whether or not they acted; byFault counts each acting fault
            // once per run, under that run's outcome.
            for (const auto& [fault, n] : result.census.drawn) drawn[fault] += n;
            for (const auto& [fault, n] : result.census.acted)
                if (n > 0) ++byFault[fault][result.outcome];
            // Informational only: listed in the summary, never a failure.
            if (result.outcome == Outcome::Told && !result.census.acted.count(Fault::Unplug) &&
                !result.census.acted.count(Fault::StopAnswering))
                toldWhileAnswering << QString::number(seed);
            if (!acceptable(result.outcome)) {
                failures
                    << QStringLiteral("seed %1: %2").arg(seed).arg(outcomeName(result.outcome));
                // The first kStoriesTold failures print the full report; later ones print a single
                // line each.
                if (told++ < kStoriesTold)
                    qWarning().noquote() << report(content, plan, result);
                else
                    qWarning().noquote() << QStringLiteral("seed %1: %2: %3")
                                                .arg(seed)
                                                .arg(outcomeName(result.outcome), result.why);
            }
            // A hung run returns without the cleanup in runWindow, so later seeds would start from
            // a window still holding its tab.
            if (result.outcome == Outcome::Hung) break;  // the program is stuck: stop here
        }

        QStringList summary;
        summary
            << QStringLiteral("serial read property, %1 seeds from %2:").arg(seeds).arg(firstSeed);
        // A negative field width pads on the right, aligning the counts after 40 columns.
        for (Outcome outcome : kOutcomes)
            summary
                << QStringLiteral("  %1: %2").arg(outcomeName(outcome), -40).arg(outcomes[outcome]);
        summary << QStringLiteral("  by fault kind (drawn / happened: outcomes):");
        for (Fault fault : InOrderSerialLogger::allFaults()) {
            QStringList parts;
            int happened = 0;
            for (Outcome outcome : kOutcomes) {
                const int n = byFault[fault][outcome];
                happened += n;
                if (n > 0) parts << QStringLiteral("%1 %2").arg(outcomeName(outcome)).arg(n);
            }
            // Fault names are padded to 16 columns on the right; drawn and happened counts are
            // right-aligned in 4.
            summary << QStringLiteral("    %1 %2 / %3: %4")
                           .arg(InOrderSerialLogger::faultName(fault), -16)
                           .arg(drawn[fault], 4)
                           .arg(happened, 4)
                           .arg(parts.join(QStringLiteral(", ")));
        }
        summary << QStringLiteral("  failed with a notice though the logger kept answering: %1")
                       .arg(toldWhileAnswering.isEmpty()
                                ? QStringLiteral("none")
                                : QStringLiteral("seeds ") +
                                      toldWhileAnswering.join(QLatin1Char(' ')));
        qInfo().noquote() << summary.join(QLatin1Char('\n'));
        // Only Wrong, Silent and Hung fail the test.
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

  private:
    static constexpr int kSeeds = 500;
    static constexpr int kStoriesTold = 8;

    // Plugs a bridge with the logger behind it into the window, waits until the window has
    // ended the read, and judges what the user ends with.
    RunResult run(const LoggerContent& content, const Plan& plan) {
        RunResult result;
        {
            std::lock_guard lock(gMessagesMutex);
            gMessages.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
        runWindow(result, content, plan);
        qInstallMessageHandler(previous);
        std::lock_guard lock(gMessagesMutex);
        result.messages = gMessages;
        return result;
    }

    // Runs a read end to end, judges it, then leaves the window, monitor and database as they were
    // before it.
    void runWindow(RunResult& result, const LoggerContent& content, const Plan& plan) {
        ViewController* vc = window_->viewController();
        ComPortScan::forgetAll();
        // A new path every run (/dev/ttyQM1, /dev/ttyQM2, ...), so a late open of an earlier run's
        // path finds no logger.
        const QString path = QStringLiteral("/dev/ttyQM%1").arg(++ports_);
        const auto logger = std::make_shared<InOrderSerialLogger>(plan, contentOf(content));
        {
            std::lock_guard lock(mutex_);
            currentPath_ = path;
            logger_ = logger;
        }
        alerts_.clear();

        // The connections below end when this object is destroyed on return, so the lambdas never
        // touch these locals after the run.
        QObject context;
        bool handled = false;
        bool readEnded = false;
        QPointer<DeviceTabViewController> tab;
        // A negative index means no tab was opened; the arrival still counts as handled so the
        // wait can end.
        connect(vc, &ViewController::deviceHandled, &context, [&](int index) {
            handled = true;
            if (index < 0) return;
            tab = qobject_cast<DeviceTabViewController*>(vc->widget(index));
            if (!tab) return;
            // Either signal ends the read; the wait also requires the tab to have stopped reading.
            connect(tab, &DeviceTabViewController::readFinished, &context,
                    [&] { readEnded = true; });
            connect(tab, &DeviceTabViewController::readFailed, &context, [&] { readEnded = true; });
        });

        DeviceArrival arrival;
        arrival.kind = DeviceEventKind::Tty;
        arrival.vid = bridge_.Vid;
        arrival.pid = bridge_.Pid;
        arrival.locationID = DeviceLocation::forSerialPort(path);
        arrival.path = path.toLocal8Bit();
        arrival.syspath = path;
        monitor_->injectedSource().arrive(arrival);

        bool removed = false;
        // Polled by qWaitFor. When the logger has hung up, the bridge is removed once, as an
        // unplug would report it.
        const auto ended = [&] {
            // The cable was pulled: the bridge goes, as udev would report.
            if (!removed && logger->hasHungUp()) {
                monitor_->injectedSource().remove(path);
                removed = true;
            }
            // Not ended before the arrival is handled; with a tab, not before a read-end signal
            // and the tab has stopped reading; in every case not while logger jobs are still busy.
            if (!handled || (tab && (!readEnded || tab->isReading()))) return false;
            return !LoggerJobs::busy();
        };
        // On a hang the census and story are still recorded for the report, and the cleanup below
        // is skipped.
        if (!QTest::qWaitFor(ended, test_wait::kHangMs)) {
            result.outcome = Outcome::Hung;
            result.why = QStringLiteral(
                             "the window did not end the read within %1 s (handled %2, "
                             "tab %3, reading %4, serial jobs %5)")
                             .arg(test_wait::kHangMs / 1000)
                             .arg(handled)
                             .arg(bool(tab))
                             .arg(tab && tab->isReading())
                             .arg(LoggerJobs::busy());
            result.census = logger->census();
            result.story = logger->story();
            return;
        }
        // Whatever the end queued for the window (notices, the toolbar) is shown.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        Database::sharedInstance().flush(test_wait::kHang);

        // tab.data() is null if no tab was opened or it has already been deleted.
        judge(result, content, path, tab.data(), *logger);
        result.census = logger->census();
        result.story = logger->story();

        // Leave the window as it was: no tab, no bridge, no saved read.
        if (tab) {
            // The index is looked up before close, while the tab is still in the view controller.
            const int at = vc->indexOf(tab);
            tab->close();
            vc->removeTab(at);
            tab->deleteLater();
        }
        if (!removed) monitor_->injectedSource().remove(path);
        // Every saved read is deleted so the next run's judge sees only its own rows.
        for (const DeviceLog& row : Database::sharedInstance().fetchAll<DeviceLog>())
            Database::sharedInstance().remove<DeviceLog>(row.rowId);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Deletes the tab now instead of at some later loop pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Database::sharedInstance().flush(test_wait::kHang);
        {
            // From here the hooks find no port and no logger until the next run sets them.
            std::lock_guard lock(mutex_);
            currentPath_.clear();
            logger_.reset();
        }
    }

    // Records every way the saved data or the tab disagrees with the logger, then picks one
    // outcome in a fixed order of precedence.
    void judge(RunResult& result, const LoggerContent& content, const QString& path,
               DeviceTabViewController* tab, const InOrderSerialLogger& logger) {
        const std::vector<ReadingRow> expected = expectedReadings(content);
        QStringList wrong;
        QStringList ended;

        // Saved reads: a complete one must be the logger's readings exactly, with its count and
        // first time; an incomplete one says so and holds an exact beginning.
        int savedComplete = 0;
        const QList<DeviceLog> rows = Database::sharedInstance().fetchAll<DeviceLog>();
        for (const DeviceLog& row : rows) {
            // A row that cannot be decoded counts as wrong, and the rest of that row is skipped.
            const std::shared_ptr<Device> saved = Device::unarchive(row.data);
            if (!saved) {
                wrong << QStringLiteral("a saved read does not decode");
                continue;
            }
            const ReadingStorePtr readings = saved->readings();
            const QString incomplete = saved->readIncompleteText();
            if (incomplete.isEmpty()) {
                ++savedComplete;
                const QString diff = differenceFrom(*readings, expected, true);
                if (!diff.isEmpty()) wrong << QStringLiteral("saved as complete, but ") + diff;
                const DeviceStatisticsPtr statistics = saved->statistics();
                // A missing count fails as well as a different one; value_or(-1) only shows it in
                // the message.
                if (statistics->RecordCount != std::optional<int>(int(expected.size())))
                    wrong << QStringLiteral("saved record count %1, the logger holds %2")
                                 .arg(statistics->RecordCount.value_or(-1))
                                 .arg(expected.size());
                // The first record time must equal the logger's local start time exactly.
                if (statistics->StartRecordTime != std::optional<QDateTime>(content.first))
                    wrong << QStringLiteral("saved first record time %1, the logger's is %2")
                                 .arg(statistics->StartRecordTime
                                          ? statistics->StartRecordTime->toString(Qt::ISODate)
                                          : QStringLiteral("none"))
                                 .arg(content.first.toString(Qt::ISODate));
                if (row.recordCount != int(expected.size()))
                    wrong << QStringLiteral("saved row counts %1 readings").arg(row.recordCount);
            } else {
                // An incomplete read only has to be an exact beginning, and may be empty.
                const QString diff = differenceFrom(*readings, expected, false);
                if (!diff.isEmpty())
                    wrong << QStringLiteral("saved incomplete read (%1): %2").arg(incomplete, diff);
            }
            ended << QStringLiteral("saved read of %1 readings%2")
                         .arg(readings->size())
                         .arg(incomplete.isEmpty()
                                  ? QString()
                                  : QStringLiteral(" marked \"%1\"").arg(incomplete));
        }

        bool tabComplete = false;
        if (tab) {
            const std::shared_ptr<Device> device = tab->firstDevice();
            // A tab without a device counts as keeping 0 readings and cannot be complete.
            const ReadingStorePtr kept = device ? device->readings() : nullptr;
            const int at = window_->viewController()->indexOf(tab);
            ended << QStringLiteral("tab \"%1\" keeping %2 readings%3")
                         .arg(window_->viewController()->tabText(at))
                         .arg(kept ? kept->size() : 0)
                         .arg(tab->readIncompleteText().isEmpty()
                                  ? QString()
                                  : QStringLiteral(" (%1)").arg(tab->readIncompleteText()));
            if (kept) {
                const QString diff = differenceFrom(*kept, expected, false);
                if (!diff.isEmpty()) wrong << QStringLiteral("the tab keeps ") + diff;
                // Complete means every reading matches, the count is equal and the tab shows no
                // incomplete text.
                tabComplete = diff.isEmpty() && kept->size() == expected.size() &&
                              tab->readIncompleteText().isEmpty();
            }
        } else {
            ended << QStringLiteral("no tab");
        }
        for (const ShownAlert& alert : alerts_)
            ended << QStringLiteral("notice %1\"%2\": %3")
                         .arg(alert.name.isEmpty() ? QString() : alert.name + QLatin1Char(' '),
                              alert.title, alert.message);
        if (alerts_.empty()) ended << QStringLiteral("no notice");
        result.why = ended.join(QStringLiteral("; "));

        // An empty logger is complete only with no saved row; otherwise exactly one row, saved as
        // complete. The named case, for example, needs a complete tab of 450 readings and one
        // complete row.
        const bool complete =
            tabComplete &&
            (expected.empty() ? rows.isEmpty() : savedComplete == 1 && rows.size() == 1);
        const bool told = !alerts_.empty();
        // The port counts as named when the path appears in any notice's title or message.
        const bool portNamed =
            std::any_of(alerts_.begin(), alerts_.end(), [&](const ShownAlert& a) {
                return a.message.contains(path) || a.title.contains(path);
            });
        // Precedence: wrong data, then an unannounced complete read, a complete read with a
        // notice, a named port with no tab, any other notice, and finally a lost logger before
        // identification; anything left is silent.
        if (!wrong.isEmpty()) {
            result.outcome = Outcome::Wrong;
            result.why = wrong.join(QStringLiteral("; ")) + QStringLiteral(" -- ") + result.why;
        } else if (complete && !told) {
            result.outcome = Outcome::Exact;
        } else if (complete) {
            result.outcome = Outcome::Wrong;
            result.why =
                QStringLiteral("the read is complete, yet the user was told it failed -- ") +
                result.why;
        } else if (told && !tab && portNamed) {
            result.outcome = Outcome::PortNamed;
        } else if (told) {
            result.outcome = Outcome::Told;
        } else if (!tab && (logger.hasHungUp() ||
                            (logger.stoppedAnswering() && !logger.answeredHandshake()))) {
            // The cable went before the logger could be known, or the logger never answered and
            // would not have answered any retry: nothing tells it from an empty bridge. (A logger
            // that only lost a handshake would have answered the next one.)
            result.outcome = Outcome::Gone;
        } else {
            result.outcome = Outcome::Silent;
        }
    }

    // Built only for the first failing seeds and for the named cases' failure messages.
    static QString report(const LoggerContent& content, const Plan& plan, const RunResult& result) {
        QStringList lines;
        lines << QStringLiteral("outcome: %1").arg(outcomeName(result.outcome));
        lines << QStringLiteral("user ends with: %1").arg(result.why);
        lines << QStringLiteral("logger: %1").arg(content.describe());
        lines << QStringLiteral("plan: %1").arg(plan.describe());
        QStringList happened;
        for (const auto& [fault, n] : result.census.acted)
            happened << QStringLiteral("%1 x%2").arg(InOrderSerialLogger::faultName(fault)).arg(n);
        // hungUp adds ", hung up" after the byte count.
        lines << QStringLiteral(
                     "happened: %1; %2 requests, %3 replies, %4 openings, the program "
                     "read %5 bytes%6")
                     .arg(happened.isEmpty() ? QStringLiteral("nothing special")
                                             : happened.join(QStringLiteral(", ")))
                     .arg(result.census.requests)
                     .arg(result.census.replies)
                     .arg(result.census.openings)
                     .arg(result.census.bytesRead)
                     .arg(result.census.hungUp ? QStringLiteral(", hung up") : QString());
        lines << QStringLiteral("story:");
        for (const QString& line : result.story) lines << QStringLiteral("  ") + line;
        lines << QStringLiteral("the program logged:");
        for (const QString& line : result.messages) lines << QStringLiteral("  ") + line;
        return lines.join(QLatin1Char('\n'));
    }

    // Holds the database for the whole test case.
    QTemporaryDir dir_;
    DeviceListEntry bridge_;
    std::unique_ptr<DeviceMonitor> monitor_;
    std::unique_ptr<MainWindow> window_;
    // Cleared at the start of each run and filled by the alert presenter.
    std::vector<ShownAlert> alerts_;
    // Counts runs to make each port path new.
    int ports_ = 0;

    std::mutex mutex_;  // the scan's workers ask for the port and open it
    // Both set by runWindow before the arrival and read by the candidate provider and line opener.
    QString currentPath_;
    std::shared_ptr<InOrderSerialLogger> logger_;
};

// Creates the application, calls initMain first and runs the slots in order, initTestCase before
// the tests.
QTEST_MAIN(SerialReadWindowPropertyTest)
#include "SerialReadWindowProperty_qtest.moc"
