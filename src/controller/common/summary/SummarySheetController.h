#pragma once

#include <QStringList>
#include <vector>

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

    // The alarm table's column widths for `available` pixels. Column i needs at least least[i]
    // (its widest cell, its title's longest word) and takes whole[i] (its title on one line)
    // when all fit; room left over is shared out equally, room short of the whole widths goes
    // to the columns that lack most. Below the sum of `least`, the columns keep `least`.
    static std::vector<int> columnWidths(const std::vector<int>& least,
                                         const std::vector<int>& whole, int available);

  protected:
    QWidget* page() const { return page_; }
    QVBoxLayout* pageLayout() const { return pageLayout_; }
    // The alarm group box and its read-only table: one column per title, each header carrying
    // its column key (Qt::UserRole); with `rows` rows of centred, unselectable cells. The table
    // never scrolls: finishing a fill with fitHeight() shows every row. Its columns are as wide
    // as their texts need at the font in use, titles wrapping at spaces (fitColumns).
    QTableWidget* addAlarmTable(const QStringList& titles, const QStringList& columnKeys, int rows);
    QGroupBox* alarmBox() const { return alarmBox_; }
    // Ends the page: the grids stay at the top.
    void finishPage();
    // A cell of the alarm table, made on first use.
    static void setAlarmCell(QTableWidget* table, int row, int column, const QString& text);
    // The table's columns fitted to its texts (fitColumns), then the table exactly as high as
    // its header and rows.
    static void fitHeight(QTableWidget* table);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Gives the field grids the page's width: they put fewer pairs on a row rather than make
    // the page scroll sideways.
    void fitGridsToWidth();
    // Sizes the alarm table's columns to its texts and width, and its header to the wrapped
    // titles; the table is never narrower than its columns' least widths.
    static void fitColumns(QTableWidget* table);

    QScrollArea* scrollView_ = nullptr;
    QWidget* page_ = nullptr;
    QVBoxLayout* pageLayout_ = nullptr;
    QGroupBox* alarmBox_ = nullptr;
    QTableWidget* alarmTable_ = nullptr;
};
