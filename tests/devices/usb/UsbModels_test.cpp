// The USB logger model classes: their constant answers, the identification chain and the family
// dispatch against simulated loggers, archive round trips, and the list of supported ids.
#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <typeinfo>

#include "base/ArchiveClassRegistry.h"
#include "devices/Device.h"
#include "devices/DeviceList.h"
#include "devices/LoggerModels.h"
#include "devices/usb/Nerin8.h"
#include "devices/usb/SimulatedHidBus.h"
#include "devices/usb/UsbModelChain.h"
#include "support/UsbSimulatorFixture.h"

namespace {

using namespace usbsim;

// Every USB model's answers. Y/N are YES/NO; "·" means the model leaves the operation to the
// transport (a plain UsbDevice answers the same); "—" marks an answer left to us (kOwnChoices).
constexpr const char* kUsbModelTable = R"(
| class | deviceName | deviceCapaticy | tempMax | tempMin | hasHumidity | probeType | isProbeTypeSet | isSupportPassowrd | isSupportShadowData | isDisposable | isAutoDisconnect | isSupportFirmwareUpgrade | isSupportOnlyChinesepdf | isSupportShowTime | isLedFlashing | isSupportRecordMode | isSupportMultiBoot | isSupportLoopWhenFull | isRemoveShowTime | isRemoveRecordMode | isAllowSetCofnig | alarmNoMax / alarmNoMin |
| Davon6Device | "DavOn 6R" | 16000 | · | · | N | 0 | · | Y | Y | · | · | · | N | N | N | N | N | · | Y | N | · | · |
| Nerin94Device | "Nerin94" | — | · | · | Y | 0 | · | N | · | · | · | · | N | Y | N | N | Y | · | N | N | · | · |
| Nerin8 | from the configuration (see below) | 32000 | · | · | N | 0 | Y | Y | · | · | · | · | N | Y | N | N | Y | · | N | N | · | · |
| Nerin84 | "Nerin-84" | 32000 | · | · | N | 0 | · | N | Y | N | N | · | N | Y | N | N | Y | Y | N | N | · | · |
| HalVin97 | "HalVin97" | 32000 | · | · | N | 0 | · | N | · | · | · | · | N | N | N | N | N | · | Y | N | · | · |
| HalVin97Q | "HalVin97Q" | 32000 | · | · | Y | 0 | · | N | · | · | · | · | N | N | N | N | N | · | Y | N | · | · |
| Nerin44 | "Nerin-44" | 8000 | · | · | Y | 0 | · | N | · | · | · | · | N | Y | N | N | Y | · | N | N | · | · |
| Nerin88 | "Nerin-88" | 32000 | · | · | N | 0 | · | N | · | Y | · | · | N | Y | N | N | Y | N | N | N | · | · |
| Nerin46 | "Nerin-46" | 16000 | · | · | N | 0 | · | N | · | · | · | · | N | Y | N | N | Y | · | N | N | N | · |
| Nerin45 | "Nerin-45" | 16000 | · | · | N | 0 | · | N | · | Y | · | · | N | Y | N | N | Y | N | N | N | · | · |
| QOR84 | "QOR-84" | 32000 | · | · | N | 0 | · | N | · | · | N | · | N | N | N | N | N | · | Y | N | · | · |
| QOR84Q | "QOR-84Q" | 32000 | · | · | Y | 0 | · | N | · | · | N | · | N | N | N | N | N | · | Y | N | · | · |
| HalVinZV8 | "HalVin ZV8" | 32000 | · | · | N | 0 | · | N | · | Y | · | · | N | N | N | N | N | N | Y | N | · | · |
| DavOn6Z | "DavOn 6 Flora&Vista" | 16000 | · | · | Y | 0 | · | Y | Y | · | N | · | N | N | N | N | N | · | Y | N | · | · |
| DavOn6Ble | "DavOn 6 BLE" | 16000 | · | · | N | 0 | · | Y | Y | · | N | Y | N | N | N | N | Y | · | Y | N | · | · |
| Nerin41 | "Nerin-41" | 32000 | · | · | N | 0 | · | N | Y | Y | N | · | N | N | N | N | Y | · | Y | Y | · | · |
| Nerin41U | "Nerin-41U" | 32000 | · | · | N | 0 | · | N | Y | Y | N | · | Y | N | N | N | Y | · | Y | Y | · | · |
| WExa47 | "Wexa47" | 32000 | 70 | -30 | N | 0 | · | Y | Y | N | N | Y | N | N | Y | N | Y | · | Y | Y | · | · |
| WExa47Q | "Wexa47Q" | 32000 | 70 | -30 | Y | 0 | · | Y | Y | N | N | Y | N | N | Y | N | Y | · | Y | Y | · | · |
| Wexa47X | "Wexa47X" | 32000 | 85 | -40 | N | 1 | · | Y | Y | N | N | Y | N | N | Y | N | Y | · | Y | Y | · | · |
| Wexa47XQ | "Wexa47XQ" | 32000 | 85 | -40 | Y | 1 | · | Y | Y | N | N | Y | N | N | Y | N | Y | · | Y | Y | · | · |
| Wexa477 | "Wexa477" | 32000 | · | · | N | 0 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | Y | · | · |
| Wexa477Q | "Wexa477Q" | 32000 | · | · | Y | 0 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | Y | · | · |
| Wexa477X | "Wexa477X" | 32000 | 85 | -85 | N | 1 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | Y | · | · |
| Wexa477XQ | "Wexa477XQ" | 32000 | 85 | -85 | Y | 1 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | Y | · | · |
| DavOn_3 | "DavOn 3" | 16000 | · | · | N | 0 | N | Y | Y | Y | · | · | N | N | N | N | N | Y | Y | N | · | · |
| Wexa477XK | "Wexa477XK" | 32000 | 200 | -200 | N | 1 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | N | · | · |
| WExaD477 | "WexaD477" | 32000 | 85 | -45 | N | 0 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | N | · | · |
| WExaD477Q | "WexaD477Q" | 32000 | · | · | Y | 0 | · | Y | · | N | N | Y | Y | N | Y | N | Y | · | Y | N | · | · |
| WExaD477X | "WExaD477X" | 32000 | · | · | N | 1 | · | Y | · | N | N | Y | Y | N | Y | N | Y | · | Y | N | · | · |
| WExaD477XQ | "WExaD477XQ" | 32000 | · | · | Y | 1 | · | Y | · | N | N | Y | Y | N | Y | N | Y | · | Y | N | · | · |
| Wexa477XJ | "Wexa477XJ" | 32000 | 200 | -200 | N | 1 | · | Y | Y | N | N | Y | N | N | Y | N | Y | · | Y | Y | · | · |
| KIV_6Y | "KIV-6." | 100000 | · | · | Y | 1 | Y | N | · | N | N | · | N | Y | N | N | Y | · | N | N | · | · |
| Wexa477Mjx | "Wexa477Mjx" | 32000 | 85 | -85 | N | 1 | · | Y | Y | N | N | Y | Y | N | Y | N | Y | · | Y | Y | · | · |
| DavOn3Wvx | "DavOn 3WVX" | 16000 | 150 | -95 | N | 0 | N | Y | Y | Y | N | · | N | N | N | N | N | · | Y | N | · | 400 / -400 |
| DavON6VQ | "DavOn 6VQ" | 16000 | · | · | Y | 0 | Y | Y | Y | N | N | · | N | N | N | N | Y | · | Y | N | · | · |
| DavON6VX | "DavOn 6VX" | 16000 | · | · | N | 0 | Y | Y | Y | N | N | · | N | N | N | N | Y | · | Y | N | · | · |
| DavOn6Wvx | "DavOn 6WVX" | 16000 | 150 | -95 | N | 0 | N | Y | Y | N | N | · | N | N | N | N | Y | · | Y | N | · | 400 / -400 |
| DavON6V | "DavON6" | 16000 | · | · | N | 0 | · | N | Y | N | N | · | N | N | N | N | Y | Y | Y | N | · | · |
| DavON6VQX | "DavOn 6VQX" | 16000 | 85 | -40 | Y | 0 | Y | Y | Y | N | N | · | N | N | N | N | Y | · | Y | N | · | · |
| DavON6OVX | "DavOn 6OVX" | 16000 | 150 | -196 | N | 0 | N | Y | Y | N | N | · | N | N | N | N | Y | · | Y | N | · | 400 / -400 |
| DavOn6Mjx | "DavOn 6 MJX" | 16000 | · | · | N | 0 | · | Y | Y | · | N | Y | N | N | N | N | Y | · | Y | N | · | · |
| Nerin84Q | "Nerin-84Q" | 32000 | · | · | Y | 0 | · | N | · | · | N | · | N | Y | N | N | Y | · | N | N | · | · |
| DavON4 | "DavOn 4 " | 32000 | · | · | N | 0 | · | N | Y | N | N | · | N | N | N | N | N | Y | Y | N | · | · |
| DavON4VQ | "DavOn4 VQ" | 32000 | · | · | Y | 0 | · | N | Y | N | N | · | N | N | N | N | N | Y | Y | N | · | · |
| DavON4D | "DavOn4 Vyra" | 32000 | · | · | N | 0 | · | N | Y | N | N | · | N | N | N | N | N | Y | Y | N | · | · |
| TinyUSB | "TinyUSB" | 10000 | · | · | N | 0 | · | Y | Y | N | N | · | N | N | N | N | N | Y | Y | N | · | · |
| Nerin_2V | "Nerin-2V" | 16000 | 65 | -35 | Y | · | · | · | · | · | · | · | · | — | — | · | · | · | · | · | · | · |
)";

