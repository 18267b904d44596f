/*
 * Tests the rights page against the shared database kept in a temporary directory, with the
 * interface in zh-Hans. initTestCase stores admin01 (type 0, authority 0) and operator1 (type 1,
 * authority 5), makes admin01 the acting user, and answers every alert with its first button. The
 * slots run in declaration order on the same store, and grantAndRevoke starts from operator1's
 * stored 5. Results are read back from the stored authority bits and from the audit entries
 * written after each change.
 */
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "base/StringHelper.h"
#include "controller/fda/AuthorityController.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/QtTestLanguage.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
QString u(const char* text) {
    return QString::fromUtf8(text);
}
// What the user sees: the text in the interface language of the test run.
QString L(const char* text) {
    return localizedString(text);
}
// Fills each "%@" in the localized pattern with the matching argument, giving the exact audit text
// expected.
QString F(const char* format, const QVariantList& args) {
    return StringHelper::format(localizedString(format), args);
}
QStringList names(const QList<AuthorityController::Right>& rights) {
    QStringList list;
    for (const auto& right : rights) list << right.name;
    return list;
}
}  // namespace

class AuthorityControllerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;

    static Database& db() { return Database::sharedInstance(); }
    static std::optional<SystemUser> stored(const QString& username) {
        db().flush();
        return db().findFirst<SystemUser>(QStringLiteral("username"), username);
    }
    // Also marks any entry whose opttype is not 13 or whose type is not 0 by appending "wrong
    // type", so a comparison against the expected texts fails.
    static QStringList detailsSince(int first) {
        db().flush();
        QCoreApplication::processEvents();  // the audit entries follow the stored change
        db().flush();
        QStringList details;
        const QList<UserLog> trail = db().fetchAll<UserLog>();
        for (int i = first; i < trail.size(); ++i) {
            details << trail.at(i).detail.value_or(QString());
            if (trail.at(i).opttype != 13 || trail.at(i).type != 0) details << "wrong type";
        }
        return details;
    }
    // The count before an action is the index where that action's audit entries begin.
    static int auditCount() {
        db().flush();
        return int(db().fetchAll<UserLog>().size());
    }
    // Waits for the insert, so the account exists before any page reads the account list.
    static void addAccount(const char* username, qint16 type, qint16 authority) {
        SystemUser user;
        user.username = u(username);
        user.type = type;
        user.authority = authority;
        QVERIFY(db().saveAndWait([user](WriteContext& c) { return c.insert(user).has_value(); }));
    }
    // Returns -1 for an unknown name; the test then selects no row.
    static int rowOf(const AuthorityController& page, const char* username) {
        for (int row = 0; row < page.userList().size(); ++row) {
            if (page.userList().at(row).username == u(username)) return row;
        }
        return -1;
    }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        addAccount("admin01", 0, 0);
        // Authority 5 is 1 + 4, so operator1 starts with the rights on bits 0 and 2; the page
        // lists them in auth2 and the three others in auth1.
        addAccount("operator1", 1, 5);
        Constants::getInstance().setCurrentUser(stored("admin01"));
        ViewControllerHelper::setAlertPresenter(
            [](const ViewControllerHelper::AlertRequest&,
               ViewControllerHelper::CompletionHandler respond) {
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
    }
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        Constants::getInstance().setCurrentUser(std::nullopt);
        QSettings().clear();
    }

    // An administrator's rights are shown but nothing can be moved.
    void administratorsCannotBeChanged() {
        AuthorityController page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.tableView()->selectRow(rowOf(page, "admin01"));
        // Even with authority 0, an administrator's five rights all appear in auth1, yet every
        // move button stays disabled.
        QCOMPARE(page.auth1().size(), 5);
        for (QPushButton* b :
             {page.btnSetAll(), page.btnSetOne(), page.btnRemoveOne(), page.btnRemoveAll()}) {
            QVERIFY(!b->isEnabled());
        }
        page.outline1()->setCurrentRow(0);
        QVERIFY(!page.btnSetOne()->isEnabled());
        const int before = auditCount();
        // Calling the slot directly gets past the disabled buttons, but neither the stored 0 nor
        // the audit trail changes.
        page.setAll();
        QCOMPARE(stored("admin01")->authority, qint16(0));
        QCOMPARE(auditCount(), before);
    }

    // Grant one, grant all, revoke one, revoke all on an ordinary account: the lists, the
    // stored bits and one audit entry per right that changed.
    void grantAndRevoke() {
        AuthorityController page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.tableView()->selectRow(rowOf(page, "operator1"));
        QCOMPARE(names(page.auth1()),
                 (QStringList{L("签名数据"), L("删除数据"), L("查看审计追踪")}));
        QCOMPARE(names(page.auth2()), (QStringList{L("配置记录仪参数"), L("修改系统设置")}));
        QVERIFY(page.btnSetAll()->isEnabled() && page.btnRemoveAll()->isEnabled());
        QVERIFY(!page.btnSetOne()->isEnabled());

        int first = auditCount();
        page.outline1()->setCurrentRow(1);  // "删除数据"
        QVERIFY(page.btnSetOne()->isEnabled());
        QTest::mouseClick(page.btnSetOne(), Qt::LeftButton);
        // 5 + 8 = 13: "删除数据" is bit 3.
        QCOMPARE(stored("operator1")->authority, qint16(13));
        QCOMPARE(detailsSince(first),
                 QStringList{F("添加用户%@权限:%@成功", {"operator1", L("删除数据")})});
        QVERIFY(!page.btnSetOne()->isEnabled());  // the list was rebuilt without a selection

        first = auditCount();
        QTest::mouseClick(page.btnSetAll(), Qt::LeftButton);
        // 13 + 2 + 16 = 31: the two remaining rights are bits 1 and 4, and one entry is written
        // for each.
        QCOMPARE(stored("operator1")->authority, qint16(31));
        QCOMPARE(detailsSince(first),
                 (QStringList{F("添加用户%@权限:%@成功", {"operator1", L("签名数据")}),
                              F("添加用户%@权限:%@成功", {"operator1", L("查看审计追踪")})}));
        QVERIFY(page.auth1().isEmpty());
        QVERIFY(!page.btnSetAll()->isEnabled());

        first = auditCount();
        page.outline2()->setCurrentRow(0);
        QTest::mouseClick(page.btnRemoveOne(), Qt::LeftButton);
        // 31 - 1 = 30: "配置记录仪参数", the first granted row, is bit 0.
        QCOMPARE(stored("operator1")->authority, qint16(30));
        QCOMPARE(detailsSince(first),
                 QStringList{F("移除用户%@权限:%@成功", {"operator1", L("配置记录仪参数")})});

        first = auditCount();
        QTest::mouseClick(page.btnRemoveAll(), Qt::LeftButton);
        QCOMPARE(stored("operator1")->authority, qint16(0));
        // At 30, four rights are still held, so clearing them writes four entries.
        QCOMPARE(detailsSince(first).size(), 4);
        QVERIFY(!page.btnRemoveAll()->isEnabled());
        first = auditCount();
        // Called directly because the button is now disabled.
        page.removeAll();  // nothing left to revoke: no entry
        QCOMPARE(detailsSince(first), QStringList{});

        // Another page reads the stored rights.
        AuthorityController again;
        // This page is never shown, yet it already reflects the stored 0, so auth2 is empty.
        again.tableView()->selectRow(rowOf(again, "operator1"));
        QCOMPARE(again.auth2().size(), 0);
    }
};

QTEST_MAIN(AuthorityControllerTest)
#include "AuthorityController_qtest.moc"
