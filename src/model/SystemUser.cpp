/*
 * Ties SystemUser to table "SystemUser" for the generic entity code: fetchRequest() names the
 * entity for Database::fetch, and mapping() pairs each column name with a member. The mapping is a
 * function-local static, built once on the first call, with username and type marked as indexed
 * attributes; rowId is not among the listed columns.
 */
#include "model/SystemUser.h"

FetchRequest SystemUser::fetchRequest() {
    FetchRequest request;
    request.entity = QStringLiteral("SystemUser");
    return request;
}

const EntityMapping<SystemUser>& EntityTraits<SystemUser>::mapping() {
    static const EntityMapping<SystemUser> mapping(
        "SystemUser", {
                          {"username", &SystemUser::username, IndexedAttribute},
                          {"name", &SystemUser::name},
                          {"position", &SystemUser::position},
                          {"password", &SystemUser::password},
                          {"type", &SystemUser::type, IndexedAttribute},
                          {"status", &SystemUser::status},
                          {"authority", &SystemUser::authority},
                          {"initFlag", &SystemUser::initFlag},
                          {"createTime", &SystemUser::createTime},
                          {"updatePassTime", &SystemUser::updatePassTime},
                          {"loginTime", &SystemUser::loginTime},
                          {"remark", &SystemUser::remark},
                          {"failedCount", &SystemUser::failedCount},
                          {"delaySeconds", &SystemUser::delaySeconds},
                          {"delayUntil", &SystemUser::delayUntil},
                      });
    return mapping;
}
