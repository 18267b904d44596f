/*
 * Shows one logger's readings as a bold "name(serial)" caption over a read-only QTableView backed
 * by RecordTableModel. The row-number and time columns get fixed widths measured from sample texts
 * and their titles, while temperature and humidity stretch over the rest. The header's height
 * follows the wrapped titles and is measured again whenever a section resizes, the widget resizes
 * or a font changes. Filtering and reloading go to the model; setupView, run after setDevice,
 * refreshes the caption, the humidity column's visibility and the widths, and preferredWidth tells
 * the owner how wide the whole table wants to be.
 */
#include "controller/common/tables/DeviceDataTableView.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QTableView>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include "base/DateHelper.h"
#include "controller/common/tables/RecordTableModel.h"
#include "devices/Device.h"
#include "devices/DeviceConfig.h"
#include "until/UserDateFormat.h"

DeviceDataTableView::DeviceDataTableView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DataTableView"));
    auto* layout = new QVBoxLayout(this);
    // The right 20 stay empty: the next table of the strip starts there.
    layout->setContentsMargins(4, 4, 20, 4);
    layout->setSpacing(4);

    DeviceName_ = new QLabel(this);
    DeviceName_->setAlignment(Qt::AlignCenter);
    QFont captionFont = DeviceName_->font();
    captionFont.setBold(true);
    DeviceName_->setFont(captionFont);
    layout->addWidget(DeviceName_);

    model_ = new RecordTableModel(this);
    tableView_ = new QTableView(this);
    tableView_->setModel(model_);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setWordWrap(false);
    tableView_->setCornerButtonEnabled(false);
    // No sideways scrolling: the stretching columns take up whatever width the view has.
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->verticalHeader()->setVisible(false);
    // Fixed row heights: the view then never measures 100,000 rows.
    tableView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView_->verticalHeader()->setDefaultSectionSize(tableView_->fontMetrics().height() + 6);
    QHeaderView* header = tableView_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    // Runs while every section is still Fixed, so the row-number and time columns keep the widths
    // set here.
    sizeColumns();
    // Long column titles ("温度(摄氏度(℃))" in other languages) wrap instead of being cut.
    header->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    // Temperature and humidity share the width the two fixed columns leave.
    header->setSectionResizeMode(RecordTableModel::TempColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(RecordTableModel::HumiColumn, QHeaderView::Stretch);
    layout->addWidget(tableView_, 1);
    // Stretching columns change width with the view, and a narrower column may wrap its title onto
    // more lines.
    connect(header, &QHeaderView::sectionResized, this, [this] { updateHeaderHeight(); });
}

DeviceDataTableView::~DeviceDataTableView() = default;

void DeviceDataTableView::setDevice(std::shared_ptr<Device> device) {
    model_->setDevice(std::move(device));
}

std::shared_ptr<Device> DeviceDataTableView::device() const {
    return model_->device();
}

void DeviceDataTableView::setupView() {
    model_->setupView();
    const auto& logger = model_->device();
    if (logger) {
        // A logger without a serial shows its name followed by "()".
        DeviceName_->setText(QStringLiteral("%1(%2)").arg(
            logger->deviceName(), logger->config()->Serial.value_or(QString())));
    } else {
        DeviceName_->clear();
    }
    // A hidden humidity column is left out of preferredWidth and of the header height.
    tableView_->setColumnHidden(humiCol, !model_->hasHumidity);
    sizeColumns();
}

int DeviceDataTableView::timeColumnWidth(const QFontMetrics& metrics) {
    // The widest date text of the user's pattern: two-digit days and hours, a long month.
    int widest = 0;
    for (int month : {1, 5, 9, 12}) {
        const QDateTime sample(QDate(2088, month, 28), QTime(23, 58, 58));
        // The width is the widest formatted sample plus kCellPadding, measured with the date
        // pattern in force at the time of the call.
        widest = std::max(widest, metrics.horizontalAdvance(UserDateFormat::format(sample)));
    }
    return widest + kCellPadding;
}

int DeviceDataTableView::snColumnWidth(const QFontMetrics& metrics) {
    // Row numbers up to six digits.
    return metrics.horizontalAdvance(QStringLiteral("888888")) + kCellPadding;
}

