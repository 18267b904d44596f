// The chart's axis labels: value axes, tag labels, time and reading-number labels.
#include <gtest/gtest.h>

#include <QSet>
#include <QSettings>
#include <cmath>

#include "base/DateHelper.h"
#include "controller/common/chart/HumiAxisFormatter.h"
#include "controller/common/chart/LabelFormatter.h"
#include "controller/common/chart/NumberAxisTicker.h"
#include "controller/common/chart/TimeAxisTicker.h"
#include "controller/common/chart/ValueAxisTicker.h"
#include "support/ChartTestDevice.h"
#include "until/UserDateFormat.h"

using namespace chart_fixture;

TEST(PlotAxisFormat, ValueAxisLabels) {
    struct Case {
        float diff;
        const char* unit;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.0f, "%", 20, "20.0%"},
        {35.5f, "%", -15, "20.5%"},
        {0.0f, "°C", -0.04, "0.0°C"},
        {0.0f, "°C", 12.25, "12.2°C"} /* an exact tie rounds to even, as printf */,
        {1.0f, "", -3.0, "-2.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            HumiAxisFormatter(c.diff, QString::fromUtf8(c.unit)).stringForObjectValue(c.value),
            QString::fromUtf8(c.expected));
    }
    // The ticker puts them on the axis.
    ValueAxisTicker ticker(HumiAxisFormatter(0.0f, QStringLiteral("%")));
    QVector<double> ticks, subTicks;
    QVector<QString> labels;
    ticker.generate(QCPRange(0, 100), QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
    ASSERT_FALSE(labels.isEmpty());
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(labels[i], QString::asprintf("%0.1f%%", ticks[i]));
    }
    // On a narrow range the ticks still fall on tenths: no two labels alike, none rounded.
    ticker.generate(QCPRange(20.4, 22.6), QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
    ASSERT_GE(ticks.size(), 4);
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    for (const double tick : ticks) EXPECT_NEAR(tick * 10, std::round(tick * 10), 1e-6);
}

TEST(PlotAxisFormat, TagLabelsDescribeTheTagsInTurn) {
    LabelFormatter formatter;
    formatter.tagRecord = {reading(baseTime(), 21.34f, 55.0f),
                           reading(baseTime().addSecs(60), std::nullopt, 40.0f)};
    formatter.tempUnit = QStringLiteral("°C");
    formatter.showTemp = true;
    formatter.showHumi = true;
    const QString first = "21.3°C & 55.0%\n" + UserDateFormat::format(baseTime());
    const QString second = "0.0°C & 40.0%\n" + UserDateFormat::format(baseTime().addSecs(60));
    EXPECT_EQ(formatter.stringForObjectValue(), first);
    EXPECT_EQ(formatter.stringForObjectValue(), second);
    EXPECT_EQ(formatter.stringForObjectValue(), first);  // wraps to the first tag
    formatter.showTemp = false;
    EXPECT_EQ(formatter.labelFor(*formatter.tagRecord[0]),
              "55.0%\n" + UserDateFormat::format(baseTime()));
    LabelFormatter empty;
    EXPECT_EQ(empty.stringForObjectValue(), QString());
}

TEST(PlotAxisFormat, TimeLabelsShowDateAboveTime) {
    EXPECT_EQ(TimeAxisTicker::labelPattern(std::nullopt), QStringLiteral("yyyy-MM-dd \n HH:mm:ss"));
    EXPECT_EQ(TimeAxisTicker::labelPattern(2), QStringLiteral("MM/dd/yyyy \n HH:mm:ss"));
    EXPECT_EQ(TimeAxisTicker::labelPattern(99), QStringLiteral("yyyy-MM-dd \n HH:mm:ss"));

    QSettings().remove(QStringLiteral("dateFormat"));
    EXPECT_EQ(TimeAxisTicker::labelPattern(), QStringLiteral("yyyy-MM-dd \n HH:mm:ss"));
    QSettings().setValue(QStringLiteral("dateFormat"), 4);
    EXPECT_EQ(TimeAxisTicker::labelPattern(), QStringLiteral("dd.MM.yyyy \n HH:mm:ss"));
    QSettings().remove(QStringLiteral("dateFormat"));

    const QDateTime local = baseTime().toLocalTime().addSecs(90);
    EXPECT_EQ(TimeAxisTicker::label(baseTime(), 90, TimeAxisTicker::labelPattern(std::nullopt)),
              local.toString(QStringLiteral("yyyy-MM-dd \n HH:mm:ss")));

    // Ticks fall on whole local minutes although the origin is not on one.
    const QDateTime origin = baseTime().addSecs(17);
    TimeAxisTicker ticker(origin, TimeAxisTicker::labelPattern(std::nullopt));
    QVector<double> ticks, subTicks;
    QVector<QString> labels;
    ticker.generate(QCPRange(0, 600), QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
    ASSERT_GE(ticks.size(), 2);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        const QDateTime at = origin.addMSecs(qint64(std::llround(ticks[i] * 1000)));
        EXPECT_EQ(at.time().second(), 0) << ticks[i];
        EXPECT_EQ(labels[i], at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd \n HH:mm:ss")));
    }
}

TEST(PlotAxisFormat, ReadingNumberLabelsAreWholeNumbers) {
    NumberAxisTicker ticker;
    for (const QCPRange range : {QCPRange(-0.3, 2.7), QCPRange(0, 100000), QCPRange(10.1, 10.9)}) {
        QVector<double> ticks, subTicks;
        QVector<QString> labels;
        ticker.generate(range, QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i], std::round(ticks[i]));
            EXPECT_EQ(labels[i], QString::number(qint64(ticks[i])));
        }
        EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    }
}

