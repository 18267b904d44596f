/*
 * Shows the audit trail in a dialog: filter controls, a table fed by UserLogTableModel, and a red
 * bar for chain findings that stays hidden until needed. buildLayout() creates the widgets, and
 * viewDidLoad() fills their defaults and runs the first query. refresh() turns the controls into
 * an AuditLogFilter through currentFilter(), fetches the UserLog entries into logList_, passes
 * them to the model as AuditRows, then checks the whole trail and sets the bar. showBreak() widens
 * the controls to reach the entry the bar names, runs refresh() again and selects that entry by
 * its index in logList_.
 */
#include "controller/fda/LogController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/common/tables/DatePicker.h"
#include "controller/fda/UserLogTableModel.h"
#include "model/SystemUser.h"
#include "until/audit/AuditTrail.h"
#include "until/widgets/ViewControllerHelper.h"

// database_ is a reference, so the store passed in must outlive the dialog.
LogController::LogController(Database& database, QWidget* parent)
    : QDialog(parent), database_(database) {
    setObjectName(QStringLiteral("LogController"));
    setWindowTitle(QString::fromUtf8(translatable("审计追踪")));
    // buildLayout() must run first, because viewDidLoad() fills the widgets it creates.
    buildLayout();
    viewDidLoad();
}

LogController::~LogController() = default;

void LogController::buildLayout() {
    startTime_ = DatePicker::create(this, QStringLiteral("startTime"));
    endTime_ = DatePicker::create(this, QStringLiteral("endTime"));

    check1_ = new QCheckBox(QString::fromUtf8(translatable("用户管理")), this);
    check2_ = new QCheckBox(QString::fromUtf8(translatable("数据操作")), this);
    check3_ = new QCheckBox(QString::fromUtf8(translatable("设备事件")), this);
    // All three categories start switched on, so the first query leaves none out.
    for (QCheckBox* box : {check1_, check2_, check3_}) box->setChecked(true);
    check1_->setObjectName(QStringLiteral("check1"));
    check2_->setObjectName(QStringLiteral("check2"));
    check3_->setObjectName(QStringLiteral("check3"));

    opttype_ = new QComboBox(this);
    opttype_->setObjectName(QStringLiteral("opttype"));
    opttype_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    username_ = new QComboBox(this);
    username_->setObjectName(QStringLiteral("username"));
    username_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    queryButton_ = new QPushButton(QString::fromUtf8(translatable("查询")), this);
    queryButton_->setObjectName(QStringLiteral("query"));
    // Enter anywhere in the dialog runs the query.
    queryButton_->setDefault(true);
    connect(queryButton_, &QPushButton::clicked, this, &LogController::refresh);

    model_ = new UserLogTableModel(this);
    tableView_ = new QTableView(this);
    tableView_->setObjectName(QStringLiteral("tableView"));
    tableView_->setModel(model_);
    // The view is set up only after the model is attached to it.
    UserLogTableModel::setUpTableView(tableView_);

    auto* range = new QHBoxLayout;
    range->addWidget(new QLabel(QString::fromUtf8(translatable("起始时间")), this));
    range->addWidget(startTime_);
    range->addSpacing(12);
    range->addWidget(new QLabel(QString::fromUtf8(translatable("结束时间")), this));
    range->addWidget(endTime_);
    range->addSpacing(12);
    range->addWidget(check1_);
    range->addWidget(check2_);
    range->addWidget(check3_);
    range->addStretch();

    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QString::fromUtf8(translatable("操作")), this));
    choices->addWidget(opttype_);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(QString::fromUtf8(translatable("用户")), this));
    choices->addWidget(username_);
    choices->addStretch();
    choices->addWidget(queryButton_);

    chainBar_ = new QWidget(this);
    chainBar_->setObjectName(QStringLiteral("chainBar"));
    // The bar and its label share one colour; refresh() shows the bar only when there is text to
    // show.
    chainBar_->setAutoFillBackground(true);
    chainBar_->setStyleSheet(QStringLiteral("#chainBar { background: #c0392b; }"));
    chainStatus_ = new QLabel(chainBar_);
    chainStatus_->setObjectName(QStringLiteral("chainStatus"));
    chainStatus_->setWordWrap(true);
    // The finding can be selected and copied with the mouse.
    chainStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    chainStatus_->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #c0392b; font-weight: bold; "
                       "padding: 6px; }"));
    showBreak_ = new QPushButton(QString::fromUtf8(translatable("显示该记录")), chainBar_);
    showBreak_->setObjectName(QStringLiteral("showBreak"));
    connect(showBreak_, &QPushButton::clicked, this, &LogController::showBreak);
    auto* bar = new QHBoxLayout(chainBar_);
    bar->setContentsMargins(0, 0, 6, 0);
    bar->addWidget(chainStatus_, 1);
    bar->addWidget(showBreak_);
    chainBar_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chainBar_);
    layout->addLayout(range);
    layout->addLayout(choices);
    // Stretch factor 1 gives the table all extra height.
    layout->addWidget(tableView_, 1);
    resize(980, 600);
}

