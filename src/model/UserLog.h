#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// One audit entry (table "UserLog"), written only by Constants::addLog.
class UserLog {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QDateTime> createTime;  // when the entry was made
    std::optional<QString> username;      // absent when nobody was logged in
    qint16 opttype = 0;                   // operation type, position in Constants::userLogOpt
    qint16 type = 0;                      // category: 0 account/settings, 1 data, 2 logger
    std::optional<QString> detail;
    std::optional<QString> loginid;  // the program run that wrote it
    std::optional<QString> logid;    // never set
    std::optional<QString> opt;      // never set
    // SHA-256 (hex) over this entry and the chain value of the entry before it (AuditChain).
    std::optional<QString> chain;

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const UserLog&) const = default;
};

template <>
struct EntityTraits<UserLog> {
    static const EntityMapping<UserLog>& mapping();
};
