/*
 * Holds the tab pages for a list of loggers and acts for all of them: it decides whether signing
 * is allowed, passes the time filter to each data page and builds chart pictures. Pages are looked
 * up by type from the tab widget on each call (dataViews, charts), in tab order. The chart paths
 * first lay each chart out as if it were the shown page, so the pictures have the size they would
 * have on screen. planPlotPicture and preparePlotPicture do that now and return work to run later.
 */
#include "controller/common/tabs/DeviceBaseTabViewController.h"

#include <QLayout>
#include <QTabBar>
#include <iterator>

#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "devices/Device.h"
#include "devices/com/ComDevice.h"
#include "devices/usb/UsbDevice.h"
#include "model/Database.h"
#include "model/DeviceLog.h"

DeviceBaseTabViewController::DeviceBaseTabViewController(QWidget* parent) : QTabWidget(parent) {
    setDocumentMode(true);
    // A click on a view's tab gives the tab bar the keyboard, so the arrow keys go on from the
    // tab the user picked (the toolkit's tab bar takes the focus only by the Tab key).
    tabBar()->setFocusPolicy(Qt::StrongFocus);
}

DeviceBaseTabViewController::~DeviceBaseTabViewController() = default;

void DeviceBaseTabViewController::setDeviceList(DeviceList list) {
    deviceList_ = std::move(list);
}

std::shared_ptr<Device> DeviceBaseTabViewController::firstDevice() const {
    // Empty list gives nullptr, which isSupportSign handles.
    return deviceList_.empty() ? nullptr : deviceList_.front();
}

bool DeviceBaseTabViewController::signAllowed(const SignFacts& facts) {
    // Rules are checked in order and the first one that fails refuses. An absent status becomes
    // -1, which matches neither required value, so a USB or COM logger without a status is
    // refused. A logger of neither type skips both status checks.
    if (!facts.hasRecords) return false;
    if (facts.isUsb && facts.deviceStatus.value_or(-1) != 9) return false;
    if (facts.isCom && facts.deviceStatus.value_or(-1) != 2) return false;
    if (facts.savedReadLocked) return false;
    if (facts.hasEmbeddedSignatures) return false;
    // Two or more loggers refuse signing even when the first logger passes every other rule.
    return facts.loggerCount <= 1;
}

bool DeviceBaseTabViewController::isSupportSign() const {
    // Only the first logger is examined; with no logger, hasRecords stays false and signing is
    // refused.
    const std::shared_ptr<Device> device = firstDevice();
    SignFacts facts;
    facts.loggerCount = deviceList_.size();
    if (device) {
        facts.hasRecords = device->hasRecords();
        facts.isUsb = dynamic_cast<UsbDevice*>(device.get()) != nullptr;
        facts.isCom = dynamic_cast<ComDevice*>(device.get()) != nullptr;
        facts.deviceStatus = device->config()->DeviceStatus;
        facts.hasEmbeddedSignatures = !device->deviceLabel().empty();
        // The database is asked only for a logger with records and a log id; a closed database
        // leaves the flag false.
        if (facts.hasRecords && !device->logid().isEmpty()) {
            const Database& db = Database::sharedInstance();
            if (db.isOpen()) {
                // Only the flag is needed: the read's archive (megabytes) stays in the store.
                const QList<DeviceLog> saved =
                    db.fetch<DeviceLog>(FetchRequest()
                                            .where(QStringLiteral("logid"), device->logid())
                                            .limited(1)
                                            .withoutBulky());
                // One saved row with the same log id is enough, and its sign-disabled flag
                // decides.
                facts.savedReadLocked = !saved.isEmpty() && saved.first().signDisabled;
            }
        }
    }
    return signAllowed(facts);
}

// The tab controller itself ignores the filter; passFilterToDataViews forwards it to each data
// page.
void DeviceBaseTabViewController::filterData(std::optional<QDateTime>, std::optional<QDateTime>) {}

