/*
 * Tests StringsFileParser, which reads a table of quoted or bare key = value; entries, with block
 * and line comments, into a result. The result holds entries, keysInOrder, duplicateKeys, ok,
 * error and errorLine. parse works on text and parseFile on a path. When the input is malformed,
 * ok is false, error and errorLine say where, and the entries read before the fault are kept.
 */
#include "base/StringsFileParser.h"

#include <gtest/gtest.h>

namespace {

TEST(StringsFileParser, ReadsEntriesCommentsAndEscapes) {
    const QString text = QString::fromUtf8(
        "\xEF\xBB\xBF/* header\n   comment */\n"
        "\"提示\" = \"Notice\"; // trailing comment\n"
        "\"引号\\\"\" = \"say \\\"hi\\\"\\\\ \\n next\";\n"
        "  \"空\"=\"\";\n"
        "\"自身\";\n"
        "bare_key = bare.value;\n"
        "\"u\" = \"\\U00e9\\u4e2d\";\n");
    const auto result = StringsFileParser::parse(text);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.entries.value("提示"), "Notice");
    // Backslash-quote becomes a quote, a doubled backslash becomes one backslash, and backslash-n
    // becomes a newline.
    EXPECT_EQ(result.entries.value("引号\""), "say \"hi\"\\ \n next");
    // contains is checked first because value() also returns an empty string for a missing key.
    ASSERT_TRUE(result.entries.contains("空"));
    EXPECT_EQ(result.entries.value("空"), "");
    // A key given without = and a value maps to itself.
    EXPECT_EQ(result.entries.value("自身"), "自身");
    EXPECT_EQ(result.entries.value("bare_key"), "bare.value");
    EXPECT_EQ(result.entries.value("u"), QString::fromUtf8("é中"));
    EXPECT_EQ(result.keysInOrder.first(), "提示");
    EXPECT_TRUE(result.duplicateKeys.isEmpty());
}

TEST(StringsFileParser, EmptyAndCommentOnlyTextsAreValid) {
    for (const char* text : {"", "   \n\t", "/* nothing */", "// only a line comment"}) {
        const auto result = StringsFileParser::parse(QString::fromUtf8(text));
        EXPECT_TRUE(result.ok) << text;
        EXPECT_TRUE(result.entries.isEmpty()) << text;
    }
}

TEST(StringsFileParser, ReportsDuplicateKeysOnceAndKeepsTheLastValue) {
    const auto result = StringsFileParser::parse(
        "\"甲\" = \"1\";\n\"乙\" = \"2\";\n\"甲\" = \"3\";\n\"甲\" = \"4\";");
    EXPECT_TRUE(result.ok);
    // The key 甲 appears three times but is listed once in duplicateKeys. It keeps its last value,
    // 4, and stays at its first position in keysInOrder.
    EXPECT_EQ(result.duplicateKeys, QStringList{"甲"});
    EXPECT_EQ(result.entries.value("甲"), "4");
    EXPECT_EQ(result.keysInOrder, (QStringList{"甲", "乙"}));
}

// Malformed input stops the parse at the fault, keeps what came before and names the line.
TEST(StringsFileParser, MalformedInputStopsCleanly) {
    struct Case {
        const char* text;
        int line;
    };
    const Case cases[] = {
        {"\"a\" = \"1\";\n\"b\" = \"unterminated;\n", 2},
        {"\"a\" = \"1\";\n\"b\" \"2\";", 2},
        {"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", 3},
        {"\"a\" = \"1\";\n/* never closed", 2},
        {"\"a\" = \"1\";\n= \"2\";", 2},
        {"\"a\" = \"1\";\n\"b\" = ;", 2},
        {"\"a\" = \"1\";\n\"b\" = \"x\\", 2},
        {"\"a\" = \"1\";\n\"b\" =", 2},
        {"\"a\" = \"1\";\n\"b\"", 2},
    };
    for (const Case& c : cases) {
        const auto result = StringsFileParser::parse(QString::fromUtf8(c.text));
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.errorLine, c.line) << c.text;
        EXPECT_FALSE(result.error.isEmpty()) << c.text;
        EXPECT_EQ(result.entries.size(), 1) << c.text;
        EXPECT_EQ(result.entries.value("a"), "1") << c.text;
    }
}

TEST(StringsFileParser, MissingFileFails) {
    // A path that does not exist gives ok false and no entries.
    const auto result = StringsFileParser::parseFile("/nonexistent/Strings.strings");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.entries.isEmpty());
}

}  // namespace
