/*
 * Maps UserLog members to columns of table "UserLog" and names that entity for fetch requests; the
 * mapping is built once, on first use, with createTime and loginid indexed, and rowId is not
 * listed.
 */
#include "model/UserLog.h"

FetchRequest UserLog::fetchRequest() {
    FetchRequest request;
    request.entity = QStringLiteral("UserLog");
    return request;
}

const EntityMapping<UserLog>& EntityTraits<UserLog>::mapping() {
    static const EntityMapping<UserLog> mapping(
        "UserLog", {
                       {"createTime", &UserLog::createTime, IndexedAttribute},
                       {"username", &UserLog::username},
                       {"opttype", &UserLog::opttype},
                       {"type", &UserLog::type},
                       {"detail", &UserLog::detail},
                       {"loginid", &UserLog::loginid, IndexedAttribute},
                       {"logid", &UserLog::logid},
                       {"opt", &UserLog::opt},
                       {"chain", &UserLog::chain},
                   });
    return mapping;
}
