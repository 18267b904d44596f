/*
 * Sets up the shared account table and keeps the list of accounts behind its rows. fetchAccounts
 * loads accounts_ from the database; showUserListRows, or a window's own code, fills one row per
 * account. selectedUser maps the selected row back to accounts_ by index, so rows and accounts_
 * must keep the same order and count.
 */
#include "controller/fda/AccountTable.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPointer>

#include "controller/fda/UserListRules.h"
#include "model/Database.h"

// The column count comes from the headers; there are no rows until a fill sets them.
AccountTable::AccountTable(const QStringList& headers, QWidget* parent)
    : QTableWidget(0, int(headers.size()), parent) {
    setHorizontalHeaderLabels(headers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
}

namespace {
QStringList userListHeaders() {
    QStringList headers;
    for (const QString& column : UserListRules::columns()) {
        headers << UserListRules::columnTitle(column);
    }
    return headers;
}
}  // namespace

AccountTable::AccountTable(QWidget* parent) : AccountTable(userListHeaders(), parent) {}

AccountTable::~AccountTable() = default;

void AccountTable::showUserListRows() {
    // setRowCount drops rows beyond the list, and each setItem hands the new item to the table,
    // which replaces the one before.
    setRowCount(int(accounts_.size()));
    const QStringList& columns = UserListRules::columns();
    for (int row = 0; row < accounts_.size(); ++row) {
        for (int col = 0; col < columns.size(); ++col) {
            setItem(
                row, col,
                new QTableWidgetItem(UserListRules::cellText(columns.at(col), accounts_.at(row))));
        }
    }
}

// Replaces the held list but leaves the shown rows as they are until they are refilled.
QList<SystemUser>& AccountTable::fetchAccounts() {
    accounts_ = Database::sharedInstance().fetchAll<SystemUser>();
    return accounts_;
}

std::optional<SystemUser> AccountTable::selectedUser() const {
    const QList<QTableWidgetSelectionRange> ranges = selectedRanges();
    if (ranges.isEmpty()) return std::nullopt;
    const int row = ranges.first().topRow();
    // A selected row with no matching account, as when the list shrank before the rows were
    // refilled, gives nothing.
    if (row < 0 || row >= accounts_.size()) return std::nullopt;
    return accounts_.at(row);
}

void AccountTable::reloadWhenAccountsAdded(std::function<void()> reload) {
    QPointer<AccountTable> self(this);
    // The observer handle is held in userAdded_ for as long as the table lives; the QPointer turns
    // a notification that arrives after the table is gone into a no-op.
    userAdded_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(NotificationName::UserAdded), this,
        [self, reload = std::move(reload)](const Notification&) {
            // Invoking on the application object runs the call on the main thread: queued when the
            // notification comes from another thread, and run directly when it comes on the main
            // one.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, reload] {
                    if (self) reload();
                },
                Qt::AutoConnection);
        });
}
