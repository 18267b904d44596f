/*
 * Pairs an account table with a table of signature meanings whose first column holds one check box
 * per meaning. Selecting an account loads its UserSign grants, and reloadLabels ticks the matching
 * boxes. A box the user changes reaches labelItemChanged and setGrant, which ask SessionGuard,
 * write or remove the grant, log it and redraw from the store. Adding or editing opens a
 * LabelController sheet whose labelChanged signal reloads the meanings. Deleting confirms first,
 * then removes the meaning and every grant of it, and filling_ keeps the redraw's own tick changes
 * from being taken as the user's.
 */
#include "controller/fda/SignController.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/StringHelper.h"
#include "controller/fda/AccountTable.h"
#include "controller/fda/LabelController.h"
#include "controller/fda/SessionGuard.h"
#include "model/Database.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// Operation codes passed to Constants::addLog with kLogTypeUser for the two changes this page
// logs.
constexpr int kOptUserSign = 11;     // "修改用户签注"
constexpr int kOptDeleteLabel = 12;  // "删除签注"
constexpr int kLogTypeUser = 0;

// Enabled and selectable but neither editable nor checkable, so no click changes these cells.
QTableWidgetItem* readOnlyItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

QTableWidget* makeTable(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(0, int(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}
}  // namespace

SignController::SignController(QWidget* parent) : QWidget(parent) {
    tableView_ = new AccountTable(
        {localizedString("用户名"), localizedString("姓名"), localizedString("职位"),
         localizedString("类型"), localizedString("状态")},
        this);
    // The check column has no title and only takes the width of its box; the meaning column, being
    // last, stretches.
    tableView1_ = makeTable(this, {QString(), localizedString("签注")});
    tableView1_->horizontalHeader()->setSectionResizeMode(kCheckColumn,
                                                          QHeaderView::ResizeToContents);
    addBtn_ = new QPushButton(localizedString("新增"), this);
    editBtn_ = new QPushButton(localizedString("编辑"), this);
    delBtn_ = new QPushButton(localizedString("删除"), this);
    // Edit and delete stay off until a meaning is selected; the selection handler below switches
    // them.
    editBtn_->setEnabled(false);
    delBtn_->setEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addBtn_);
    buttons->addWidget(editBtn_);
    buttons->addWidget(delBtn_);
    buttons->addStretch();
    auto* labels = new QVBoxLayout;
    labels->addWidget(tableView1_);
    labels->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(tableView_, 3);
    layout->addLayout(labels, 2);

    // Only selections the user makes arrive here: loadUser blocks this table's signals while
    // refilling and calls loadUserLabel itself.
    connect(tableView_, &QTableWidget::itemSelectionChanged, this, &SignController::loadUserLabel);
    connect(tableView1_, &QTableWidget::itemSelectionChanged, this, [this] {
        const bool selected = selectedLabel().has_value();
        editBtn_->setEnabled(selected);
        delBtn_->setEnabled(selected);
    });
    // itemChanged also fires for the ticks that reloadLabels sets, which is why labelItemChanged
    // tests filling_.
    connect(tableView1_, &QTableWidget::itemChanged, this, &SignController::labelItemChanged);
    connect(addBtn_, &QPushButton::clicked, this, &SignController::addLabel);
    connect(editBtn_, &QPushButton::clicked, this, &SignController::editLabel);
    connect(delBtn_, &QPushButton::clicked, this, &SignController::delLabel);

    // Meanings are loaded before the accounts because loadUser selects row 0 and draws that
    // account's ticks against labelList_.
    loadLabel();
    loadUser();
    tableView_->reloadWhenAccountsAdded([this] { loadUser(); });
    ViewControllerHelper::localized(this);
}

std::optional<SystemUser> SignController::selectedUser() const {
    return tableView_->selectedUser();
}

