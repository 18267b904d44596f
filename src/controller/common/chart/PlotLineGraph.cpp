/*
 * Lets a graph draw a line sampled beforehand instead of sampling its points while drawing.
 * keyAxisOf reduces the live key axis to the plain numbers PlotSampling works with.
 * getOptimizedLineData uses the handed line only when the container, the drawn index range and
 * that axis all match what the line was made from; otherwise it falls back to the library.
 */
#include "controller/common/chart/PlotLineGraph.h"

PlotLineGraph::PlotLineGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

// Every other case returns none, and none never equals a stored axis, so the library's own
// sampling is used.
std::optional<PlotSampling::KeyAxis> PlotLineGraph::keyAxisOf(const QCPAxis* axis) {
    if (!axis || !axis->axisRect() || axis->orientation() != Qt::Horizontal ||
        axis->scaleType() != QCPAxis::stLinear || axis->rangeReversed())
        return std::nullopt;
    return PlotSampling::KeyAxis{axis->range().lower, axis->range().upper, axis->axisRect()->left(),
                                 axis->axisRect()->width()};
}

void PlotLineGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                         const QCPGraphDataContainer::const_iterator& begin,
                                         const QCPGraphDataContainer::const_iterator& end) const {
    if (lineData && sampled_ && adaptiveSampling()) {
        const QCPGraphDataContainer& data = *mDataContainer;
        // The same points (shared storage, so unchanged), the same part of them and the same axis.
        const bool samePoints =
            data.size() == sampled_->source.size() &&
            (data.isEmpty() || &*data.constBegin() == &*sampled_->source.constBegin());
        // Iterators become positions from the container's start so they compare with the stored
        // Bounds, the form PlotSampling::visible gives.
        const PlotSampling::Bounds bounds{int(begin - data.constBegin()),
                                          int(end - data.constBegin())};
        if (samePoints && bounds == sampled_->bounds &&
            keyAxisOf(mKeyAxis.data()) == sampled_->axis) {
            *lineData = sampled_->line;
            ++sampledDraws_;
            return;
        }
    }
    QCPGraph::getOptimizedLineData(lineData, begin, end);
}
