// One logger's record table: cell texts, colours, tags, filtering, and the model/view contract.
#include "controller/common/tables/RecordTableModel.h"

#include <gtest/gtest.h>

#include <QSettings>

#include "base/DateHelper.h"
#include "support/ChartTestDevice.h"
#include "until/UserDateFormat.h"

using namespace chart_fixture;

namespace {

// Short names for the model's column constants, so the case tables below read as sn, time, temp,
// humi.
constexpr int Sn = RecordTableModel::SnColumn;
constexpr int Time = RecordTableModel::TimeColumn;
constexpr int Temp = RecordTableModel::TempColumn;
constexpr int Humi = RecordTableModel::HumiColumn;

const QColor kBlack(Qt::black);
const QColor kRed(Qt::red);
const QColor kBlue(Qt::blue);

// Builds a model bound to one test logger. The device stays shared with the test, so a test can
// change its configuration and call setupView again, as the two-probe case does.
struct Table {
    std::shared_ptr<ChartTestDevice> device;
    std::unique_ptr<RecordTableModel> model = std::make_unique<RecordTableModel>();

    explicit Table(std::shared_ptr<ChartTestDevice> d) : device(std::move(d)) {
        model->setDevice(device);
        // The dark override is switched off before setupView builds the view, so later calls start
        // from the same look.
        model->setDarkOverride(false);
        model->setupView();
    }
};

}  // namespace

