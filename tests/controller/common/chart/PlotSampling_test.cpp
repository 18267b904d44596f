// The points a long chart line draws, worked out away from the widget. That they equal the
// drawing library's own, bit for bit, is shown beside the widget (PlotDataViewController_qtest);
// here the shape of the result on small hand-made lines.
#include "controller/common/chart/PlotSampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();

// An axis of one key unit per pixel: keys 0 to 10 over pixels 50 to 60.
const PlotSampling::KeyAxis kUnitAxis{0.0, 10.0, 50, 10};

QVector<QCPGraphData> points(const std::vector<std::pair<double, double>>& keyValues) {
    QVector<QCPGraphData> out;
    for (const auto& [key, value] : keyValues) out.append(QCPGraphData(key, value));
    return out;
}

std::optional<QVector<QCPGraphData>> sample(const QVector<QCPGraphData>& line,
                                            const PlotSampling::KeyAxis& axis = kUnitAxis) {
    return PlotSampling::line(line.constData(), line.constData() + line.size(), axis);
}

}  // namespace

TEST(PlotSampling, PixelsAndKeysConvertBothWays) {
    EXPECT_DOUBLE_EQ(PlotSampling::toPixel(kUnitAxis, 0.0), 50.0);
    EXPECT_DOUBLE_EQ(PlotSampling::toPixel(kUnitAxis, 2.5), 52.5);
    EXPECT_DOUBLE_EQ(PlotSampling::toKey(kUnitAxis, 60.0), 10.0);
    EXPECT_DOUBLE_EQ(PlotSampling::toKey(kUnitAxis, PlotSampling::toPixel(kUnitAxis, 7.25)), 7.25);
}

// The points inside the range and one more on each side, so the line runs to the edges.
TEST(PlotSampling, VisiblePointsReachOneBeyondEachEdge) {
    const auto line = points({{-3, 0}, {-1, 0}, {0, 0}, {4, 0}, {10, 0}, {12, 0}, {15, 0}});
    struct Case {
        const char* name;
        PlotSampling::KeyAxis axis;
        PlotSampling::Bounds expected;
    };
    const Case cases[] = {
        {"range inside the data", kUnitAxis, {1, 6}},
        {"range past both ends", {-10, 20, 0, 100}, {0, 7}},
        {"range between two points", {5, 9, 0, 100}, {3, 5}},
        {"range left of the data", {-9, -5, 0, 100}, {0, 1}},
        {"range right of the data", {16, 20, 0, 100}, {6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlotSampling::visible(line.constData(), int(line.size()), c.axis), c.expected);
    }
    EXPECT_EQ(PlotSampling::visible(nullptr, 0, kUnitAxis), PlotSampling::Bounds{});
}

// Fewer than two points per pixel are drawn as they are: nothing to sample.
TEST(PlotSampling, SparseLinesAreLeftAsTheyAre) {
    EXPECT_FALSE(sample(points({{0, 1}, {5, 2}, {10, 3}})));
    EXPECT_FALSE(sample({}));
    EXPECT_FALSE(sample(points({{0, 1}, {1, 2}}), {3, 3, 0, 10}));  // an empty range
}

// Ten points in every pixel column: each column becomes its least and greatest value, at a
// quarter and three quarters across it. Where the line comes from afar or goes on afar (a gap
// in the readings) the column's first and last values are kept too.
TEST(PlotSampling, DenseColumnsBecomeTheirExtremes) {
    std::vector<std::pair<double, double>> dense;
    for (int i = 0; i < 100; ++i) {
        const int column = i / 10;
        if (column >= 4 && column < 7) continue;  // no readings in columns 4 to 6
        dense.push_back({i / 10.0, double(column * 10 + (i * 7) % 10)});
    }
    const auto got = sample(points(dense));
    ASSERT_TRUE(got);
    QVector<QCPGraphData> expected;
    const auto cluster = [&](int column, bool first, bool last) {
        // (i * 7) % 10 over the column's ten readings: first 0, 7, 4, ... last (9 * 7) % 10 = 3.
        const double base = column * 10;
        if (first) expected.append(QCPGraphData(column + 0.2, base + (column * 10 * 7) % 10));
        expected.append(QCPGraphData(column + 0.25, base + 0));
        expected.append(QCPGraphData(column + 0.75, base + 9));
        if (last) expected.append(QCPGraphData(column + 0.8, base + ((column * 10 + 9) * 7) % 10));
    };
    cluster(0, false, false);
    cluster(1, false, false);
    cluster(2, false, false);
    cluster(3, false, true);  // the readings go on only in column 7
    cluster(7, true, false);  // and come from column 3
    cluster(8, false, false);
    cluster(9, false, false);
    ASSERT_EQ(got->size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got->at(i).key, expected[i].key, 1e-9);
        EXPECT_EQ(got->at(i).value, expected[i].value);
    }
}

// A break (NaN) inside a column is passed over; a column that starts with one stays a break,
// as the drawing library leaves it.
TEST(PlotSampling, BreaksKeepTheLibrarysMeaning) {
    std::vector<std::pair<double, double>> dense;
    for (int i = 0; i < 100; ++i) dense.push_back({i / 10.0, double(i % 10)});
    dense[13].second = N;  // inside column 1
    dense[50].second = N;  // first of column 5
    const auto got = sample(points(dense));
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 20);
    EXPECT_EQ(got->at(2).value, 0.0);  // column 1: 0 .. 9 without the break
    EXPECT_EQ(got->at(3).value, 9.0);
    EXPECT_TRUE(std::isnan(got->at(10).value));  // column 5
    EXPECT_TRUE(std::isnan(got->at(11).value));
    EXPECT_EQ(got->at(12).value, 0.0);  // column 6 as any other
}

// Keys so far outside the axis that the library's pixel arithmetic leaves the int range are
// not worked out here: the graph then samples them itself.
TEST(PlotSampling, FarOffPixelsAreLeftToTheLibrary) {
    std::vector<std::pair<double, double>> dense;
    for (int i = 0; i < 1000; ++i) dense.push_back({i * 1e8, 1.0});
    EXPECT_FALSE(sample(points(dense), {0, 1e-3, 0, 1000}));
}