// Rows are drawn in labelList_ order, so the selected row indexes the list directly; a row past
// its end, left by a selection not yet redrawn, gives nothing.
std::optional<SignLabel> SignController::selectedLabel() const {
    const QList<QTableWidgetSelectionRange> ranges = tableView1_->selectedRanges();
    if (ranges.isEmpty()) return std::nullopt;
    const int row = ranges.first().topRow();
    if (row < 0 || row >= labelList_.size()) return std::nullopt;
    return labelList_.at(row);
}

void SignController::loadUser() {
    tableView_->fetchAccounts();
    // Clearing, refilling and selecting row 0 must not each reload the grants; the single
    // loadUserLabel at the end does it once.
    const QSignalBlocker blocker(tableView_);
    tableView_->clearSelection();
    tableView_->setRowCount(int(tableView_->accounts().size()));
    for (int row = 0; row < tableView_->accounts().size(); ++row) {
        const SystemUser& user = tableView_->accounts().at(row);
        tableView_->setItem(row, 0, readOnlyItem(user.username.value_or(QString())));
        tableView_->setItem(row, 1, readOnlyItem(user.name.value_or(QString())));
        tableView_->setItem(row, 2, readOnlyItem(user.position.value_or(QString())));
        tableView_->setItem(row, 3,
                            readOnlyItem(localizedString(user.type == 0 ? "管理员" : "普通用户")));
        tableView_->setItem(row, 4,
                            readOnlyItem(localizedString(user.status == 0 ? "正常" : "锁定")));
    }
    if (!tableView_->accounts().isEmpty()) tableView_->selectRow(0);
    loadUserLabel();
}

void SignController::loadLabel() {
    labelList_ = Database::sharedInstance().fetchAll<SignLabel>();
    reloadLabels();
}

void SignController::loadUserLabel() {
    const std::optional<SystemUser> user = selectedUser();
    // With no account selected, the grants and ticks are left as they were.
    if (!user) return;
    userLabel_ = Database::sharedInstance().fetchWhere<UserSign>(
        QStringLiteral("username"), user->username.value_or(QString()));
    reloadLabels();
}

void SignController::didLabelChange() {
    loadLabel();
}

void SignController::reloadLabels() {
    filling_ = true;
    // Captured before the rows change, so the selection can be dropped afterwards if its meaning
    // is no longer in the list.
    const std::optional<SignLabel> selected = selectedLabel();
    const bool hasUser = selectedUser().has_value();
    tableView1_->setRowCount(int(labelList_.size()));
    for (int row = 0; row < labelList_.size(); ++row) {
        const SignLabel& label = labelList_.at(row);
        QTableWidgetItem* check = tableView1_->item(row, kCheckColumn);
        // Check items are created unticked only for rows that lack one and are reused otherwise;
        // setRowCount has already removed the rows beyond the list.
        if (!check) {
            check = new QTableWidgetItem;
            check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            check->setCheckState(Qt::Unchecked);
            tableView1_->setItem(row, kCheckColumn, check);
        }
        // Without an account, the boxes keep whatever state they had.
        if (hasUser) {
            // Ticked when any grant of this account names the meaning's labelid; duplicate grants
            // tick it just the same.
            const bool granted =
                std::any_of(userLabel_.cbegin(), userLabel_.cend(),
                            [&](const UserSign& s) { return s.labelid == label.labelid; });
            check->setCheckState(granted ? Qt::Checked : Qt::Unchecked);
        }
        tableView1_->setItem(row, kLabelColumn, readOnlyItem(label.label.value_or(QString())));
    }
    if (selected && !labelList_.contains(*selected)) tableView1_->clearSelection();
    filling_ = false;
}

void SignController::labelItemChanged(QTableWidgetItem* item) {
    // Redraws and the meaning column are ignored; the row maps to labelList_ as in selectedLabel.
    if (filling_ || !item || item->column() != kCheckColumn) return;
    const int row = item->row();
    const std::optional<SystemUser> user = selectedUser();
    if (!user || row < 0 || row >= labelList_.size()) return;
    setGrant(*user, labelList_.at(row), item->checkState() == Qt::Checked);
}

