/*
 * Checks how LocalizedStringManager turns a language tag into a type code, a Chinese flag and a
 * table name, and how lookups fall back to the Chinese key text. Each fixture table is written
 * with writeTable before the manager that reads it is built, or before loadStrings is called on
 * it. A manager is built from a tag and, in the fixture tests, a root directory. The table for a
 * tag is read from <root>/<table>.lproj/Strings.strings. The last tests cover reloading while
 * other threads look strings up, the environment override and the shipped tables.
 */
#include "base/LocalizedStringManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// Creates <root>/<lang>.lproj and writes Strings.strings there, truncating, so a second call
// replaces the table instead of appending to it. An ASSERT failing inside this void helper returns
// only from the helper, so the calling test goes on.
void writeTable(const QString& root, const QString& lang, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(root + "/" + lang + ".lproj"));
    QFile file(root + "/" + lang + ".lproj/Strings.strings");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(LocalizedStringManager, DetectsLanguageBySubstringRules) {
    struct Case {
        const char* tag;
        int type;
        bool zh;
    };
    // Type codes as the cases fix them: en tags give 1, es-ES and es-MX give 2, es-419 gives 3,
    // pt-BR gives 4 and pt-PT gives 5. pt-AO, traditional Chinese, French, the empty tag and "C"
    // all give 0, and only the simplified Chinese tag sets languageZh.
    const Case cases[] = {
        {"en-GB", 1, false},      {"en", 1, false},    {"es-419", 3, false},
        {"es-ES", 2, false},      {"es-MX", 2, false}, {"pt-BR", 4, false},
        {"pt-PT", 5, false},      {"pt-AO", 0, false}, {"zh-Hans-CN", 0, true},
        {"zh-Hant-TW", 0, false}, {"fr-FR", 0, false}, {"", 0, false},
        {"C", 0, false},
    };
    for (const Case& c : cases) {
        const auto language = LocalizedStringManager::detectLanguage(c.tag);
        EXPECT_EQ(language.type, c.type) << c.tag;
        EXPECT_EQ(language.languageZh, c.zh) << c.tag;
    }
}

TEST(LocalizedStringManager, NormalisesQtAndPosixLanguageForms) {
    // Underscores become hyphens and case is fixed. A POSIX encoding (.UTF-8) or modifier (@euro)
    // and a Latn script are dropped. Bare zh, CN and SG get Hans, while TW and HK get Hant; the
    // empty tag stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"zh-CN", "zh-Hans-CN"},
        {"zh_CN.UTF-8", "zh-Hans-CN"},
        {"zh-SG", "zh-Hans-SG"},
        {"zh", "zh-Hans"},
        {"zh-TW", "zh-Hant-TW"},
        {"zh-HK", "zh-Hant-HK"},
        {"zh-Hant-TW", "zh-Hant-TW"},
        {"zh-hans", "zh-Hans"},
        {"en_GB", "en-GB"},
        {"pt_br", "pt-BR"},
        {"es-Latn-419", "es-419"},
        {"pt-Latn-BR", "pt-BR"},
        {"es-419", "es-419"},
        {"de_DE@euro", "de-DE"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(LocalizedStringManager::normalizeLanguageTag(in), out) << in;
    }
    // Simplified Chinese in any of Qt's forms switches translation off.
    for (const char* tag : {"zh-CN", "zh_CN.UTF-8", "zh-SG", "zh-Hans-CN"}) {
        // Chains both steps, as the interface does: whichever of these forms arrives, the
        // normalised tag must be recognised as simplified Chinese.
        const QString normalized = LocalizedStringManager::normalizeLanguageTag(tag);
        EXPECT_TRUE(LocalizedStringManager::detectLanguage(normalized).languageZh) << tag;
    }
}

TEST(LocalizedStringManager, PicksTheTableOfTheLanguage) {
    // Unsupported fr-FR falls back to the "en" table, as en-GB does, and es-ES shares "es". Both
    // Chinese tags get an empty name, meaning no table is read.
    const std::pair<const char*, const char*> cases[] = {
        {"en-GB", "en"},    {"es-ES", "es"}, {"es-419", "es-419"}, {"pt-BR", "pt-BR"},
        {"pt-PT", "pt-PT"}, {"fr-FR", "en"}, {"zh-Hans-CN", ""},   {"zh-Hant-TW", ""},
    };
    for (const auto& [tag, table] : cases) {
        EXPECT_EQ(LocalizedStringManager::tableNameFor(tag), table) << tag;
        // The instance reports the same name as the static lookup for the same tag.
        EXPECT_EQ(LocalizedStringManager(tag).tableName(), table) << tag;
    }
}

