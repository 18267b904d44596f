#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/NotificationCenter.h"
#include "controller/common/chart/PlotHostView.h"
#include "controller/common/chart/PlotLineGraph.h"
#include "controller/common/chart/PlotSeries.h"
#include "controller/common/chart/PlotSeriesBuilder.h"
#include "controller/common/chart/PlotSeriesWorker.h"
#include "controller/common/chart/PlotState.h"
#include "controller/common/history/DeviceDataBaseViewController.h"

class QAbstractButton;
class QCustomPlot;
class QCPItemStraightLine;
class QCPItemText;
class QMouseEvent;
class QPushButton;
class QRadioButton;

// The chart tab of a logger tab: the readings of its loggers as lines over time or over the
// reading number, in temperature, humidity or both-values mode, with alarm overlays, dashed
// bridges over missing readings, marks of the tagged readings, a legend, zoom and pan, a
// read-out of the reading under a press (one logger), a light and a dark look, and the chart
// picture for the reports.
//
// What the chart shows is plain data (PlotState, built into PlotSeries by PlotSeriesBuilder);
// this widget draws it with QCustomPlot. Every set-up, range change and mode change redraws the
// whole graph.
//
// Building that data (the range computation over every reading and the series' points) takes a
// while for ten loggers of 100,000 readings, so it runs on a worker thread the chart owns
// (PlotSeriesWorker, which waits for its build when the chart goes): each change is noted as a
// step, and the worker replays the steps not yet applied on a copy of the state and builds the
// series and the fitted ranges. Only the newest build is taken; on this thread the result
// becomes the state and is handed to the plot, which draws it. A chart closed meanwhile, or
// changed again (another read, a logger gone), drops the build it no longer wants. Whoever needs
// the finished chart at once (the accessors below, the picture) waits for the build.
//
// A logger tab hosts it like any data view (setDeviceList + setupView, filterData, cancelFilter)
// and asks saveToFile(path) for the chart picture of an export or mail, usually at
// chartPicturePath().
class PlotDataViewController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    explicit PlotDataViewController(QWidget* parent = nullptr);
    ~PlotDataViewController() override;

    // ---- data view hooks ----
    void setupView() override;
    void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end) override;
    void cancelFilter(bool flag) override;

    // YES in the dark appearance (asked afresh each time).
    bool darkMode() const;

    // Redraws the whole graph from the state.
    void reloadPlotView();
    // Redraws with the look of the current appearance.
    void reloadDarkMODE();

    // Zoom: fit every series (with a small margin), or zoom in / out about the centre.
    void fitPlot();
    void zoomInPlot();
    void zoomOutPlot();

    // The radio buttons' actions.
    void axisTypeChange(QAbstractButton* sender);
    void plotTypeChange(QAbstractButton* sender);

    // The chart picture: a JPEG (quality 100) of the chart as shown, in the current look, without
    // the read-out box and marker line (which stay hidden afterwards), written atomically.
    // Answers NO (and logs why) when it could not be written. saveToFile is what the logger tab's
    // getPlotImage calls for exports and mail; saveCurrentToFile is the user's save command.
    bool saveToFile(const QString& path);
    bool saveCurrentToFile(const QString& path);
    // The user's save-picture command: a save panel for a .jpg file, then saveCurrentToFile;
    // a failed write is shown to the user.
    void saveJpeg();
    // The picture as an image (what saveToFile encodes): the chart laid out at the picture's size
    // and drawn. A report's picture (`fitted`) shows the whole read, or the filtered range,
    // whatever the chart is zoomed to on screen; the screen keeps its zoom.
    QImage renderPicture(bool fitted = true);
    // Readies the next picture so that drawing it here is quick: lays it out now and answers the
    // work that, on a worker, samples each long line as the picture will draw it and makes the
    // image it is drawn into. The work touches no widget and may run on any thread; a picture
    // drawn before it has finished, or after the chart has changed, is drawn the slow way, with
    // the same pixels.
    std::function<void()> planPicture();
    // The same with the read-out box and marker line taken off the screen too: what saveToFile
    // encodes. savePicture encodes such a picture as saveToFile does; it touches no widget, so
    // an export runs it on its worker.
    QImage reportPicture();
    static bool savePicture(const QImage& image, const QString& path);
    // "temp.jpg" in the program's private cache folder (created when missing): where the export
    // and mail commands have the picture written for the report writers.
    static QString chartPicturePath();

    // The read-out for a press at plot x (what a press into the chart does).
    void pointerDownAt(double x);

    // One change of what the chart shows, and what a build of the changes gives.
    using Step = PlotSeriesWorker::Step;
    using Built = PlotSeriesWorker::Built;

    // YES while a build runs on the worker.
    bool isBuildingSeries() const { return build_ != nullptr; }
    // A function that returns once the build now running has finished (at once when none
    // runs). It touches no widget and may be called on any thread, so a command waits on it on
    // a worker while the window stays live; the result is taken here when the event arrives, or
    // by finishSeries().
    std::function<void()> seriesWaiter() const;
    // Waits for the running build and hands its result to the plot now.
    void finishSeries();

    // A chart set up only to draw a report's picture, never shown, lets go of its series and the
    // plot's lines and answers the series, for the caller to drop where freeing them costs the
    // window nothing (an export of ten loggers would otherwise keep about 10 MB for a chart
    // nobody looks at). They are built again when the chart is shown or draws a picture. A chart
    // that has been shown keeps everything (its zoom, its read-out) and answers nothing.
    std::vector<PlotSeries> releaseIfNeverShown();
    // Loads the view if it has not been loaded, and starts building the series again if
    // releaseIfNeverShown() let them go: what a picture needs, with seriesWaiter() then waiting
    // for the build on any thread.
    void prepareSeries();

    // ---- state, for the logger tab and for tests (each waits for a running build) ----
    const PlotState& state();
    const std::vector<PlotSeries>& plotArr();
    PlotSeriesBuilder::Ranges currentRanges();
    bool isReadoutVisible();
    QString readoutText();
    std::optional<double> markerX();

    QCustomPlot* hostView() const { return hostView_; }
    QRadioButton* snRadio() const { return snRadio_; }
    QRadioButton* timeRadio() const { return timeRadio_; }
    QRadioButton* tempRadio() const { return tempRadio_; }
    QRadioButton* humiRadio() const { return humiRadio_; }
    QRadioButton* tempAndHumiRadio() const { return tempAndHumiRadio_; }

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void appearanceChanged() override;

  private:
    using Build = PlotSeriesWorker::Build;
    struct PicturePlan;

    void settingChange();
    // Starts building the series again if releaseIfNeverShown() let them go.
    void rebuildIfReleased();
    // Notes a change and starts a build of every change not yet applied.
    void request(Step step);
    Step stepOf(Step::Kind kind) const;
    // Takes the newest build's result (waiting for it) into the state and the plot.
    void takeBuild(std::shared_ptr<Build> build);
    void renderInGraphHostingView(bool dark, const PlotSeriesBuilder::Ranges& ranges);
    void applyTheme(bool dark);
    void addSeries(const PlotSeries& series);
    void setupAxes(bool dark);
    void hideReadout();
    void onPlotPress(QMouseEvent* event);
    bool writePicture(const QString& path, bool fitted);
    // The picture's size: the plot's own, or a usable one for a plot never laid out on screen.
    QSize pictureSize() const;

    PlotState state_;
    std::vector<PlotSeries> plotArr_;
    // The steps since state_, and the build running them (null when none runs).
    std::vector<Step> pendingSteps_;
    std::shared_ptr<Build> build_;
    // The readied picture and, parallel to its lines, the graphs they are for.
    std::shared_ptr<PicturePlan> picturePlan_;
    std::vector<QPointer<PlotLineGraph>> pictureGraphs_;
    bool everShown_ = false;
    bool released_ = false;

    PlotHostView* hostView_ = nullptr;
    QPointer<QCPItemText> markerAnnotation_;
    QPointer<QCPItemStraightLine> markerLine_;
    QRadioButton* snRadio_ = nullptr;
    QRadioButton* timeRadio_ = nullptr;
    QRadioButton* tempRadio_ = nullptr;
    QRadioButton* humiRadio_ = nullptr;
    QRadioButton* tempAndHumiRadio_ = nullptr;
    QPushButton* zoomInButton_ = nullptr;
    QPushButton* zoomOutButton_ = nullptr;
    QPushButton* fitButton_ = nullptr;
    QPushButton* saveButton_ = nullptr;

    NotificationObserver settingObserver_;
    // Owns the threads the builds run on; waits for them when the chart goes.
    PlotSeriesWorker worker_;
};
