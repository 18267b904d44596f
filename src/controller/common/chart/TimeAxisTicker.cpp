/*
 * Makes time-axis ticks by letting the date-time base ticker work in epoch seconds and then
 * shifting the result into the plot's seconds after the origin. The constructor stores the origin
 * as epoch seconds. generate shifts the range forward, lets labelRoom_ rerun the base generation
 * with fewer ticks until the labels fit, then shifts the ticks and minor ticks back. getTickLabel
 * is called during that base generation, so it still receives epoch seconds.
 */
#include "controller/common/chart/TimeAxisTicker.h"

#include <QSettings>
#include <cmath>

#include "base/DateHelper.h"
#include "devices/DeviceDict.h"

namespace {
constexpr int kPreferredTicks = 6;
}  // namespace

TimeAxisTicker::TimeAxisTicker(const QDateTime& origin, const QString& pattern)
    : originSeconds_(double(origin.toMSecsSinceEpoch()) / 1000.0), pattern_(pattern) {
    setTickCount(kPreferredTicks);
}

QString TimeAxisTicker::labelPattern(std::optional<int> dateFormatSetting) {
    QString date;
    // The fallback to yyyy-MM-dd applies both when the setting is unset and when the date-format
    // table gives no name for it.
    if (dateFormatSetting) date = DeviceDict::sharedInstance().getDateFormat(*dateFormatSetting);
    if (date.isEmpty()) date = QStringLiteral("yyyy-MM-dd");
    return date + QStringLiteral(" \n HH:mm:ss");
}

QString TimeAxisTicker::labelPattern() {
    const QVariant setting = QSettings().value(QStringLiteral("dateFormat"));
    return labelPattern(setting.isValid() ? std::optional<int>(setting.toInt()) : std::nullopt);
}

QString TimeAxisTicker::label(const QDateTime& origin, double seconds, const QString& pattern) {
    // Seconds are rounded to whole milliseconds, so 1.2345 seconds becomes 1235 ms.
    const QDateTime when = origin.addMSecs(qint64(std::llround(seconds * 1000.0)));
    return DateHelper::formatDate(when, pattern);
}

void TimeAxisTicker::generate(const QCPRange& range, const QLocale& locale, QChar formatChar,
                              int precision, QVector<double>& ticks, QVector<double>* subTicks,
                              QVector<QString>* tickLabels) {
    // Choose the ticks on real (epoch) time, so they land on whole minutes and hours, then move
    // them back into the plot's coordinates.
    const QCPRange absolute(range.lower + originSeconds_, range.upper + originSeconds_);
    QVector<QString> labels;
    // Labels are gathered into a local vector because tickLabels may be null, yet the fit check
    // needs the labels every time.
    labelRoom_.makeFittingTicks(*this, kPreferredTicks, range.size(), ticks, labels, [&] {
        QCPAxisTickerDateTime::generate(absolute, locale, formatChar, precision, ticks, subTicks,
                                        &labels);
    });
    if (tickLabels) *tickLabels = labels;
    for (double& t : ticks) t -= originSeconds_;
    if (subTicks) {
        for (double& t : *subTicks) t -= originSeconds_;
    }
}

int TimeAxisTicker::getSubTickCount(double) {
    return 4;
}

QString TimeAxisTicker::getTickLabel(double tick, const QLocale&, QChar, int) {
    // `tick` is still in epoch seconds here.
    const QDateTime when =
        QDateTime::fromMSecsSinceEpoch(qint64(std::llround(tick * 1000.0)), Qt::UTC);
    return DateHelper::formatDate(when, pattern_);
}
