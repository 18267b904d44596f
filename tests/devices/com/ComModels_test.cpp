// The serial logger model classes: their constant answers, the sensor option filter, and the
// choice of the model by the code a simulated logger reports.
#include "devices/com/ComModels.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <map>
#include <typeinfo>

#include "base/ArchiveClassRegistry.h"
#include "devices/LoggerModels.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModelCodes.h"
#include "devices/com/ComPortScan.h"

namespace {

// Every serial model's answers. Y/N are YES/NO; "·" means the model leaves the operation to the
// transport (a plain ComDevice answers the same).
constexpr const char* kComModelTable = R"(
| class | deviceName | deviceCapaticy | hasHumidity | probeType | isSupportAdditional | isSuportDoubleTemp | enableFormat | getCountPerGroup | filterDict:dicts: |
| Nerin34 | "Nerin-34" | 16000 | Y | 1 | Y | Y | Y | 200 | filters "sensor" |
| Nerin2 | "Nerin-2" | 16000 | N | · | N | · | Y | · | · |
| Nerin2QY | "Nerin-2QY" | 8000 | Y | · | N | · | Y | · | · |
| Nerin2QK | "Nerin-2QK" | 16000 | Y | · | N | · | Y | · | · |
| Nerin8Com | "Nerin-8" | 32000 | N | 0 | N | · | Y | 500 | · |
| KIV3 | "KIV-3" | 16000 | Y | 1 | Y | Y | Y | 200 | filters "sensor" |
| Nerin34m | "Nerin-34m" | 16000 | Y | 1 | Y | Y | Y | 200 | filters "sensor" |
| KIV3m | "KIV-3m" | 16000 | Y | 1 | Y | Y | Y | 200 | filters "sensor" |
| QOR34 | "QOR-34" | 16000 | Y | 1 | Y | Y | Y | 200 | filters "sensor" |
| KIV6 | "KIV-6" | 32000 | Y | 1 | Y | Y | Y | 200 | filters "sensor" |
)";

// Splits one table row on '|'. Every row starts and ends with a bar, so the first and last pieces
// are empty and get dropped. For example, "| a | b |" splits into "", " a ", " b ", "" and comes
// back as a, b.
QStringList cellsOf(const QString& line) {
    QStringList cells = line.split(QLatin1Char('|'));
    cells.removeFirst();
    cells.removeLast();
    for (QString& cell : cells) cell = cell.trimmed();
    return cells;
}

// Texts as std::string, so that a failure prints them readably.
std::string str(const QString& text) {
    return text.toStdString();
}
// Joins the list with ", " so that a whole list compares, and prints on failure, as one string.
std::string str(const QStringList& list) {
    return list.join(QStringLiteral(", ")).toStdString();
}

