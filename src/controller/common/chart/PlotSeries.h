#pragma once

#include <qcustomplot.h>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

// One series of the chart as plain data: its identity, look and points, ready to be handed to
// the drawing library. A y value of NaN leaves no point: the line breaks there and goes on at
// the next point with a value (runs of gaps are kept as one NaN point).
struct PlotSeries {
    enum class Kind {
        Line,       // a logger's temperature or humidity
        Bridge,     // dashed line across readings without the value
        AlarmHigh,  // the readings above the high limit, drawn over the line
        AlarmLow,   // the readings below the low limit
        Tags,       // open-high-low-close marks of the tagged readings
    };

    QString
        identifier;  // "<logger identifier>:temp", ":tempfault", ":alarmtemphigh", "OHLCHUMI" ...
    Kind kind = Kind::Line;
    int deviceIndex = -1;  // position of the series' logger in the list; -1 for the marks
    bool isHumidity = false;
    QString title;  // legend text; empty: no legend entry
    QColor color;
    double width = 1.0;
    bool dashed = false;

    // Scatter series: the points (key x, value y) in the form the chart draws them, so they are
    // handed over without a copy. x ascending (equal keys allowed) unless `sorted` is false.
    QVector<QCPGraphData> points;
    bool sorted = true;

    // Marks: per tag its x, the four values and the label.
    std::vector<double> x;
    std::vector<double> open;
    std::vector<double> high;
    std::vector<double> low;
    std::vector<double> close;
    QStringList labels;

    bool inLegend() const { return !title.isEmpty(); }
    size_t size() const { return kind == Kind::Tags ? x.size() : size_t(points.size()); }
    // The x (y) values of the points, or the marks' x; for inspection.
    std::vector<double> xs() const {
        if (kind == Kind::Tags) return x;
        std::vector<double> out;
        out.reserve(size_t(points.size()));
        for (const QCPGraphData& p : points) out.push_back(p.key);
        return out;
    }
    std::vector<double> ys() const {
        std::vector<double> out;
        out.reserve(size_t(points.size()));
        for (const QCPGraphData& p : points) out.push_back(p.value);
        return out;
    }
};
