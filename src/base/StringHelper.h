#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantList>
#include <cstdint>

// Text helpers: the ASCII texts of the logger formats, translation and the password digest.
class StringHelper {
  public:
    // The leading printable ASCII bytes (0x20-0x7E) of bytes[0..len); stops at the first other
    // byte. A null pointer or a length <= 0 gives the empty text.
    static QString initWithBytes(const uint8_t* bytes, int len);
    // The Chinese source text translated into the interface language.
    static QString localizedString(const QString& text);
    // The translation as UTF-8; constData() is zero-terminated.
    static QByteArray localizedStringChar(const QString& text);
    // MD5 of the text's UTF-8 bytes (up to the first NUL character) as 32 lower-case hex digits.
    static QString MD5(const QString& text);
    // Fills a printf-style text (the translation tables keep the program's formats) with
    // `args` in order: %@ takes a text, %d %ld %u %lu an integer, %f %0.Nf %.Nf a number with N
    // decimals (6 without); %% is a percent sign. Placeholders without an argument stay as
    // they are; arguments without a placeholder are ignored.
    static QString format(const QString& format, const QVariantList& args);
};

// Every translated Chinese text of the program is written as localizedString("...") where it is
// shown, or translatable("...") where it is kept for later translation (tables, arguments), so
// the sources can be scanned for texts missing from the translation tables.
QString localizedString(const char* utf8ChineseText);
QString localizedString(const QString& text);
constexpr const char* translatable(const char* text) {
    return text;
}
