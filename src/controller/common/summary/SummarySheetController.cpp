/*
 * Base of the single-logger summary sheets. A scroll area holds a page of stacked boxes: an
 * optional alarm table and SummaryFieldGrid boxes that are fitted to the viewport's width. A sheet
 * builds its boxes on page_ and then calls finishPage, which adds a bottom stretch, puts the page
 * into the scroll area and fits the grids. eventFilter watches the viewport and the alarm table.
 * Grid widths, the table's column widths and its height therefore follow resizes, and for the
 * table also font and style changes. columnWidths shares the table's width between each column's
 * least and whole widths.
 */
#include "controller/common/summary/SummarySheetController.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QStyle>
#include <QTableWidget>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "base/StringHelper.h"
#include "controller/common/summary/SummaryFieldGrid.h"
#include "until/widgets/ViewControllerHelper.h"

SummarySheetController::SummarySheetController(QWidget* parent)
    : DeviceDataBaseViewController(parent) {
    scrollView_ = ViewControllerHelper::fillWithScrollArea(this);

    page_ = new QWidget;
    page_->setObjectName(QStringLiteral("page"));
    pageLayout_ = new QVBoxLayout(page_);
    pageLayout_->setContentsMargins(16, 16, 16, 16);
    pageLayout_->setSpacing(14);
    // Every viewport resize refits the grids found among the page's children.
    scrollView_->viewport()->installEventFilter(this);
}

SummarySheetController::~SummarySheetController() = default;

QTableWidget* SummarySheetController::addAlarmTable(const QStringList& titles,
                                                    const QStringList& columnKeys, int rows) {
    alarmBox_ = new QGroupBox(localizedString("报警区域"), page_);
    alarmBox_->setObjectName(QStringLiteral("AlarmBox"));
    auto* alarmLayout = new QVBoxLayout(alarmBox_);
    alarmLayout->setContentsMargins(12, 12, 12, 12);
    // The column count comes from columnKeys. Titles pair with keys by index, and each header item
    // carries its key under Qt::UserRole.
    auto* table = new QTableWidget(0, int(columnKeys.size()), alarmBox_);
    table->setObjectName(QStringLiteral("AlarmTableView"));
    for (int column = 0; column < titles.size(); ++column) {
        auto* header = new QTableWidgetItem(titles.at(column));
        header->setData(Qt::UserRole, columnKeys.at(column));
        table->setHorizontalHeaderItem(column, header);
    }
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setAlternatingRowColors(true);
    // No vertical scroll bar is needed, because fitHeight makes the table exactly as tall as its
    // header and rows.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Titles wrap at spaces; the widths are set by fitColumns whenever the texts or the room
    // change.
    QHeaderView* header = table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setRowCount(rows);
    // Creating every item up front means later calls to setAlarmCell only change text, and
    // fitColumns has an item to measure in every cell.
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            setAlarmCell(table, row, column, QString());
    }
    alarmLayout->addWidget(table);
    pageLayout_->addWidget(alarmBox_);
    alarmTable_ = table;
    table->installEventFilter(this);
    fitColumns(table);
    return table;
}

void SummarySheetController::finishPage() {
    pageLayout_->addStretch(1);
    // The page goes into the scroll area only after all boxes are added. The stretch keeps the
    // boxes at the top.
    scrollView_->setWidget(page_);
    fitGridsToWidth();
}

bool SummarySheetController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollView_->viewport() && event->type() == QEvent::Resize) fitGridsToWidth();
    if (watched == alarmTable_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::FontChange ||
         event->type() == QEvent::StyleChange)) {
        fitHeight(alarmTable_);
    }
    return DeviceDataBaseViewController::eventFilter(watched, event);
}

void SummarySheetController::fitGridsToWidth() {
    const QMargins margins = pageLayout_->contentsMargins();
    // The grids get the viewport width minus the page margins: 800 pixels leaves 768 with the
    // 16-pixel margins.
    const int width = scrollView_->viewport()->width() - margins.left() - margins.right();
    for (SummaryFieldGrid* grid : page_->findChildren<SummaryFieldGrid*>())
        grid->setAvailableWidth(width);
}

void SummarySheetController::setAlarmCell(QTableWidget* table, int row, int column,
                                          const QString& text) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled);
        table->setItem(row, column, item);
    }
    item->setText(text);
}