// The answers the table leaves open, as the program gives them.
const std::map<std::pair<QString, QString>, QString> kOwnChoices{
    {{"Nerin94Device", "deviceCapaticy"}, "32000"},
    {{"Nerin_2V", "isSupportShowTime"}, "N"},
    {{"Nerin_2V", "isLedFlashing"}, "N"},
};

// Splits a table line on '|' and drops the first and last pieces, which are the empty text before
// the opening bar and after the closing one. For example "| a | b |" gives "", " a ", " b ", ""
// and then a, b. No cell may itself contain '|'; the combined alarm column uses '/' instead.
QStringList cellsOf(const QString& line) {
    QStringList cells = line.split(QLatin1Char('|'));
    cells.removeFirst();
    cells.removeLast();
    for (QString& cell : cells) cell = cell.trimmed();
    return cells;
}

// Each row pairs a class name with its cells, and a cell's position matches the index of its
// operation in columns.
struct Table {
    QStringList columns;  // operations, after "class"
    std::vector<std::pair<QString, QStringList>> rows;
};

// Keeps only lines that start with '|', so the empty first line of the raw string is skipped. The
// row whose first cell is "class" becomes the header and every other row becomes a model row.
// Callers index cells by column position, so each row needs at least as many cells as the header.
Table parseTable(const char* text) {
    Table table;
    for (const QString& line : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1Char('|'))) continue;
        QStringList cells = cellsOf(line);
        // Removes the class name so that the remaining cells line up with the columns after
        // "class".
        const QString first = cells.takeFirst();
        if (first == QLatin1String("class")) {
            table.columns = cells;
        } else {
            table.rows.emplace_back(first, cells);
        }
    }
    return table;
}

