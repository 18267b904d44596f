/*
 * Turns a press on a one-logger chart into the reading it hits and the text of its read-out box.
 * locate maps plot x back to a kept reading, by rounding on the number axis or through
 * PlotSeriesBuilder::nearestReading on the time axis, then rejects presses too far past either
 * end. text formats one reading's values and date for the plot mode.
 */
#include "controller/common/chart/PlotReadout.h"

#include <cmath>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "controller/common/chart/PlotSeriesBuilder.h"
#include "controller/common/chart/PlotValue.h"
#include "devices/Device.h"
#include "devices/ShownValues.h"
#include "until/UserDateFormat.h"

namespace {

double secondsFrom(const QDateTime& origin, const ReadingRow& r) {
    return double(r.utcMsecs() - origin.toMSecsSinceEpoch()) / 1000.0;
}

QString valueText(const std::optional<float>& value, const QString& unit) {
    if (!value) return localizedString("故障");
    if (PlotValue::isDisconnectedProbe(*value)) return localizedString("NC");
    return ShownValues::withUnit(PlotValue::oneDecimal(double(*value)), unit);
}

}  // namespace

std::optional<PlotReadout::Hit> PlotReadout::locate(const PlotState& state, double x, double xLower,
                                                    double xUpper) {
    if (state.deviceList.size() != 1) return std::nullopt;
    // A NaN or infinite x is rejected here, before it can reach round or llround.
    if (!std::isfinite(x) || x < 0.0 || x < xLower || x > xUpper) return std::nullopt;
    const PlotState::Records& kept = state.kept(0);
    if (kept.empty()) return std::nullopt;
    const int n = int(kept.size());

    if (state.axis == PlotAxisType::SerialNumber) {
        const double i = std::round(x);  // halves away from zero
        // E.g. with 5 readings, x = 4.6 rounds to 5 and lies past the last one.
        if (i >= double(n)) return std::nullopt;
        return Hit{int(i), i};
    }

    // Plot seconds back to epoch milliseconds, rounded, e.g. x = 1.2345 gives the origin plus 1235
    // ms.
    const int64_t when = state.minDate.toMSecsSinceEpoch() + int64_t(std::llround(x * 1000.0));
    const auto at = PlotSeriesBuilder::nearestReading(kept, state.inTimeOrder(0), when);
    if (!at) return std::nullopt;
    const double first = secondsFrom(state.minDate, kept.front());
    const double last = secondsFrom(state.minDate, kept.back());
    // Beyond the ends a press still counts within half a step (at least half a second).
    const double headRoom =
        n > 1 ? std::max(0.5, (secondsFrom(state.minDate, kept[1]) - first) / 2.0) : 0.5;
    const double tailRoom =
        n > 1 ? std::max(0.5, (last - secondsFrom(state.minDate, kept[size_t(n - 2)])) / 2.0) : 0.5;
    // The ends are ordered because kept readings need not be in time order. E.g. readings at 30,
    // 40 … 100 s give 5 s of room each side: a press at 26 hits the first, one at 105 misses since
    // that bound is exclusive.
    const double lo = std::min(first, last);
    const double hi = std::max(first, last);
    if (x < lo - headRoom || x >= hi + tailRoom) return std::nullopt;
    // The marker snaps to the reading's own x, not the press position.
    return Hit{*at, secondsFrom(state.minDate, kept[size_t(*at)])};
}

QString PlotReadout::text(const DeviceDataRecord& record, int index, PlotMode mode, bool doubleTemp,
                          const QString& tempUnits) {
    return text(ReadingRow::fromRecord(record), index, mode, doubleTemp, tempUnits);
}

QString PlotReadout::text(const ReadingRow& record, int index, PlotMode mode, bool doubleTemp,
                          const QString& tempUnits) {
    // A value carries its unit's symbol, as in the tables and summaries ("30.5°C"), not the
    // unit's name.
    const QString unit = ShownValues::symbolOf(tempUnits);
    const QString temp = valueText(record.temperature(), unit);
    const QString humi = valueText(record.humidity(), QStringLiteral("%"));
    const QString date = record.hasDate() ? UserDateFormat::format(*record.date()) : QString();
    const QString id = QStringLiteral("ID %1\n ").arg(index);
    switch (mode) {
        case PlotMode::Temperature:
            if (doubleTemp) {
                // For a two-probe logger the second probe's value is read from the humidity field
                // and shown with the temperature symbol.
                return id + temp + QStringLiteral(" & ") + valueText(record.humidity(), unit) +
                       QLatin1Char('\n') + date;
            }
            return id + temp + QLatin1Char('\n') + date;
        case PlotMode::Humidity:
            return id + humi + QLatin1Char('\n') + date;
        case PlotMode::TemperatureAndHumidity:
            return id + temp + QStringLiteral(" & ") + humi + QLatin1Char('\n') + date;
    }
    return QString();
}
