#pragma once

#include <qcustomplot.h>

#include <QString>
#include <QVector>
#include <functional>

// The room an axis gives its tick labels, so that a ticker can ask for fewer ticks when their
// labels would run into each other. The axis length is asked for whenever ticks are made, so a
// pan, a zoom or a resized window is taken into account at the next replot.
class TickLabelRoom {
  public:
    using AxisPixels = std::function<double()>;
    // The size of a label along the axis: its widest line on a horizontal axis, its height on a
    // vertical one.
    using LabelExtent = std::function<double(const QString&)>;

    // The least free space between two neighbouring labels, in pixels.
    static constexpr double kGap = 10.0;

    void set(AxisPixels axisPixels, LabelExtent extent);
    // No room given: every tick count fits.
    bool limited() const { return axisPixels_ && extent_; }

    // YES when labels centred on `ticks` (plot values, ascending) keep at least kGap between
    // neighbours, the axis showing `rangeSize` plot units over its length.
    bool fits(const QVector<double>& ticks, const QVector<QString>& labels, double rangeSize) const;
    static bool fits(const QVector<double>& ticks, const QVector<double>& extents, double rangeSize,
                     double axisPixels);

    // Makes the ticks with `preferred` as the ticker's tick count, then with fewer, until their
    // labels fit or a single tick is asked for. `makeTicks` fills ticks, minor ticks and labels
    // with the ticker's current tick count. The ticker's tick count is left at `preferred`.
    void makeFittingTicks(QCPAxisTicker& ticker, int preferred, double rangeSize,
                          QVector<double>& ticks, QVector<QString>& labels,
                          const std::function<void()>& makeTicks) const;

  private:
    AxisPixels axisPixels_;
    LabelExtent extent_;
};
