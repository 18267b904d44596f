#include "controller/common/summary/SummarySheetController.h"

#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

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
    scrollView_->viewport()->installEventFilter(this);
}

SummarySheetController::~SummarySheetController() = default;

QTableWidget* SummarySheetController::addAlarmTable(const QStringList& titles,
                                                    const QStringList& columnKeys, int rows) {
    alarmBox_ = new QGroupBox(localizedString("报警区域"), page_);
    alarmBox_->setObjectName(QStringLiteral("AlarmBox"));
    auto* alarmLayout = new QVBoxLayout(alarmBox_);
    alarmLayout->setContentsMargins(12, 12, 12, 12);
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
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < table->columnCount(); ++column)
            setAlarmCell(table, row, column, QString());
    }
    alarmLayout->addWidget(table);
    pageLayout_->addWidget(alarmBox_);
    return table;
}

void SummarySheetController::finishPage() {
    pageLayout_->addStretch(1);
    scrollView_->setWidget(page_);
    fitGridsToWidth();
}

bool SummarySheetController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scrollView_->viewport() && event->type() == QEvent::Resize) fitGridsToWidth();
    return DeviceDataBaseViewController::eventFilter(watched, event);
}

void SummarySheetController::fitGridsToWidth() {
    const QMargins margins = pageLayout_->contentsMargins();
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

void SummarySheetController::fitHeight(QTableWidget* table) {
    table->resizeRowsToContents();
    int height = table->horizontalHeader()->height() + 2 * table->frameWidth();
    for (int row = 0; row < table->rowCount(); ++row) height += table->rowHeight(row);
    table->setFixedHeight(height);
}
