#pragma once

#include <QDialog>
#include <QList>
#include <optional>

#include "model/Database.h"
#include "model/DeviceLog.h"

class DatabaseSelectDelegate;
class DatabaseSelectorTableModel;
class QCheckBox;
class QDateTimeEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// The history picker ("DatabaseSelectorViewController"): lists the saved reads of the store,
// newest save first, narrowed by a save-time range and by alarm; the user ticks rows and opens
// up to ten of one temperature unit together (handed to the delegate, which closes the picker),
// or deletes them.
//
// The list is a snapshot of the store, taken at opening and at every filter run; every filter
// run empties the selection. The archives of the reads are never loaded here.
class DatabaseSelectorViewController : public QDialog {
    Q_OBJECT
  public:
    explicit DatabaseSelectorViewController(Database& database = Database::sharedInstance(),
                                            QWidget* parent = nullptr);
    ~DatabaseSelectorViewController() override;

    QTableView* tableView() const { return tableView_; }
    DatabaseSelectorTableModel* tableModel() const { return model_; }
    QDateTimeEdit* startTime() const { return startTime_; }
    QDateTimeEdit* endTime() const { return endTime_; }
    QRadioButton* radio1() const { return radio1_; }
    QRadioButton* radio3() const { return radio3_; }
    QRadioButton* radio6() const { return radio6_; }
    QRadioButton* radioAll() const { return radioAll_; }
    QCheckBox* checkBox1() const { return checkBox1_; }  // alarm reads only
    QCheckBox* checkBox2() const { return checkBox2_; }  // select all
    QPushButton* viewButton() const { return viewButton_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // The rows listed, newest save first.
    const QList<DeviceLog>& logList() const;
    // The ticked rows, in the order they were ticked.
    const QList<DeviceLog>& selectedLogList() const;

    // The receiver of an opened selection. Not owned and not guarded: the receiver outlives the
    // picker or clears it before going away.
    DatabaseSelectDelegate* delegate() const { return delegate_; }
    void setDelegate(DatabaseSelectDelegate* delegate) { delegate_ = delegate; }

  public slots:
    // Opens the selection: refused with a notice when nothing, more than ten rows or rows of
    // different temperature units are ticked; else handed to the delegate in ticking order.
    void viewDetail();
    // A double click: opens that row alone (the same checks as viewDetail).
    void openRow(int row);
    // The row highlighted in the list, if any; it counts as ticked when nothing is ticked.
    std::optional<DeviceLog> highlightedRow() const;
    // Deletes the ticked rows after the rights check and the user's confirmation; then the list
    // is rebuilt and the deletion goes to the audit trail.
    void delRecord();
    // Closes the picker; nothing is opened.
    void cancel();
    // Unticks everything; when `on`, ticks every listed row.
    void selAll(bool on);
    // Applies a period choice (radio1: one month back, radio3: three, radio6: six, radioAll: the
    // whole store) and runs the filter.
    void onRadio(QRadioButton* sender);
    // Rebuilds the list from the store with the current range and alarm choice.
    void filterData();
    void dateChange();

  protected:
    // A picker that goes away once closed gives its list back at once: the reads it opens are
    // loaded before the event loop gets to delete it.
    void done(int result) override;

  private:
    void openSelection(const QList<DeviceLog>& selection);
    void viewDidLoad();
    void buildLayout();
    // Every saved read, newest first, without archives.
    QList<DeviceLog> fetchAll() const;
    void showList(QList<DeviceLog> rows);
    void setRange(const QDateTime& start, const QDateTime& end);
    void deleteRows(const QList<DeviceLog>& rows);

    Database& database_;
    DatabaseSelectDelegate* delegate_ = nullptr;
    DatabaseSelectorTableModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    QDateTimeEdit* startTime_ = nullptr;
    QDateTimeEdit* endTime_ = nullptr;
    QRadioButton* radio1_ = nullptr;
    QRadioButton* radio3_ = nullptr;
    QRadioButton* radio6_ = nullptr;
    QRadioButton* radioAll_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QPushButton* viewButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
