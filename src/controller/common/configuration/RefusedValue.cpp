#include "controller/common/configuration/RefusedValue.h"

#include "base/StringHelper.h"
#include "devices/DeviceDict.h"

QString RefusedValue::text(const QString& setting) const {
    return QStringLiteral("%1: %2 (%3)").arg(setting, value, why);
}

RefusedValue RefusedValue::notOffered(const QString& value) {
    return {value, localizedString("不在可选范围内")};
}

bool RefusedValue::listed(const char* table, int code) {
    const auto entries = DeviceDict::sharedInstance().getDictArray(QString::fromLatin1(table));
    if (!entries) return false;
    for (const DictEntry& entry : *entries) {
        if (entry.value == code) return true;
    }
    return false;
}

QString RefusedValue::number(float value) {
    return QString::number(double(value), 'g', 7);
}

void RefusedValue::dropHeld(QMap<QString, QString>& refused, const QMap<QString, QString>& held) {
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (refused.value(it.key()) == it.value()) refused.remove(it.key());
    }
}
