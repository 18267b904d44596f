#pragma once

#include <QList>
#include <optional>

#include "base/NotificationCenter.h"
#include "controller/common/history/DeviceDataBaseViewController.h"

class DeviceDataTableView;
class QScrollArea;
class QSlider;
class QVBoxLayout;

// The record tables of a logger tab: one DeviceDataTableView per logger of the list, side by side
// in a horizontally scrolling strip (420 wide each, placed every 400), with a slider under the
// strip when there are more than three. The time filter reaches every table and is applied again
// to the tables of a later set-up, until it is cancelled. A change of the system settings redraws
// every table (new date pattern).
class DeviceDataViewController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    static constexpr int kTableWidth = 420;
    static constexpr int kTableStep = 400;

    explicit DeviceDataViewController(QWidget* parent = nullptr);
    ~DeviceDataViewController() override;

    void setupView() override;
    void filterData(std::optional<QDateTime> start, std::optional<QDateTime> end) override;
    void cancelFilter(bool flag) override;

    // Lays the tables out (also on every resize).
    void resizeView();
    // The slider moved: scroll the strip to its value.
    void changed(int value);
    // Redraws every table (the system settings changed).
    void settingChange();

    QList<DeviceDataTableView*> tables() const;
    QWidget* container() const { return container_; }
    QScrollArea* scrollView() const { return scrollView_; }
    QSlider* slide() const { return slide_; }
    int viewWidth() const { return viewWidth_; }
    int botConstant() const { return botConstant_; }
    const std::optional<QDateTime>& startTime() const { return startTime_; }
    const std::optional<QDateTime>& endTime() const { return endTime_; }

  protected:
    void viewDidLoad() override;
    void viewWillAppear() override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void placeTables();

    std::optional<QDateTime> startTime_;
    std::optional<QDateTime> endTime_;
    bool filtered_ = false;
    QVBoxLayout* layout_ = nullptr;
    QScrollArea* scrollView_ = nullptr;
    QSlider* slide_ = nullptr;
    QWidget* container_ = nullptr;  // owned by the scroll area once made
    int viewWidth_ = kTableWidth;
    // The width of one table: 420, or more when the font and the titles need it (tables then
    // still overlap by the same 20).
    int tableWidth() const;
    int botConstant_ = 5;
    NotificationObserver settingObserver_;
};
