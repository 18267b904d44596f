/*
 * Supplies the signature table's fetch request and its attribute mapping. The mapping is a
 * function-local static, so it is built once on first call and then shared by every load and save.
 */
#include "model/DeviceLabel.h"

FetchRequest DeviceLabel::fetchRequest() {
    FetchRequest request;
    request.entity = QStringLiteral("DeviceLabel");
    return request;
}

const EntityMapping<DeviceLabel>& EntityTraits<DeviceLabel>::mapping() {
    static const EntityMapping<DeviceLabel> mapping(
        "DeviceLabel", {
                           {"logid", &DeviceLabel::logid, IndexedAttribute},
                           {"label", &DeviceLabel::label},
                           {"username", &DeviceLabel::username},
                           {"name", &DeviceLabel::name},
                           {"createTime", &DeviceLabel::createTime, IndexedAttribute},
                           {"digest", &DeviceLabel::digest},
                       });
    return mapping;
}
