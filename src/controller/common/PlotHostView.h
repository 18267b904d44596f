#pragma once

#include <qcustomplot.h>

// The chart's drawing surface: QCustomPlot, except that it draws its series only while it is on
// screen. A resize (laying out a logger tab, switching to the chart item for a moment) redraws
// on the next turn of the event loop if the plot is still shown then, else when it next
// appears, so a layout pass never draws ten loggers' series for a plot nobody sees. A picture
// (toPixmap) draws on its own and is not affected.
class PlotHostView : public QCustomPlot {
  public:
    explicit PlotHostView(QWidget* parent = nullptr);

    // A redraw of the whole plot: queued when shown, else kept for the next appearance.
    void replotWhenSeen();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool redrawQueued_ = false;
    bool redrawOnShow_ = false;
};
