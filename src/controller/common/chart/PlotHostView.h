#pragma once

#include <qcustomplot.h>

// The chart's drawing surface: QCustomPlot, except that it draws its series only while it is on
// screen. A resize (laying out a logger tab, switching to the chart item for a moment) redraws
// on the next turn of the event loop if the plot is still shown then, else when it next
// appears, so a layout pass never draws ten loggers' series for a plot nobody sees. A picture
// (toPixmap) draws on its own and is not affected.
//
// The legend wraps into as many rows as its entries need to be shown whole at the plot's width
// (long logger names would otherwise be cut when the entries share one row).
class PlotHostView : public QCustomPlot {
  public:
    explicit PlotHostView(QWidget* parent = nullptr);

    // A redraw of the whole plot: queued when shown, else kept for the next appearance.
    void replotWhenSeen();

    // Lays the plot out as a picture of `size` draws it, without drawing. The ticks are made
    // against the axis rectangle as it was last laid out, so a plot never laid out at this size
    // (a chart never shown) is laid out again until the rectangle settles: the picture then has
    // the ticks and margins that fit it, and the picture's own layout changes nothing.
    void layOutFor(const QSize& size);
    // Gives the legend the most columns that keep every entry whole within a plot `width` wide.
    void fitLegend(int width);
    // The brush the whole plot is filled with.
    QBrush backgroundBrush() const { return mBackgroundBrush; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool redrawQueued_ = false;
    bool redrawOnShow_ = false;
};
