#include "controller/common/PlotHostView.h"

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
    // Settled in two passes from any start so far; the bound only keeps an oscillating layout
    // from looping.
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
