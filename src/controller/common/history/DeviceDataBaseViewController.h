#pragma once

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/NotificationCenter.h"

class Device;

// The common base of every view a logger tab hosts as one of its tab items (summary sheets,
// chart, record tables, configuration screens, signature and audit lists). A tab drives all its
// views through the same hooks, on the main thread:
//
//   setDeviceList(list); setupView();      after every read (also before the view was shown)
//   filterData(start, end) / cancelFilter(false)    the toolbar's time filter
//   closeView()                            the tab is closing
//
// Every hook does nothing here, so a view overrides only what concerns it.
//
// Loading. A Qt widget has no separate "view loaded" moment, so this class makes one: the view
// is loaded the first time it is shown (showEvent) or when loadViewIfNeeded() is called, and
// viewDidLoad() runs exactly once at that moment. A tab may hand over its loggers and call
// setupView() before that; a view whose set-up needs its widgets checks isViewLoaded() and
// builds itself from viewDidLoad() instead. Subclasses create their child widgets in their
// constructor or in viewDidLoad(); an override of viewDidLoad() calls the base first, which
// translates the view tree into the interface language.
//
// Appearance. appearanceChanged() runs after the application palette changed (the system went
// light or dark), once the view is loaded.
class DeviceDataBaseViewController : public QWidget {
    Q_OBJECT
  public:
    using DeviceList = std::vector<std::shared_ptr<Device>>;

    explicit DeviceDataBaseViewController(QWidget* parent = nullptr);
    ~DeviceDataBaseViewController() override;

    // Show only the readings whose time lies within [start, end], both ends included, and keep
    // the range for later rebuilds. An absent start (end) means no lower (upper) bound.
    virtual void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end);
    // Forget the range and show every reading again. Every caller passes false; only the chart
    // gives true a meaning of its own.
    virtual void cancelFilter(bool flag);
    // The logger's tab is closing.
    virtual void closeView();
    // Build or rebuild the whole view from deviceList(), keeping a stored time range.
    virtual void setupView();

    // The loggers the view shows: empty until the tab hands them over (a connected logger's tab
    // hands one, the several-logger tab the reads opened together).
    const DeviceList& deviceList() const { return deviceList_; }
    // Stores the list; changes nothing on screen until the following setupView().
    virtual void setDeviceList(DeviceList list);

    // The first logger of the list, or null.
    std::shared_ptr<Device> firstDevice() const;

    bool isViewLoaded() const { return viewLoaded_; }
    // Loads the view now if it has not been loaded (runs viewDidLoad() once).
    void loadViewIfNeeded();

  protected:
    // Runs once when the view loads. Base: translate the view tree (ViewControllerHelper).
    virtual void viewDidLoad();
    // Runs each time before the view becomes visible, after viewDidLoad(). Base: nothing.
    virtual void viewWillAppear();
    // Runs when the application palette changes while the view is loaded. Base: nothing.
    virtual void appearanceChanged();

    // Observes `name` on the default notification centre for as long as the returned token
    // lives. The callback runs on this view's (the main) thread: at once when the notification
    // is posted there, else queued, and then dropped when the view is gone by the time it runs.
    [[nodiscard]] NotificationObserver observeNotification(
        const QString& name, std::function<void(const Notification&)> callback);
    // Calls `tick` each time the first logger's running clock moves on (the tab posts it every
    // second). One subscription per logger: calling it again for the same logger, as every
    // set-up after a read does, adds no second observer; another logger replaces it.
    void followLoggerClock(std::function<void()> tick);

    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    DeviceList deviceList_;
    QString clockName_;
    NotificationObserver clockObserver_;
    bool viewLoaded_ = false;
    bool loading_ = false;
    bool inAppearanceChange_ = false;
};