// Each column gets its least width, its whole width, or a value between the two, depending on how
// the available width compares with their sums.
std::vector<int> SummarySheetController::columnWidths(const std::vector<int>& least,
                                                      const std::vector<int>& whole,
                                                      int available) {
    const std::size_t n = least.size();
    std::vector<int> widths(n);
    std::vector<int> want(n);
    for (std::size_t i = 0; i < n; ++i) {
        widths[i] = least[i];
        want[i] = std::max(least[i], i < whole.size() ? whole[i] : 0);
    }
    if (n == 0) return widths;
    const int sumLeast = std::accumulate(widths.begin(), widths.end(), 0);
    const int sumWant = std::accumulate(want.begin(), want.end(), 0);
    // At or below the sum of the least widths, those are returned even if they exceed the room.
    // fitColumns sets the table's minimum width to that sum.
    if (available <= sumLeast) return widths;
    if (available >= sumWant) {
        // With want {100, 70} and 181 available, the spare 11 is split 5 each, and the remainder
        // of 1 goes to the first column, giving {106, 75}.
        const int spare = available - sumWant;
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = want[i] + spare / int(n) + (int(i) < spare % int(n) ? 1 : 0);
        return widths;
    }
    // Between the two: each column gets its share of the room in proportion to what it lacks.
    const long long spare = available - sumLeast;
    const long long lacking = sumWant - sumLeast;
    int given = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The product is formed in long long so that it cannot overflow int. Truncation leaves at
        // most n-1 pixels, which the next loop gives out one at a time.
        const int share = int(spare * (want[i] - least[i]) / lacking);
        widths[i] += share;
        given += share;
    }
    for (std::size_t i = 0; i < n && given < spare; ++i) {
        if (widths[i] < want[i]) {
            ++widths[i];
            ++given;
        }
    }
    return widths;
}

// A column's least width is the widest of three: its widest cell line, its widest unbreakable
// title piece, and the header's minimum section size. Its whole width is the title on one line.
// Both include padding.
void SummarySheetController::fitColumns(QTableWidget* table) {
    QHeaderView* header = table->horizontalHeader();
    const QFontMetrics titles(header->font());
    const QFontMetrics cells(table->font());
    // Room for the header's margins and the cells' text margins on both sides, with a little
    // to spare for the style's frame.
    const int titlePadding =
        2 * table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    const int cellPadding =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1) + 8;
    const int columns = table->columnCount();
    std::vector<int> least(std::size_t(columns), 0);
    std::vector<int> whole(std::size_t(columns), 0);
    for (int column = 0; column < columns; ++column) {
        int cell = 0;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (const QTableWidgetItem* item = table->item(row, column)) {
                for (const QString& line : item->text().split(u'\n'))
                    cell = std::max(cell, cells.horizontalAdvance(line));
            }
        }
        const QTableWidgetItem* head = table->horizontalHeaderItem(column);
        const QString title = head ? head->text() : QString();
        int word = 0;
        // The title is cut at each line-break opportunity, and each trimmed piece is measured. The
        // widest piece is the narrowest width at which the title can still wrap without cutting a
        // word.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, title);
        qsizetype start = 0;
        while (finder.toNextBoundary() >= 0) {
            const qsizetype end = finder.position();
            word =
                std::max(word, titles.horizontalAdvance(title.mid(start, end - start).trimmed()));
            start = end;
        }
        least[std::size_t(column)] =
            std::max({cell + cellPadding, word + titlePadding, header->minimumSectionSize()});
        whole[std::size_t(column)] = titles.horizontalAdvance(title) + titlePadding;
    }
    const int frame = 2 * table->frameWidth();
    table->setMinimumWidth(std::accumulate(least.begin(), least.end(), 0) + frame);
    // The width used is the table's current width less its frame, so this must run again when the
    // table is resized.
    const std::vector<int> widths = columnWidths(least, whole, table->width() - frame);
    int headerHeight = titles.height();
    for (int column = 0; column < columns; ++column) {
        const int width = widths[std::size_t(column)];
        if (header->sectionSize(column) != width) header->resizeSection(column, width);
        const QTableWidgetItem* head = table->horizontalHeaderItem(column);
        // The wrapped title's height at the column's text width sets the header height. The width
        // is at least 1, and 10000 is only a tall enough bound.
        const QRect needed =
            titles.boundingRect(QRect(0, 0, std::max(width - titlePadding, 1), 10000),
                                Qt::TextWordWrap, head ? head->text() : QString());
        headerHeight = std::max(headerHeight, needed.height());
    }
    header->setFixedHeight(
        headerHeight + 2 * table->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
        4);
}

void SummarySheetController::fitHeight(QTableWidget* table) {
    // The columns are refitted first, because narrower columns wrap the titles onto more lines and
    // change the header height.
    fitColumns(table);
    table->resizeRowsToContents();
    // The fixed height is the header plus every row plus the frame, so the whole table shows
    // without scrolling.
    int height = table->horizontalHeader()->height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row) height += table->rowHeight(row);
    table->setFixedHeight(height);
}
