#include "controller/common/chart/PlotHostView.h"

#include <QTimer>

PlotHostView::PlotHostView(QWidget* parent) : QCustomPlot(parent) {}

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
