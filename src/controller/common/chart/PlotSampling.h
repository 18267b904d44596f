#pragma once

#include <qcustomplot.h>

#include <QVector>
#include <optional>

// What QCustomPlot draws of a long line, worked out from plain numbers so that it can run away
// from the window's thread: which points a graph draws for the key axis as it stands, and, where
// there are two or more points per pixel, the few points its adaptive sampling draws in their
// place (per pixel column: the first point, the least and the greatest value, the last point,
// at the same keys; a NaN value, a break in the line, treated as the library treats it).
//
// The arithmetic is the library's own, operation for operation (QCustomPlot 2.1, a linear key
// axis along x, not reversed), so the result is the same to the last bit: a picture drawn from
// it is the picture the library draws from every point.
class PlotSampling {
  public:
    // The key axis as a picture lays it out: its range and the axis rectangle's left edge and
    // width in pixels.
    struct KeyAxis {
        double lower = 0.0;
        double upper = 0.0;
        int left = 0;
        int width = 0;
        bool operator==(const KeyAxis&) const = default;
    };

    // The pixel x of a key, and the key at a pixel x.
    static double toPixel(const KeyAxis& axis, double key);
    static double toKey(const KeyAxis& axis, double pixel);

    // The points a graph draws of `points` (ascending keys) on `axis`: those inside the range
    // and one more on each side. [begin, end) as positions.
    struct Bounds {
        int begin = 0;
        int end = 0;
        bool operator==(const Bounds&) const = default;
    };
    static Bounds visible(const QCPGraphData* points, int count, const KeyAxis& axis);

    // The line the library's adaptive sampling draws for the points [begin, end), or none when it
    // draws them one to one (fewer than two points per pixel on average, an empty range) or when
    // the axis lies too far outside the int pixel range for the library's arithmetic.
    static std::optional<QVector<QCPGraphData>> line(const QCPGraphData* begin,
                                                     const QCPGraphData* end, const KeyAxis& axis);
};