// Texts as std::string, so that a failure prints them readably.
std::string str(const QString& text) {
    return text.toStdString();
}
std::string str(const QStringList& list) {
    return list.join(QStringLiteral(", ")).toStdString();
}

// Writes a boolean as the table's Y/N letters, so a computed answer can be compared as text with a
// table cell.
QString yesNo(bool value) {
    return value ? QStringLiteral("Y") : QStringLiteral("N");
}

// Each operation's answer as the table writes it.
const std::map<QString, std::function<QString(const Device&)>>& operations() {
    // Built once on first call. Each key must match a header cell exactly, misspellings included,
    // because the table test looks up every column with at(), which throws on an unknown key.
    // deviceName is wrapped in quotes as the table writes it.
    static const std::map<QString, std::function<QString(const Device&)>> ops{
        {"deviceName",
         [](const Device& d) { return QStringLiteral("\"%1\"").arg(d.deviceName()); }},
        {"deviceCapaticy", [](const Device& d) { return QString::number(d.deviceCapaticy()); }},
        {"tempMax", [](const Device& d) { return QString::number(d.tempMax()); }},
        {"tempMin", [](const Device& d) { return QString::number(d.tempMin()); }},
        {"hasHumidity", [](const Device& d) { return yesNo(d.hasHumidity()); }},
        {"probeType", [](const Device& d) { return QString::number(d.probeType()); }},
        {"isProbeTypeSet", [](const Device& d) { return yesNo(d.isProbeTypeSet()); }},
        {"isSupportPassowrd", [](const Device& d) { return yesNo(d.isSupportPassowrd()); }},
        {"isSupportShadowData", [](const Device& d) { return yesNo(d.isSupportShadowData()); }},
        {"isDisposable", [](const Device& d) { return yesNo(d.isDisposable()); }},
        {"isAutoDisconnect", [](const Device& d) { return yesNo(d.isAutoDisconnect()); }},
        {"isSupportFirmwareUpgrade",
         [](const Device& d) { return yesNo(d.isSupportFirmwareUpgrade()); }},
        {"isSupportOnlyChinesepdf",
         [](const Device& d) { return yesNo(d.isSupportOnlyChinesepdf()); }},
        {"isSupportShowTime", [](const Device& d) { return yesNo(d.isSupportShowTime()); }},
        {"isLedFlashing", [](const Device& d) { return yesNo(d.isLedFlashing()); }},
        {"isSupportRecordMode", [](const Device& d) { return yesNo(d.isSupportRecordMode()); }},
        {"isSupportMultiBoot", [](const Device& d) { return yesNo(d.isSupportMultiBoot()); }},
        {"isSupportLoopWhenFull", [](const Device& d) { return yesNo(d.isSupportLoopWhenFull()); }},
        {"isRemoveShowTime", [](const Device& d) { return yesNo(d.isRemoveShowTime()); }},
        {"isRemoveRecordMode", [](const Device& d) { return yesNo(d.isRemoveRecordMode()); }},
        {"isAllowSetCofnig", [](const Device& d) { return yesNo(d.isAllowSetCofnig()); }},
        {"alarmNoMax / alarmNoMin",
         [](const Device& d) {
             // Formats both alarm answers in one cell, for example "400 / -400" for the DavOn 3WVX
             // row.
             return QStringLiteral("%1 / %2").arg(d.alarmNoMax()).arg(d.alarmNoMin());
         }},
    };
    return ops;
}

