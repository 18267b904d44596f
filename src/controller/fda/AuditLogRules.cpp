/*
 * Builds the audit viewer's store query from its filter, gives the viewer its opening day range
 * and user list, and turns entries into cell text and category images. Both entry forms are first
 * copied into an AuditRow, so cellText and operationName treat store rows and archive copies the
 * same way. Every function is static and keeps no state.
 */
#include "controller/fda/AuditLogRules.h"

#include <QTime>

#include "base/DateHelper.h"
#include "devices/UserLogModel.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"

namespace {

// The pickers show whole seconds; a stray fraction must not move a bound.
QDateTime wholeSecond(const QDateTime& date) {
    // An invalid date is passed through unchanged rather than converted.
    if (!date.isValid()) return date;
    // toSecsSinceEpoch drops the milliseconds, so 08:30:15.750 becomes 08:30:15; the instant is
    // rebuilt in UTC, which is the same moment expressed in another zone.
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

}  // namespace

AuditRow AuditRow::fromUserLog(const UserLog& entry) {
    return {entry.createTime, entry.username, entry.detail, int(entry.opttype), int(entry.type)};
}

AuditRow AuditRow::fromModel(const UserLogModel& entry) {
    return {entry.createTime, entry.username, entry.detail, entry.opttype, entry.type};
}

FetchRequest AuditLogRules::fetchRequest(const AuditLogFilter& filter) {
    using Op = FetchCondition::Op;
    FetchRequest request = UserLog::fetchRequest();
    request.where(QStringLiteral("createTime"), Op::GreaterOrEqual, wholeSecond(filter.startTime))
        .where(QStringLiteral("createTime"), Op::LessOrEqual, wholeSecond(filter.endTime));
    // A box that is off hides its category; a box that is on adds nothing.
    if (!filter.check1) request.where(QStringLiteral("type"), Op::NotEqual, 0);
    if (!filter.check2) request.where(QStringLiteral("type"), Op::NotEqual, 1);
    if (!filter.check3) request.where(QStringLiteral("type"), Op::NotEqual, 2);
    // An opttype of 0 or below adds no condition, so every operation type passes.
    if (filter.opttype > 0) request.where(QStringLiteral("opttype"), Op::Equal, filter.opttype);
    if (filter.username) request.where(QStringLiteral("username"), Op::Equal, *filter.username);
    return request.sorted(QStringLiteral("createTime"), false);
}

std::pair<QDateTime, QDateTime> AuditLogRules::defaultRange(const QDate& today) {
    // Both times are local times of the given day.
    return {QDateTime(today, QTime(0, 0, 0)), QDateTime(today, QTime(23, 59, 59))};
}

QStringList AuditLogRules::userNames(const QList<SystemUser>& users) {
    QStringList names;
    for (const SystemUser& user : users) {
        // Accounts with no name or an empty one are skipped; duplicate names are kept as they
        // come.
        if (user.username && !user.username->isEmpty()) names.append(*user.username);
    }
    // kSystemUser is appended last even when no account has a name, so an empty account list
    // yields just that one entry.
    names.append(kSystemUser);
    return names;
}

QString AuditLogRules::imageName(std::optional<int> type) {
    // Comparing an empty optional with a number is false, so an absent type falls through to
    // "point-blue", as 0 does.
    if (type == 1) return QStringLiteral("point-red");
    if (type == 2) return QStringLiteral("point-blued");
    return QStringLiteral("point-blue");
}

QString AuditLogRules::operationName(std::optional<int> opttype,
                                     const QList<UserLogOperation>& operations) {
    if (!opttype) return {};
    // The table is in value order, so the position usually answers at once.
    if (*opttype >= 0 && *opttype < operations.size() && operations[*opttype].value == *opttype) {
        return operations[*opttype].name;
    }
    for (const UserLogOperation& operation : operations) {
        if (operation.value == *opttype) return operation.name;
    }
    return {};
}

QString AuditLogRules::cellText(const AuditRow& row, const QString& identifier,
                                const QList<UserLogOperation>& operations,
                                const QString& dateTimePattern) {
    if (identifier == kCreateTimeColumn) {
        if (!row.createTime || !row.createTime->isValid()) return {};
        return DateHelper::formatDate(*row.createTime, dateTimePattern);
    }
    if (identifier == kUsernameColumn) return row.username.value_or(QString());
    if (identifier == kDetailColumn) return row.detail.value_or(QString());
    if (identifier == kOpttypeColumn) return operationName(row.opttype, operations);
    return {};
}
