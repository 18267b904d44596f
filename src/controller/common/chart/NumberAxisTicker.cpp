/*
 * Builds a ticker that aims for six ticks, placed only on whole numbers.
 */
#include "controller/common/chart/NumberAxisTicker.h"

#include <cmath>

namespace {
constexpr int kPreferredTicks = 6;
}  // namespace

NumberAxisTicker::NumberAxisTicker() : FittingAxisTicker(kPreferredTicks) {}

double NumberAxisTicker::getTickStep(const QCPRange& range) {
    // Rounds the library's step to a whole number and keeps it at least 1: 0.4 becomes 1, 2.6
    // becomes 3.
    return std::max(1.0, std::round(QCPAxisTicker::getTickStep(range)));
}

int NumberAxisTicker::getSubTickCount(double tickStep) {
    // Minor ticks only where they fall on whole numbers.
    return tickStep >= 5.0 ? 4 : 0;
}

QString NumberAxisTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    // Rounding drops floating-point noise, so 2.9999999 reads "3".
    return QString::number(std::llround(tick));
}
