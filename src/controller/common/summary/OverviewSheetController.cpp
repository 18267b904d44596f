/*
 * Shared base of the several-logger summary sheets. It holds a SummaryTableModel shown in a table
 * view that fills the widget, the row labels, and for each logger a column of texts, which is also
 * kept in dataDict_ under the logger's column key. The labels are set at viewDidLoad and renamed
 * in layoutColumns for the loggers then shown. Each system-setting notification calls setupView,
 * through which a sheet refills its columns.
 */
#include "controller/common/summary/OverviewSheetController.h"

#include <QTableView>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/common/summary/MultiSummaryContent.h"
#include "controller/common/summary/SummaryTableModel.h"
#include "devices/Device.h"

OverviewSheetController::OverviewSheetController(QWidget* parent)
    : DeviceDataBaseViewController(parent), settings_(SummarySettings::current()) {
    model_ = new SummaryTableModel(this);
    model_->setLabelTitle(localizedString("参数"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tableView_ = SummaryTableModel::createView(model_, this);
    layout->addWidget(tableView_);
}

OverviewSheetController::~OverviewSheetController() = default;

void OverviewSheetController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();
    label_ = MultiSummaryContent::labels(settings_);
    model_->setLabels(label_);
    settingObserver_ =
        observeNotification(QString::fromLatin1(NotificationName::SystemSettingChange),
                            [this](const Notification&) { settingChange(); });
}

void OverviewSheetController::settingChange() {
    setupView();
}

void OverviewSheetController::setColumn(const Device& device, const QStringList& texts) {
    const QString key = MultiSummaryContent::columnIdentifier(device);
    // Columns are keyed by columnIdentifier, so a logger that is set again replaces its column and
    // its texts instead of adding new ones.
    dataDict_.insert(key, texts);
    model_->setColumn(key, device.deviceName(), texts);
}

void OverviewSheetController::removeColumns() {
    model_->removeLoggerColumns();
    dataDict_.clear();
}

void OverviewSheetController::retainColumns(const QStringList& keys) {
    model_->retainColumns(keys);
    for (auto it = dataDict_.begin(); it != dataDict_.end();) {
        // erase returns the next iterator, so the loop advances by itself only for keys it keeps.
        it = keys.contains(it.key()) ? std::next(it) : dataDict_.erase(it);
    }
}

void OverviewSheetController::layoutColumns() {
    // The second channel's rows are named for the loggers now shown.
    label_ = MultiSummaryContent::labels(settings_, deviceList());
    model_->setLabels(label_);
    SummaryTableModel::layoutColumns(tableView_);
}
