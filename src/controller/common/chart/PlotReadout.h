#pragma once

#include <QString>
#include <optional>

#include "controller/common/chart/PlotState.h"

// The read-out of one reading when the user presses into a chart of one logger: which reading
// lies under the pointer and the text of the box.
class PlotReadout {
  public:
    struct Hit {
        int index = 0;         // position among the logger's kept readings ("ID")
        double markerX = 0.0;  // where the marker line goes, in plot coordinates
        bool operator==(const Hit&) const = default;
    };

    // The reading under plot position x, or none (the box and the marker are then hidden): none
    // with more than one logger, for x below 0 or outside [xLower, xUpper], and beyond the
    // readings. On the reading-number axis the reading is x rounded to the nearest whole number;
    // on the time axis it is the reading nearest in time, so a press after a logging gap (or on
    // readings that share one time) still finds the reading drawn there. A press counts as on a
    // reading up to half the neighbouring step beyond the first and last reading.
    static std::optional<Hit> locate(const PlotState& state, double x, double xLower,
                                     double xUpper);

    // The box text: "ID %d\n %@\n%@" (temperature or humidity mode), "ID %d\n %@ & %@\n%@" (both
    // values, or the two probes of a two-probe logger in temperature mode); a missing value reads
    // "故障", a disconnected probe "NC". `tempUnits` is the unit's name ("Celsius (°C)") or its
    // symbol; a temperature shows with the symbol.
    static QString text(const ReadingRow& record, int index, PlotMode mode, bool doubleTemp,
                        const QString& tempUnits);
    static QString text(const DeviceDataRecord& record, int index, PlotMode mode, bool doubleTemp,
                        const QString& tempUnits);
};
