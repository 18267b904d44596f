/*
 * The tab of non-live reads builds all six pages up front, then prunes them. setDeviceList and
 * viewDidLoad drop the signature and audit pages that do not apply, through removePages, which
 * finds them by class name. viewDidLoad hands the list to the data views and runs once, guarded by
 * viewLoaded_, whether it is reached from showEvent or from a direct loadViewIfNeeded call. Filter
 * requests go straight to the base class's forwarding helpers.
 */
#include "controller/common/tabs/MultiDeviceTabViewController.h"

#include <QShowEvent>

#include "base/StringHelper.h"
#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/common/summary/DataOverviewController.h"
#include "controller/common/summary/MultiOverviewController.h"
#include "controller/common/tables/DeviceDataViewController.h"
#include "controller/common/tabs/FocusKeeper.h"
#include "controller/fda/DeviceLogController.h"
#include "controller/fda/SignDataController.h"
#include "devices/Device.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

MultiDeviceTabViewController::MultiDeviceTabViewController(QWidget* parent)
    : DeviceBaseTabViewController(parent) {
    setObjectName(QStringLiteral("MultiDeviceTabViewController"));
    addTab(new MultiOverviewController(this), QString::fromUtf8(translatable("概要")));
    addTab(new DataOverviewController(this), QString::fromUtf8(translatable("过滤概要")));
    addTab(new PlotDataViewController(this), QString::fromUtf8(translatable("曲线图")));
    addTab(new DeviceDataViewController(this), QString::fromUtf8(translatable("数据列表")));
    // Shown in compliance mode for one logger, or when an archive brought signatures.
    addTab(new SignDataController(this), QString::fromUtf8(translatable("电子签名")));
    // Shown only for an opened archive that brought audit entries (removeLogData).
    addTab(new DeviceLogController(this), QString::fromUtf8(translatable("审计追踪")));
}

MultiDeviceTabViewController::~MultiDeviceTabViewController() = default;

void MultiDeviceTabViewController::setDeviceList(DeviceList list) {
    // The base stores the list first, so firstDevice() in the removals below already sees the new
    // one.
    DeviceBaseTabViewController::setDeviceList(std::move(list));
    // Here the signature page goes only for more than one logger; viewDidLoad adds the
    // compliance-mode check.
    if (deviceList().size() > 1) removeSignData();
    removeLogData();
}

void MultiDeviceTabViewController::showEvent(QShowEvent* event) {
    loadViewIfNeeded();
    DeviceBaseTabViewController::showEvent(event);
}

void MultiDeviceTabViewController::loadViewIfNeeded() {
    if (viewLoaded_) return;
    // The flag is set before viewDidLoad, so a show event that arrives during setup returns above
    // instead of setting the views up twice.
    viewLoaded_ = true;
    viewDidLoad();
}

void MultiDeviceTabViewController::viewDidLoad() {
    const FocusKeeper focus(this);
    ViewControllerHelper::localized(this);
    for (DeviceDataBaseViewController* view : dataViews()) {
        view->setDeviceList(deviceList());
        view->setupView();
    }
    // Example: one logger with compliance mode off still calls removeSignData, and the page
    // survives only if that logger's deviceLabel is non-empty.
    if (deviceList().size() >= 2 || !Constants::isComplianceMode()) removeSignData();
    removeLogData();
}

void MultiDeviceTabViewController::filterData(std::optional<QDateTime> start,
                                              std::optional<QDateTime> end) {
    passFilterToDataViews(start, end);
}

void MultiDeviceTabViewController::cancelFilter(bool flag) {
    passCancelFilterToDataViews(flag);
}

void MultiDeviceTabViewController::removeSignData() {
    const std::shared_ptr<Device> device = firstDevice();
    if (device && !device->deviceLabel().empty()) return;
    removePages("SignDataController");
}

void MultiDeviceTabViewController::removeLogData() {
    const std::shared_ptr<Device> device = firstDevice();
    // The audit page survives only for an import whose first logger has a non-empty userLog, so
    // isImportData_ must already be set when the list arrives.
    if (isImportData_ && device && !device->userLog().empty()) return;
    removePages("DeviceLogController");
}

void MultiDeviceTabViewController::removePages(const char* className) {
    const FocusKeeper focus(this);
    // Walks backwards because removeTab shifts later indices down; counting up would skip the page
    // after each removed one. A repeated call finds nothing left to remove.
    for (int i = count() - 1; i >= 0; --i) {
        QWidget* page = widget(i);
        if (!page || !page->inherits(className)) continue;
        removeTab(i);
        page->deleteLater();
    }
}
