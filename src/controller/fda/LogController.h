#pragma once

#include <QDialog>
#include <QList>

#include "controller/fda/AuditLogRules.h"
#include "model/Database.h"
#include "model/UserLog.h"

class QLabel;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QPushButton;
class QTableView;
class UserLogTableModel;

// The audit trail viewer ("LogController"), opened by the main window's audit command as a
// modal window: the audit entries of the store within a time range, of the categories whose
// boxes are on, of one operation type and one user, newest first.
//
// It opens on today's entries of every category, operation and user. The list is a snapshot:
// it changes only when the query runs again (the "查询" button, or refresh()). Viewing the trail
// writes no audit entry.
class LogController : public QDialog {
    Q_OBJECT
  public:
    explicit LogController(Database& database = Database::sharedInstance(),
                           QWidget* parent = nullptr);
    ~LogController() override;

    QDateTimeEdit* startTime() const { return startTime_; }
    QDateTimeEdit* endTime() const { return endTime_; }
    QCheckBox* check1() const { return check1_; }      // category 0, users and security
    QCheckBox* check2() const { return check2_; }      // category 1, data
    QCheckBox* check3() const { return check3_; }      // category 2, loggers
    QComboBox* opttype() const { return opttype_; }    // item data: the operation type
    QComboBox* username() const { return username_; }  // item 0: all users
    QPushButton* queryButton() const { return queryButton_; }
    QTableView* tableView() const { return tableView_; }
    // Shown above the list when the trail's chain check fails, naming where it breaks.
    QLabel* chainStatus() const { return chainStatus_; }
    // Shows the first bad entry the red bar names: widens the filter to it and selects it.
    QPushButton* showBreakButton() const { return showBreak_; }
    // The row id of the entry the red bar names; 0 when none.
    qint64 breakRowId() const { return breakRowId_; }
    UserLogTableModel* tableModel() const { return model_; }

    // The entries listed, newest first.
    const QList<UserLog>& logList() const { return logList_; }

    // The filter the controls describe now.
    AuditLogFilter currentFilter() const;

  public slots:
    // Runs the query with the controls' filter and shows the result.
    void refresh();
    // Lists and selects the entry the red bar names.
    void showBreak();

  private:
    void viewDidLoad();
    void buildLayout();

    Database& database_;
    QList<UserLog> logList_;
    UserLogTableModel* model_ = nullptr;
    QDateTimeEdit* startTime_ = nullptr;
    QDateTimeEdit* endTime_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QCheckBox* check2_ = nullptr;
    QCheckBox* check3_ = nullptr;
    QComboBox* opttype_ = nullptr;
    QComboBox* username_ = nullptr;
    QPushButton* queryButton_ = nullptr;
    QTableView* tableView_ = nullptr;
    QLabel* chainStatus_ = nullptr;
    QPushButton* showBreak_ = nullptr;
    QWidget* chainBar_ = nullptr;
    qint64 breakRowId_ = 0;
};