void DeviceBaseTabViewController::cancelFilter(bool) {}

void DeviceBaseTabViewController::passFilterToDataViews(std::optional<QDateTime> start,
                                                        std::optional<QDateTime> end) {
    for (DeviceDataBaseViewController* view : dataViews()) view->filterData(start, end);
}

void DeviceBaseTabViewController::passCancelFilterToDataViews(bool flag) {
    for (DeviceDataBaseViewController* view : dataViews()) view->cancelFilter(flag);
}

bool DeviceBaseTabViewController::getPlotImage(const QString& path) {
    const QImage picture = plotPicture();
    // With no picture, savePicture is never called and the result is false.
    return !picture.isNull() && PlotDataViewController::savePicture(picture, path);
}

void DeviceBaseTabViewController::layOutAsShown(QWidget* page) {
    const QWidget* shown = currentWidget();
    // Nothing to do without a page, without a shown page, or for the shown page itself.
    if (!page || !shown || page == shown) return;
    // What showing the page would do, without showing it (which would cost the window a repaint
    // of the page shown): the shown page's place, and the page's own layout done at it.
    if (page->geometry() != shown->geometry()) page->setGeometry(shown->geometry());
    if (QLayout* layout = page->layout()) {
        // Invalidating first makes activate lay the page out again, even if its layout counts as
        // up to date.
        layout->invalidate();
        layout->activate();
    }
}

std::vector<PlotDataViewController*> DeviceBaseTabViewController::charts() const {
    std::vector<PlotDataViewController*> found;
    for (int i = 0; i < count(); ++i) {
        // Pages of other types are skipped; the list follows tab order.
        if (auto* chart = qobject_cast<PlotDataViewController*>(widget(i))) found.push_back(chart);
    }
    return found;
}

std::vector<PlotDataViewController*> DeviceBaseTabViewController::chartsLaidOut() {
    const std::vector<PlotDataViewController*> found = charts();
    // The picture has the chart's size as if shown.
    for (PlotDataViewController* chart : found) layOutAsShown(chart);
    return found;
}

QImage DeviceBaseTabViewController::plotPicture() {
    QImage picture;
    // Each chart overwrites the picture, so with several charts the last one's picture is
    // returned, and with none a null image.
    for (PlotDataViewController* chart : chartsLaidOut()) picture = chart->reportPicture();
    return picture;
}

std::function<void()> DeviceBaseTabViewController::planPlotPicture() {
    std::vector<std::function<void()>> work;
    // Layout and planning happen now; the returned function only runs each chart's step, in tab
    // order.
    for (PlotDataViewController* chart : chartsLaidOut()) work.push_back(chart->planPicture());
    return [work = std::move(work)] {
        for (const auto& step : work) step();
    };
}

std::function<void()> DeviceBaseTabViewController::preparePlotPicture() {
    std::vector<std::function<void()>> work;
    for (PlotDataViewController* chart : chartsLaidOut()) {
        // A chart never shown (or one that let go of its series) builds them now.
        chart->prepareSeries();
        work.push_back(chart->seriesWaiter());
    }
    return [work = std::move(work)] {
        for (const auto& wait : work) wait();
    };
}

std::vector<PlotSeries> DeviceBaseTabViewController::releaseChartsNeverShown() {
    std::vector<PlotSeries> released;
    for (PlotDataViewController* chart : charts()) {
        std::vector<PlotSeries> series = chart->releaseIfNeverShown();
        // The series returned by each chart are moved into one list, in tab order.
        std::move(series.begin(), series.end(), std::back_inserter(released));
    }
    return released;
}

void DeviceBaseTabViewController::close() {}

std::vector<DeviceDataBaseViewController*> DeviceBaseTabViewController::dataViews() const {
    std::vector<DeviceDataBaseViewController*> views;
    for (int i = 0; i < count(); ++i) {
        if (auto* view = qobject_cast<DeviceDataBaseViewController*>(widget(i)))
            views.push_back(view);
    }
    return views;
}