// Makes an object from its archive class name through the shared registry. The cast yields null
// when the object made is null or is not a Device.
std::shared_ptr<Device> makeByName(const QString& className) {
    return std::dynamic_pointer_cast<Device>(
        ArchiveClassRegistry::sharedInstance().make(className));
}

// The expected name of each model, from the table (Nerin8's without a customised name).
QString expectedName(const QString& className) {
    // Built once from the table. A quoted cell loses its quotes through mid(1, size - 2): for
    // "\"Nerin-44\"" of size 10, mid(1, 8) gives Nerin-44. Trimming happens before the quotes are
    // removed, so the inner space of "DavOn 4 " is kept. The unquoted Nerin8 cell maps to the
    // uncustomised name Nerin-8+.
    static const std::map<QString, QString> names = [] {
        std::map<QString, QString> out;
        const Table table = parseTable(kUsbModelTable);
        const auto column = table.columns.indexOf(QStringLiteral("deviceName"));
        for (const auto& [cls, cells] : table.rows) {
            QString name = cells[column];
            out[cls] = name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2)
                                                         : QStringLiteral("Nerin-8+");
        }
        return out;
    }();
    // at() throws for a class the table does not list, so every route's class must appear in the
    // table.
    return names.at(className);
}

// A row count of 48 and a column count equal to operations().size() ensure every column has an
// answer function. transport is a plain UsbDevice whose answers stand for the "·" cells.
TEST(UsbModels, EveryModelAnswersAsTabled) {
    const Table table = parseTable(kUsbModelTable);
    ASSERT_EQ(table.rows.size(), 48u);
    ASSERT_EQ(table.columns.size(), operations().size());
    const UsbDevice transport;

    QStringList classes;
    for (const auto& [cls, cells] : table.rows) {
        SCOPED_TRACE(cls.toStdString());
        classes.append(cls);
        // Null when the name is unregistered or the class made is not a USB model, and the ASSERT
        // then stops this row.
        const auto model = std::dynamic_pointer_cast<UsbDevice>(makeByName(cls));
        ASSERT_TRUE(model) << "no USB model class registered under this name";
        // Exactly four levels are expected, so every model must derive directly from UsbDevice,
        // with no family class in between.
        EXPECT_EQ(str(model->archiveClassHierarchy()),
                  str((QStringList{cls, "UsbDevice", "Device", "NSObject"})));
        for (int i = 0; i < table.columns.size(); ++i) {
            const QString& op = table.columns[i];
            QString expected = cells[i];
            // Each cell is first turned into the text expected: "·" becomes the plain transport's
            // answer, and "—" becomes the value in kOwnChoices, whose at() throws if an entry is
            // missing. Nerin8's descriptive name cell becomes the quoted default, because a
            // freshly made model has no customised configuration.
            if (expected == QStringLiteral("·")) {
                expected = operations().at(op)(transport);
            } else if (expected == QStringLiteral("—")) {
                expected = kOwnChoices.at({cls, op});
            } else if (op == QLatin1String("deviceName") && !expected.startsWith('"')) {
                expected = QStringLiteral("\"Nerin-8+\"");  // computed; see the Nerin8 test
            }
            // Both sides go through the same formatting function, so numbers and letters are
            // compared as the table writes them.
            EXPECT_EQ(str(operations().at(op)(*model)), str(expected)) << op.toStdString();
        }
        // Operations no model overrides keep the base answers.
        EXPECT_FALSE(model->isSupportCSV());
        EXPECT_FALSE(model->isSupportAdditional());
        EXPECT_TRUE(model->hasTemperature());
    }
    // The table lists the models in identification order.
    EXPECT_EQ(str(UsbModelChain::modelClassNames()), str(classes));
}

