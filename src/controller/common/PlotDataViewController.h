#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

#include "controller/common/DeviceDataBaseViewController.h"
#include "controller/common/PlotSeries.h"
#include "controller/common/PlotSeriesBuilder.h"
#include "controller/common/PlotState.h"
#include "until/NotificationCenter.h"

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
    // The picture as an image (what saveToFile encodes).
    QImage renderPicture();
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

    // ---- state, for the logger tab and for tests ----
    const PlotState& state() const { return state_; }
    const std::vector<PlotSeries>& plotArr() const { return plotArr_; }
    PlotSeriesBuilder::Ranges currentRanges() const;
    bool isReadoutVisible() const;
    QString readoutText() const;
    std::optional<double> markerX() const;

    QCustomPlot* hostView() const { return hostView_; }
    QRadioButton* snRadio() const { return snRadio_; }
    QRadioButton* timeRadio() const { return timeRadio_; }
    QRadioButton* tempRadio() const { return tempRadio_; }
    QRadioButton* humiRadio() const { return humiRadio_; }
    QRadioButton* tempAndHumiRadio() const { return tempAndHumiRadio_; }

  protected:
    void viewDidLoad() override;
    void appearanceChanged() override;

  private:
    void settingChange();
    void renderInGraphHostingView();
    void applyTheme(bool dark);
    void addSeries(const PlotSeries& series);
    void setupAxes(bool dark);
    void hideReadout();
    void onPlotPress(QMouseEvent* event);
    void syncModeFromRadios();
    bool writePicture(const QString& path);

    PlotState state_;
    std::vector<PlotSeries> plotArr_;

    QCustomPlot* hostView_ = nullptr;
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
};
