#pragma once

#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// One signature meaning (table "SignLabel").
class SignLabel {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QString> label;    // at most 12 characters, unique (checked by its editor)
    std::optional<QString> labelid;  // UUID text

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const SignLabel&) const = default;
};

template <>
struct EntityTraits<SignLabel> {
    static const EntityMapping<SignLabel>& mapping();
};