// The cases show when the name is accepted. Properties 2 and 5 accept a text that contains
// Nerin-8+ anywhere, as in "ACME Nerin-8+". Properties 1, missing properties, a missing or empty
// text, a text without the model name, and a text that differs only in letter case all give the
// default name.
TEST(UsbModels, Nerin8TakesACustomisedNameOnlyWhenItStillNamesTheModel) {
    struct Case {
        std::optional<int> deviceProperties;
        std::optional<QString> customized;
        QString expected;
    };
    const Case cases[] = {
        {2, "Nerin-8+ Pharma", "Nerin-8+ Pharma"},
        {5, "ACME Nerin-8+", "ACME Nerin-8+"},
        {1, "Nerin-8+ Pharma", "Nerin-8+"},  // not a customised logger
        {std::nullopt, "Nerin-8+ Pharma", "Nerin-8+"},
        {2, std::nullopt, "Nerin-8+"},
        {2, "CX-200", "Nerin-8+"},    // a text that does not name the model
        {2, "nerin-8+", "Nerin-8+"},  // compared as written
        {2, "", "Nerin-8+"},
    };
    for (const Case& c : cases) {
        // A fresh Nerin8 for each case, so no configuration from an earlier case can leak into the
        // name.
        Nerin8 logger;
        logger.updateConfig([&](DeviceConfig& config) {
            config.deviceProperties = c.deviceProperties;
            config.customizedProductModel = c.customized;
        });
        EXPECT_EQ(str(logger.deviceName()), str(c.expected))
            << c.deviceProperties.value_or(-1) << " "
            << c.customized.value_or("<none>").toStdString();
    }
}

// ---- identification against simulated loggers ----

// Puts the process-wide opening hooks back after a test, and installs the simulated bus, the
// model registration and pause-free timing meanwhile.
class UsbModelsOnTheBus : public ::testing::Test {
  protected:
    // All four process-wide hooks are saved before anything is replaced, because TearDown puts
    // them back. The chooser and the factories are saved too, so whatever registerAll installs
    // does not outlive the test.
    void SetUp() override {
        opener_ = UsbDevice::transportOpener();
        chooser_ = UsbDevice::modelChooser();
        timing_ = UsbDevice::defaultTiming();
        factories_ = Device::transportFactories();
        // From here on, opening a logger reaches the simulated bus instead of real hardware.
        UsbDevice::setTransportOpener(SimulatedHidBus::opener(nullptr));
        UsbDevice::setDefaultTiming(UsbTiming::immediate(std::chrono::milliseconds{100}));
        LoggerModels::registerAll();
    }
    void TearDown() override {
        // Unplugs every simulated logger first, so the next test starts on an empty bus, and then
        // restores the saved hooks.
        SimulatedHidBus::sharedInstance().removeAll();
        UsbDevice::setTransportOpener(opener_);
        UsbDevice::setModelChooser(chooser_);
        UsbDevice::setDefaultTiming(timing_);
        Device::setTransportFactories(factories_.first, factories_.second);
    }

    // A simulated logger whose configuration holds `mode`, plugged in at a new path.
    std::string plugIn(std::optional<int> mode,
                       std::shared_ptr<UsbLoggerSimulator>* out = nullptr) {
        // A KIV_6Y code needs the fixture's dedicated configuration fields, while every other code
        // starts from default fields. A given mode then overwrites the field's code, and a missing
        // mode keeps the default.
        usbfixture::UsbConfigFields fields = mode == usbfixture::kKIV6YMode
                                                 ? usbfixture::kiv6yConfigFields()
                                                 : usbfixture::UsbConfigFields{};
        if (mode) fields.mode = static_cast<uint16_t>(*mode);
        auto simulator = makeSimulator(fields, usbfixture::UsbStatisticsFields{}, {});
        // Each plug-in takes a fresh path, /dev/hidraw-model0, then -model1, and so on, so loggers
        // from earlier routes in the same test never collide on the shared bus.
        const std::string path = "/dev/hidraw-model" + std::to_string(next_++);
        SimulatedHidBus::sharedInstance().plugIn(path, simulator);
        // out is optional; callers pass it when they need to count the requests the logger
        // received afterwards.
        if (out) *out = simulator;
        return path;
    }

  private:
    // The hooks as they were before SetUp, restored in TearDown. next_ numbers the paths handed
    // out by plugIn.
    HidTransportOpener opener_;
    UsbDevice::ModelChooser chooser_;
    UsbTiming timing_;
    std::pair<Device::HidOpener, Device::ComOpener> factories_;
    int next_ = 0;
};

// mode is left empty for the chain's own models, which are identified by their ids alone. A family
// route also needs the code its configuration reports.
struct Route {
    int vid;
    int pid;
    std::optional<int> mode;  // the configuration's model code, for family ids
    const char* className;
};