// Splits text at Unicode line-break opportunities, trims each piece and drops empty ones: "Temp
// (°C)" gives "Temp" and "(°C)".
QStringList DeviceDataTableView::unbreakablePieces(const QString& text) {
    QStringList pieces;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        const QString piece = text.mid(start, end - start).trimmed();
        if (!piece.isEmpty()) pieces.append(piece);
        start = end;
    }
    return pieces;
}

// Adds the current row-number and time section widths and, for each visible stretching column, the
// wider of "-100.0" in the cell font and its title in the header font plus padding; then the
// layout's side margins, the frame on both sides, a vertical scroll bar's width and 2 spare
// pixels.
int DeviceDataTableView::preferredWidth() const {
    QHeaderView* header = tableView_->horizontalHeader();
    const QFontMetrics cells(tableView_->font());
    const QFontMetrics titles(header->font());
    int width = header->sectionSize(RecordTableModel::SnColumn) +
                header->sectionSize(RecordTableModel::TimeColumn);
    for (int column : {RecordTableModel::TempColumn, RecordTableModel::HumiColumn}) {
        if (tableView_->isColumnHidden(column)) continue;
        // Room for the whole title on one line: a name and its unit ("温度2(℉)") are short.
        const int widest = std::max(cells.horizontalAdvance(QStringLiteral("-100.0")),
                                    titles.horizontalAdvance(model_->columnTitle(column)));
        width += widest + kCellPadding;
    }
    const QMargins margins = layout()->contentsMargins();
    return width + margins.left() + margins.right() + 2 * tableView_->frameWidth() +
           tableView_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
}

// Each fixed column takes the wider of its sample text and its title plus padding, so a long title
// widens the column rather than wrapping.
void DeviceDataTableView::sizeColumns() {
    QHeaderView* header = tableView_->horizontalHeader();
    const QFontMetrics cells(tableView_->font());
    const QFontMetrics titles(header->font());
    const auto titleWidth = [&](int column) {
        return titles.horizontalAdvance(model_->columnTitle(column)) + kCellPadding;
    };
    header->resizeSection(RecordTableModel::SnColumn,
                          std::max(snColumnWidth(cells), titleWidth(RecordTableModel::SnColumn)));
    header->resizeSection(
        RecordTableModel::TimeColumn,
        std::max(timeColumnWidth(cells), titleWidth(RecordTableModel::TimeColumn)));
    // Row height follows the cell font, so a font change gives taller or shorter rows.
    tableView_->verticalHeader()->setDefaultSectionSize(cells.height() + 6);
    updateHeaderHeight();
}

void DeviceDataTableView::updateHeaderHeight() {
    // The header is as tall as its longest wrapped title needs.
    QHeaderView* header = tableView_->horizontalHeader();
    const QFontMetrics metrics(header->font());
    int height = metrics.height();
    for (int column = 0; column < RecordTableModel::ColumnCount; ++column) {
        if (tableView_->isColumnHidden(column)) continue;
        // Takes 8 off for the section's own padding and keeps at least 20, so a very narrow
        // section still gets a finite wrapped height; 1000 is only an upper bound for the
        // measuring rectangle.
        const int width = std::max(header->sectionSize(column) - 8, 20);
        const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap,
                                                  model_->columnTitle(column));
        height = std::max(height, needed.height());
    }
    // Adds 8 pixels around the tallest title.
    header->setFixedHeight(height + 8);
}

void DeviceDataTableView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The stretching columns have new widths once the widget is resized.
    updateHeaderHeight();
}

void DeviceDataTableView::filterData(const std::optional<QDateTime>& start,
                                     const std::optional<QDateTime>& end) {
    model_->filterData(start, end);
}

void DeviceDataTableView::cancelFilter() {
    model_->cancelFilter();
}

void DeviceDataTableView::reloadData() {
    model_->reloadData();
    sizeColumns();  // the date pattern may have changed
}

void DeviceDataTableView::darkModeChanged() {
    // Reloads the model without sizing columns again: the widths depend only on fonts and the date
    // pattern.
    model_->reloadData();
}

void DeviceDataTableView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Both a palette change across the application and one on this widget re-read the data.
    if (event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::PaletteChange) {
        darkModeChanged();
    }
    // Every measured width and the row height come from fonts, so a font change sizes them again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        sizeColumns();
}
