/*
 * Converts fixed-size, zero-padded configuration fields between bytes and text. decode reads up to
 * the first zero, takes UTF-8 without control characters and otherwise falls back to the leading
 * printable ASCII. isUnreadable reports when that UTF-8 check fails. encode returns the current
 * bytes when they already decode to the wanted text, so an unedited field is written back byte for
 * byte.
 */
#include "devices/ConfigText.h"

#include <QStringDecoder>

namespace ConfigText {

namespace {

// When no zero byte appears, all `length` bytes are content; e.g. "AB\0\0" gives 2.
int contentLength(const uint8_t* bytes, int length) {
    int n = 0;
    while (n < length && bytes[n] != 0) ++n;
    return n;
}

// The content as text when it is valid UTF-8 and holds no control character.
std::optional<QString> asUtf8(const uint8_t* bytes, int n) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes, n));
    if (decoder.hasError()) return std::nullopt;
    for (const QChar c : text) {
        // Rejects C0 controls, DEL and C1 controls (U+0080 to U+009F), which are valid UTF-8 but
        // cannot be shown.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F ||
            (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return std::nullopt;
    }
    return text;
}

QString leadingAscii(const uint8_t* bytes, int n) {
    // Stops at the first byte outside 0x20 to 0x7E; e.g. 'A','B',0xFF gives "AB".
    int count = 0;
    while (count < n && bytes[count] >= 0x20 && bytes[count] <= 0x7E) ++count;
    return QString::fromLatin1(reinterpret_cast<const char*>(bytes), count);
}

}  // namespace

QString decode(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length <= 0) return QString();
    const int n = contentLength(bytes, length);
    if (auto text = asUtf8(bytes, n)) return *text;
    return leadingAscii(bytes, n);
}

bool isUnreadable(const uint8_t* bytes, int length) {
    if (bytes == nullptr || length <= 0) return false;
    return !asUtf8(bytes, contentLength(bytes, length)).has_value();
}

QByteArray encode(const std::optional<QString>& text, const uint8_t* current, int length) {
    const QString wanted = text.value_or(QString());
    if (current != nullptr && decode(current, length) == wanted)
        return QByteArray(reinterpret_cast<const char*>(current), length);
    QByteArray out(length, '\0');
    QByteArray utf8 = wanted.toUtf8();
    if (utf8.size() > length) {
        // Never leave half a character at the end: back up to the start of the one cut.
        qsizetype cut = length;
        while (cut > 0 && (static_cast<uint8_t>(utf8[cut]) & 0xC0) == 0x80) --cut;
        // Example: length 4, text "aé中" is 61 C3 A9 E4 B8 AD. Byte 4 (B8) is a continuation byte,
        // so cut backs up to 3, whose E4 is a lead byte, and "aé" remains.
        utf8.truncate(cut);
    }
    std::copy(utf8.cbegin(), utf8.cend(), out.begin());
    return out;
}

}  // namespace ConfigText