void LogController::viewDidLoad() {
    // The interface texts first: the pop-ups filled below hold names, not texts to translate.
    ViewControllerHelper::localized(this);

    const auto [start, end] = AuditLogRules::defaultRange(QDate::currentDate());
    startTime_->setDateTime(start);
    endTime_->setDateTime(end);

    username_->clear();
    // This entry carries no data; currentFilter() treats index 0 as no user filter.
    username_->addItem(localizedString("所有用户"));
    for (const QString& name : AuditLogRules::userNames(database_.fetchAll<SystemUser>())) {
        // The name is both the shown text and the item data.
        username_->addItem(name, name);
    }
    username_->setCurrentIndex(0);

    opttype_->clear();
    for (const UserLogOperation& operation : Constants::getInstance().userLogOpt()) {
        opttype_->addItem(operation.name, operation.value);
    }
    // Index 0 is whatever operation Constants lists first.
    opttype_->setCurrentIndex(0);

    refresh();
}

AuditLogFilter LogController::currentFilter() const {
    AuditLogFilter filter;
    filter.startTime = startTime_->dateTime();
    filter.endTime = endTime_->dateTime();
    filter.check1 = check1_->isChecked();
    filter.check2 = check2_->isChecked();
    filter.check3 = check3_->isChecked();
    // An empty box has index -1, which gives operation type 0.
    filter.opttype = opttype_->currentIndex() >= 0 ? opttype_->currentData().toInt() : 0;
    // The name travels in the item's data, so an account called like an interface text is
    // still found by its own name.
    if (username_->currentIndex() > 0) filter.username = username_->currentData().toString();
    return filter;
}

void LogController::refresh() {
    // logList_ is replaced as a whole; the table shows nothing older than this query.
    logList_ = database_.fetch<UserLog>(AuditLogRules::fetchRequest(currentFilter()));
    QList<AuditRow> rows;
    rows.reserve(logList_.size());
    // Rows are added in logList_'s order, so table row n is logList_[n], which showBreak() depends
    // on.
    for (const UserLog& entry : logList_) rows.append(AuditRow::fromUserLog(entry));
    model_->setRows(std::move(rows));

    // The whole trail is checked, not only the rows the filter shows: a change anywhere counts.
    // A finding recorded earlier (rows cut off the end) stays on show once the trail has grown
    // past it.
    const std::optional<AuditChain::Break> broken = AuditTrail::verify(database_);
    // A recorded finding has text but no row id, so the show button is hidden while the bar is
    // shown.
    breakRowId_ = broken ? broken->rowId : 0;
    QString text = broken ? AuditTrail::describe(*broken) : AuditTrail::recordedFinding();
    // Without a finding, what this run could not check (the keyring did not answer) is said.
    if (text.isEmpty()) text = AuditTrail::notice();
    chainStatus_->setText(text);
    // Example: no break, no recorded finding and an empty notice give empty text, and the label
    // and the whole bar are hidden.
    chainStatus_->setVisible(!text.isEmpty());
    showBreak_->setVisible(breakRowId_ > 0);
    chainBar_->setVisible(!text.isEmpty());
}

void LogController::showBreak() {
    // Nothing to show when no break was found by the last refresh().
    if (breakRowId_ <= 0) return;
    const qint64 wanted = breakRowId_;
    std::optional<QDateTime> when;
    // Scans the whole trail for the entry's creation time; if it is not found, the fixed early
    // start below is used.
    for (const UserLog& row : database_.fetch<UserLog>(UserLog::fetchRequest())) {
        if (row.rowId == wanted) {
            when = row.createTime;
            break;
        }
    }
    // Every category, operation and user, from the entry's day on.
    QDateTime start(QDate(2000, 1, 1), QTime(0, 0));
    // An entry created mid-afternoon local time gives a start at midnight of that local day.
    if (when) start = QDateTime(when->toLocalTime().date(), QTime(0, 0));
    startTime_->setDateTime(start);
    // An end that still lies in the future is kept; only one already past is moved forward.
    if (endTime_->dateTime() < QDateTime::currentDateTime())
        endTime_->setDateTime(AuditLogRules::defaultRange(QDate::currentDate()).second);
    for (QCheckBox* box : {check1_, check2_, check3_}) box->setChecked(true);
    opttype_->setCurrentIndex(0);
    username_->setCurrentIndex(0);
    refresh();
    // If the entry is not in the new list, nothing is selected.
    for (int row = 0; row < logList_.size(); ++row) {
        if (logList_.at(row).rowId != wanted) continue;
        tableView_->selectRow(row);
        tableView_->scrollTo(model_->index(row, 0));
        return;
    }
}