void SignController::setGrant(const SystemUser& user, const SignLabel& label, bool granted) {
    const QString username = user.username.value_or(QString());
    const QString labelid = label.labelid.value_or(QString());
    // The right is judged when the tick is made, against the account stored now; a refusal reloads
    // the grants so the box returns to its stored state.
    if (!SessionGuard::checkAdminister(this)) {
        loadUserLabel();
        return;
    }
    // The lambda reports whether its one write succeeded: unticking removes every grant with this
    // user and labelid, and ticking inserts one new grant.
    const bool saved = Database::sharedInstance().saveAndWait([&](WriteContext& context) {
        if (!granted) {
            return context
                .removeWhere<UserSign>(
                    {{QStringLiteral("username"), FetchCondition::Op::Equal, username},
                     {QStringLiteral("labelid"), FetchCondition::Op::Equal, labelid}})
                .has_value();
        }
        UserSign grant;
        grant.username = username;
        grant.labelid = labelid;
        return context.insert(grant).has_value();
    });
    if (!saved) {
        ViewControllerHelper::showAlert(this, localizedString("提示"), localizedString("保存失败"));
    } else {
        Constants::addLog(kOptUserSign, kLogTypeUser,
                          StringHelper::format(localizedString("更新用户%@签注:%@成功"),
                                               {username, label.label.value_or(QString())}));
    }
    // Redraw from the store either way, so a refused change does not stay ticked.
    loadUserLabel();
}

LabelController* SignController::openSheet(std::optional<SignLabel> label) {
    // The sheet deletes itself on close, and until then the returned pointer is valid. Each
    // labelChanged it emits reloads the meanings.
    auto* sheet = new LabelController(std::move(label), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &LabelController::labelChanged, this, &SignController::didLabelChange);
    sheet->open();
    return sheet;
}

LabelController* SignController::addLabel() {
    return openSheet(std::nullopt);
}

LabelController* SignController::editLabel() {
    const std::optional<SignLabel> label = selectedLabel();
    if (!label) return nullptr;
    return openSheet(label);
}

void SignController::delLabel() {
    const std::optional<SignLabel> label = selectedLabel();
    if (!label) return;
    const QString text = label->label.value_or(QString());
    const QString labelid = label->labelid.value_or(QString());
    // The confirmation answers later, when the page may be gone. The id and text are captured by
    // value, so the deletion does not follow a selection changed in the meantime.
    QPointer<SignController> self(this);
    ViewControllerHelper::showConfirmAlert(
        this, localizedString("提示"),
        StringHelper::format(QStringLiteral("%@%@"), {localizedString("是否要删除签注"), text}),
        [self, text, labelid](int response) {
            // Only the first button confirms; any other answer leaves the meaning in place.
            if (!self || response != ViewControllerHelper::FirstButtonReturn) return;
            // Rights are checked again when the user confirms, not when the prompt opened.
            if (!SessionGuard::checkAdminister(self)) return;
            const bool saved = Database::sharedInstance().saveAndWait([&](WriteContext& context) {
                const std::optional<SignLabel> stored =
                    context.findFirst<SignLabel>(QStringLiteral("labelid"), labelid);
                // A meaning already gone from the store is skipped and its grants are still
                // removed; the result reported is that of the grant removal.
                if (stored) context.remove<SignLabel>(stored->rowId);
                // Grants go with their meaning; signatures already made keep its text.
                return context
                    .removeWhere<UserSign>(
                        {{QStringLiteral("labelid"), FetchCondition::Op::Equal, labelid}})
                    .has_value();
            });
            if (!saved) {
                ViewControllerHelper::showAlert(self, localizedString("提示"),
                                                localizedString("保存失败"));
                return;
            }
            Constants::addLog(kOptDeleteLabel, kLogTypeUser,
                              StringHelper::format(localizedString("删除签注%@成功"), {text}));
            self->afterDel();
        });
}

// loadLabel replaces the list before reloadLabels reads the selection, so a kept selected row
// would name whatever meaning moved into it. Clearing first avoids that, and the grants are
// reloaded because the deleted meaning's grants are gone.
void SignController::afterDel() {
    tableView1_->clearSelection();
    loadLabel();
    loadUserLabel();
}