namespace {

// A label's size along the axis as a fixed-pitch font would give it: 7 px a character of the
// widest line on a horizontal axis, 16 px a line on a vertical one.
double widthOf(const QString& label) {
    double widest = 0;
    for (const QString& line : label.split(QLatin1Char('\n')))
        widest = std::max(widest, 7.0 * double(line.size()));
    return widest;
}
double heightOf(const QString& label) {
    return 16.0 * double(label.count(QLatin1Char('\n')) + 1);
}

struct Generated {
    QVector<double> ticks;
    QVector<QString> labels;
};
template <class Ticker>
Generated generate(Ticker& ticker, const QCPRange& range) {
    Generated g;
    QVector<double> subTicks;
    ticker.generate(range, QLocale::c(), 'g', 6, g.ticks, &subTicks, &g.labels);
    return g;
}

}  // namespace

TEST(PlotAxisFormat, LabelRoomRule) {
    struct Case {
        QVector<double> ticks;
        QVector<double> extents;
        double range;
        double pixels;
        bool fits;
    };
    const Case cases[] = {
        // 100 px between ticks: labels 80 px wide leave 20 px, 90 px wide only 10, 95 px too few.
        {{0, 10, 20}, {80, 80, 80}, 20, 200, true},
        {{0, 10, 20}, {90, 90, 90}, 20, 200, true},
        {{0, 10, 20}, {95, 90, 90}, 20, 200, false},
        // Neighbours of different widths share the space between them.
        {{0, 10}, {40, 140}, 10, 100, true},
        {{0, 10}, {40, 141}, 10, 100, false},
        // One tick, no range or no axis yet: nothing can overlap.
        {{5}, {500}, 10, 10, true},
        {{0, 1}, {500, 500}, 0, 100, true},
        {{0, 1}, {500, 500}, 1, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickLabelRoom::fits(c.ticks, c.extents, c.range, c.pixels), c.fits)
            << c.ticks.size() << " ticks, first extent " << c.extents.front();
}

// Panning a narrow time axis: with the room known, every position of the range gives labels
// that keep apart, while the plain ticks of the same ranges run into each other.
TEST(PlotAxisFormat, TimeLabelsKeepApartWhilePanning) {
    const QString pattern = TimeAxisTicker::labelPattern(std::nullopt);
    TimeAxisTicker plain(baseTime(), pattern);
    TimeAxisTicker roomy(baseTime(), pattern);
    const double pixels = 330;  // a label is 70 px wide ("yyyy-MM-dd")
    roomy.labelRoom().set([pixels] { return pixels; }, widthOf);

    bool plainOverlapped = false;
    for (double start = 0; start < 4 * 3600; start += 437) {  // uneven steps, like dragging
        const QCPRange range(start, start + 3600);
        const Generated p = generate(plain, range);
        const Generated r = generate(roomy, range);
        QVector<double> plainExtents;
        for (const QString& l : p.labels) plainExtents.push_back(widthOf(l));
        plainOverlapped |= !TickLabelRoom::fits(p.ticks, plainExtents, range.size(), pixels);

        QVector<double> extents;
        for (const QString& l : r.labels) extents.push_back(widthOf(l));
        EXPECT_TRUE(TickLabelRoom::fits(r.ticks, extents, range.size(), pixels)) << start;
        EXPECT_GE(r.ticks.size(), 2) << start;  // still something to read the axis by
        ASSERT_EQ(r.ticks.size(), r.labels.size());
        for (qsizetype i = 0; i < r.ticks.size(); ++i)
            EXPECT_EQ(r.labels[i], TimeAxisTicker::label(baseTime(), r.ticks[i], pattern));
    }
    EXPECT_TRUE(plainOverlapped);                     // the case is one where the room matters
    EXPECT_EQ(roomy.tickCount(), plain.tickCount());  // the preferred count is kept
}

// A low value axis and the reading-number axis thin their ticks too; a roomy axis keeps the
// ticks it would have without the rule.
TEST(PlotAxisFormat, ValueAndNumberAxesThinOnlyWhenCrowded) {
    ValueAxisTicker low(HumiAxisFormatter(0.0f, QStringLiteral("°C")));
    low.labelRoom().set([] { return 120.0; }, heightOf);
    ValueAxisTicker plainValue(HumiAxisFormatter(0.0f, QStringLiteral("°C")));
    const QCPRange temperatures(-12.3, 27.9);
    const Generated thinned = generate(low, temperatures);
    EXPECT_LT(thinned.ticks.size(), generate(plainValue, temperatures).ticks.size());
    QVector<double> heights(thinned.ticks.size(), 16.0);
    EXPECT_TRUE(TickLabelRoom::fits(thinned.ticks, heights, temperatures.size(), 120.0));

    NumberAxisTicker roomy;
    roomy.labelRoom().set([] { return 2000.0; }, widthOf);
    NumberAxisTicker plainNumber;
    const QCPRange readings(37.4, 512.6);
    EXPECT_EQ(generate(roomy, readings).ticks, generate(plainNumber, readings).ticks);

    NumberAxisTicker narrow;
    narrow.labelRoom().set([] { return 90.0; }, widthOf);
    const Generated few = generate(narrow, readings);
    QVector<double> widths;
    for (const QString& l : few.labels) widths.push_back(widthOf(l));
    EXPECT_TRUE(TickLabelRoom::fits(few.ticks, widths, readings.size(), 90.0));
}
