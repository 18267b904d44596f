#pragma once

#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

// A name/value pair (table "Setting"). Part of the stored layout; the program keeps its settings
// in QSettings and never reads or writes these rows.
class Setting {
  public:
    qint64 rowId = 0;  // 0 until stored

    std::optional<QString> name;
    std::optional<QString> value;

    // A request for this entity, to refine with where()/sorted() for Database::fetch.
    static FetchRequest fetchRequest();

    bool operator==(const Setting&) const = default;
};

template <>
struct EntityTraits<Setting> {
    static const EntityMapping<Setting>& mapping();
};