// Every way to reach a USB model: the chain's own models, then each family's codes.
const Route kRoutes[] = {
    {0x0416, 0x3008, {}, "Davon6Device"},
    {0x04D8, 0x0015, {}, "Nerin94Device"},
    {0x04D8, 0x3005, {}, "Nerin8"},
    {0x04D8, 0x0033, {}, "Nerin84"},
    {0x04D8, 0x1014, {}, "HalVin97"},
    {0x04D8, 0x1114, {}, "HalVin97Q"},
    {0x04D8, 0xF5BB, {}, "Nerin44"},
    {0x04D8, 0x0037, {}, "Nerin88"},
    {0x04D8, 0x0012, {}, "Nerin46"},
    {0x04D8, 0x0013, {}, "Nerin45"},
    {0x04D8, 0x2033, {}, "QOR84"},
    {0x04D8, 0x2133, {}, "QOR84Q"},
    {0x04D8, 0x1005, {}, "HalVinZV8"},
    {0x0416, 0x4208, {}, "DavOn6Z"},
    {0x0416, 0x3A01, {}, "DavOn6Ble"},
    // Series41
    {0x464D, 0x0402, 0x0011, "Nerin41"},
    {0x464D, 0x0402, 0x1011, "Nerin41U"},
    {0x464D, 0x0402, 0xB010, "WExa47"},
    {0x464D, 0x0402, 0xB011, "WExa47Q"},
    {0x464D, 0x0402, 0xB012, "Wexa47X"},
    {0x464D, 0x0402, 0xB013, "Wexa47XQ"},
    // ASeriesOfWexaUSB
    {0x0416, 0x3006, 0xB0A0, "Wexa477"},
    {0x0416, 0x3006, 0xB1A0, "Wexa477Q"},
    {0x0416, 0x3006, 0xB3A0, "Wexa477X"},
    {0x0416, 0x3006, 0xB4A0, "Wexa477XQ"},
    {0x0416, 0x3006, 0x3006, "DavOn_3"},
    {0x0416, 0x3006, 0xB5A0, "Wexa477XK"},
    {0x0416, 0x3006, 0xC0A1, "WExaD477"},
    {0x0416, 0x3006, 0xC1A1, "WExaD477Q"},
    {0x0416, 0x3006, 0xC3A1, "WExaD477X"},
    {0x0416, 0x3006, 0xC4A1, "WExaD477XQ"},
    {0x0416, 0x3006, 0xB6A0, "Wexa477XJ"},
    {0x0416, 0x3006, 0xD008, "KIV_6Y"},
    {0x0416, 0x3006, 0xB7A0, "Wexa477Mjx"},
    {0x0416, 0x3006, 0x3406, "DavOn3Wvx"},
    // CommonUsbDevice
    {0x04D8, 0xF564, 0x4208, "DavON6VQ"},
    {0x04D8, 0xF564, 0x4108, "DavON6VX"},
    {0x04D8, 0xF564, 0x4408, "DavOn6Wvx"},
    {0x04D8, 0xF564, 0x4008, "DavON6V"},
    {0x04D8, 0xF564, 0x3006, "DavOn_3"},
    {0x04D8, 0xF564, 0x4508, "DavON6VQX"},
    {0x04D8, 0xF564, 0x4608, "DavON6OVX"},
    {0x04D8, 0xF564, 0x4708, "DavOn6Mjx"},
    // LogNerin0x0133
    {0x04D8, 0x0133, 0x0133, "Nerin84Q"},
    {0x04D8, 0x0133, 0x0001, "DavON4"},
    {0x04D8, 0x0133, 0x0101, "DavON4VQ"},
    {0x04D8, 0x0133, 0x0201, "DavON4D"},
    // Log0X9001
    {0x246C, 0x9001, 0x2001, "TinyUSB"},
    {0x246C, 0x9001, 0x0011, "Nerin41"},
    {0x246C, 0x9001, 0x1011, "Nerin41U"},
    {0x246C, 0x9001, 0x0040, "Nerin_2V"},
};

// The command whose requests are counted in these tests and targeted by the injected faults.
constexpr int kConfigRead = 0x03;

