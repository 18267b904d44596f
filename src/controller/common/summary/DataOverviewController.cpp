/*
 * Builds the several-logger summary sheet from the readings inside the time-filter range.
 * computeAll works out each logger's shown readings and statistics into two hashes keyed by column
 * identifier, and setupView turns them into columns. A filterData call before the view has loaded
 * only stores the range as pending; viewDidLoad then applies it, so the first build already uses
 * it. cancelFilter clears both the pending and the applied range.
 */
#include "controller/common/summary/DataOverviewController.h"

#include "controller/common/summary/MultiSummaryContent.h"
#include "controller/common/summary/SummaryTableModel.h"
#include "devices/Device.h"
#include "devices/DeviceStatistics.h"

DataOverviewController::DataOverviewController(QWidget* parent) : OverviewSheetController(parent) {
    setObjectName(QStringLiteral("DataOverviewController"));
}

DataOverviewController::~DataOverviewController() = default;

void DataOverviewController::viewDidLoad() {
    // The base follows the system settings also on a sheet that is first shown filtered, so
    // that its dates follow a changed date format too.
    OverviewSheetController::viewDidLoad();
    // filterData itself calls setupView, so returning here avoids building the columns twice.
    if (hasPendingRange_) {
        filterData(filterStart_, filterEnd_);
        return;
    }
    setupView();
}

void DataOverviewController::computeAll() {
    recordList_.clear();
    statisticses_.clear();
    for (const auto& device : deviceList()) {
        if (!device) continue;
        const QString key = MultiSummaryContent::columnIdentifier(*device);
        Readings shown = device->readings();
        // A new store is made only when at least one bound is set; otherwise the logger's own
        // snapshot is shared.
        if (rangeStart_ || rangeEnd_) {
            shown = std::make_shared<const ReadingStore>(
                MultiSummaryContent::readingsInRange(*shown, rangeStart_, rangeEnd_));
        }
        statisticses_.insert(key, MultiSummaryContent::statisticsOver(*device, *shown));
        recordList_.insert(key, std::move(shown));
    }
}

void DataOverviewController::setupView() {
    if (!isViewLoaded()) return;
    computeAll();
    // All columns go first, so the hasColumn check below sees only columns added in this pass.
    removeColumns();
    for (const auto& device : deviceList()) {
        if (!device) continue;
        const QString key = MultiSummaryContent::columnIdentifier(*device);
        if (tableModel()->hasColumn(key)) continue;  // the same logger twice keeps one column
        const Readings shown = recordList_.value(key);
        const QStringList texts = MultiSummaryContent::column(
            *device, statisticses_.value(key).get(), shown ? *shown : ReadingStore(), settings(),
            MultiSummaryContent::StatisticsSource::Readings);
        setColumn(*device, texts);
    }
    layoutColumns();
}

void DataOverviewController::filterData(std::optional<QDateTime> start,
                                        std::optional<QDateTime> end) {
    if (!isViewLoaded()) {
        hasPendingRange_ = true;
        filterStart_ = start;
        filterEnd_ = end;
        return;
    }
    hasPendingRange_ = false;
    rangeStart_ = start;
    rangeEnd_ = end;
    setupView();
}

void DataOverviewController::cancelFilter(bool) {
    hasPendingRange_ = false;
    filterStart_.reset();
    filterEnd_.reset();
    rangeStart_.reset();
    rangeEnd_.reset();
    if (isViewLoaded()) setupView();
}
