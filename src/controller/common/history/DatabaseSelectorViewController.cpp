/*
 * Runs the history dialog. It lists saved reads newest first, narrows them by a date range and an
 * alarm-only box, and either hands the chosen reads to its delegate or deletes them. Every filter
 * change ends in filterData(), which fetches all reads again, passes them through
 * DatabaseSelectorRules::filtered() and resets the model through showList(); that also clears the
 * ticks and the select-all box. Commands act on the ticked rows, or on the highlighted row when
 * nothing is ticked, and the rules class decides refusals and delete rights. A deletion commits in
 * one write, then the list refreshes and audit entries are written.
 */
#include "controller/common/history/DatabaseSelectorViewController.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "base/DateHelper.h"
#include "base/StringHelper.h"
#include "controller/common/history/DatabaseSelectDelegate.h"
#include "controller/common/history/DatabaseSelectorRules.h"
#include "controller/common/history/DatabaseSelectorTableModel.h"
#include "controller/common/tables/DatePicker.h"
#include "controller/fda/SessionGuard.h"
#include "controller/fda/UserRights.h"
#include "devices/Device.h"
#include "model/DeviceLabel.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// The audit operation type and category of a deletion of saved reads.
constexpr int kDeleteRecordOperation = 21;
constexpr int kDataCategory = 1;

}  // namespace

// buildLayout() must run first: viewDidLoad() fills the pickers and the model that it creates.
DatabaseSelectorViewController::DatabaseSelectorViewController(Database& database, QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("DatabaseSelectorViewController"));
    buildLayout();
    viewDidLoad();
}

DatabaseSelectorViewController::~DatabaseSelectorViewController() = default;

