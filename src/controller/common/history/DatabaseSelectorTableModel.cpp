/*
 * Backs the history picker's table. setRows() takes the fetched reads and, in one pass, works out
 * each row's alarm-off limit, stored units and signed flag into vectors that run parallel to
 * rows_, so data() only formats the cells a view asks for. Ticks are kept twice: selection_ holds
 * the ticked reads in tick order for commands, and ticked_ holds their row ids for quick lookups
 * by the check cells. Each column is described once in kColumns, and identifier() and column()
 * translate between column positions and identifier strings.
 */
#include "controller/common/history/DatabaseSelectorTableModel.h"

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "controller/common/history/DatabaseSelectorRules.h"
#include "until/UserDateFormat.h"

namespace {

// One entry per column: the identifier that cellText() and column() match on, and the header
// title, which is passed through localizedString() each time the header is drawn. An empty title
// leaves the header blank.
struct ColumnInfo {
    const char* identifier;
    const char* title;  // untranslated
};

// Indexed by the Column enum, so the entries must stay in the same order as the enum.
constexpr ColumnInfo kColumns[] = {
    {"check", ""},
    {"alarmstate", translatable("报警")},
    {"sign", translatable("签名")},
    {"name", translatable("名称")},
    {"count", translatable("记录数")},
    {"unit", translatable("单位")},
    {"tmax", translatable("最高温度")},
    {"tmin", translatable("最低温度")},
    {"hmax", translatable("最高湿度")},
    {"hmin", translatable("最低湿度")},
    {"starttime", translatable("启动时间")},
    {"savetime", translatable("保存时间")},
};
// This checks only the count, not the order: a column added to the enum without an entry here, or
// the reverse, fails to compile.
static_assert(std::size(kColumns) == DatabaseSelectorTableModel::ColumnCount);

}  // namespace

DatabaseSelectorTableModel::DatabaseSelectorTableModel(QObject* parent)
    : QAbstractTableModel(parent),
      warning_(QStringLiteral(":/images/warning.png")),
      normal_(QStringLiteral(":/images/normal.png")) {}

// Out-of-range columns, including ColumnCount itself, give an empty identifier, for which
// cellText() gives empty text.
QString DatabaseSelectorTableModel::identifier(int column) {
    if (column < 0 || column >= ColumnCount) return {};
    return QString::fromLatin1(kColumns[column].identifier);
}

// Exact, case-sensitive match. For example, "tmax" gives 6 and "TMax" gives -1.
int DatabaseSelectorTableModel::column(const QString& identifier) {
    for (int i = 0; i < ColumnCount; ++i) {
        if (identifier == QLatin1String(kColumns[i].identifier)) return i;
    }
    return -1;
}

// All derived vectors are rebuilt inside one reset, so views never see rows_ out of step with
// limits_, units_ or signed_, which data() indexes by the same row number.
void DatabaseSelectorTableModel::setRows(QList<DeviceLog> rows, QSet<QString> signedLogids) {
    beginResetModel();
    rows_ = std::move(rows);
    limits_.clear();
    signed_.clear();
    units_.clear();
    limits_.reserve(rows_.size());
    signed_.reserve(rows_.size());
    units_.reserve(rows_.size());
    for (const DeviceLog& row : rows_) {
        limits_.push_back(DatabaseSelectorRules::alarmOffLimit(row.config));
        DatabaseSelectorRules::StoredUnits units;
        // The reader is asked only about rows that mayHoldCelsius() accepts. Its answer is cached
        // by row id in knownUnits_, which is never cleared, so refiltering does not read the same
        // archive twice. Other rows keep the default all-false units.
        if (unitsReader_ && DatabaseSelectorRules::mayHoldCelsius(row)) {
            const auto known = knownUnits_.constFind(row.rowId);
            if (known != knownUnits_.constEnd()) {
                units = *known;
            } else {
                units = unitsReader_(row);
                knownUnits_.insert(row.rowId, units);
            }
        }
        units_.push_back(units);
        // A read without a logid is never shown as signed.
        signed_.push_back(row.logid && signedLogids.contains(*row.logid));
    }
    // The old ticks may name rows that are no longer listed, so they are dropped with the reset.
    selection_.clear();
    ticked_.clear();
    // The pattern is read again on each setRows(), so a changed date-format setting shows on the
    // next filter.
    dateTimePattern_ = UserDateFormat::pattern() + QStringLiteral(" HH:mm:ss");
    endResetModel();
}

