#include "controller/common/chart/PlotSampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pixel positions the library turns into int without leaving the int range.
constexpr double kPixelLimit = 1e9;

}  // namespace

// Both conversions keep the library's order of operations (and its int edge and width), so they
// round alike. A build that let the compiler fuse multiply and add would round differently; the
// tests comparing with the library's own points would then fail.
double PlotSampling::toPixel(const KeyAxis& axis, double key) {
    const double size = axis.upper - axis.lower;
    return (key - axis.lower) / size * axis.width + axis.left;
}

double PlotSampling::toKey(const KeyAxis& axis, double pixel) {
    const double size = axis.upper - axis.lower;
    return (pixel - axis.left) / double(axis.width) * size + axis.lower;
}

PlotSampling::Bounds PlotSampling::visible(const QCPGraphData* points, int count,
                                           const KeyAxis& axis) {
    if (count <= 0) return {};
    const auto byKey = [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; };
    const QCPGraphData* first =
        std::lower_bound(points, points + count, QCPGraphData(axis.lower, 0), byKey);
    if (first != points) --first;  // the point just before the range draws the line into it
    const QCPGraphData* last =
        std::upper_bound(points, points + count, QCPGraphData(axis.upper, 0), byKey);
    if (last != points + count) ++last;  // and the one just after it, the line out of it
    return {int(first - points), int(last - points)};
}

std::optional<QVector<QCPGraphData>> PlotSampling::line(const QCPGraphData* begin,
                                                        const QCPGraphData* end,
                                                        const KeyAxis& axis) {
    if (begin == end || axis.width <= 0 || !(axis.upper - axis.lower > 0)) return std::nullopt;
    const double firstPixel = toPixel(axis, begin->key);
    const double lastPixel = toPixel(axis, (end - 1)->key);
    if (!(std::abs(firstPixel) < kPixelLimit && std::abs(lastPixel) < kPixelLimit))
        return std::nullopt;

    // Two points per pixel on average, or the points are drawn as they are.
    const int dataCount = int(end - begin);
    int maxCount = std::numeric_limits<int>::max();
    const double keyPixelSpan = std::abs(firstPixel - lastPixel);
    if (2 * keyPixelSpan + 2 < static_cast<double>(std::numeric_limits<int>::max()))
        maxCount = int(2 * keyPixelSpan + 2);
    if (dataCount < maxCount) return std::nullopt;

    // One cluster per pixel column: its first point, least and greatest value, and last point.
    // Comparisons with a NaN value are false, as in the library: a NaN inside a column is
    // skipped, and a column starting with one keeps NaN as its least and greatest value.
    QVector<QCPGraphData> out;
    out.reserve(qsizetype(std::min(dataCount, 4 * (int(keyPixelSpan) + 2))));
    const QCPGraphData* it = begin;
    double minValue = it->value;
    double maxValue = it->value;
    const QCPGraphData* intervalFirst = it;
    double intervalStartKey = toKey(axis, int(toPixel(axis, begin->key)));
    double lastIntervalEndKey = intervalStartKey;
    const double keyEpsilon =
        std::abs(intervalStartKey - toKey(axis, toPixel(axis, intervalStartKey) + 1.0));
    int intervalCount = 1;
    ++it;
    for (; it != end; ++it) {
        if (it->key < intervalStartKey + keyEpsilon) {
            if (it->value < minValue)
                minValue = it->value;
            else if (it->value > maxValue)
                maxValue = it->value;
            ++intervalCount;
            continue;
        }
        if (intervalCount >= 2) {
            // The cluster's first point is drawn where the line comes from afar.
            if (lastIntervalEndKey < intervalStartKey - keyEpsilon)
                out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.2, intervalFirst->value));
            out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.25, minValue));
            out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.75, maxValue));
            // Its last point where the line goes on afar.
            if (it->key > intervalStartKey + keyEpsilon * 2)
                out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.8, (it - 1)->value));
        } else {
            out.append(QCPGraphData(intervalFirst->key, intervalFirst->value));
        }
        lastIntervalEndKey = (it - 1)->key;
        minValue = it->value;
        maxValue = it->value;
        intervalFirst = it;
        intervalStartKey = toKey(axis, int(toPixel(axis, it->key)));
        intervalCount = 1;
    }
    if (intervalCount >= 2) {
        if (lastIntervalEndKey < intervalStartKey - keyEpsilon)
            out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.2, intervalFirst->value));
        out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.25, minValue));
        out.append(QCPGraphData(intervalStartKey + keyEpsilon * 0.75, maxValue));
    } else {
        out.append(QCPGraphData(intervalFirst->key, intervalFirst->value));
    }
    return out;
}
