#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// One compliance-mode account (table "SystemUser"). Accounts are locked, never deleted.
class SystemUser {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QString> username;  // login name; accounts are found by it
    std::optional<QString> name;      // full name
    std::optional<QString> position;
    std::optional<QString> password;  // MD5 digest, 32 lower-case hex digits
    qint16 type = 0;                  // 0 administrator, 1 ordinary user
    qint16 status = 0;                // 0 normal, 1 locked
    qint16 authority = 0;             // rights bits 1, 2, 4, 8, 16; an administrator has 31
    qint16 initFlag = 0;              // 0: password set by an administrator, must be changed
    std::optional<QDateTime> createTime;
    std::optional<QDateTime> updatePassTime;
    std::optional<QDateTime> loginTime;  // never used
    std::optional<QString> remark;       // never used
    // Failed logins since the last successful one, counted across login windows and restarts.
    qint32 failedCount = 0;
    // An administrator is never locked out; past the attempt limit each further failure makes
    // him wait, twice as long as the time before (delaySeconds), until delayUntil.
    qint32 delaySeconds = 0;
    std::optional<QDateTime> delayUntil;

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const SystemUser&) const = default;
};

template <>
struct EntityTraits<SystemUser> {
    static const EntityMapping<SystemUser>& mapping();
};
