#pragma once

#include <QHash>
#include <QStringList>

#include "controller/common/history/DeviceDataBaseViewController.h"
#include "until/reports/SummaryFormat.h"

class Device;
class QTableView;
class SummaryTableModel;

// What the two several-logger summary sheets share: the table (a first column of the 32 row
// labels, then one column of 32 texts per logger, keyed by the logger's column key), the texts
// kept per column, and a rebuild with setupView() on every change of the system settings, so
// that dates follow a changed date format. The sheets differ in which readings and statistics a
// column shows and in how setupView() keeps or replaces the columns.
class OverviewSheetController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    explicit OverviewSheetController(QWidget* parent = nullptr);
    ~OverviewSheetController() override;

    void setSummarySettings(SummarySettings settings) { settings_ = std::move(settings); }

    QTableView* tableView() const { return tableView_; }
    SummaryTableModel* tableModel() const { return model_; }
    // Per logger column key: the 32 texts of its column.
    const QHash<QString, QStringList>& dataDict() const { return dataDict_; }
    // The 32 row labels, made when the view loads and named for the loggers shown as the
    // columns are laid out.
    const QStringList& label() const { return label_; }

  protected:
    // Runs the base, makes the labels and starts following the system settings. A sheet then
    // fills its columns.
    void viewDidLoad() override;

    const SummarySettings& settings() const { return settings_; }
    // Shows `texts` as the column of `device` (appended, or replacing the column it has) and
    // keeps them under its column key.
    void setColumn(const Device& device, const QStringList& texts);
    // Removes every logger column.
    void removeColumns();
    // Removes the columns, and their texts, of the loggers whose key is not in `keys`.
    void retainColumns(const QStringList& keys);
    // Sizes the columns after they were filled.
    void layoutColumns();

  private:
    void settingChange();

    SummarySettings settings_;
    QHash<QString, QStringList> dataDict_;
    QStringList label_;
    SummaryTableModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    NotificationObserver settingObserver_;
};
