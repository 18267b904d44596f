/*
 * Keeps row labels in view column 0 and one logger column per entry of columns_, so a logger's
 * view column is always its vector index plus one. setColumn updates a column in place with header
 * and data signals, or appends one between begin/endInsertColumns; removals are bracketed by
 * begin/endRemoveColumns so attached views stay in step. Cell and header lookups go through
 * columnIdentifier and text, which give empty strings for positions out of range. layoutColumns
 * sets widths only for the columns present when it is called, and createView builds the read-only
 * view the sheets show.
 */
#include "controller/common/summary/SummaryTableModel.h"

#include <QHeaderView>
#include <QTableView>

SummaryTableModel::SummaryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The labels fix the row count, so the whole model is reset and views re-read every row rather
// than receive row insert or remove signals.
void SummaryTableModel::setLabels(const QStringList& labels) {
    beginResetModel();
    labels_ = labels;
    endResetModel();
}

// Only the label column's title changes, so only header section 0 is signalled.
void SummaryTableModel::setLabelTitle(const QString& title) {
    labelTitle_ = title;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

// A linear scan that returns the position in columns_, not the view column; setColumn never
// appends an identifier that is already present, so at most one entry matches.
int SummaryTableModel::indexOf(const QString& identifier) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].identifier == identifier) return int(i);
    }
    return -1;
}

bool SummaryTableModel::hasColumn(const QString& identifier) const {
    return indexOf(identifier) >= 0;
}

void SummaryTableModel::setColumn(const QString& identifier, const QString& title,
                                  const QStringList& texts) {
    // Example: with columns "A" and "B", setColumn("B", …) finds index 1 and signals view column
    // 2, while setColumn("C", …) finds nothing and inserts view column 3.
    const int index = indexOf(identifier);
    if (index >= 0) {
        columns_[size_t(index)].title = title;
        columns_[size_t(index)].texts = texts;
        emit headerDataChanged(Qt::Horizontal, index + 1, index + 1);
        // With no labels rowCount() is 0 and index(-1, …) would be invalid, so no dataChanged is
        // sent.
        if (!labels_.isEmpty())
            emit dataChanged(this->index(0, index + 1), this->index(rowCount() - 1, index + 1));
        return;
    }
    // Column 0 is the label column, so the new logger column lands after the existing ones.
    const int column = int(columns_.size()) + 1;
    beginInsertColumns(QModelIndex(), column, column);
    columns_.push_back({identifier, title, texts});
    endInsertColumns();
}

void SummaryTableModel::removeLoggerColumns() {
    if (columns_.empty()) return;
    // Logger columns are view columns 1 to size, removed as one block.
    beginRemoveColumns(QModelIndex(), 1, int(columns_.size()));
    columns_.clear();
    endRemoveColumns();
}

void SummaryTableModel::retainColumns(const QStringList& keep) {
    // Walking from the end keeps the indices of columns not yet checked valid after each erase;
    // each removal is signalled separately because kept columns can leave gaps between removed
    // ones.
    for (int i = int(columns_.size()) - 1; i >= 0; --i) {
        if (keep.contains(columns_[size_t(i)].identifier)) continue;
        beginRemoveColumns(QModelIndex(), i + 1, i + 1);
        columns_.erase(columns_.begin() + i);
        endRemoveColumns();
    }
}

QString SummaryTableModel::columnIdentifier(int column) const {
    if (column == 0) return labelColumn();
    if (column < 1 || column > int(columns_.size())) return QString();
    return columns_[size_t(column - 1)].identifier;
}

QStringList SummaryTableModel::columnTexts(const QString& identifier) const {
    const int index = indexOf(identifier);
    return index >= 0 ? columns_[size_t(index)].texts : QStringList();
}

QString SummaryTableModel::text(int row, const QString& identifier) const {
    // QStringList::value returns an empty string past the end, so a short column or a bad row
    // gives "" instead of failing.
    if (identifier == labelColumn()) return labels_.value(row);
    return columnTexts(identifier).value(row);
}

int SummaryTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : int(labels_.size());
}

int SummaryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size()) + 1;
}

QVariant SummaryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // The tooltip repeats the cell text, which shows texts that createView's view elides in the
    // middle.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        // A column shorter than the labels leaves its lower cells empty.
        return text(index.row(), columnIdentifier(index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        return index.column() == 0 ? QVariant(int(Qt::AlignLeft | Qt::AlignVCenter))
                                   : QVariant(int(Qt::AlignCenter));
    }
    return {};
}

QVariant SummaryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        if (section == 0) return labelTitle_;
        if (section >= 1 && section <= int(columns_.size()))
            return columns_[size_t(section - 1)].title;
        return {};
    }
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    // Lets callers read a header section's column key, "xh" for section 0.
    if (role == Qt::UserRole) return columnIdentifier(section);
    return {};
}

Qt::ItemFlags SummaryTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Not editable; selectable so that whole-row selection works.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void SummaryTableModel::layoutColumns(QTableView* view) {
    if (!view || !view->model()) return;
    view->resizeColumnToContents(0);
    // Content width plus 16, but never under 160: content 120 gives 160, content 200 gives 216.
    view->setColumnWidth(0, qMax(view->columnWidth(0) + 16, 160));
    // Counts columns at call time, so columns added later keep the view's default width until this
    // runs again.
    for (int column = 1; column < view->model()->columnCount(); ++column)
        view->setColumnWidth(column, kColumnWidth);
}

QTableView* SummaryTableModel::createView(SummaryTableModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    view->setObjectName(QStringLiteral("tableView"));
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideMiddle);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows are the font's height plus 10 and, being Fixed, never measured per row.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 10);
    view->setFocusPolicy(Qt::NoFocus);  // read-only: no focus frame on the first cell
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setHighlightSections(false);
    return view;
}
