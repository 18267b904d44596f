/*
 * Builds the several-logger summary table from each logger's own statistics and all its readings.
 * The constructor creates the model and table view. viewDidLoad then sets the row labels from the
 * settings, fills the columns and subscribes to system setting changes. Each setting change
 * rebuilds the columns through setupView. dataDict_ mirrors, per column key, the texts handed to
 * the model.
 */
#include "controller/common/MultiOverviewController.h"

#include <QTableView>
#include <QVBoxLayout>

#include "controller/common/MultiSummaryContent.h"
#include "controller/common/SummaryTableModel.h"
#include "devices/Device.h"
#include "until/StringHelper.h"

MultiOverviewController::MultiOverviewController(QWidget* parent)
    : DeviceDataBaseViewController(parent), settings_(SummarySettings::current()) {
    setObjectName(QStringLiteral("MultiOverviewController"));
    model_ = new SummaryTableModel(this);
    model_->setLabelTitle(localizedString("参数"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tableView_ = SummaryTableModel::createView(model_, this);
    layout->addWidget(tableView_);
}

MultiOverviewController::~MultiOverviewController() = default;

void MultiOverviewController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();
    label_ = MultiSummaryContent::labels(settings_);
    model_->setLabels(label_);
    setupView();
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { settingChange(); });
}

void MultiOverviewController::settingChange() {
    setupView();
}

void MultiOverviewController::setupView() {
    // Before the view loads there are no labels yet, so the first columns are built by
    // viewDidLoad.
    if (!isViewLoaded()) return;
    QStringList keys;
    for (const auto& device : deviceList()) {
        if (device) keys << MultiSummaryContent::columnIdentifier(*device);
    }
    // A column shows a logger of the list, never one that has left it.
    model_->retainColumns(keys);
    for (auto it = dataDict_.begin(); it != dataDict_.end();) {
        // Erasing returns the next iterator, so the loop only advances by hand when the key is
        // kept.
        it = keys.contains(it.key()) ? std::next(it) : dataDict_.erase(it);
    }
    for (const auto& device : deviceList()) {
        if (!device) continue;
        const QString key = MultiSummaryContent::columnIdentifier(*device);
        const auto statistics = device->statistics();
        const QStringList texts =
            MultiSummaryContent::column(*device, statistics.get(), *device->readings(), settings_);
        // insert replaces any earlier entry, so a logger listed twice keeps the texts of its last
        // listing.
        dataDict_.insert(key, texts);
        model_->setColumn(key, device->deviceName(), texts);
    }
    SummaryTableModel::layoutColumns(tableView_);
}
