/*
 * Checks whether tick labels fit along an axis and lowers a ticker's tick count until they do. set
 * stores two callbacks, one for the axis length in pixels and one for a label's extent. The member
 * fits measures each label through them and passes the numbers to the static fits.
 * makeFittingTicks calls the caller's tick maker once per tick count and checks the result each
 * time.
 */
#include "controller/common/chart/TickLabelRoom.h"

#include <algorithm>
#include <cmath>

void TickLabelRoom::set(AxisPixels axisPixels, LabelExtent extent) {
    axisPixels_ = std::move(axisPixels);
    extent_ = std::move(extent);
}

bool TickLabelRoom::fits(const QVector<double>& ticks, const QVector<double>& extents,
                         double rangeSize, double axisPixels) {
    // Fewer than two ticks, or a range or axis length that is zero, negative or NaN, leaves
    // nothing to compare, so the labels count as fitting.
    if (ticks.size() < 2 || !(rangeSize > 0.0) || !(axisPixels > 0.0)) return true;
    const double pixelsPerUnit = axisPixels / rangeSize;
    for (qsizetype i = 0; i + 1 < ticks.size(); ++i) {
        const double extentLeft = i < extents.size() ? extents[i] : 0.0;
        const double extentRight = i + 1 < extents.size() ? extents[i + 1] : 0.0;
        const double distance = std::abs(ticks[i + 1] - ticks[i]) * pixelsPerUnit;
        // Each label reaches half its extent toward its neighbour. For example, extents 40 and 60
        // need the ticks at least 50 + 10 = 60 pixels apart.
        if (distance < (extentLeft + extentRight) / 2.0 + kGap) return false;
    }
    return true;
}

bool TickLabelRoom::fits(const QVector<double>& ticks, const QVector<QString>& labels,
                         double rangeSize) const {
    if (!limited()) return true;
    QVector<double> extents;
    extents.reserve(labels.size());
    for (const QString& label : labels) extents.push_back(extent_(label));
    return fits(ticks, extents, rangeSize, axisPixels_());
}

void TickLabelRoom::makeFittingTicks(QCPAxisTicker& ticker, int preferred, double rangeSize,
                                     QVector<double>& ticks, QVector<QString>& labels,
                                     const std::function<void()>& makeTicks) const {
    // The loop stops at count 1 even when labels still collide. The count is then put back so the
    // next replot starts again from preferred.
    for (int count = std::max(1, preferred);; --count) {
        ticker.setTickCount(count);
        makeTicks();
        if (count == 1 || fits(ticks, labels, rangeSize)) break;
    }
    ticker.setTickCount(std::max(1, preferred));
}
