#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "model/FetchRequest.h"
#include "until/audit/Constants.h"

class SystemUser;
class UserLog;
class UserLogModel;

// What the audit viewer asks the store for: a time range (both ends included), the categories
// whose boxes are on, one operation type (0 = all) and one user name (absent = all).
struct AuditLogFilter {
    QDateTime startTime;
    QDateTime endTime;
    bool check1 = true;  // category 0, users and security
    bool check2 = true;  // category 1, data
    bool check3 = true;  // category 2, loggers
    int opttype = 0;
    std::optional<QString> username;
};

// One listed audit entry, whichever form it came in: a row of the store (UserLog) or the copy an
// archive file carried (UserLogModel).
struct AuditRow {
    std::optional<QDateTime> createTime;
    std::optional<QString> username;
    std::optional<QString> detail;
    std::optional<int> opttype;
    std::optional<int> type;

    static AuditRow fromUserLog(const UserLog& entry);
    static AuditRow fromModel(const UserLogModel& entry);
};

// What the two audit-trail views show and ask for, as plain functions over plain data.
class AuditLogRules {
  public:
    // Column identifiers of both audit lists.
    static inline const QString kTypeColumn = QStringLiteral("type");
    static inline const QString kCreateTimeColumn = QStringLiteral("createTime");
    static inline const QString kUsernameColumn = QStringLiteral("username");
    static inline const QString kDetailColumn = QStringLiteral("detail");
    static inline const QString kOpttypeColumn = QStringLiteral("opttype");

    // The name the system's own entries are written under; never translated.
    static inline const QString kSystemUser = QStringLiteral("System");

    // The request for the entries matching the filter, newest first. Every value is bound by the
    // store, so a user name with quotes or other signs is only ever compared. Both ends of the
    // range are whole seconds: an entry of exactly the end second's start is included, one later
    // within that second is not. A range whose start lies after its end matches nothing.
    static FetchRequest fetchRequest(const AuditLogFilter& filter);

    // The viewer's opening range: the local day of `today` from 00:00:00 to 23:59:59.
    static std::pair<QDateTime, QDateTime> defaultRange(const QDate& today);

    // The user pop-up's names after the leading "all users" item: every account's name in the
    // store's order (accounts without a name are left out), then "System".
    static QStringList userNames(const QList<SystemUser>& users);

    // The image of a category: "point-red" for 1, "point-blued" for 2, "point-blue" otherwise.
    static QString imageName(std::optional<int> type);
    // The name of the operation whose value is `opttype`; empty when none has it.
    static QString operationName(std::optional<int> opttype,
                                 const QList<UserLogOperation>& operations);
    // The text of one cell; empty for the image column, an unknown identifier or an absent value.
    // `dateTimePattern`: the user's date pattern followed by " HH:mm:ss".
    static QString cellText(const AuditRow& row, const QString& identifier,
                            const QList<UserLogOperation>& operations,
                            const QString& dateTimePattern);
};
