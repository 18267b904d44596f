/*
 * Shows a table with one column per logger of the device list, each holding MultiSummaryContent's
 * summary texts over that logger's readings, optionally limited to a date range. setupView
 * recomputes every logger's readings and statistics (computeAll), removes the logger columns and
 * fills them again. It does nothing before the view is loaded. A range given earlier is held as
 * pending and applied by viewDidLoad, and a system setting change rebuilds the view.
 */
#include "controller/common/DataOverviewController.h"

#include <QTableView>
#include <QVBoxLayout>

#include "controller/common/MultiSummaryContent.h"
#include "controller/common/SummaryTableModel.h"
#include "devices/Device.h"
#include "devices/DeviceStatistics.h"
#include "until/StringHelper.h"

DataOverviewController::DataOverviewController(QWidget* parent)
    : DeviceDataBaseViewController(parent), settings_(SummarySettings::current()) {
    setObjectName(QStringLiteral("DataOverviewController"));
    model_ = new SummaryTableModel(this);
    model_->setLabelTitle(localizedString("参数"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tableView_ = SummaryTableModel::createView(model_, this);
    layout->addWidget(tableView_);
}

DataOverviewController::~DataOverviewController() = default;

void DataOverviewController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();
    // The row labels are set once, on load; setupView later only replaces the logger columns.
    label_ = MultiSummaryContent::labels(settings_);
    model_->setLabels(label_);
    // Dates follow a changed date format also on a sheet that was first shown filtered.
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { settingChange(); });
    // filterData ends in setupView, so returning here avoids building the table twice.
    if (hasPendingRange_) {
        filterData(filterStart_, filterEnd_);
        return;
    }
    setupView();
}

void DataOverviewController::settingChange() {
    setupView();
}

void DataOverviewController::computeAll() {
    recordList_.clear();
    statisticses_.clear();
    for (const auto& device : deviceList()) {
        if (!device) continue;
        const QString key = MultiSummaryContent::columnIdentifier(*device);
        Readings shown = device->readings();
        // With either bound set, the column uses a new store holding only the readings in range;
        // otherwise it shares the logger's own store.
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
    model_->removeLoggerColumns();
    dataDict_.clear();
    for (const auto& device : deviceList()) {
        if (!device) continue;
        const QString key = MultiSummaryContent::columnIdentifier(*device);
        if (model_->hasColumn(key)) continue;  // the same logger twice keeps one column
        const Readings shown = recordList_.value(key);
        // A key with no stored readings falls back to an empty store, so column() always gets
        // readings to work on.
        const QStringList texts = MultiSummaryContent::column(
            *device, statisticses_.value(key).get(), shown ? *shown : ReadingStore(), settings_,
            MultiSummaryContent::StatisticsSource::Readings);
        dataDict_.insert(key, texts);
        model_->setColumn(key, device->deviceName(), texts);
    }
    SummaryTableModel::layoutColumns(tableView_);
}

void DataOverviewController::filterData(std::optional<QDateTime> start,
                                        std::optional<QDateTime> end) {
    // Before loading, the range is only stored; rangeStart_ and rangeEnd_ change only when it is
    // applied.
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

// Clears both the pending and the applied range, so the next setupView, or a later viewDidLoad,
// shows all readings.
void DataOverviewController::cancelFilter(bool) {
    hasPendingRange_ = false;
    filterStart_.reset();
    filterEnd_.reset();
    rangeStart_.reset();
    rangeEnd_.reset();
    if (isViewLoaded()) setupView();
}
