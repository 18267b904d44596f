#pragma once

#include <QHash>
#include <QStringList>

#include "controller/common/DeviceDataBaseViewController.h"
#include "until/SummaryFormat.h"

class QTableView;
class SummaryTableModel;

// The several-logger summary sheet of the loggers' own figures: one column per logger with its
// own statistics and all its readings. It ignores the time filter.
class MultiOverviewController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    explicit MultiOverviewController(QWidget* parent = nullptr);
    ~MultiOverviewController() override;

    // One column per logger of the list (a logger listed twice keeps one), in list order; the
    // columns of loggers no longer listed go.
    void setupView() override;

    void setSummarySettings(SummarySettings settings) { settings_ = std::move(settings); }

    QTableView* tableView() const { return tableView_; }
    SummaryTableModel* tableModel() const { return model_; }
    const QHash<QString, QStringList>& dataDict() const { return dataDict_; }
    const QStringList& label() const { return label_; }

  protected:
    void viewDidLoad() override;

  private:
    void settingChange();

    SummarySettings settings_;
    QHash<QString, QStringList> dataDict_;
    QStringList label_;
    SummaryTableModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    NotificationObserver settingObserver_;
};
