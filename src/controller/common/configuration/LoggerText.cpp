/*
 * Tests whether text is printable ASCII and builds the translated refusal that names the field.
 */
#include "controller/common/configuration/LoggerText.h"

#include "base/StringHelper.h"

namespace LoggerText {

bool isStorable(const QString& text) {
    for (const QChar c : text) {
        // The span runs from the blank to the tilde, so any character outside ASCII fails.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    }
    return true;
}

QString notStorableMessage(const char* fieldName) {
    QString text = localizedString("%@只能输入英文字母、数字、空格和半角符号");
    text.replace(QLatin1String("%@"), localizedString(fieldName));
    return text;
}

}  // namespace LoggerText
