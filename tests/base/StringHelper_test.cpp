/*
 * Tests the text helpers with table-driven cases. initWithBytes reads a byte field of a given
 * length as printable ASCII and stops at the first byte outside 0x20..0x7E. MD5 hashes the UTF-8
 * form of a text up to its first NUL. localizedString and localizedStringChar look up a
 * translation. format fills printf-style conversions and %@ from a QVariantList, in order.
 */
#include "base/StringHelper.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>
#include <string>

namespace {

TEST(StringHelper, InitWithBytesKeepsLeadingPrintableAscii) {
    const struct {
        QByteArray bytes;
        int len;
        const char* expected;
    } cases[] = {
        {QByteArray("AB12\0CD", 7), 7, "AB12"},
        {QByteArray("\xE6\xB5\x8B\xE8\xAF\x95"), 6, ""},  // UTF-8 Chinese
        {QByteArray("SN-01\xE6\xB5\x8B"), 8, "SN-01"},
        {QByteArray("ABCDEF"), 3, "ABC"},   // the length bounds the text
        {QByteArray(" ~x\x7F"), 4, " ~x"},  // 0x20 and 0x7E included, DEL not
        {QByteArray("ab\x1F"), 3, "ab"},
        {QByteArray("ABC"), 0, ""},
        {QByteArray("ABC"), -5, ""},
    };
    // The QByteArray keeps its embedded NUL and high bytes, and len rather than the array size
    // bounds the read, so ABCDEF with len 3 gives ABC, and a zero or negative len gives empty
    // text.
    for (const auto& c : cases) {
        EXPECT_EQ(StringHelper::initWithBytes(reinterpret_cast<const uint8_t*>(c.bytes.constData()),
                                              c.len),
                  QString::fromLatin1(c.expected));
    }
    // A null pointer gives a null QString whatever length is passed.
    EXPECT_EQ(StringHelper::initWithBytes(nullptr, 10), QString());
}

TEST(StringHelper, Md5IsLowerCaseHexOfUtf8UpToFirstNul) {
    const struct {
        QString text;
        const char* digest;
    } cases[] = {
        {QString(), "d41d8cd98f00b204e9800998ecf8427e"},
        {QStringLiteral("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        {QString::fromUtf8("密码123"), "d18902dd4cc8df459a9e769dc749888d"},
        {QString::fromUtf8("abc\0def", 7), "900150983cd24fb0d6963f7d28e17f72"},
    };
    // The last case has the same digest as abc because hashing stops at the first NUL. The Chinese
    // case shows that the hash runs over UTF-8 bytes.
    for (const auto& c : cases) EXPECT_EQ(StringHelper::MD5(c.text), QString::fromLatin1(c.digest));
}

TEST(StringHelper, TranslationForms) {
    const QString source = QString::fromUtf8("提示");
    const QString translated = StringHelper::localizedString(source);
    EXPECT_FALSE(translated.isEmpty());
    // The free localizedString, called with a char literal or with a QString, must give the same
    // text as the StringHelper member.
    EXPECT_EQ(localizedString("提示"), translated);
    EXPECT_EQ(localizedString(source), translated);

    // The workbook writer hands constData() to C functions: it must be zero-terminated UTF-8.
    const QByteArray utf8 = StringHelper::localizedStringChar(source);
    EXPECT_EQ(utf8, translated.toUtf8());
    EXPECT_EQ(std::strlen(utf8.constData()), size_t(utf8.size()));

    // translatable returns its argument unchanged and is a constant expression, as the
    // static_assert on its length shows.
    static_assert(std::char_traits<char>::length(translatable("abc")) == 3);
    EXPECT_STREQ(translatable("保存"), "保存");
}

}  // namespace

TEST(StringHelper, FormatFillsPrintfStyleTextsInOrder) {
    struct Case {
        const char* format;
        QVariantList args;
        const char* expected;
    };
    const Case cases[] = {
        {"%@配置记录仪参数,序列号=%@,CT=%0.1f,CH=%0.1f",
         {QStringLiteral("KIV-1"), QStringLiteral("A123"), 0.26, -1.04},
         "KIV-1配置记录仪参数,序列号=A123,CT=0.3,CH=-1.0"},
        {"删除了%d个数据", {3}, "删除了3个数据"},
        {"%ld/%ld", {7, 100000}, "7/100000"},
        {"%u", {4294967295LL}, "4294967295"},
        {"%.2f%%", {12.345}, "12.35%"},
        {"%f", {1.5}, "1.500000"},
        {"%@ and %@", {QStringLiteral("one")}, "one and %@"},  // missing argument
        {"no placeholder", {1, 2}, "no placeholder"},
        {"%x stays, %@ fills", {QStringLiteral("it")}, "%x stays, it fills"},
        {"trailing %", {}, "trailing %"},
    };
    // %@ takes the next argument as text, and %0.1f rounds to one decimal, so 0.26 gives 0.3 and
    // -1.04 gives -1.0. A placeholder with no argument left, an unknown conversion such as %x, and
    // a lone trailing % all stay as written.
    for (const Case& c : cases) {
        EXPECT_EQ(StringHelper::format(QString::fromUtf8(c.format), c.args),
                  QString::fromUtf8(c.expected))
            << c.format;
    }
}
