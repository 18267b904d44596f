#pragma once

#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "controller/common/DeviceDataBaseViewController.h"
#include "devices/ReadingStore.h"
#include "until/SummaryFormat.h"

class DeviceDataRecord;
class DeviceStatistics;
class QTableView;
class SummaryTableModel;

// The several-logger summary sheet that follows the time filter: one column per logger, with
// statistics computed afresh over the readings inside the filter range (all readings without a
// filter). A filter received before the view has loaded is applied when it loads.
class DataOverviewController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    // The readings shown for a logger: its own snapshot when no range limits them (no copy).
    using Readings = ReadingStorePtr;

    explicit DataOverviewController(QWidget* parent = nullptr);
    ~DataOverviewController() override;

    // Rebuilds the columns. The readings shown and their statistics are worked out again for
    // every logger of the list (within the current range), so loggers handed over after the
    // view loaded, or read again, show their real figures.
    void setupView() override;
    void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end) override;
    void cancelFilter(bool flag) override;

    void setSummarySettings(SummarySettings settings) { settings_ = std::move(settings); }

    QTableView* tableView() const { return tableView_; }
    SummaryTableModel* tableModel() const { return model_; }
    // Per logger column key: the 32 texts, the readings shown, the statistics over them.
    const QHash<QString, QStringList>& dataDict() const { return dataDict_; }
    const QHash<QString, Readings>& recordList() const { return recordList_; }
    const QHash<QString, std::shared_ptr<DeviceStatistics>>& statisticses() const {
        return statisticses_;
    }
    const QStringList& label() const { return label_; }

  protected:
    void viewDidLoad() override;

  private:
    void settingChange();
    // Fills recordList and statisticses for every logger of the list from the current range.
    void computeAll();

    SummarySettings settings_;
    QHash<QString, QStringList> dataDict_;
    QStringList label_;
    QHash<QString, Readings> recordList_;
    QHash<QString, std::shared_ptr<DeviceStatistics>> statisticses_;
    // A range received before the view loaded.
    bool hasPendingRange_ = false;
    std::optional<QDateTime> filterStart_;
    std::optional<QDateTime> filterEnd_;
    // The range in force once applied.
    std::optional<QDateTime> rangeStart_;
    std::optional<QDateTime> rangeEnd_;
    SummaryTableModel* model_ = nullptr;
    QTableView* tableView_ = nullptr;
    NotificationObserver settingObserver_;
};
