#include "until/StringHelper.h"

#include <QCryptographicHash>

#include "until/LocalizedStringManager.h"

QString StringHelper::initWithBytes(const uint8_t* bytes, int len) {
    if (bytes == nullptr || len <= 0) return QString();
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