void DatabaseSelectorViewController::buildLayout() {
    resize(1000, 600);

    radio1_ = new QRadioButton(localizedString("最近一个月"), this);
    radio1_->setObjectName(QStringLiteral("radio1"));
    radio3_ = new QRadioButton(localizedString("最近三个月"), this);
    radio3_->setObjectName(QStringLiteral("radio3"));
    radio6_ = new QRadioButton(localizedString("最近六个月"), this);
    radio6_->setObjectName(QStringLiteral("radio6"));
    radioAll_ = new QRadioButton(localizedString("全部"), this);
    radioAll_->setObjectName(QStringLiteral("radioAll"));
    startTime_ = DatePicker::create(this, QStringLiteral("startTime"), 170);
    endTime_ = DatePicker::create(this, QStringLiteral("endTime"), 170);
    checkBox1_ = new QCheckBox(localizedString("只显示报警数据"), this);
    checkBox1_->setObjectName(QStringLiteral("checkBox1"));

    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    for (QRadioButton* radio : {radio1_, radio3_, radio6_, radioAll_}) {
        filters->addWidget(radio);
        // Each radio passes itself, so onRadio() can tell which range to apply.
        connect(radio, &QRadioButton::clicked, this, [this, radio] { onRadio(radio); });
    }
    filters->addSpacing(8);
    filters->addWidget(new QLabel(localizedString("起始时间"), this));
    filters->addWidget(startTime_);
    filters->addWidget(new QLabel(localizedString("结束时间"), this));
    filters->addWidget(endTime_);
    filters->addSpacing(8);
    filters->addWidget(checkBox1_);
    filters->addStretch(1);

    model_ = new DatabaseSelectorTableModel(this);
    // A serial logger set to Fahrenheit may have stored Celsius summary values; its model,
    // which decides, is in the read's archive.
    model_->setStoredUnitsReader([this](const DeviceLog& row) {
        // Only this row's archive blob is fetched, since list fetches leave it out. A missing blob
        // or a failed unarchive gives the default units, so the values show as stored.
        const std::optional<QByteArray> data = database_.fetchBlob<DeviceLog>(row.rowId, "data");
        const std::shared_ptr<Device> device = data ? Device::unarchive(*data) : nullptr;
        return device ? DatabaseSelectorRules::storedUnits(*device)
                      : DatabaseSelectorRules::StoredUnits{};
    });
    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setModel(model_);
    // The single row selection feeds highlightedRow(), the fallback when nothing is ticked. Ticks
    // go through the check state, so no editor is needed.
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView_->setAlternatingRowColors(true);
    tableView_->setWordWrap(false);
    tableView_->verticalHeader()->hide();
    tableView_->verticalHeader()->setDefaultSectionSize(tableView_->fontMetrics().height() + 8);
    connect(tableView_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Quick clicks on the tick box tick and untick; they open nothing.
        if (index.column() != DatabaseSelectorTableModel::CheckColumn) openRow(index.row());
    });
    QHeaderView* header = tableView_->horizontalHeader();
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    // Wide enough for "Fahrenheit (℉)" and a date with seconds; the save time takes the rest.
    const std::pair<int, int> widths[] = {
        {DatabaseSelectorTableModel::CheckColumn, 28},
        {DatabaseSelectorTableModel::AlarmStateColumn, 40},
        {DatabaseSelectorTableModel::SignColumn, 40},
        {DatabaseSelectorTableModel::NameColumn, 136},
        {DatabaseSelectorTableModel::CountColumn, 64},
        {DatabaseSelectorTableModel::UnitColumn, 100},
        {DatabaseSelectorTableModel::TMaxColumn, 70},
        {DatabaseSelectorTableModel::TMinColumn, 70},
        {DatabaseSelectorTableModel::HMaxColumn, 70},
        {DatabaseSelectorTableModel::HMinColumn, 70},
        {DatabaseSelectorTableModel::StartTimeColumn, 136},
    };
    // A translated header may be longer than the figures below it: it is never cut.
    for (const auto& [column, width] : widths)
        tableView_->setColumnWidth(column, std::max(width, header->sectionSizeHint(column)));
    // Nor is a unit's translated name ("Grados Fahrenheit (℉)").
    int unitWidth = tableView_->columnWidth(DatabaseSelectorTableModel::UnitColumn);
    // The column fits the widest unit name whatever the rows hold. For example, a name 150 pixels
    // wide gives 166, which beats the 100 minimum.
    for (const QString& unit : DatabaseSelectorRules::unitTexts())
        unitWidth = std::max(unitWidth, tableView_->fontMetrics().horizontalAdvance(unit) + 16);
    tableView_->setColumnWidth(DatabaseSelectorTableModel::UnitColumn, unitWidth);
    // Room for every column and a whole save time, whatever the language.
    int tableWidth = 0;
    // This sums the sized columns and adds 150 for the stretched save-time column, which has no
    // entry in widths. For example, columns summing to 900 give 1050, plus 60 gives 1110, so the
    // 1000-wide dialog grows to 1110.
    for (const auto& [column, width] : widths) tableWidth += tableView_->columnWidth(column);
    tableWidth += 150;
    if (tableWidth + 60 > width()) resize(tableWidth + 60, height());

    checkBox2_ = new QCheckBox(localizedString("全选"), this);
    checkBox2_->setObjectName(QStringLiteral("checkBox2"));
    deleteButton_ = new QPushButton(localizedString("删除"), this);
    deleteButton_->setObjectName(QStringLiteral("deleteButton"));
    cancelButton_ = new QPushButton(localizedString("取消"), this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    viewButton_ = new QPushButton(localizedString("查看"), this);
    viewButton_->setObjectName(QStringLiteral("viewButton"));
    viewButton_->setDefault(true);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(checkBox2_);
    bottom->addStretch(1);
    bottom->addWidget(deleteButton_);
    bottom->addWidget(cancelButton_);
    bottom->addWidget(viewButton_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);
    layout->addLayout(filters);
    layout->addWidget(tableView_, 1);
    layout->addLayout(bottom);

    // Every picker edit refilters at once. setRange() blocks these signals, so a range set by code
    // does not trigger them.
    connect(startTime_, &QDateTimeEdit::dateTimeChanged, this,
            &DatabaseSelectorViewController::dateChange);
    connect(endTime_, &QDateTimeEdit::dateTimeChanged, this,
            &DatabaseSelectorViewController::dateChange);
    // clicked fires only on user action, unlike toggled, so showList() unchecking checkBox2_ does
    // not call selAll().
    connect(checkBox1_, &QCheckBox::clicked, this, &DatabaseSelectorViewController::filterData);
    connect(checkBox2_, &QCheckBox::clicked, this, &DatabaseSelectorViewController::selAll);
    connect(deleteButton_, &QPushButton::clicked, this, &DatabaseSelectorViewController::delRecord);
    connect(cancelButton_, &QPushButton::clicked, this, &DatabaseSelectorViewController::cancel);
    connect(viewButton_, &QPushButton::clicked, this, &DatabaseSelectorViewController::viewDetail);
}

