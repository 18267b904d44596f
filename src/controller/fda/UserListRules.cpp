/*
 * Turns account records into the text and button states of the account screens. columns() gives
 * the identifiers, columnTitle() and cellText() map an identifier to header or cell text, and
 * buttons() derives the button states from the selection. All of them compare against the same
 * five identifiers, so a column added to columns() needs a branch in both text functions.
 */
#include "controller/fda/UserListRules.h"

#include <QStringList>

#include "base/StringHelper.h"

const QStringList& UserListRules::columns() {
    // Built on the first call and shared afterwards; the order of this list is the order of the
    // table's columns.
    static const QStringList list{QStringLiteral("username"), QStringLiteral("name"),
                                  QStringLiteral("position"), QStringLiteral("type"),
                                  QStringLiteral("status")};
    return list;
}

QString UserListRules::columnTitle(const QString& column) {
    if (column == QLatin1String("username")) return QString::fromUtf8(translatable("用户名"));
    if (column == QLatin1String("name")) return QString::fromUtf8(translatable("姓名"));
    if (column == QLatin1String("position")) return QString::fromUtf8(translatable("职位"));
    if (column == QLatin1String("type")) return QString::fromUtf8(translatable("用户类型"));
    if (column == QLatin1String("status")) return QString::fromUtf8(translatable("状态"));
    return {};
}

QString UserListRules::cellText(const QString& column, const SystemUser& user) {
    if (column == QLatin1String("username")) return user.username.value_or(QString());
    if (column == QLatin1String("name")) return user.name.value_or(QString());
    if (column == QLatin1String("position")) return user.position.value_or(QString());
    if (column == QLatin1String("type")) {
        // Only type 0 shows as administrator; any other value, not just 1, shows as the ordinary
        // type. Likewise only status 0 is normal, and every other status shows as locked.
        return user.type == 0 ? localizedString("管理员") : localizedString("普通用户");
    }
    if (column == QLatin1String("status")) {
        return user.status == 0 ? localizedString("正常") : localizedString("锁定");
    }
    return {};
}

UserListRules::Buttons UserListRules::buttons(const std::optional<SystemUser>& selected) {
    if (!selected) return {};
    Buttons state;
    state.update = true;
    state.reset = true;
    // Example: an ordinary account (type 1) with status 2 gets unlock on and lock off, while an
    // administrator keeps both off whatever its status.
    if (selected->type != 0) {
        state.lock = selected->status == 0;
        state.unlock = selected->status != 0;
    }
    return state;
}
