// The attempts a failed login leaves, as the login window says them in a language that tells one
// from several ("1 attempt left", "2 attempts left"). Runs in English.
#include <QCoreApplication>
#include <QTest>

#include "base/LocalizedStringManager.h"
#include "base/StringHelper.h"
#include "controller/fda/LoginRules.h"

namespace {

// Its stored password is the MD5 digest of "pass01", so the tests' "wrong1" always fails on the
// password, while "nobody" matches no account.
SystemUser operatorAccount() {
    SystemUser user;
    user.username = QStringLiteral("operator1");
    user.password = StringHelper::MD5(QStringLiteral("pass01"));
    user.type = 1;
    return user;
}

}  // namespace

class LoginAttemptsTextTest : public QObject {
    Q_OBJECT

  private slots:
    // countBefore is the number of attempts before this one; a failure leaves one fewer, so 3
    // gives the plural "2 attempts" and 2 gives the singular "1 attempt".
    void attemptsLeftAgreeWithTheirNumber_data() {
        QTest::addColumn<int>("countBefore");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("wrong password, two left") << 3 << "operator1"
                                                  << "Wrong password. You have 2 attempts left.";
        QTest::newRow("wrong password, one left") << 2 << "operator1"
                                                  << "Wrong password. You have 1 attempt left.";
        QTest::newRow("no account, two left")
            << 3 << "nobody"
            << "The user does not exist. You have 2 attempts left.";
        QTest::newRow("no account, one left")
            << 2 << "nobody"
            << "The user does not exist. You have 1 attempt left.";
    }
    void attemptsLeftAgreeWithTheirNumber() {
        QFETCH(int, countBefore);
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // The expected texts are English, so the language set in main must have taken effect.
        QVERIFY(!LocalizedStringManager::sharedInstance().languageZh());
        LoginPolicy policy;
        // A fixed clock in the policy keeps the result independent of when the test runs.
        policy.now = QDateTime(QDate(2026, 12, 14), QTime(13, 0), Qt::UTC);
        const LoginAttemptResult result = LoginRules::attempt(
            countBefore, name, QStringLiteral("wrong1"), operatorAccount(), policy);
        QCOMPARE(result.message, expected);
    }

    // Every shipped language has a singular of its own for one attempt left; simplified Chinese
    // has no plural and says both alike.
    void everyLanguageHasItsSingular() {
        // For each message, the singular key is the Chinese plural text with "|one" appended.
        for (const char* text : {"密码错误,您还可以尝试%d次", "用户不存在,您还可以尝试%d次"}) {
            const QString plural = QString::fromUtf8(text);
            const QString singular = plural + QStringLiteral("|one");
            for (const char* tag : {"en", "es-ES", "es-419", "pt-BR", "pt-PT"}) {
                const LocalizedStringManager language{QString::fromLatin1(tag)};
                const QString one = language.localizedString(singular);
                // Each tag's singular must keep the %d placeholder and differ both from that
                // language's plural and from the untranslated key.
                QVERIFY2(one.contains(QLatin1String("%d")), tag);
                QVERIFY2(one != language.localizedString(plural), tag);
                QVERIFY2(one != plural, tag);  // translated, not the Chinese fallback
            }
            // Simplified Chinese resolves the singular key to the very same text as the plural.
            QCOMPARE(LocalizedStringManager(QStringLiteral("zh-Hans")).localizedString(singular),
                     plural);
        }
    }
};

int main(int argc, char** argv) {
    // English for every test in this file; attemptsLeftAgreeWithTheirNumber checks that it took
    // effect.
    qputenv("QUILLMERE_LANGUAGE", "en");
    QCoreApplication app(argc, argv);
    LoginAttemptsTextTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LoginAttemptsText_qtest.moc"
