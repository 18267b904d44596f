/*
 * Runs the library's tick generation through TickLabelRoom::makeFittingTicks, which can thin the
 * ticks so their labels don't overlap.
 */
#include "controller/common/chart/FittingAxisTicker.h"

FittingAxisTicker::FittingAxisTicker(int preferredTicks) : preferredTicks_(preferredTicks) {
    setTickCount(preferredTicks_);
}

void FittingAxisTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar,
                                 int precision, QVector<double>& ticks, QVector<double>* subTicks,
                                 QVector<QString>* tickLabels) {
    // Labels are always collected, even when the caller passes no label vector, because the
    // fitting needs them.
    QVector<QString> labels;
    labelRoom_.makeFittingTicks(*this, preferredTicks_, range.size(), ticks, labels, [&] {
        QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, &labels);
    });
    if (tickLabels) *tickLabels = labels;
}
