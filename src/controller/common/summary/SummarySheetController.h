#pragma once

#include <QStringList>

#include "controller/common/history/DeviceDataBaseViewController.h"

class QGroupBox;
class QScrollArea;
class QTableWidget;
class QVBoxLayout;

// The frame the USB and serial summary sheets share: a scrolling page ("scrollView", "page")
// holding the sheet's field grids over a group box "AlarmBox" with the alarm table
// "AlarmTableView". The sheets add their grids to pageLayout() in their constructors, then
// addAlarmTable(), then finishPage().
class SummarySheetController : public DeviceDataBaseViewController {
    Q_OBJECT
  public:
    explicit SummarySheetController(QWidget* parent = nullptr);
    ~SummarySheetController() override;

    QScrollArea* scrollView() const { return scrollView_; }

  protected:
    QWidget* page() const { return page_; }
    QVBoxLayout* pageLayout() const { return pageLayout_; }
    // The alarm group box and its read-only table: one column per title, each header carrying
    // its column key (Qt::UserRole); with `rows` rows of centred, unselectable cells. The table
    // never scrolls: finishing a fill with fitHeight() shows every row.
    QTableWidget* addAlarmTable(const QStringList& titles, const QStringList& columnKeys, int rows);
    QGroupBox* alarmBox() const { return alarmBox_; }
    // Ends the page: the grids stay at the top.
    void finishPage();
    // A cell of the alarm table, made on first use.
    static void setAlarmCell(QTableWidget* table, int row, int column, const QString& text);
    // The table exactly as high as its header and rows.
    static void fitHeight(QTableWidget* table);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Gives the field grids the page's width: they put fewer pairs on a row rather than make
    // the page scroll sideways.
    void fitGridsToWidth();

    QScrollArea* scrollView_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QGroupBox* alarmBox_ = nullptr;
};
