/*
 * Builds the several-logger summary sheet from each logger's own statistics and all its readings,
 * ignoring the time filter. setupView runs when the view loads and again on each call, keeping the
 * columns of loggers still listed and refreshing each one.
 */
#include "controller/common/summary/MultiOverviewController.h"

#include "controller/common/summary/MultiSummaryContent.h"
#include "devices/Device.h"

MultiOverviewController::MultiOverviewController(QWidget* parent)
    : OverviewSheetController(parent) {
    setObjectName(QStringLiteral("MultiOverviewController"));
}

MultiOverviewController::~MultiOverviewController() = default;

void MultiOverviewController::viewDidLoad() {
    OverviewSheetController::viewDidLoad();
    setupView();
}

void MultiOverviewController::setupView() {
    if (!isViewLoaded()) return;
    QStringList keys;
    for (const auto& device : deviceList()) {
        if (device) keys << MultiSummaryContent::columnIdentifier(*device);
    }
    // A column shows a logger of the list, never one that has left it.
    retainColumns(keys);
    for (const auto& device : deviceList()) {
        if (!device) continue;
        // The statistics are the logger's own rather than computed here, so they cover all its
        // readings.
        const auto statistics = device->statistics();
        setColumn(*device, MultiSummaryContent::column(*device, statistics.get(),
                                                       *device->readings(), settings()));
    }
    layoutColumns();
}
