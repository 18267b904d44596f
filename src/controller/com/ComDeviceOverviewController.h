#pragma once

#include <optional>

#include "controller/com/ComSummaryContent.h"
#include "controller/common/summary/SummarySheetController.h"
#include "until/reports/SummaryFormat.h"

class QLabel;
class QTableWidget;
class SummaryFieldGrid;

// The summary sheet of one serial logger, a tab item of a serial logger's tab: the logger's
// identity and settings, its recording period and statistics, its running clock, and a six-row
// table of the first high and low limits of each channel with their state. It shows the first
// logger of its list; what it shows is buildComSummary()'s.
//
// It ignores the time filter and the system-settings notification (its dates take a new date
// format at its next set-up). It follows the logger clock that the tab posts every second
// ("device_time_change_notification" + identifier), subscribed once per logger however often
// it is set up.
class ComDeviceOverviewController : public SummarySheetController {
    Q_OBJECT
  public:
    explicit ComDeviceOverviewController(QWidget* parent = nullptr);
    ~ComDeviceOverviewController() override;

    void setupView() override;

    void setSummarySettings(SummarySettings settings) { settings_ = std::move(settings); }

    // A value field (deviceName … sensorType, deviceTime) or caption field (humiMaxLabel …) by
    // name, or null.
    QLabel* field(const QString& name) const;
    QTableWidget* AlarmTableView() const { return AlarmTableView_; }
    const std::optional<ComSummaryContent>& content() const { return content_; }

  protected:
    void viewDidLoad() override;

  private:
    // Fills the fields from the first logger; nothing before the view has loaded.
    void setupViewController();
    // The logger clock ticked.
    void deviceTimeChange();

    SummarySettings settings_;
    std::optional<ComSummaryContent> content_;
    SummaryFieldGrid* deviceInfoView_ = nullptr;
    SummaryFieldGrid* recordInfoView_ = nullptr;
    QTableWidget* AlarmTableView_ = nullptr;
};
