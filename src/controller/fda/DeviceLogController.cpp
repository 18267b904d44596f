#include "controller/fda/DeviceLogController.h"

#include <QTableView>
#include <QVBoxLayout>

#include "controller/fda/UserLogTableModel.h"
#include "devices/Device.h"

DeviceLogController::DeviceLogController(QWidget* parent) : DeviceDataBaseViewController(parent) {
    setObjectName(QStringLiteral("DeviceLogController"));
    model_ = new UserLogTableModel(this);
    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setModel(model_);
    UserLogTableModel::setUpTableView(tableView_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tableView_);
}

DeviceLogController::~DeviceLogController() = default;

void DeviceLogController::viewDidLoad() {
    DeviceDataBaseViewController::viewDidLoad();  // translates the column titles
    loadList();
}

void DeviceLogController::setupView() {
    if (isViewLoaded()) loadList();
}

void DeviceLogController::loadList() {
    const std::shared_ptr<Device> device = firstDevice();
    logList_ = device ? device->userLog() : std::vector<UserLogModelPtr>{};
    QList<AuditRow> rows;
    rows.reserve(qsizetype(logList_.size()));
    for (const UserLogModelPtr& entry : logList_) {
        if (entry) rows.append(AuditRow::fromModel(*entry));
    }
    model_->setRows(std::move(rows));
}