// Each route gets its own simulated logger. createDevice takes pid before vid, the reverse of the
// order in Route.
TEST_F(UsbModelsOnTheBus, EveryModelIsReachedThroughItsIdsAndModelCode) {
    QStringList reached;
    for (const Route& route : kRoutes) {
        SCOPED_TRACE(route.className);
        std::shared_ptr<UsbLoggerSimulator> simulator;
        const std::string path = plugIn(route.mode, &simulator);
        const auto logger =
            Device::createDevice(route.pid, route.vid, 1, 0x00140000u, path.c_str());
        ASSERT_TRUE(logger);
        // The id route and code must yield exactly the named model class, not a family class or a
        // sibling model.
        EXPECT_EQ(str(logger->archiveClassName()), str(QString::fromLatin1(route.className)));
        EXPECT_EQ(str(logger->deviceName()), str(expectedName(route.className)));
        EXPECT_EQ(logger->vid(), route.vid);
        EXPECT_EQ(logger->pid(), route.pid);
        EXPECT_TRUE(std::static_pointer_cast<UsbDevice>(logger)->hasTransport());
        // The model itself read the configuration, with its own humidity answer (without
        // humidity the humidity limit reads as switched off).
        ASSERT_TRUE(logger->config()->HumiAlarmHigh);
        // Shows the chosen model, not the family probe, read the configuration: 80 with humidity,
        // 400 without.
        EXPECT_FLOAT_EQ(*logger->config()->HumiAlarmHigh, logger->hasHumidity() ? 80.0f : 400.0f);
        // A family reads the logger twice: once to learn the code, once as the chosen model.
        EXPECT_EQ(withCommand(simulator->requests(), kConfigRead).size(), route.mode ? 18u : 9u);
        // Duplicates are skipped: DavOn_3, Nerin41 and Nerin41U each have two routes, so the 51
        // routes reach 48 distinct classes.
        if (!reached.contains(route.className)) reached.append(route.className);
    }
    // No model is left out.
    EXPECT_EQ(reached.size(), 48);
    // Both lists are sorted, because the route order differs from the chain's identification
    // order.
    QStringList all = UsbModelChain::modelClassNames();
    all.sort();
    reached.sort();
    EXPECT_EQ(str(reached), str(all));
}

// Three kinds of failure: ids no entry matches, family codes that match no model of the family,
// and loggers that match but cannot be opened or read. Each one must yield null.
TEST_F(UsbModelsOnTheBus, LoggersThatCannotBeIdentifiedGiveNothing) {
    // Ids no entry knows: the logger is not even opened.
    std::shared_ptr<UsbLoggerSimulator> unknownIds;
    // The pairs are written vid first but passed pid first. They include swapped known ids
    // (0x3006, 0x0416), zeros and negatives.
    const std::string unknownPath = plugIn(std::nullopt, &unknownIds);
    for (const auto& [vid, pid] : {std::pair{0x1234, 0x5678}, {0, 0}, {0x3006, 0x0416}, {-1, -1}}) {
        EXPECT_FALSE(Device::createDevice(pid, vid, 1, 1, unknownPath.c_str()))
            << vid << ":" << pid;
    }
    // Not a single request reached the logger, so none of these ids led to an attempt to open it.
    EXPECT_TRUE(unknownIds->requests().empty());

    // A family logger whose code is another family's, or no family's.
    for (const auto& [vid, pid, mode] : {std::tuple{0x04D8, 0xF564, 0xB0A0},
                                         {0x0416, 0x3006, 0x4708},
                                         {0x464D, 0x0402, 0x0040},
                                         {0x246C, 0x9001, 0x0000},
                                         {0x04D8, 0x0133, 0xFFFF}}) {
        std::shared_ptr<UsbLoggerSimulator> simulator;
        const std::string path = plugIn(mode, &simulator);
        EXPECT_FALSE(Device::createDevice(pid, vid, 1, 1, path.c_str())) << std::hex << mode;
        EXPECT_EQ(withCommand(simulator->requests(), kConfigRead).size(), 9u);  // the probe only
    }

    // Ids that match, but the logger cannot be opened or its configuration read.
    EXPECT_FALSE(Device::createDevice(0x3008, 0x0416, 1, 1, "/dev/hidraw-nowhere"));
    EXPECT_FALSE(Device::createDevice(0x3006, 0x0416, 1, 1, "/dev/hidraw-nowhere"));
    EXPECT_FALSE(Device::createDevice(0x3006, 0x0416, 1, 1, nullptr));
    for (const auto& [vid, pid] : {std::pair{0x0416, 0x3008}, {0x0416, 0x3006}}) {
        std::shared_ptr<UsbLoggerSimulator> broken;
        // A family code is reported on both a chain model's ids and a family's ids. A bad checksum
        // on configuration reads then makes the reading fail in both cases.
        const std::string path = plugIn(0xB0A0, &broken);
        broken->addFault({UsbLoggerSimulator::Fault::BadChecksum, kConfigRead, 2});
        EXPECT_FALSE(Device::createDevice(pid, vid, 1, 1, path.c_str())) << std::hex << pid;
    }

    // The chosen model failing its own reading gives nothing either: the logger goes away after
    // the probe's 9 configuration and 12 statistics exchanges and a few of the model's own.
    std::shared_ptr<UsbLoggerSimulator> leaving;
    const std::string path = plugIn(0xB0A0, &leaving);
    // The probe takes 21 exchanges (9 configuration reads and 12 statistics reads), and the logger
    // disappears after 4 more.
    leaving->setUnplugAfterExchanges(21 + 4);
    EXPECT_FALSE(UsbModelChain::createHidDevice(0x3006, 0x0416, 1, path.c_str()));
    // All 4 of the model's exchanges before the unplug were configuration reads, so 9 + 4 = 13
    // were counted.
    EXPECT_EQ(withCommand(leaving->requests(), kConfigRead).size(), 9u + 4u);
}

