#pragma once

#include <QColor>
#include <QList>
#include <optional>
#include <vector>

#include "controller/common/chart/PlotSeries.h"
#include "controller/common/chart/PlotState.h"
#include "devices/ShownValues.h"

class Device;

// Builds the chart's series from its state: which series exist for which loggers and modes,
// their titles and looks, and every point's values, in one pass over each logger's kept readings.
//
// Series order, per logger in list order: ":temp", ":tempfault", ":alarmtemphigh",
// ":alarmtemplow" (temperature or both-values mode), then ":humi", ":humifault", ":alarmhumihigh",
// ":alarmhumilow" (humidity rule), and with one logger and tagged readings "OHLCHUMI" last.
class PlotSeriesBuilder {
  public:
    using Records = PlotState::Records;

    // Plot-coordinate ranges of both axes.
    struct Ranges {
        double xLower = 0.0;
        double xUpper = 0.0;
        double yLower = 0.0;
        double yUpper = 0.0;
        bool operator==(const Ranges&) const = default;
    };

    // The series of the current loggers, modes and range. `dark` picks the dark look. The point
    // buffers of `previous` (the last build's series) are refilled where a series reappears.
    static std::vector<PlotSeries> getPlotLine(const PlotState& state, bool dark,
                                               std::vector<PlotSeries> previous = {});

    // YES when some reading of the logger's whole RecordList lacks the value (or holds the
    // disconnected-probe mark).
    static bool hasFaultData(const Device& device, bool isTemp);
    // The nearest position at or before (after) `index` whose reading has the value.
    // `shown` tells a measured value from "NC" and "故障" (the logger's rules).
    static std::optional<int> getFaultLeftPoint(const Records& records, int index, bool isTemp,
                                                const ShownValues& shown = ShownValues());
    static std::optional<int> getFaultRightPoint(const Records& records, int index, bool isTemp,
                                                 const ShownValues& shown = ShownValues());
    // The gap-bridge list over the kept readings: positions in `records`, -1 for a break entry.
    // Each run of readings without the value is bridged from its last neighbour with a value to
    // its first one after; a run at the start or the end is bridged level to the edge (the
    // neighbour is listed twice). A neighbour is never listed twice in the middle: a run whose
    // left neighbour already ends the previous bridge adds only its right neighbour. Linear.
    // Some finite point stands alone between gaps (or a gap and an end): a line through the
    // points draws nothing there.
    static bool hasIsolatedPoint(const QVector<QCPGraphData>& points);

    static std::vector<int> numberofFault(const Records& records, bool isTemp,
                                          const ShownValues& shown = ShownValues());

    // The ten line colours; more lines than colours start again at the first. The dark look
    // draws its first colour (black) near white; the light look darkens yellow and cyan, which
    // would hardly show on white.
    static QList<QColor> palette(bool dark);
    static QColor bridgeColor(bool dark);
    static QColor highColor(bool dark);
    static QColor lowColor(bool dark);
    static QColor tagColor();

    // The position of the reading nearest in time to `msecsSinceEpoch` among the kept readings
    // (binary search when they are in time order), or none for no readings.
    static std::optional<int> nearestReading(const PlotState::Records& kept, bool inTimeOrder,
                                             int64_t msecsSinceEpoch);

    // The ranges the chart opens with before it is fitted.
    static Ranges initialRanges();
    // Ranges that hold every point of every series with a small margin (each range widened by
    // 1/0.98 about its centre). A range of zero length (one reading, equal readings) is padded
    // first; with no point at all the initial ranges are kept.
    static Ranges fitRanges(const std::vector<PlotSeries>& series, PlotAxisType axis);
};