void DatabaseSelectorViewController::viewDidLoad() {
    setWindowTitle(localizedString("历史数据"));
    QList<DeviceLog> rows = fetchAll();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The pickers start at the span of the stored reads. With newest-first sorting, the last row
    // is the oldest and the first is the newest; reads without a time fall back to now.
    if (rows.isEmpty()) {
        setRange(now, now);
    } else {
        setRange(rows.last().logTime.value_or(now), rows.first().logTime.value_or(now));
    }
    // The signature column belongs to compliance mode.
    tableView_->setColumnHidden(DatabaseSelectorTableModel::SignColumn,
                                !Constants::isComplianceMode());
    // Every saved read is listed at opening; the filter runs when the user changes a choice.
    showList(std::move(rows));
    // The list has the keyboard at opening: the arrow keys pick a read, Return views it.
    tableView_->setFocus(Qt::OtherFocusReason);
}

// Newest first by logTime and without the bulky columns, so listing stays light; an archive is
// read per row only when its units must be learnt.
QList<DeviceLog> DatabaseSelectorViewController::fetchAll() const {
    return database_.fetch<DeviceLog>(
        DeviceLog::fetchRequest().sorted("logTime", false).withoutBulky());
}

void DatabaseSelectorViewController::showList(QList<DeviceLog> rows) {
    // One fetch of the signatures for the whole list.
    QSet<QString> signedLogids;
    // All labels are fetched once and only their logids kept, so setRows() marks each row with one
    // set lookup instead of a query per row.
    for (const DeviceLabel& label : database_.fetch<DeviceLabel>(DeviceLabel::fetchRequest())) {
        if (label.logid) signedLogids.insert(*label.logid);
    }
    model_->setRows(std::move(rows), std::move(signedLogids));
    // The selection is empty again, so is the select-all box.
    checkBox2_->setChecked(false);
}

void DatabaseSelectorViewController::setRange(const QDateTime& start, const QDateTime& end) {
    // Setting both pickers is one change: the filter runs once, by the caller.
    const QSignalBlocker blockStart(startTime_);
    const QSignalBlocker blockEnd(endTime_);
    // The pickers show local time, so the UTC values are converted here; filterData() converts
    // them back.
    startTime_->setDateTime(start.toLocalTime());
    endTime_->setDateTime(end.toLocalTime());
}

const QList<DeviceLog>& DatabaseSelectorViewController::logList() const {
    return model_->rows();
}

const QList<DeviceLog>& DatabaseSelectorViewController::selectedLogList() const {
    return model_->selection();
}

// A current index alone is not enough: its row must also be selected, so a cleared selection
// yields nothing even when a current cell remains.
std::optional<DeviceLog> DatabaseSelectorViewController::highlightedRow() const {
    const QModelIndex current = tableView_->selectionModel()->currentIndex();
    if (!current.isValid() || !tableView_->selectionModel()->isRowSelected(current.row()))
        return std::nullopt;
    // Guards against a current index left over from before a model reset.
    if (current.row() < 0 || current.row() >= model_->rows().size()) return std::nullopt;
    return model_->rows().at(current.row());
}

void DatabaseSelectorViewController::openRow(int row) {
    if (row < 0 || row >= model_->rows().size()) return;
    // A double click opens the row under the pointer, whatever is ticked.
    openSelection({model_->rows().at(row)});
}

// Ticked rows win; without any, the highlighted row is used. The list may be empty, and refusal()
// decides what that means.
void DatabaseSelectorViewController::viewDetail() {
    openSelection(DatabaseSelectorRules::effectiveSelection(model_->selection(), highlightedRow()));
}

// Refusal texts come untranslated from the rules and are translated here. Without a delegate, an
// accepted selection goes nowhere and the dialog stays open.
void DatabaseSelectorViewController::openSelection(const QList<DeviceLog>& selection) {
    if (const auto refusal = DatabaseSelectorRules::refusal(selection)) {
        ViewControllerHelper::showWarning(this, localizedString("提示"), localizedString(*refusal));
        return;
    }
    if (delegate_) delegate_->didDatabaseSelected(selection);
}

void DatabaseSelectorViewController::delRecord() {
    // This first check runs before any prompt, against the current user and compliance mode;
    // deleteRows() checks again when the deletion commits.
    if (!DatabaseSelectorRules::mayDelete(Constants::getInstance().currentUser(),
                                          Constants::isComplianceMode())) {
        ViewControllerHelper::showWarning(this, localizedString("提示"),
                                          localizedString("您没有删除数据权限"));
        return;
    }
    // The rows the user confirms are the rows ticked now (or the highlighted one).
    const QList<DeviceLog> rows =
        DatabaseSelectorRules::effectiveSelection(model_->selection(), highlightedRow());
    if (rows.isEmpty()) {
        ViewControllerHelper::showAlert(this, localizedString("删除"),
                                        localizedString("请选择需要删除的数据"));
        return;
    }
    // The confirmation answers later through a callback. The QPointer turns null if the dialog is
    // destroyed meanwhile, and the rows are captured by value, so later tick changes do not alter
    // what gets deleted.
    QPointer<DatabaseSelectorViewController> self(this);
    ViewControllerHelper::showDestructiveConfirmAlert(
        this, localizedString("删除确认"), localizedString("是否删除选中的数据?"),
        [self, rows](int response) {
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            self->deleteRows(rows);
        });
}

