/*
 * Builds the refusals that a template import shows: value and reason formatted with the setting's
 * name, checks of a code against a settings table or a list of entries, and helpers for quoting,
 * marking entered text and printing floats.
 */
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
    // When no table is found, no code is listed, so every code is refused.
    if (!entries) return false;
    for (const DictEntry& entry : *entries) {
        if (entry.value == code) return true;
    }
    return false;
}

std::optional<RefusedValue> RefusedValue::unlessListed(const std::optional<int>& code,
                                                       const char* table) {
    // An absent code is checked, and reported, as 0.
    if (listed(table, code.value_or(0))) return std::nullopt;
    return notOffered(QString::number(code.value_or(0)));
}

std::optional<RefusedValue> RefusedValue::unlessAmong(const std::optional<int>& code,
                                                      const QList<DictEntry>& items) {
    for (const DictEntry& item : items) {
        if (item.value == code.value_or(0)) return std::nullopt;
    }
    return notOffered(QString::number(code.value_or(0)));
}

QString RefusedValue::quoted(const QString& text) {
    constexpr int kShown = 24;
    // A 30-character text shows its first 24 characters followed by an ellipsis; one of 24 or
    // fewer stays whole.
    return text.size() > kShown ? text.left(kShown) + QChar(0x2026) : text;
}

QString RefusedValue::enteredMark(const QString& text) {
    // Appending U+FFFF makes the result compare unequal to the text itself.
    return text + QChar(0xFFFF);
}

QString RefusedValue::number(float value) {
    // Seven significant digits with 'g' drop trailing zeros: 25.5f prints "25.5".
    return QString::number(double(value), 'g', 7);
}

void RefusedValue::dropHeld(QMap<QString, QString>& refused, const QMap<QString, QString>& held) {
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        // A reason is dropped only when the same key holds an identical reason; a differing one
        // stays.
        if (refused.value(it.key()) == it.value()) refused.remove(it.key());
    }
}
