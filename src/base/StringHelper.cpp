/*
 * Byte, translation, digest and placeholder helpers for texts. Translation goes through the shared
 * LocalizedStringManager, and format() fills printf-style placeholders from a QVariantList in one
 * pass over the format text.
 */
#include "base/StringHelper.h"

#include <QCryptographicHash>

#include "base/LocalizedStringManager.h"

QString StringHelper::initWithBytes(const uint8_t* bytes, int len) {
    if (bytes == nullptr || len <= 0) return QString();
    // Counts the printable prefix: for the bytes "AB", 0x00, "C" with len 4, n stops at 2 and the
    // text is "AB".
    int n = 0;
    while (n < len && bytes[n] >= 0x20 && bytes[n] <= 0x7E) ++n;
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes), n);
}

QString StringHelper::localizedString(const QString& text) {
    return LocalizedStringManager::sharedInstance().localizedString(text);
}

QByteArray StringHelper::localizedStringChar(const QString& text) {
    // QByteArray always keeps a terminating zero after its data, so constData() can be handed
    // to C interfaces as it is.
    return localizedString(text).toUtf8();
}

QString StringHelper::MD5(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    // Digest up to the first zero byte, as a C string would end there.
    const qsizetype nul = utf8.indexOf('\0');
    if (nul >= 0) utf8.truncate(nul);
    return QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Md5).toHex());
}

QString localizedString(const char* utf8ChineseText) {
    return StringHelper::localizedString(QString::fromUtf8(utf8ChineseText));
}

QString localizedString(const QString& text) {
    return StringHelper::localizedString(text);
}

QString StringHelper::format(const QString& format, const QVariantList& args) {
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A lone '%' at the very end of the format is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        if (format[i + 1] == QLatin1Char('%')) {
            out.append(QLatin1Char('%'));
            ++i;
            continue;
        }
        // %[0][.N][l]conversion
        qsizetype j = i + 1;
        if (j < format.size() && format[j] == QLatin1Char('0')) ++j;
        int decimals = 6;
        if (j < format.size() && format[j] == QLatin1Char('.')) {
            ++j;
            int n = 0;
            while (j < format.size() && format[j].isDigit()) n = n * 10 + format[j++].digitValue();
            decimals = n;
        }
        if (j < format.size() && format[j] == QLatin1Char('l')) ++j;
        const QChar conversion = j < format.size() ? format[j] : QChar();
        const bool known = conversion == QLatin1Char('@') || conversion == QLatin1Char('d') ||
                           conversion == QLatin1Char('u') || conversion == QLatin1Char('f');
        // Only the '%' is copied and the scan resumes right after it, so an unknown or unfilled
        // placeholder such as "%s" comes out unchanged and uses no argument.
        if (!known || next >= args.size()) {
            out.append(c);
            continue;
        }
        // `next` counts the arguments used so far; arguments beyond the last placeholder are never
        // read.
        const QVariant& arg = args[next++];
        // Example: "%.2f kg" with 3.14159 gives "3.14 kg"; %d, %u and their l forms all print
        // toLongLong().
        if (conversion == QLatin1Char('@'))
            out.append(arg.toString());
        else if (conversion == QLatin1Char('f'))
            out.append(QString::number(arg.toDouble(), 'f', decimals));
        else
            out.append(QString::number(arg.toLongLong()));
        // Moves to the conversion letter; the loop's ++i then steps past it.
        i = j;
    }
    return out;
}
