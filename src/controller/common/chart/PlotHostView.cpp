#include "controller/common/chart/PlotHostView.h"

#include <QTimer>
#include <vector>

#include "controller/common/chart/LegendColumns.h"

PlotHostView::PlotHostView(QWidget* parent) : QCustomPlot(parent) {
    // Every redraw lays the plot out first: the legend's rows follow the width it is drawn at.
    connect(this, &QCustomPlot::beforeReplot, this, [this] { fitLegend(viewport().width()); });
}

void PlotHostView::fitLegend(int width) {
    if (!legend || legend->itemCount() == 0) return;
    std::vector<int> widths;
    widths.reserve(size_t(legend->itemCount()));
    // The legend's cells in their order; a wrapped last row leaves cells without an entry.
    for (int i = 0; i < legend->itemCount(); ++i) {
        if (const QCPAbstractLegendItem* entry = legend->item(i))
            widths.push_back(entry->minimumOuterSizeHint().width());
    }
    // The room is the plot's width less the margins of every layout the legend sits in.
    int available = width - legend->margins().left() - legend->margins().right();
    for (const QCPLayout* parent = legend->layout(); parent; parent = parent->layout()) {
        available -= parent->margins().left() + parent->margins().right();
        // Beside the legend in a row of its own: the spacing to its neighbours.
        if (const auto* grid = qobject_cast<const QCPLayoutGrid*>(parent))
            available -= grid->columnSpacing() * std::max(0, grid->columnCount() - 1);
    }
    legend->setWrap(LegendColumns::fit(widths, legend->columnSpacing(), available));
    legend->setFillOrder(legend->fillOrder(), true);  // lays the entries out again
}

void PlotHostView::replotWhenSeen() {
    if (!isVisible()) {
        redrawOnShow_ = true;
        return;
    }
    if (redrawQueued_) return;
    redrawQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        redrawQueued_ = false;
        if (isVisible()) {
            replot();
        } else {
            redrawOnShow_ = true;
        }
    });
}

void PlotHostView::layOutFor(const QSize& size) {
    const QRect screen = viewport();
    setViewport(QRect(QPoint(0, 0), size));
    fitLegend(size.width());
    // One pass when the plot was last laid out at this size, two from a stale layout; the bound
    // only keeps a layout that never settles from looping.
    constexpr int kMostPasses = 4;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        const QRect before = axisRect()->rect();
        updateLayout();
        if (axisRect()->rect() == before) break;
    }
    setViewport(screen);
}

void PlotHostView::resizeEvent(QResizeEvent*) {
    // What QCustomPlot does on a resize, with the redraw left until the plot is seen.
    setViewport(rect());
    replotWhenSeen();
}

void PlotHostView::showEvent(QShowEvent* event) {
    QCustomPlot::showEvent(event);
    if (!redrawOnShow_) return;
    redrawOnShow_ = false;
    replotWhenSeen();
}
