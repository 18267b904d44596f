/*
 * Chooses value-axis steps of 1, 2 or 5 times a power of ten and labels each tick through the
 * stored formatter.
 */
#include "controller/common/chart/ValueAxisTicker.h"

#include <cmath>

namespace {
constexpr int kPreferredTicks = 8;
}  // namespace

ValueAxisTicker::ValueAxisTicker(HumiAxisFormatter formatter)
    : FittingAxisTicker(kPreferredTicks), formatter_(std::move(formatter)) {}

double ValueAxisTicker::getTickStep(const QCPRange& range) {
    const double raw = range.size() / double(std::max(1, tickCount()));
    if (!(raw > 0.0) || !std::isfinite(raw)) return 1.0;
    // For example, a range of 23 over 8 ticks gives raw 2.875, magnitude 1 and mantissa 2.875, so
    // the step is 2.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double mantissa = raw / magnitude;
    const double nice = mantissa < 1.5 ? 1.0 : mantissa < 3.5 ? 2.0 : mantissa < 7.5 ? 5.0 : 10.0;
    return std::max(0.1, nice * magnitude);
}

int ValueAxisTicker::getSubTickCount(double) {
    return 4;
}

QString ValueAxisTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    return formatter_.stringForObjectValue(tick);
}