// Covers five kinds of row: a plain reading, a -100 temperature ("NC"), a low-battery row with no
// values ("NC" in both columns), a row with no values and no low battery ("故障"), and a reading
// without a date (empty time).
TEST(RecordTableModel, CellTextsOfEveryKindOfReading) {
    Table t(
        logger("Wexa477", true,
               {reading(baseTime(), 21.25f, 55.0f), reading(baseTime().addSecs(60), -100.0f, 50.0f),
                reading(baseTime().addSecs(120), std::nullopt, std::nullopt, /*lowBattery=*/true),
                reading(baseTime().addSecs(180), std::nullopt, std::nullopt),
                reading(std::nullopt, 20.0f, 40.0f)}));
    ASSERT_EQ(t.model->rowCount(), 5);
    struct Case {
        int row;
        QStringList texts;  // sn, time, temp, humi
    };
    // The sn column counts from 1 by row. Temperatures show one decimal: 21.25 is expected as
    // "21.2", and 55 as "55.0".
    const Case cases[] = {
        {0, {"1", UserDateFormat::format(baseTime()), "21.2", "55.0"}},
        {1, {"2", UserDateFormat::format(baseTime().addSecs(60)), "NC", "50.0"}},
        {2, {"3", UserDateFormat::format(baseTime().addSecs(120)), "NC", "NC"}},
        {3, {"4", UserDateFormat::format(baseTime().addSecs(180)), "故障", "故障"}},
        {4, {"5", "", "20.0", "40.0"}},
    };
    for (const Case& c : cases) {
        for (int column = 0; column < 4; ++column) {
            // Each cell is checked through cellText and through data() with DisplayRole, so both
            // routes must give the same text.
            EXPECT_EQ(t.model->cellText(c.row, column), c.texts[column]) << c.row << "/" << column;
            EXPECT_EQ(t.model->data(t.model->index(c.row, column), Qt::DisplayRole).toString(),
                      c.texts[column]);
        }
    }
    // With five rows, row 9 is out of range and gives an empty string rather than failing.
    EXPECT_EQ(t.model->cellText(9, Temp), QString());  // beyond the rows
    EXPECT_EQ(t.model->headerData(Temp, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("温度(℃)"));
}

TEST(RecordTableModel, HumidityColumnOfLoggersWithoutHumidityOrWithTwoProbes) {
    // A logger made without humidity leaves the humidity column empty and clears hasHumidity.
    Table dry(logger("Nerin84", false, {reading(baseTime(), 20.0f, 55.0f)}));
    EXPECT_EQ(dry.model->cellText(0, Humi), QString());
    EXPECT_FALSE(dry.model->hasHumidity);

    // The last argument makes a two-probe logger. Its second probe's -100 reading fills the
    // humidity column and shows "NC".
    Table probes(logger("Nerin34", true, {reading(baseTime(), 20.0f, -100.0f)}, true));
    probes.device->config()->TempUnits = 0x13;  // serial Fahrenheit code
    // The unit is changed after construction, so setupView must run again before the column titles
    // show it.
    probes.model->setupView();
    EXPECT_EQ(probes.model->cellText(0, Humi), QStringLiteral("NC"));
    // The second probe is named apart from the first, in the same unit.
    EXPECT_EQ(probes.model->columnTitle(Temp), QStringLiteral("温度(℉)"));
    EXPECT_EQ(probes.model->columnTitle(Humi), QStringLiteral("温度2(℉)"));
}

// The limits are strict: 30 and 80 equal the high limits and stay black, while 30.1 and 80.1 turn
// red. 4.9 and 19.9 fall below the low limits of 5 and 20 and turn blue, while 5 and 20 stay
// black.
TEST(RecordTableModel, ColoursFollowTheFirstLimitsStrictly) {
    auto device = logger("Wexa477", true,
                         readings({25, 30, 30.1, 4.9, 5, -100}, {50, 80, 80.1, 19.9, 20, 50}));
    device->config()->TempAlarmHigh1 = 30.0f;
    device->config()->TempAlarmLow1 = 5.0f;
    device->config()->HumiAlarmHigh = 80.0f;
    device->config()->HumiAlarmLow = 20.0f;
    Table t(device);
    struct Case {
        int row;
        QColor temp;
        QColor humi;
    };
    const Case cases[] = {
        {0, kBlack, kBlack},
        {1, kBlack, kBlack},
        {2, kRed, kRed},
        // -100: "NC", no reading, so no alarm colour (as in every report).
        {3, kBlue, kBlue},
        {4, kBlack, kBlack},
        {5, kBlack, kBlack},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(t.model->textColor(c.row, Temp, false), c.temp) << c.row;
        EXPECT_EQ(t.model->textColor(c.row, Humi, false), c.humi) << c.row;
        EXPECT_EQ(t.model->textColor(c.row, Time, false), kBlack);
        // No limit case sets a background; only tagged rows get one.
        EXPECT_FALSE(t.model->backgroundColor(c.row, Temp, false));
    }
    EXPECT_EQ(t.model->data(t.model->index(2, Temp), Qt::ForegroundRole).value<QColor>(), kRed);
}

TEST(RecordTableModel, SwitchedOffLimitsColourNothing) {
    struct Case {
        uint64_t protolVer;
        float high;
        float low;
        bool coloured;
    };
    const Case cases[] = {
        {0, 300.0f, -300.0f, false}, {3, 400.0f, -400.0f, false}, {0, 299.9f, -300.0f, true}};
    for (const Case& c : cases) {
        auto device = logger("A", false, readings({299.95, -299.0}));
        device->config()->protolVer = c.protolVer;
        device->config()->TempAlarmHigh1 = c.high;
        device->config()->TempAlarmLow1 = c.low;
        Table t(device);
        EXPECT_EQ(t.model->textColor(0, Temp, false) == kRed, c.coloured) << c.high;
        // -299 lies above every low limit used here, so it stays black in each case.
        EXPECT_EQ(t.model->textColor(1, Temp, false), kBlack);
    }
    // A -100 reading is "NC" and takes no alarm colour, whatever the limits.
    Table plain(logger("A", false, readings({-100})));
    EXPECT_EQ(plain.model->textColor(0, Temp, false), kBlack);
}

TEST(RecordTableModel, TaggedReadingsAreHighlightedAndNotColouredByLimits) {
    // Readings of 35, 20 and 35 fall at 0, 60 and 120 s, and the tag sits at 0 s with 35. Only
    // rows 0 and 3 match it by second, so row 2 is untagged although it holds the same value.
    auto records = readings({35, 20, 35});
    // A reading in the same second as the tag, a few milliseconds later.
    records.push_back(reading(baseTime().addMSecs(400), 20.0f));
    auto device = logger("A", false, records);
    device->config()->TempAlarmHigh1 = 30.0f;
    device->setTagRecordList({reading(baseTime(), 35.0f)});
    Table t(device);
    EXPECT_TRUE(t.model->isTagged(0));
    EXPECT_TRUE(t.model->isTagged(3));
    EXPECT_FALSE(t.model->isTagged(2));
    // A tagged row shows white on blue, even though 35 is above the high limit of 30. Untagged row
    // 2 keeps the alarm red.
    EXPECT_EQ(t.model->textColor(0, Temp, false), QColor(Qt::white));
    EXPECT_EQ(t.model->backgroundColor(0, Sn, false), kBlue);
    EXPECT_EQ(t.model->textColor(2, Temp, false), kRed);
    // Dark look: tags black on white; alarm and ordinary texts readable on the dark table.
    EXPECT_EQ(t.model->textColor(0, Temp, true), kBlack);
    EXPECT_EQ(t.model->backgroundColor(0, Sn, true), QColor(Qt::white));
    EXPECT_GT(t.model->textColor(1, Temp, true).lightness(), 180);
    EXPECT_GT(t.model->textColor(2, Temp, true).lightness(), 150);
    EXPECT_NE(t.model->textColor(2, Temp, true), t.model->textColor(1, Temp, true));
}

TEST(RecordTableModel, FilterKeepsTheRangeAndNumbersRowsAfresh) {
    // Readings 1 to 4 fall at 0, 60, 120 and 180 s, followed by one undated reading.
    auto records = readings({1, 2, 3, 4});
    records.push_back(reading(std::nullopt, 9.0f));
    Table t(logger("A", false, records));
    // The range 60 to 120 s keeps both ends, giving two rows that are numbered afresh from 1.
    t.model->filterData(baseTime().addSecs(60), baseTime().addSecs(120));
    ASSERT_EQ(t.model->rowCount(), 2);
    EXPECT_EQ(t.model->cellText(0, Sn), QStringLiteral("1"));
    EXPECT_EQ(t.model->cellText(0, Temp), QStringLiteral("2.0"));
    EXPECT_EQ(t.model->cellText(1, Temp), QStringLiteral("3.0"));
    // An open start up to baseTime keeps only the first reading, so the end bound is inclusive.
    t.model->filterData(std::nullopt, baseTime());
    EXPECT_EQ(t.model->rowCount(), 1);
    // Nothing lies a day later. The undated reading falls outside every filter, and only
    // cancelFilter brings all five rows back.
    t.model->filterData(baseTime().addDays(1), std::nullopt);
    EXPECT_EQ(t.model->rowCount(), 0);
    t.model->cancelFilter();
    EXPECT_EQ(t.model->rowCount(), 5);

    Table empty(logger("A", false, {}));
    empty.model->filterData(baseTime(), baseTime().addDays(1));
    EXPECT_EQ(empty.model->rowCount(), 0);
}

TEST(RecordTableModel, DateTextsFollowTheDatePatternAfterReload) {
    auto device = logger("A", false, readings({1, 2}));
    device->setTagRecordList({reading(baseTime().addSecs(60), 2.0f)});
    Table t(device);
    // The setting is written before reloadData, which picks up the new pattern. It is removed at
    // the end so later tests see the default.
    QSettings().setValue(QStringLiteral("dateFormat"), 4);  // dd.MM.yyyy
    t.model->reloadData();
    EXPECT_EQ(t.model->cellText(0, Time), UserDateFormat::format(baseTime()));
    EXPECT_TRUE(t.model->cellText(0, Time).contains(QLatin1Char('.')));
    EXPECT_TRUE(t.model->isTagged(1));  // the tags follow the new pattern too
    QSettings().remove(QStringLiteral("dateFormat"));
}
