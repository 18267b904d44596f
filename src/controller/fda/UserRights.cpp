/*
 * Tests and names the five right bits of an account's authority value; held() and lacking() split
 * bits 0 to 4 into two lists in bit order.
 */
#include "controller/fda/UserRights.h"

#include "base/StringHelper.h"

bool UserRights::allows(const std::optional<SystemUser>& user, int mask) {
    if (!user || user->type != 1) return true;
    // Every bit of mask must be present: mask 3 with authority 1 gives 1, not 3, so the operation
    // is refused.
    return (user->authority & mask) == mask;
}

QString UserRights::rightName(int id) {
    switch (id) {
        case 0:
            return QString::fromUtf8(translatable("配置记录仪参数"));
        case 1:
            return QString::fromUtf8(translatable("签名数据"));
        case 2:
            return QString::fromUtf8(translatable("修改系统设置"));
        case 3:
            return QString::fromUtf8(translatable("删除数据"));
        case 4:
            return QString::fromUtf8(translatable("查看审计追踪"));
        default:
            return {};
    }
}

QList<int> UserRights::held(int authority) {
    QList<int> ids;
    for (int i = 0; i < kRightCount; ++i) {
        // Bits above bit 4 are ignored; authority 5 gives held {0, 2} and lacking {1, 3, 4}.
        if (authority & (1 << i)) ids.append(i);
    }
    return ids;
}

QList<int> UserRights::lacking(int authority) {
    QList<int> ids;
    for (int i = 0; i < kRightCount; ++i) {
        if (!(authority & (1 << i))) ids.append(i);
    }
    return ids;
}
