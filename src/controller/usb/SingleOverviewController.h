#pragma once

#include <QHash>
#include <optional>

#include "controller/common/summary/SummarySheetController.h"
#include "controller/usb/UsbSummaryContent.h"
#include "until/reports/SummaryFormat.h"

class QGroupBox;
class QLabel;
class QScrollArea;
class QTableWidget;
class SummaryFieldGrid;

// The summary sheet of one USB logger, a tab item of a USB logger's tab: a scrolling page with
// the logger's identity and configuration, the summary of its recording, and a table of its nine
// alarm zones. It shows the first logger of its list; what it shows is buildUsbSummary()'s.
//
// It ignores the time filter. It rebuilds on setupView() (after each read) and when the system
// settings change (so dates follow a new date format).
class SingleOverviewController : public SummarySheetController {
    Q_OBJECT
  public:
    explicit SingleOverviewController(QWidget* parent = nullptr);
    ~SingleOverviewController() override;

    void setupView() override;

    // The settings the texts are written with (the program's own unless a test sets others).
    void setSummarySettings(SummarySettings settings) { settings_ = std::move(settings); }

    // The value field of a given name (deviceName … AlarmHumi), or null.
    QLabel* valueField(const QString& name) const;
    QTableWidget* AlarmTableView() const { return AlarmTableView_; }
    // The content last shown; none before the first set-up with a logger.
    const std::optional<UsbSummaryContent>& content() const { return content_; }

    // Rule 3 durations: "%dD %dH %dM %dS".
    static QString formatTime(int seconds) { return SummaryFormat::duration(seconds); }

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

  private:
    void settingChange();
    void scrollToTop();
    void showContent(const UsbSummaryContent& content);

    SummarySettings settings_;
    std::optional<UsbSummaryContent> content_;
    SummaryFieldGrid* DeviceInfoView_ = nullptr;
    SummaryFieldGrid* RecordInfoView_ = nullptr;
    QGroupBox* AlarmBox_ = nullptr;
    QTableWidget* AlarmTableView_ = nullptr;
    NotificationObserver settingObserver_;
};
