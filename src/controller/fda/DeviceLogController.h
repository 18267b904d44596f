#pragma once

#include <vector>

#include "controller/common/history/DeviceDataBaseViewController.h"
#include "devices/UserLogModel.h"

class QLabel;
class QTableView;
class UserLogTableModel;

// The audit list of the several-logger tab: the audit entries an opened archive file carried
// with its first logger, in the order they were stored (newest first). The tab keeps this view
// only for such a file; its content is fixed once shown.
class DeviceLogController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    explicit DeviceLogController(QWidget* parent = nullptr);
    ~DeviceLogController() override;

    // Takes the first logger's entries when the view is already loaded (the tab hands its
    // loggers over once); otherwise they are taken when it loads.
    void setupView() override;

    QTableView* tableView() const { return tableView_; }
    // Says above the list that the entries come from the imported file.
    QLabel* origin() const { return origin_; }
    UserLogTableModel* tableModel() const { return model_; }
    const std::vector<UserLogModelPtr>& logList() const { return logList_; }

  protected:
    void viewDidLoad() override;

  private:
    void loadList();

    std::vector<UserLogModelPtr> logList_;
    UserLogTableModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    QLabel* origin_ = nullptr;
};