bool DatabaseSelectorTableModel::isTicked(int row) const {
    return row >= 0 && row < rows_.size() && ticked_.contains(rows_.at(row).rowId);
}

// selection_ and ticked_ are flipped together so they always hold the same rows. Only this row's
// tick cell is repainted.
void DatabaseSelectorTableModel::toggle(int row) {
    if (row < 0 || row >= rows_.size()) return;
    const DeviceLog& log = rows_.at(row);
    DatabaseSelectorRules::toggle(selection_, log);
    if (ticked_.contains(log.rowId)) {
        ticked_.remove(log.rowId);
    } else {
        ticked_.insert(log.rowId);
    }
    const QModelIndex cell = index(row, CheckColumn);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

// When on, selection_ takes rows_ whole, so the tick order is the list order. One dataChanged then
// covers the whole check column.
void DatabaseSelectorTableModel::selectAll(bool on) {
    selection_.clear();
    ticked_.clear();
    if (on) {
        selection_ = rows_;
        for (const DeviceLog& row : rows_) ticked_.insert(row.rowId);
    }
    checksChanged();
}

void DatabaseSelectorTableModel::checksChanged() {
    // An empty list has no valid index to report.
    if (rows_.isEmpty()) return;
    emit dataChanged(index(0, CheckColumn), index(static_cast<int>(rows_.size()) - 1, CheckColumn),
                     {Qt::CheckStateRole});
}

int DatabaseSelectorTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int DatabaseSelectorTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The check, alarm and sign columns answer only their own roles; every other column goes through
// the shared text path below. The row bound guards against an index from a view that has not yet
// caught up with a reset.
QVariant DatabaseSelectorTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const int row = index.row();
    const DeviceLog& log = rows_.at(row);
    switch (index.column()) {
        case CheckColumn:
            if (role == Qt::CheckStateRole) return isTicked(row) ? Qt::Checked : Qt::Unchecked;
            return {};
        case AlarmStateColumn:
            if (role == Qt::DecorationRole) return log.alarmState != 0 ? warning_ : normal_;
            if (role == Qt::ToolTipRole) {
                return log.alarmState != 0 ? localizedString("报警") : localizedString("正常");
            }
            return {};
        case SignColumn:
            if (role == Qt::CheckStateRole) return signed_[row] ? Qt::Checked : Qt::Unchecked;
            return {};
        default:
            break;
    }
    // Display and tooltip give the same text, so a clipped value can still be read by hovering.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return DatabaseSelectorRules::cellText(log, identifier(index.column()), limits_[row],
                                               dateTimePattern_, units_[row]);
    }
    if (role == Qt::TextAlignmentRole) {
        // Count through hmin are right aligned as numbers, except unit. With the enum values that
        // is columns 4 and 6 to 9.
        const bool number = index.column() >= CountColumn && index.column() <= HMinColumn &&
                            index.column() != UnitColumn;
        return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
    }
    return {};
}

// Any check-state write on the check column flips the tick whatever value is sent, so sending
// Checked to an already ticked row unticks it.
bool DatabaseSelectorTableModel::setData(const QModelIndex& index, const QVariant&, int role) {
    if (!index.isValid() || index.column() != CheckColumn || role != Qt::CheckStateRole) {
        return false;
    }
    toggle(index.row());
    return true;
}

// Only the check column is user-checkable, and no column is editable.
Qt::ItemFlags DatabaseSelectorTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == CheckColumn) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Vertical headers and other roles go to the base class.
QVariant DatabaseSelectorTableModel::headerData(int section, Qt::Orientation orientation,
                                                int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (section < 0 || section >= ColumnCount) return {};
    const char* title = kColumns[section].title;
    return *title ? localizedString(title) : QString();
}
