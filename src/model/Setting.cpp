/*
 * Defines how Setting rows map to the store: a fetch request tagged with the entity's name, and a
 * mapping of its "name" and "value" columns to members.
 */
#include "model/Setting.h"

FetchRequest Setting::fetchRequest() {
    FetchRequest request;
    // This must match the name given to the mapping below, since a request tagged for another
    // entity makes the fetch fail.
    request.entity = QStringLiteral("Setting");
    return request;
}

const EntityMapping<Setting>& EntityTraits<Setting>::mapping() {
    // Built once, on first call, and returned by reference to every caller after that.
    static const EntityMapping<Setting> mapping("Setting", {
                                                               {"name", &Setting::name},
                                                               {"value", &Setting::value},
                                                           });
    return mapping;
}
