/*
 * Checks how an interface language tag chooses Qt's own translation table and default locale.
 * localeFor turns a tag into a QLocale, candidateFiles lists the qtbase table names to try for
 * that locale, and install loads a table, sets the default locale and returns the loaded table's
 * name, or an empty string when none loads. The default locale and the installed translator are
 * process-wide, so each test that reads QLocale() relies on the install call it has just made.
 * Tests that need Qt's installed tables skip when the table file is absent.
 */
#include <QDate>
#include <QLibraryInfo>
#include <QtTest>

#include "base/QtTranslations.h"

// Qt's own texts follow the interface language (its own process: the default locale and the
// installed translator are process-wide).
class QtTranslationsTest : public QObject {
    Q_OBJECT
  private slots:
    // Each row holds an interface tag, the locale name localeFor must give for it, and the table
    // names candidateFiles must list for that locale, with the most specific name first.
    void localeAndFiles_data() {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("simplified Chinese") << "zh-Hans-CN"
                                            << "zh_CN" << QStringList{"qtbase_zh_CN", "qtbase_zh"};
        QTest::newRow("traditional Chinese") << "zh-Hant-TW"
                                             << "zh_TW" << QStringList{"qtbase_zh_TW", "qtbase_zh"};
        QTest::newRow("English") << "en-GB"
                                 << "en_GB" << QStringList{"qtbase_en_GB", "qtbase_en"};
        QTest::newRow("Spanish") << "es"
                                 << "es_ES" << QStringList{"qtbase_es_ES", "qtbase_es"};
        QTest::newRow("Latin-American Spanish")
            << "es-419"
            << "es_419" << QStringList{"qtbase_es_419", "qtbase_es"};
        QTest::newRow("Brazilian Portuguese")
            << "pt-BR"
            << "pt_BR" << QStringList{"qtbase_pt_BR", "qtbase_pt"};
        // For Portuguese the Brazilian table is listed after the generic one, so a European
        // Portuguese interface can still be given a table.
        QTest::newRow("European Portuguese falls back to Brazil's table")
            << "pt-PT"
            << "pt_PT" << QStringList{"qtbase_pt_PT", "qtbase_pt", "qtbase_pt_BR"};
        // The expected result is en_US for a tag that names no known language, so the US English
        // and generic English tables are tried.
        QTest::newRow("unknown tag") << "xx"
                                     << "en_US" << QStringList{"qtbase_en_US", "qtbase_en"};
    }
    void localeAndFiles() {
        QFETCH(QString, tag);
        QFETCH(QString, locale);
        QFETCH(QStringList, files);
        const QLocale l = QtTranslations::localeFor(tag);
        QCOMPARE(l.name(), locale);
        // The locale just checked is the one passed on, so a wrong table list here cannot come
        // from a wrong locale.
        QCOMPARE(QtTranslations::candidateFiles(l), files);
    }

    // With Debian's Qt translations installed, a Portuguese interface gets Qt's dialogs and the
    // calendar in Portuguese.
    void installsQtTableAndDefaultLocale() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + "/qtbase_pt_BR.qm"))
            QSKIP("Qt's translations are not installed");
        // The expected return is the Brazilian table, the third candidate for pt-PT and the file
        // this test checks for before it runs.
        QCOMPARE(QtTranslations::install(*QCoreApplication::instance(), "pt-PT"),
                 QString("qtbase_pt_BR"));
        QCOMPARE(QLocale().language(), QLocale::Portuguese);
        // Month names come from the default locale, so this shows that install sets QLocale's
        // default as well as loading the translator.
        QCOMPARE(QLocale().monthName(1), QString("janeiro"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
    }

    // The file dialog's kinds of entries come under a context the shipped tables lack; they are
    // found under the older contexts that hold the same texts.
    void fileDialogEntryKindsAreTranslated() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!QFile::exists(folder + "/qtbase_es.qm")) QSKIP("Qt's translations are not installed");
        QVERIFY(!QtTranslations::install(*QCoreApplication::instance(), "es").isEmpty());
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
                 QString("Carpeta"));
        // Other contexts are left to Qt's table.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancelar"));
        // A text found under neither the new context nor the older ones comes back exactly as it
        // was given.
        QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "no such text"),
                 QString("no such text"));
    }

    void timeLocaleOfTheInterfaceLanguage() {
        // The interface tag becomes a C library locale name with a UTF-8 codeset, and a script
        // subtag gives way to the region, so zh-Hans-CN becomes zh_CN.
        QCOMPARE(QtTranslations::systemTimeLocale("es-419"), QByteArray("es_419.UTF-8"));
        QCOMPARE(QtTranslations::systemTimeLocale("pt-PT"), QByteArray("pt_PT.UTF-8"));
        QCOMPARE(QtTranslations::systemTimeLocale("zh-Hans-CN"), QByteArray("zh_CN.UTF-8"));
    }

    void missingFolderLeavesQtInEnglish() {
        QTemporaryDir empty;
        // An empty folder holds no table, so install returns an empty name, yet the next check
        // shows the default locale still becomes Spanish.
        QCOMPARE(QtTranslations::install(*QCoreApplication::instance(), "es", empty.path()),
                 QString());
        QCOMPARE(QLocale().language(), QLocale::Spanish);
    }
};

// QTEST_MAIN creates the application object that the install calls reach through
// QCoreApplication::instance().
QTEST_MAIN(QtTranslationsTest)
#include "QtTranslations_qtest.moc"
