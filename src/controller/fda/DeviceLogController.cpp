/*
 * Shows the audit entries that an opened archive file carried with its first logger, in a table
 * under a note about their origin. loadList takes the entries from firstDevice, converts each into
 * an AuditRow and hands the rows to UserLogTableModel. It runs from viewDidLoad, or from a later
 * setupView once the view is loaded.
 */
#include "controller/fda/DeviceLogController.h"

#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/UserLogTableModel.h"
#include "devices/Device.h"

DeviceLogController::DeviceLogController(QWidget* parent) : DeviceDataBaseViewController(parent) {
    setObjectName(QStringLiteral("DeviceLogController"));
    model_ = new UserLogTableModel(this);
    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setModel(model_);
    UserLogTableModel::setUpTableView(tableView_);
    // These entries are what the file says, not this program's trail: they are not checked here.
    origin_ = new QLabel(this);
    origin_->setObjectName(QStringLiteral("origin"));
    origin_->setWordWrap(true);
    origin_->setText(
        localizedString("以下审计记录来自导入的文件,是导出该文件的程序运行时的记录,"
                        "不属于本程序的审计追踪,本程序无法校验"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(origin_);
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
    // Without a device, the list becomes empty, which clears the table.
    const std::shared_ptr<Device> device = firstDevice();
    logList_ = device ? device->userLog() : std::vector<UserLogModelPtr>{};
    QList<AuditRow> rows;
    rows.reserve(qsizetype(logList_.size()));
    for (const UserLogModelPtr& entry : logList_) {
        // Null entries stay in logList_ but get no row, so the table can have fewer rows than
        // logList_ has entries.
        if (entry) rows.append(AuditRow::fromModel(*entry));
    }
    model_->setRows(std::move(rows));
}