// Gives the table's Y/N notation for a boolean answer.
QString yesNo(bool value) {
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

// Sensor types 19, 21, 23 and 49, as the option table lists them.
const QList<DictEntry> kSensors{{19, "T"}, {21, "T+T"}, {23, "T+T ext"}, {49, "T+H"}};

// Keeps only each entry's numeric value, with order and duplicates as given, so tests can compare
// which sensor types survive without their names.
QList<int> values(const QList<DictEntry>& entries) {
    QList<int> out;
    for (const DictEntry& e : entries) out.append(e.value);
    return out;
}

// What the table's filter column means for one logger: whether the "sensor" entries are cut.
QString filterAnswer(const ComDevice& d) {
    // Filters the full sensor list and compares the result with the input. An unchanged list gives
    // "·" and any cut gives the table's text, so a filter that keeps all four types would read as
    // "·".
    return d.filterDict(QStringLiteral("sensor"), kSensors) == kSensors
               ? QStringLiteral("·")
               : QStringLiteral("filters \"sensor\"");
}

// Maps each table header to a function that renders a logger's answer in the table's notation. It
// is built once as a static, and its keys must match the header cells, since lookups use at().
const std::map<QString, std::function<QString(const ComDevice&)>>& operations() {
    static const std::map<QString, std::function<QString(const ComDevice&)>> ops{
        {"deviceName",
         [](const ComDevice& d) { return QStringLiteral("\"%1\"").arg(d.deviceName()); }},
        {"deviceCapaticy", [](const ComDevice& d) { return QString::number(d.deviceCapaticy()); }},
        {"hasHumidity", [](const ComDevice& d) { return yesNo(d.hasHumidity()); }},
        {"probeType", [](const ComDevice& d) { return QString::number(d.probeType()); }},
        {"isSupportAdditional", [](const ComDevice& d) { return yesNo(d.isSupportAdditional()); }},
        {"isSuportDoubleTemp", [](const ComDevice& d) { return yesNo(d.isSuportDoubleTemp()); }},
        {"enableFormat", [](const ComDevice& d) { return yesNo(d.enableFormat()); }},
        {"getCountPerGroup",
         [](const ComDevice& d) { return QString::number(d.getCountPerGroup()); }},
        {"filterDict:dicts:", filterAnswer},
    };
    return ops;
}

// Builds an object by class name through the archive registry. The result is null when the name is
// unregistered or the object is not a ComDevice.
std::shared_ptr<ComDevice> makeByName(const QString& className) {
    return std::dynamic_pointer_cast<ComDevice>(
        ArchiveClassRegistry::sharedInstance().make(className));
}

// Reads the table line by line: the header row fixes the columns, and each later row is one model
// checked against them.
TEST(ComModels, EveryModelAnswersAsTabled) {
    // A plain ComDevice whose answers stand in for every "·" cell outside the filter column.
    const ComDevice transport;
    QStringList columns;
    int rows = 0;
    for (const QString& line : QString::fromUtf8(kComModelTable).split(QLatin1Char('\n'))) {
        // Skips lines without a leading bar, such as the empty first and last lines of the raw
        // string.
        if (!line.startsWith(QLatin1Char('|'))) continue;
        QStringList cells = cellsOf(line);
        const QString cls = cells.takeFirst();
        if (cls == QLatin1String("class")) {
            columns = cells;
            // Equal counts, together with at() throwing on an unknown name, tie each header to
            // exactly one operation.
            ASSERT_EQ(static_cast<std::size_t>(columns.size()), operations().size());
            continue;
        }
        ++rows;
        SCOPED_TRACE(cls.toStdString());
        const auto model = makeByName(cls);
        ASSERT_TRUE(model) << "no serial model class registered under this name";
        EXPECT_EQ(str(model->archiveClassHierarchy()),
                  str((QStringList{cls, "ComDevice", "Device", "NSObject"})));
        for (int i = 0; i < columns.size(); ++i) {
            const QString& op = columns[i];
            // In the filter column, "·" is itself filterAnswer's output meaning "unchanged".
            // Everywhere else it means the plain transport's answer.
            const QString expected =
                cells[i] == QStringLiteral("·") && op != QLatin1String("filterDict:dicts:")
                    ? operations().at(op)(transport)
                    : cells[i];
            EXPECT_EQ(str(operations().at(op)(*model)), str(expected)) << op.toStdString();
        }
        // The serial models leave every USB-only answer to the transport.
        EXPECT_EQ(model->tempMax(), transport.tempMax());
        EXPECT_EQ(model->isSupportPassowrd(), transport.isSupportPassowrd());
        EXPECT_EQ(model->isAutoDisconnect(), transport.isAutoDisconnect());
    }
    // Ten data rows are expected, so a row that fails to parse and is skipped still fails the
    // test.
    EXPECT_EQ(rows, 10);
}

TEST(ComModels, SensorFilterKeepsTheModelsSensorTypesInTheirOrder) {
    struct Case {
        const char* className;
        uint64_t comProtolVer;
        QList<int> kept;
    };
    // Each case gives a model, the protocol version set before filtering, and the sensor values
    // expected to survive, in order.
    const Case cases[] = {
        {"KIV6", 0, {19, 49}},
        {"KIV6", 1, {19, 49}},
        {"Nerin34", 1, {19, 21, 49}},
        {"Nerin34m", 0, {19, 21, 49}},
        {"QOR34", 1, {19, 21, 49}},
        {"KIV3", 0, {19, 21, 49}},
        {"KIV3", 1, {19, 21, 23, 49}},  // the newer sensor protocol offers the second type
        {"KIV3m", 1, {19, 21, 23, 49}},
        {"KIV3m", 2, {19, 21, 49}},
        {"Nerin2", 1, {19, 21, 23, 49}},  // no filter
        {"Nerin8Com", 0, {19, 21, 23, 49}},
    };
    for (const Case& c : cases) {
        const auto model = makeByName(c.className);
        ASSERT_TRUE(model) << c.className;
        // The protocol version goes in through updateConfig before filtering, because for some
        // models the kept set depends on it, as the two KIV3 cases show.
        model->updateConfig([&](DeviceConfig& config) { config.comProtolVer = c.comProtolVer; });
        const auto filtered = model->filterDict(QStringLiteral("sensor"), kSensors);
        EXPECT_EQ(values(filtered), c.kept) << c.className << " protocol " << c.comProtolVer;
        // The entries themselves are kept, names included.
        for (const DictEntry& entry : filtered) EXPECT_TRUE(kSensors.contains(entry));
        // Other keys, and an empty list, pass through.
        EXPECT_EQ(model->filterDict(QStringLiteral("TempUnits"), kSensors), kSensors)
            << c.className;
        EXPECT_TRUE(model->filterDict(QStringLiteral("sensor"), {}).isEmpty());
    }
    // Entries out of order stay in the order given.
    const QList<DictEntry> shuffled{{49, "T+H"}, {7, "x"}, {19, "T"}, {49, "T+H again"}};
    // KIV6 keeps 19 and 49 only, so 7 is dropped and both 49 entries stay. The result is {49, 19,
    // 49}: input order is kept and duplicates are not merged.
    EXPECT_EQ(values(KIV6().filterDict(QStringLiteral("sensor"), shuffled)),
              (QList<int>{49, 19, 49}));
}

// Archives and unarchives one model per known code, then checks that the restored object has the
// same dynamic type and gives the same answer for every table operation.
TEST(ComModels, ArchivesRestoreTheSameClass) {
    for (const ComModelCode& code : ComModelCodes::entries()) {
        SCOPED_TRACE(code.className);
        const auto original = code.create();
        ASSERT_TRUE(original);
        const auto restored = Device::unarchive(original->archivedData());
        ASSERT_TRUE(restored);
        EXPECT_EQ(typeid(*restored), typeid(*original));
        const auto serial = std::dynamic_pointer_cast<ComDevice>(restored);
        ASSERT_TRUE(serial);
        for (const auto& [op, answer] : operations()) {
            EXPECT_EQ(answer(*serial), answer(*original)) << op.toStdString();
        }
    }
}

// ---- choice by model code against the simulated logger ----

class ComModelsOnAPort : public ::testing::Test {
  protected:
    // Saves the process-wide model factory, transport factories and default timing, so that
    // TearDown can put them back for later tests.
    void SetUp() override {
        factory_ = ComDevice::modelFactory();
        factories_ = Device::transportFactories();
        timing_ = ComDevice::defaultTiming();
        LoggerModels::registerAll();
        ComDevice::setDefaultTiming(ComTiming::immediate(std::chrono::milliseconds{300}));
        ComPortScan::forgetAll();  // a port of an earlier test may come back under its name
    }
    // Undoes every global change made by SetUp and by the tests, including the candidate provider,
    // which is reset to empty.
    void TearDown() override {
        ComPortScan::forgetAll();
        ComDevice::setModelFactory(factory_);
        ComDevice::setCandidateProvider({});
        ComDevice::setDefaultTiming(timing_);
        Device::setTransportFactories(factories_.first, factories_.second);
    }

    // Starts a simulator that reports the given model code. A failed start is recorded through
    // EXPECT, but the simulator is still returned so the test goes on.
    static std::unique_ptr<ComLoggerSimulator> started(int code) {
        auto simulator = std::make_unique<ComLoggerSimulator>(code);
        QString error;
        EXPECT_TRUE(simulator->start(&error)) << error.toStdString();
        return simulator;
    }

  private:
    ComDevice::ModelFactory factory_;
    std::pair<Device::HidOpener, Device::ComOpener> factories_;
    ComTiming timing_;
};

TEST_F(ComModelsOnAPort, TheReportedCodeChoosesTheModel) {
    struct Case {
        int code;
        const char* className;
        const char* name;
    };
    // Models of every group size and record width.
    const Case cases[] = {
        {61, "Nerin34", "Nerin-34"}, {40, "Nerin2", "Nerin-2"}, {50, "Nerin8Com", "Nerin-8"},
        {189, "QOR34", "QOR-34"},    {80, "KIV6", "KIV-6"},     {41, "Nerin2QY", "Nerin-2QY"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        auto simulator = started(c.code);
        // Readings whose temperature tells their index, across several groups.
        std::vector<ComLoggerSimulator::Reading> readings;
        // 620 readings with raw temperatures 0 to 619 and a second field of 500 fill several
        // groups and leave the last one partly used.
        for (int i = 0; i < 620; ++i) readings.push_back({static_cast<int16_t>(i), 500});
        simulator->setReadings(readings, QDateTime(QDate(2024, 3, 1), QTime(10, 0)));

        const auto logger =
            ComDevice::initWithCom({simulator->slavePath()}, ComDevice::defaultTiming());
        ASSERT_TRUE(logger);
        EXPECT_EQ(str(logger->archiveClassName()), str(QString::fromLatin1(c.className)));
        EXPECT_EQ(str(logger->deviceName()), str(QString::fromLatin1(c.name)));
        // The model's own group size and record width make the download come out right.
        ASSERT_TRUE(logger->readData());
        const auto records = logger->RecordList();
        ASSERT_EQ(records.size(), readings.size());
        // Checks records 0, 97, 194 and so on up to 582, which lie in different groups. The raw
        // value i comes back as i / 10, so 97 reads as 9.7.
        for (std::size_t i = 0; i < records.size(); i += 97) {
            ASSERT_TRUE(records[i]->Temperature) << i;
            EXPECT_FLOAT_EQ(*records[i]->Temperature, static_cast<float>(i) / 10.0f) << i;
        }
        // The last raw value, 619, must come back as 61.9. This checks the final partial group.
        EXPECT_FLOAT_EQ(*records.back()->Temperature, 61.9f);
        // Humidity is present in a record exactly when the chosen model reports humidity.
        EXPECT_EQ(records.back()->Humidity.has_value(), logger->hasHumidity());
        // Closes the logger before this iteration's simulator is destroyed.
        logger->close();
    }
}

TEST_F(ComModelsOnAPort, CodesThatNameNoModelGiveNoLogger) {
    // None of these codes is in the model map. 60 and 81 sit next to the valid codes 61 and 80.
    for (int code : {7, 0, 255, 60, 81}) {
        auto simulator = started(code);
        EXPECT_FALSE(ComDevice::initWithCom({simulator->slavePath()}, ComDevice::defaultTiming()))
            << code;
        EXPECT_FALSE(ComModelCodes::create(code)) << code;
    }
    // A negative code is also refused.
    EXPECT_FALSE(ComModelCodes::create(-1));
}

// Code 62 maps to KIV3, and the candidate provider limits the port search to the simulator's port.
TEST_F(ComModelsOnAPort, DevicesFactoryFindsTheModelWithTheBridgeIds) {
    auto simulator = started(62);
    const QString port = simulator->slavePath();
    ComDevice::setCandidateProvider([port] { return QStringList{port}; });
    // The first two arguments are the product and vendor ids, which the EXPECT_EQ lines below read
    // back through pid() and vid().
    const auto logger = Device::createDevice(0x7523, 0x1A86, 0, 0x00210000u, nullptr);
    ASSERT_TRUE(logger);
    EXPECT_EQ(typeid(*logger), typeid(KIV3));
    EXPECT_EQ(str(logger->deviceName()), "KIV-3");
    EXPECT_EQ(logger->vid(), 0x1A86);
    EXPECT_EQ(logger->pid(), 0x7523);
    EXPECT_TRUE(logger->isDevice());
    logger->close();
}

// Every code must create its class, and the class name must map back to the same code.
TEST(ComModels, CodesMapBothWays) {
    const std::map<int, QString> expected{
        {61, "Nerin34"}, {40, "Nerin2"},   {41, "Nerin2QY"}, {42, "Nerin2QK"}, {50, "Nerin8Com"},
        {62, "KIV3"},    {63, "Nerin34m"}, {64, "KIV3m"},    {189, "QOR34"},   {80, "KIV6"}};
    // Equal sizes rule out entries in the registry beyond the expected ten.
    ASSERT_EQ(ComModelCodes::entries().size(), expected.size());
    for (const auto& [code, cls] : expected) {
        const auto logger = ComModelCodes::create(code);
        ASSERT_TRUE(logger) << code;
        EXPECT_EQ(str(logger->archiveClassName()), str(cls));
        EXPECT_EQ(ComModelCodes::codeFor(cls), code);
    }
    // A class name outside the map yields no code.
    EXPECT_FALSE(ComModelCodes::codeFor("Wexa477"));
}

}  // namespace