// For a class with two routes, the expected answer is the first route in kRoutes. For example,
// DavOn_3 resolves to 0x0416:0x3006 with code 0x3006 rather than the CommonUsbDevice route, and
// Nerin41 resolves to the Series41 ids.
TEST(UsbModels, RoutesNameTheIdsAndCodeOfEveryModel) {
    for (const Route& route : kRoutes) {
        // A model two families choose is routed through the one the chain tries first.
        const Route* first = std::find_if(
            std::begin(kRoutes), std::end(kRoutes),
            [&](const Route& r) { return std::string_view(r.className) == route.className; });
        const auto found = UsbModelChain::routeTo(route.className);
        ASSERT_TRUE(found) << route.className;
        EXPECT_EQ(found->vid, first->vid) << route.className;
        EXPECT_EQ(found->pid, first->pid) << route.className;
        EXPECT_EQ(found->mode, first->mode) << route.className;
    }
    // Family class names and an empty name have no route; only concrete models do.
    EXPECT_FALSE(UsbModelChain::routeTo("Series41"));
    EXPECT_FALSE(UsbModelChain::routeTo("KIV6"));
    EXPECT_FALSE(UsbModelChain::routeTo(""));
}

// ---- archives ----

TEST(UsbModels, ArchivesRestoreTheSameClassWithTheSameAnswers) {
    // The five family classes are added because they must also be made by name and survive an
    // archive round trip, even though no route leads to them.
    QStringList classes = UsbModelChain::modelClassNames();
    classes << "Series41"
            << "ASeriesOfWexaUSB"
            << "CommonUsbDevice"
            << "LogNerin0x0133"
            << "Log0X9001";
    for (const QString& cls : classes) {
        SCOPED_TRACE(cls.toStdString());
        const auto original = makeByName(cls);
        ASSERT_TRUE(original);
        // The same configuration is given to every class. For Nerin8, properties 2 together with a
        // text containing Nerin-8+ turns on the customised name, so the round trip must also
        // preserve a computed name.
        original->updateConfig([](DeviceConfig& config) {
            config.Serial = QStringLiteral("QM-77");
            config.deviceProperties = 2;
            config.customizedProductModel = QStringLiteral("Nerin-8+ Cold");
        });
        const auto restored = Device::unarchive(original->archivedData());
        ASSERT_TRUE(restored);
        // Compares dynamic types, so restoring to a base class or a sibling class fails even when
        // the answers agree.
        EXPECT_EQ(typeid(*restored), typeid(*original));
        EXPECT_EQ(str(restored->archiveClassHierarchy()), str(original->archiveClassHierarchy()));
        for (const auto& [op, answer] : operations()) {
            EXPECT_EQ(str(answer(*restored)), str(answer(*original))) << op.toStdString();
        }
        EXPECT_EQ(restored->config()->Serial.value_or("").toStdString(), "QM-77");
        // A restored object reports version 1 and isDevice() false.
        EXPECT_EQ(restored->version(), 1);
        EXPECT_FALSE(restored->isDevice());
    }
    // A customised name comes back with the configuration.
    const auto nerin8 = makeByName("Nerin8");
    // Properties 3, a value none of the Nerin8 name cases used, also yields the customised name,
    // and the name is still there after restoring.
    nerin8->updateConfig([](DeviceConfig& config) {
        config.deviceProperties = 3;
        config.customizedProductModel = QStringLiteral("Nerin-8+ Cold");
    });
    EXPECT_EQ(str(Device::unarchive(nerin8->archivedData())->deviceName()), "Nerin-8+ Cold");
}

// ---- supported ids ----

TEST(UsbModels, EveryChainIdIsListedAsAHidLoggerBeforeTheSerialBridges) {
    // The 20 chain entries are the 15 models identified by ids alone plus the 5 family entries.
    const QList<DeviceListEntry>& list = DeviceList::shipped();
    ASSERT_EQ(UsbModelChain::entries().size(), 20u);
    for (const UsbChainEntry& entry : UsbModelChain::entries()) {
        const auto listed = DeviceList::find(list, entry.vid, entry.pid);
        ASSERT_TRUE(listed) << entry.className;
        EXPECT_TRUE(listed->isHid()) << entry.className;
    }
    bool seenCom = false;
    // Once a serial entry has been seen, any later HID entry fails, so every HID entry must come
    // before the first serial one.
    for (const DeviceListEntry& entry : list) {
        if (entry.isCom()) seenCom = true;
        EXPECT_FALSE(seenCom && entry.isHid()) << entry.Vid << ":" << entry.Pid;
    }
    // Exactly 6 entries in the shipped list are serial bridges.
    EXPECT_EQ(DeviceList::comEntries(list).size(), 6);
}

}  // namespace
