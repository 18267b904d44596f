#pragma once

#include <QHash>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "controller/common/summary/OverviewSheetController.h"
#include "devices/ReadingStore.h"

class DeviceStatistics;

// The several-logger summary sheet that follows the time filter: one column per logger, with
// statistics computed afresh over the readings inside the filter range (all readings without a
// filter). A filter received before the view has loaded is applied when it loads.
class DataOverviewController : public OverviewSheetController {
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

    // Per logger column key: the readings shown, the statistics over them.
    const QHash<QString, Readings>& recordList() const { return recordList_; }
    const QHash<QString, std::shared_ptr<DeviceStatistics>>& statisticses() const {
        return statisticses_;
    }

  protected:
    void viewDidLoad() override;

  private:
    // Fills recordList and statisticses for every logger of the list from the current range.
    void computeAll();

    QHash<QString, Readings> recordList_;
    QHash<QString, std::shared_ptr<DeviceStatistics>> statisticses_;
    // A range received before the view loaded.
    bool hasPendingRange_ = false;
    std::optional<QDateTime> filterStart_;
    std::optional<QDateTime> filterEnd_;
    // The range in force once applied.
    std::optional<QDateTime> rangeStart_;
    std::optional<QDateTime> rangeEnd_;
};
