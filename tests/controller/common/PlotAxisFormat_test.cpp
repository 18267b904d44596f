// The chart's axis labels: value axes, tag labels, time and reading-number labels.
#include <gtest/gtest.h>

#include <QSet>
#include <QSettings>
#include <cmath>

#include "controller/common/HumiAxisFormatter.h"
#include "controller/common/LabelFormatter.h"
#include "controller/common/NumberAxisTicker.h"
#include "controller/common/TimeAxisTicker.h"
#include "controller/common/ValueAxisTicker.h"
#include "support/ChartTestDevice.h"
#include "until/DateHelper.h"

using namespace chart_fixture;

TEST(PlotAxisFormat, ValueAxisLabels) {
    struct Case {
        float diff;
        const char* unit;
        double value;
        const char* expected;
    };
    // The formatter adds diff to the value before printing with one decimal: -15 + 35.5 gives 20.5
    // and -3 + 1 gives -2.0. A value of -0.04 prints as "0.0" with no sign.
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
    // With diff 0 and unit "%", each tick label must read as the tick itself with one decimal and
    // a percent sign.
    ticker.generate(QCPRange(0, 100), QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
    ASSERT_FALSE(labels.isEmpty());
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(labels[i], QString::asprintf("%0.1f%%", ticks[i]));
    }
    // On a narrow range the ticks still fall on tenths: no two labels alike, none rounded.
    ticker.generate(QCPRange(20.4, 22.6), QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
    ASSERT_GE(ticks.size(), 4);
    // Comparing the set size with the list size means that two ticks rounding to the same tenth
    // would fail this check.
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    for (const double tick : ticks) EXPECT_NEAR(tick * 10, std::round(tick * 10), 1e-6);
}

TEST(PlotAxisFormat, TagLabelsDescribeTheTagsInTurn) {
    LabelFormatter formatter;
    // The second tag has no temperature reading; its label below shows 0.0°C for it.
    formatter.tagRecord = {reading(baseTime(), 21.34f, 55.0f),
                           reading(baseTime().addSecs(60), std::nullopt, 40.0f)};
    formatter.tempUnit = QStringLiteral("°C");
    formatter.showTemp = true;
    formatter.showHumi = true;
    const QString first = "21.3°C & 55.0%\n" + DateHelper::format(baseTime());
    const QString second = "0.0°C & 40.0%\n" + DateHelper::format(baseTime().addSecs(60));
    // Each call returns the next tag's label and moves on, going back to the first tag after the
    // last one.
    EXPECT_EQ(formatter.stringForObjectValue(), first);
    EXPECT_EQ(formatter.stringForObjectValue(), second);
    EXPECT_EQ(formatter.stringForObjectValue(), first);  // wraps to the first tag
    formatter.showTemp = false;
    EXPECT_EQ(formatter.labelFor(*formatter.tagRecord[0]),
              "55.0%\n" + DateHelper::format(baseTime()));
    LabelFormatter empty;
    EXPECT_EQ(empty.stringForObjectValue(), QString());
}

TEST(PlotAxisFormat, TimeLabelsShowDateAboveTime) {
    // No format, or an unknown one such as 99, falls back to the year-first pattern; 2 gives the
    // month-first pattern.
    EXPECT_EQ(TimeAxisTicker::labelPattern(std::nullopt), QStringLiteral("yyyy-MM-dd \n HH:mm:ss"));
    EXPECT_EQ(TimeAxisTicker::labelPattern(2), QStringLiteral("MM/dd/yyyy \n HH:mm:ss"));
    EXPECT_EQ(TimeAxisTicker::labelPattern(99), QStringLiteral("yyyy-MM-dd \n HH:mm:ss"));

    // The stored "dateFormat" setting is removed before and after this part, so neither earlier
    // runs nor later tests see the value set here.
    QSettings().remove(QStringLiteral("dateFormat"));
    EXPECT_EQ(TimeAxisTicker::labelPattern(), QStringLiteral("yyyy-MM-dd \n HH:mm:ss"));
    QSettings().setValue(QStringLiteral("dateFormat"), 4);
    EXPECT_EQ(TimeAxisTicker::labelPattern(), QStringLiteral("dd.MM.yyyy \n HH:mm:ss"));
    QSettings().remove(QStringLiteral("dateFormat"));

    // A label is the origin moved by the tick's seconds and shown in local time.
    const QDateTime local = baseTime().toLocalTime().addSecs(90);
    EXPECT_EQ(TimeAxisTicker::label(baseTime(), 90, TimeAxisTicker::labelPattern(std::nullopt)),
              local.toString(QStringLiteral("yyyy-MM-dd \n HH:mm:ss")));

    // Ticks fall on whole local minutes although the origin is not on one.
    const QDateTime origin = baseTime().addSecs(17);
    // The origin is 17 s past baseTime, yet every tick, when turned back into a time, must land on
    // second 0.
    TimeAxisTicker ticker(origin, TimeAxisTicker::labelPattern(std::nullopt));
    QVector<double> ticks, subTicks;
    QVector<QString> labels;
    ticker.generate(QCPRange(0, 600), QLocale::c(), 'g', 6, ticks, &subTicks, &labels);
    ASSERT_GE(ticks.size(), 2);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        // Ticks are seconds from the origin; they are rounded to milliseconds before being added
        // back to the origin.
        const QDateTime at = origin.addMSecs(qint64(std::llround(ticks[i] * 1000)));
        EXPECT_EQ(at.time().second(), 0) << ticks[i];
        EXPECT_EQ(labels[i], at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd \n HH:mm:ss")));
    }
}

TEST(PlotAxisFormat, ReadingNumberLabelsAreWholeNumbers) {
    NumberAxisTicker ticker;
    // The ranges cover negative values, a wide span, and one lying inside a single integer step.
    // In every case the labels must be whole numbers matching their ticks, with no label repeated.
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