TEST(LocalizedStringManager, LooksUpAndFallsBackToTheChineseText) {
    QTemporaryDir dir;
    // Entries use the "key" = "value"; form; a key whose value is empty counts as untranslated.
    writeTable(dir.path(), "en", "\"甲\" = \"A\";\n\"乙\" = \"\";\n");
    LocalizedStringManager english("en-US", dir.path());
    EXPECT_FALSE(english.languageZh());
    EXPECT_EQ(english.type(), 1);
    EXPECT_EQ(english.localizedString("甲"), "A");
    EXPECT_EQ(english.localizedString("乙"), "乙");  // empty value
    EXPECT_EQ(english.localizedString("丙"), "丙");  // missing key
    // An empty key gives back an empty text.
    EXPECT_EQ(english.localizedString(""), "");

    // Simplified Chinese never looks anything up.
    writeTable(dir.path(), "zh-Hans", "\"甲\" = \"not used\";\n");
    // Although a zh-Hans table with this key now exists, the Chinese manager returns the key
    // itself.
    LocalizedStringManager chinese("zh-Hans-CN", dir.path());
    EXPECT_TRUE(chinese.languageZh());
    EXPECT_EQ(chinese.localizedString("甲"), "甲");

    // Without a table every text stays Chinese.
    LocalizedStringManager spanish("es-ES", dir.path());
    // es-ES maps to the "es" table, which was never written here, so nothing is loaded.
    EXPECT_TRUE(spanish.strings().isEmpty());
    EXPECT_EQ(spanish.localizedString("甲"), "甲");
}

TEST(LocalizedStringManager, ContextTellsApartTwoMeaningsAndIsNeverShown) {
    QTemporaryDir dir;
    // The table holds the plain key and the same key with a |command context as separate entries.
    writeTable(dir.path(), "en", "\"关闭\" = \"Off\";\n\"关闭|command\" = \"Close\";\n");
    LocalizedStringManager english("en", dir.path());
    EXPECT_EQ(english.localizedString("关闭"), "Off");
    EXPECT_EQ(english.localizedString("关闭|command"), "Close");
    // A key with an unknown context falls back to the text before the bar, not to the whole key.
    EXPECT_EQ(english.localizedString("关闭|other"), "关闭");  // missing: the Chinese text
    LocalizedStringManager chinese("zh-Hans", dir.path());
    // The Chinese manager strips the context as well, so the bar and its context never reach the
    // screen.
    EXPECT_EQ(chinese.localizedString("关闭|command"), "关闭");
}

TEST(LocalizedStringManager, LoadStringsRereadsTheTable) {
    QTemporaryDir dir;
    writeTable(dir.path(), "pt-BR", "\"甲\" = \"um\";");
    LocalizedStringManager manager("pt-BR", dir.path());
    EXPECT_EQ(manager.localizedString("甲"), "um");
    writeTable(dir.path(), "pt-BR", "\"甲\" = \"primeiro\";");
    // The rewritten file is seen only after loadStrings; the manager does not watch the file.
    manager.loadStrings();
    EXPECT_EQ(manager.localizedString("甲"), "primeiro");
}

// Four readers look the key up without pause while this thread rewrites and reloads the table 50
// times, alternating A and B. Any other result, such as the key falling back during a reload,
// counts as bad.
TEST(LocalizedStringManager, LookupsFromOtherThreadsDuringAReloadSeeOneTableOrTheOther) {
    QTemporaryDir dir;
    writeTable(dir.path(), "en", "\"甲\" = \"A\";");
    LocalizedStringManager manager("en", dir.path());
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                const QString text = manager.localizedString("甲");
                if (text != "A" && text != "B") ++bad;
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        writeTable(dir.path(), "en", i % 2 ? "\"甲\" = \"A\";" : "\"甲\" = \"B\";");
        manager.loadStrings();
    }
    // Readers are stopped and joined before bad is read, so every lookup has been counted.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(bad, 0);
}

TEST(LocalizedStringManager, EnvironmentOverridesTheSystemLanguage) {
    // The variable is saved and restored around the test. Its value goes through normalisation, so
    // zh_CN comes back as zh-Hans-CN.
    const QByteArray saved = qgetenv("QUILLMERE_LANGUAGE");
    qputenv("QUILLMERE_LANGUAGE", "zh_CN");
    EXPECT_EQ(LocalizedStringManager::interfaceLanguageTag(), "zh-Hans-CN");
    qputenv("QUILLMERE_LANGUAGE", "es-419");
    EXPECT_EQ(LocalizedStringManager::interfaceLanguageTag(), "es-419");
    qputenv("QUILLMERE_LANGUAGE", saved);
}

// The shipped tables: the regional variants differ where usage differs.
TEST(LocalizedStringManager, ShippedTablesTranslatePerVariant) {
    // Without a root directory the manager reads the shipped tables; en-GB uses the "en" one.
    EXPECT_EQ(LocalizedStringManager("en-GB").localizedString("确定"), "OK");
    EXPECT_EQ(LocalizedStringManager("es-ES").localizedString("开启"), "Activado");
    EXPECT_EQ(LocalizedStringManager("es-419").localizedString("开启"), "Encendido");
    EXPECT_EQ(LocalizedStringManager("pt-BR").localizedString("温湿度传感器"),
              "Sensor de temperatura e umidade");
    EXPECT_EQ(LocalizedStringManager("pt-PT").localizedString("温湿度传感器"),
              "Sensor de temperatura e humidade");
    EXPECT_EQ(LocalizedStringManager("zh-Hans-CN").localizedString("确定"), "确定");
}

}  // namespace
