/*
 * Maps UserSign to table "UserSign" and names that entity for fetch requests; the single static
 * mapping, built on first use, indexes username and labelid.
 */
#include "model/UserSign.h"

FetchRequest UserSign::fetchRequest() {
    FetchRequest request;
    request.entity = QStringLiteral("UserSign");
    return request;
}

const EntityMapping<UserSign>& EntityTraits<UserSign>::mapping() {
    static const EntityMapping<UserSign> mapping(
        "UserSign", {
                        {"username", &UserSign::username, IndexedAttribute},
                        {"labelid", &UserSign::labelid, IndexedAttribute},
                        {"logid", &UserSign::logid},
                    });
    return mapping;
}
