#pragma once

#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// One signature meaning granted to one user (table "UserSign"); linked through labelid.
class UserSign {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QString> username;
    std::optional<QString> labelid;  // the granted SignLabel.labelid
    std::optional<QString> logid;    // never set

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const UserSign&) const = default;
};

template <>
struct EntityTraits<UserSign> {
    static const EntityMapping<UserSign>& mapping();
};
