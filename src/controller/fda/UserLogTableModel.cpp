/*
 * Serves audit entries to a table view, one row per AuditRow. Cell text is delegated to
 * AuditLogRules using the operation names and date pattern cached on the model. The type column
 * carries only an image name and a drawn coloured dot, kept in a per-name pixmap cache. Header
 * titles start as the untranslated strings below and can be replaced in place through
 * setHeaderData(). setRows() swaps the rows inside a model reset and refreshes both cached inputs,
 * so a changed date format or operation list shows from the next setRows().
 */
#include "controller/fda/UserLogTableModel.h"

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "until/UserDateFormat.h"

namespace {

// Kept as marked but untranslated UTF-8 strings; the order must match the Column enum, which the
// static_assert checks by count.
constexpr const char* kTitles[] = {translatable("类别"), translatable("时间"), translatable("用户"),
                                   translatable("操作"), translatable("详情")};
static_assert(std::size(kTitles) == UserLogTableModel::ColumnCount);

// The category marks: red for data, deep blue for loggers, light blue for users and security.
QColor imageColor(const QString& name) {
    // Any name other than the first two, including "point-blue", gets the light blue.
    if (name == QLatin1String("point-red")) return QColor(0xd9, 0x3b, 0x3b);
    if (name == QLatin1String("point-blued")) return QColor(0x1f, 0x4e, 0xa8);
    return QColor(0x5b, 0xa8, 0xf0);
}

}  // namespace

UserLogTableModel::UserLogTableModel(QObject* parent) : QAbstractTableModel(parent) {
    // Titles are decoded once here; translated titles arrive later through setHeaderData().
    for (const char* title : kTitles) titles_.append(QString::fromUtf8(title));
    operations_ = Constants::getInstance().userLogOpt();
    // Example: if UserDateFormat::pattern() returns "dd.MM.yyyy", the time cells are formatted
    // with "dd.MM.yyyy HH:mm:ss".
    dateTimePattern_ = UserDateFormat::pattern() + QStringLiteral(" HH:mm:ss");
}

QString UserLogTableModel::identifier(int column) {
    switch (column) {
        case TypeColumn:
            return AuditLogRules::kTypeColumn;
        case CreateTimeColumn:
            return AuditLogRules::kCreateTimeColumn;
        case UsernameColumn:
            return AuditLogRules::kUsernameColumn;
        case OpttypeColumn:
            return AuditLogRules::kOpttypeColumn;
        case DetailColumn:
            return AuditLogRules::kDetailColumn;
        default:
            return {};
    }
}

// A linear search over the five columns, e.g. the detail identifier gives 4 and an unknown string
// gives -1.
int UserLogTableModel::column(const QString& identifier) {
    for (int c = 0; c < ColumnCount; ++c) {
        if (UserLogTableModel::identifier(c) == identifier) return c;
    }
    return -1;
}

void UserLogTableModel::setUpTableView(QTableView* view) {
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    // The hidden vertical header still sets the row height, so a fixed 22 pixels spares the view
    // from measuring each row.
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(22);
    QHeaderView* header = view->horizontalHeader();
    // Only the detail column stretches; the other four keep the fixed widths set below.
    header->setStretchLastSection(true);
    header->resizeSection(TypeColumn, 80);
    header->resizeSection(CreateTimeColumn, 160);
    header->resizeSection(UsernameColumn, 110);
    header->resizeSection(OpttypeColumn, 150);
}

// The reset around the move makes attached views drop every old index before the new list is in
// place.
void UserLogTableModel::setRows(QList<AuditRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    operations_ = Constants::getInstance().userLogOpt();
    dateTimePattern_ = UserDateFormat::pattern() + QStringLiteral(" HH:mm:ss");
    endResetModel();
}

int UserLogTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: valid parents have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int UserLogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant UserLogTableModel::data(const QModelIndex& index, int role) const {
    // Rows past the end, as can happen while a view catches up with a reset, yield an empty value.
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const AuditRow& row = rows_[index.row()];
    // The type column has no text or tool tip, only the image name and its dot.
    if (index.column() == TypeColumn) {
        if (role == ImageNameRole) return AuditLogRules::imageName(row.type);
        if (role == Qt::DecorationRole) return image(AuditLogRules::imageName(row.type));
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        return AuditLogRules::cellText(row, identifier(index.column()), operations_,
                                       dateTimePattern_);
    }
    return {};
}

QVariant UserLogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headers and out-of-range sections fall back to the base class defaults.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    if (role == Qt::DisplayRole) return titles_[section];
    return {};
}

bool UserLogTableModel::setHeaderData(int section, Qt::Orientation orientation,
                                      const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return false;
    if (role != Qt::EditRole && role != Qt::DisplayRole) return false;
    // Only the display role is served by headerData(), so a title stored through either role is
    // shown under DisplayRole.
    titles_[section] = value.toString();
    emit headerDataChanged(orientation, section, section);
    return true;
}

// The mutable cache lets this const method store each dot once per name; later calls return the
// stored pixmap.
QPixmap UserLogTableModel::image(const QString& name) const {
    auto found = images_.constFind(name);
    if (found != images_.constEnd()) return *found;
    // A 12 by 12 transparent square with a 9 pixel circle at 1.5, 1.5, leaving a 1.5 pixel margin
    // around the dot.
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(imageColor(name));
        painter.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    }
    images_.insert(name, pixmap);
    return pixmap;
}
