#pragma once

#include <QDateTime>
#include <QImage>
#include <QTabWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Device;
class DeviceDataBaseViewController;
class PlotDataViewController;
struct PlotSeries;

// A logger tab of the main window: a tab container whose own tab items are the data views of
// one read. It holds the tab's loggers (the first one is "the tab's logger") and answers the
// capability questions from which the main window enables its toolbar commands. Every question
// is asked on the main thread and answered afresh each time; nothing is cached.
class DeviceBaseTabViewController : public QTabWidget {
    Q_OBJECT
  public:
    using DeviceList = std::vector<std::shared_ptr<Device>>;

    explicit DeviceBaseTabViewController(QWidget* parent = nullptr);
    ~DeviceBaseTabViewController() override;

    const DeviceList& deviceList() const { return deviceList_; }
    virtual void setDeviceList(DeviceList list);
    std::shared_ptr<Device> firstDevice() const;

    // Toolbar capability answers; the base answers NO to all but signing.
    virtual bool isSupportReadData() const { return false; }
    virtual bool isSupportSave() const { return false; }
    virtual bool isSupportFilter() const { return false; }
    virtual bool isSupportExport() const { return false; }
    virtual bool isSupportSendMail() const { return false; }
    virtual bool isSupportStopLogging() const { return false; }
    virtual bool isSupportShadowData() const { return false; }
    virtual bool isSupportFormat() const { return false; }
    // Signing: readings, a finished recording (USB status 9, serial status 2), a saved read that
    // is not locked, no signatures brought by an archive, and at most one logger.
    virtual bool isSupportSign() const;

    // The time filter; the base does nothing, the subclasses pass it to every data view.
    virtual void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end);
    virtual void cancelFilter(bool flag);

    // Renders the chart picture of every chart item to `path` (the last one in tab order stays).
    // NO when there is no chart or it could not be written.
    bool getPlotImage(const QString& path);
    // The same picture, rendered but not encoded (null when there is no chart);
    // PlotDataViewController::savePicture writes it, on any thread.
    QImage plotPicture();
    // Sets every chart item up for the picture (a chart never shown builds its series now, on
    // its worker) and answers a function that returns once they are built. It touches no
    // widget, so a command waits on it on a worker while the window stays live. Then
    // planPlotPicture() lays the pictures out and answers the work that readies them (also for
    // a worker), and plotPicture() only draws.
    std::function<void()> preparePlotPicture();
    std::function<void()> planPlotPicture();
    // Once the picture is drawn: each chart set up only for it, never shown, lets go of its series
    // (PlotDataViewController::releaseIfNeverShown), answered here for the caller to drop off the
    // window's thread.
    std::vector<PlotSeries> releaseChartsNeverShown();

    // The main window's close command calls this before it removes the tab.
    virtual void close();

    // The tab items whose page is a data view, in tab order.
    std::vector<DeviceDataBaseViewController*> dataViews() const;

    // What rule G decides from plain facts (tested as a table).
    struct SignFacts {
        bool hasRecords = false;
        bool isUsb = false;
        bool isCom = false;
        std::optional<int> deviceStatus;
        bool savedReadLocked = false;
        bool hasEmbeddedSignatures = false;
        std::size_t loggerCount = 0;
    };
    static bool signAllowed(const SignFacts& facts);

  protected:
    // What the subclasses' filters do: hand the range (or its cancelling) unchanged to every
    // data view, in tab order.
    void passFilterToDataViews(std::optional<QDateTime> start, std::optional<QDateTime> end);
    void passCancelFilterToDataViews(bool flag);

  private:
    // Lays `page` out as it would be if it were shown now, leaving it hidden.
    void layOutAsShown(QWidget* page);
    // The tab's chart pages, in tab order; and the same, each laid out as a picture of it will
    // be.
    std::vector<PlotDataViewController*> charts() const;
    std::vector<PlotDataViewController*> chartsLaidOut();

    DeviceList deviceList_;
};
