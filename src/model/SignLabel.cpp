/*
 * Ties SignLabel to table "SignLabel": fetchRequest() names the entity, and mapping() builds the
 * column list once, on first call, with label and labelid indexed.
 */
#include "model/SignLabel.h"

FetchRequest SignLabel::fetchRequest() {
    FetchRequest request;
    request.entity = QStringLiteral("SignLabel");
    return request;
}

const EntityMapping<SignLabel>& EntityTraits<SignLabel>::mapping() {
    static const EntityMapping<SignLabel> mapping(
        "SignLabel", {
                         {"label", &SignLabel::label, IndexedAttribute},
                         {"labelid", &SignLabel::labelid, IndexedAttribute},
                     });
    return mapping;
}
