#pragma once

#include <qcustomplot.h>

#include <QVector>
#include <optional>

#include "controller/common/chart/PlotSampling.h"

// A graph of the chart that can be handed, for one picture, the line its adaptive sampling would
// draw, worked out beforehand on a worker (PlotSampling). It draws that line only while the
// graph still holds the very points it was made from and the key axis is laid out as it was
// assumed; otherwise, and whenever no line is handed, it samples its points itself as any graph
// does. Either way it draws the same pixels.
class PlotLineGraph : public QCPGraph {
  public:
    PlotLineGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

    // A line sampled from `source` (the graph's points as they were, shared, not copied), for
    // the points [bounds.begin, bounds.end) on `axis`.
    struct Sampled {
        QCPGraphDataContainer source;
        PlotSampling::Bounds bounds;
        PlotSampling::KeyAxis axis;
        QVector<QCPGraphData> line;
    };
    void setSampled(std::optional<Sampled> sampled) { sampled_ = std::move(sampled); }
    // How often a handed line was drawn, for inspection.
    int sampledDraws() const { return sampledDraws_; }

    // The key axis as it is laid out now, or none when it is not one the sampling can work out
    // (not along x, logarithmic or reversed).
    static std::optional<PlotSampling::KeyAxis> keyAxisOf(const QCPAxis* axis);

  protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;

  private:
    std::optional<Sampled> sampled_;
    mutable int sampledDraws_ = 0;
};