void DatabaseSelectorViewController::deleteRows(const QList<DeviceLog>& rows) {
    // The right as it stands when the deletion commits, not when the window opened.
    if (!SessionGuard::allowsNow(UserRights::AuthDeleteData)) {
        ViewControllerHelper::showWarning(this, localizedString("提示"),
                                          localizedString("您没有删除数据权限"));
        return;
    }
    // All rows or none. A row another window deleted meanwhile is simply gone already.
    const bool saved = database_.saveAndWait([&rows](WriteContext& context) {
        // The block always returns true; only saveAndWait's result says whether the removal was
        // stored.
        for (const DeviceLog& row : rows) context.remove<DeviceLog>(row.rowId);
        return true;
    });
    if (!saved) {
        ViewControllerHelper::showWarning(this, localizedString("提示"),
                                          localizedString("删除数据失败"));
        return;
    }
    // Refiltering with the current controls reloads the list without the deleted rows and clears
    // the ticks.
    filterData();
    // Recorded once the deletion is stored, so the trail never tells of a deletion that failed.
    QString detail = localizedString("删除了%d个数据");
    // The count goes in by plain text replacement of the marker, not printf formatting. For
    // example, three rows put "3" in its place.
    detail.replace(QLatin1String("%d"), QString::number(rows.size()));
    Constants::addLog(kDeleteRecordOperation, kDataCategory, detail);
    // Each deleted read by name, with the signatures it carried (they stay in the store).
    for (const DeviceLog& row : rows) {
        QStringList signatures;
        // Each signature is written as username/label, with missing parts left empty. For example,
        // two labels give "a/x, b/y".
        for (const DeviceLabel& label : database_.fetchWhere<DeviceLabel>(
                 QStringLiteral("logid"), row.logid.value_or(QString())))
            signatures << label.username.value_or(QString()) + QLatin1Char('/') +
                              label.label.value_or(QString());
        Constants::addLog(kDeleteRecordOperation, kDataCategory,
                          StringHelper::format(localizedString("删除数据%@,签名:%@"),
                                               {row.logid.value_or(QString()),
                                                signatures.isEmpty() ? localizedString("无")
                                                                     : signatures.join(", ")}));
    }
}

// reject() closes through done(), so the cleanup there also runs on cancel.
void DatabaseSelectorViewController::cancel() {
    reject();
}

void DatabaseSelectorViewController::done(int result) {
    QDialog::done(result);
    // A dialog set to delete itself on close empties its model right after closing, before it is
    // destroyed.
    if (testAttribute(Qt::WA_DeleteOnClose)) model_->setRows({}, {});
}

// Ticks every listed row in list order, or unticks them all.
void DatabaseSelectorViewController::selAll(bool on) {
    model_->selectAll(on);
}

void DatabaseSelectorViewController::onRadio(QRadioButton* sender) {
    // Only the four range radios are accepted.
    if (sender != radio1_ && sender != radio3_ && sender != radio6_ && sender != radioAll_) return;
    sender->setChecked(true);  // the four are exclusive: the others go off
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (sender == radioAll_) {
        const QList<DeviceLog> rows = fetchAll();
        if (rows.isEmpty()) {
            setRange(now, now);
        } else {
            setRange(rows.last().logTime.value_or(now), rows.first().logTime.value_or(now));
        }
    } else {
        // Month ranges end now and start the given number of calendar months earlier, counted by
        // DateHelper. For example, radio3 starts three months before the current moment. "All"
        // spans the stored reads, as the opening does.
        const int months = sender == radio1_ ? 1 : sender == radio3_ ? 3 : 6;
        setRange(DateHelper::dateByAdd(now, -months, DateHelper::kUnitMonth), now);
    }
    filterData();
}

// Always refetches the whole store, so reads saved or deleted elsewhere appear. The pickers' local
// times go back to UTC for comparison with the stored save times.
void DatabaseSelectorViewController::filterData() {
    showList(DatabaseSelectorRules::filtered(fetchAll(), checkBox1_->isChecked(),
                                             startTime_->dateTime().toUTC(),
                                             endTime_->dateTime().toUTC()));
}

void DatabaseSelectorViewController::dateChange() {
    filterData();
}
