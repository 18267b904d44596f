#pragma once

#include <qcustomplot.h>

#include <QDateTime>
#include <QString>

#include "controller/common/chart/TickLabelRoom.h"

// Ticks and labels of the chart's time axis. Plot x values are seconds after the chart's origin
// (minDate); the ticks fall on whole local minutes, hours or days of the real time, and each
// label shows the date above the time in the user's date pattern.
class TimeAxisTicker : public QCPAxisTickerDateTime {
  public:
    TimeAxisTicker(const QDateTime& origin, const QString& pattern);

    // The label pattern: the "DateFormat" table's name for the "dateFormat" setting (when the
    // setting exists and names a pattern), else "yyyy-MM-dd", then " \n HH:mm:ss".
    static QString labelPattern(std::optional<int> dateFormatSetting);
    static QString labelPattern();
    // The label of plot value `seconds` after `origin`.
    static QString label(const QDateTime& origin, double seconds, const QString& pattern);

    // The axis's room for labels: fewer ticks are made when their labels would overlap.
    TickLabelRoom& labelRoom() { return labelRoom_; }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks,
                  QVector<QString>* tickLabels) override;

  protected:
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

  private:
    double originSeconds_ = 0.0;
    QString pattern_;
    TickLabelRoom labelRoom_;
};
