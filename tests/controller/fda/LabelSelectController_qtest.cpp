/*
 * Tests the dialog in which a re-authenticated signer picks a signature meaning for a data set and
 * stores the signature. initTestCase stores one signer, three meanings and grants that include a
 * duplicate, a grant of a missing meaning and another user's grant. The list shown must therefore
 * leave out repeats, the missing meaning and foreign grants. A stored signature writes a
 * DeviceLabel row for the log id, two audit entries and a SignData notification carrying the log
 * id. signerWhoLostTheRightCannotSign changes the stored account and restores it at the end, so
 * later slots find the signer as stored here.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "base/NotificationCenter.h"
#include "controller/fda/LabelSelectController.h"
#include "controller/fda/SignatureList.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "model/DeviceLog.h"
#include "model/SignLabel.h"
#include "model/UserLog.h"
#include "model/UserSign.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
QString u(const char* text) {
    return QString::fromUtf8(text);
}
}  // namespace

class LabelSelectControllerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;
    // Handed to each dialog unchanged, while the stored row may be altered within a test.
    SystemUser signer_;

    static Database& db() { return Database::sharedInstance(); }
    // Does not check that the meaning exists, so grants of missing meanings can be stored.
    static void grant(const QString& username, const QString& labelid) {
        UserSign row;
        row.username = username;
        row.labelid = labelid;
        QVERIFY(db().insertAndWait(row));
    }
    static void meaning(const QString& label, const QString& labelid) {
        SignLabel row;
        row.label = label;
        row.labelid = labelid;
        QVERIFY(db().insertAndWait(row));
    }
    static QList<UserLog> audit() {
        db().flush();
        return db().fetchAll<UserLog>();
    }

  private slots:
    void initTestCase() {
        QVERIFY(db().open(dir_.filePath("database.db")));
        QSettings().setValue("fda", true);
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        signer_.username = QStringLiteral("operator1");
        signer_.name = u("张三");
        signer_.type = 1;
        signer_.authority = 2;
        signer_.initFlag = 1;
        // An ordinary account (type 1) holding the signing right (authority 2), with initFlag 1 so
        // that no password change is asked.
        QVERIFY(db().insertAndWait(signer_));
        Constants::getInstance().setCurrentUser(signer_);
        meaning(u("审核"), "L-REVIEW");
        meaning(u("批准"), "L-APPROVE");
        meaning(u("无效"), "L-VOID");
        // Approval granted twice, a deleted meaning granted once, another user's grant.
        grant("operator1", "L-APPROVE");
        grant("operator1", "L-GONE");
        grant("operator1", "L-REVIEW");
        grant("operator1", "L-APPROVE");
        grant("operator2", "L-VOID");
    }
    void cleanupTestCase() {
        ViewControllerHelper::setAlertPresenter({});
        QSettings().clear();
    }

    void signingStoresOneSignature() {
        alerts_.clear();
        QStringList posted;
        // posted receives the object of every SignData notification while observer is held.
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::SignData, nullptr,
            [&](const Notification& note) { posted << note.objectAs<QString>(); });

        LabelSelectController dialog(signer_, "LOG-7");
        QCOMPARE(dialog.objectName(), QString("LabelSelectController"));
        // There is no close button, so the dialog ends only through its own buttons.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(dialog.username()->text(), QString("operator1"));
        // Two rows: the duplicate approval grant is shown once, L-GONE has no meaning, and
        // operator2's grant belongs to another account.
        QCOMPARE(dialog.tableView()->rowCount(), 2);
        QCOMPARE(dialog.tableView()->item(0, 0)->text(), u("批准"));
        QCOMPARE(dialog.tableView()->item(1, 0)->text(), u("审核"));
        // OK stays disabled until a meaning is selected.
        QVERIFY(!dialog.okBtn()->isEnabled());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        // Row 1 is the review meaning, so the stored label checked below is that one.
        dialog.tableView()->selectRow(1);
        QVERIFY(dialog.okBtn()->isEnabled());
        QTest::mouseClick(dialog.okBtn(), Qt::LeftButton);
        QVERIFY(!dialog.okBtn()->isEnabled());  // no second signature while the first is stored
        // Waits, because storing finishes after the click.
        QUILLMERE_TRY_COMPARE(alerts_, QStringList{u("签名成功")});
        QVERIFY(!dialog.isVisible());
        QCOMPARE(posted, QStringList{"LOG-7"});

        // Exactly one signature is stored, although the grants held a duplicate.
        const QList<DeviceLabel> signatures = db().fetchWhere<DeviceLabel>("logid", "LOG-7");
        QCOMPARE(signatures.size(), 1);
        QCOMPARE(signatures.first().label.value_or(""), u("审核"));
        QCOMPARE(signatures.first().username.value_or(""), QString("operator1"));
        QCOMPARE(signatures.first().name.value_or(""), u("张三"));
        QVERIFY(signatures.first().createTime.has_value());

        const QList<UserLog> entries = audit();
        QVERIFY(entries.size() >= 2);
        // The second-to-last entry is the success message, and the last names the signer, the log
        // id and the meaning.
        QCOMPARE(entries.at(entries.size() - 2).detail.value_or(""), u("签名成功"));
        QCOMPARE(entries.last().detail.value_or(""), u("用户operator1签名了数据LOG-7,签注:审核"));
        QCOMPARE(entries.last().opttype, qint16(19));
        QCOMPARE(entries.last().type, qint16(1));
        QCOMPARE(entries.last().username.value_or(""), QString("operator1"));
    }

    // A signer whose only meaning was deleted can only cancel, and the cancel is recorded.
    // The signer's right is checked again when the signature is stored: a lock or a withdrawn
    // right since the re-authentication stops it.
    // The signature carries the digest of the read's stored archive.
    void signatureBindsTheStoredRead() {
        // The read is stored first, so there is an archive to digest.
        DeviceLog read;
        read.logid = QStringLiteral("LOG-D");
        read.data = QByteArray("the read's archive");
        QVERIFY(db().insertAndWait(read));
        LabelSelectController dialog(signer_, "LOG-D");
        dialog.show();
        dialog.tableView()->selectRow(0);
        QTest::mouseClick(dialog.okBtn(), Qt::LeftButton);
        QUILLMERE_TRY_VERIFY(!dialog.isVisible());
        db().flush();
        const QList<DeviceLabel> signatures = db().fetchWhere<DeviceLabel>("logid", "LOG-D");
        QCOMPARE(signatures.size(), 1);
        // Compared with SignatureList::digest of the bytes the read was stored with.
        QCOMPARE(signatures.first().digest.value_or(""), SignatureList::digest(read.data));
    }

    void signerWhoLostTheRightCannotSign() {
        // Two ways of losing the right: locked (status 1) with the right bit kept, and unlocked
        // with authority 1, which lacks bit 2.
        for (const auto& [status, authority] : {std::pair<qint16, qint16>{1, 2}, {0, 1}}) {
            // Only the stored row changes while signer_ stays as it was, so the refusal must come
            // from reading the database.
            QVERIFY(db().saveAndWait([status, authority](WriteContext& c) {
                auto stored = c.findFirst<SystemUser>("username", "operator1");
                stored->status = status;
                stored->authority = authority;
                return c.update(*stored);
            }));
            alerts_.clear();
            LabelSelectController dialog(signer_, "LOG-8");
            dialog.show();
            dialog.tableView()->selectRow(0);
            QTest::mouseClick(dialog.okBtn(), Qt::LeftButton);
            // Both cases give the same alert and store no signature.
            QCOMPARE(alerts_, QStringList{u("用户operator1没有签名权限")});
            db().flush();
            QVERIFY(db().fetchWhere<DeviceLabel>("logid", "LOG-8").isEmpty());
        }
        // Restores status 0 and authority 2 so that later slots find the signer able to sign.
        QVERIFY(db().saveAndWait([](WriteContext& c) {
            auto stored = c.findFirst<SystemUser>("username", "operator1");
            stored->status = 0;
            stored->authority = 2;
            return c.update(*stored);
        }));
    }

    void cancellingIsRecordedAndStoresNothing() {
        // operator3 is never stored as an account, and its only grant names a missing meaning.
        SystemUser other;
        other.username = QStringLiteral("operator3");
        grant("operator3", "L-GONE");
        LabelSelectController dialog(other, "LOG-8");
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The table is empty, so OK stays disabled.
        QCOMPARE(dialog.tableView()->rowCount(), 0);
        QVERIFY(!dialog.okBtn()->isEnabled());
        // close() returns false because the dialog refuses a close request.
        QVERIFY(!dialog.close());  // the window manager cannot end it

        // Escape ends the dialog like the cancel button and records the failed signing in the
        // audit.
        QTest::keyClick(&dialog, Qt::Key_Escape);  // as the cancel button
        QVERIFY(!dialog.isVisible());
        QCOMPARE(audit().last().detail.value_or(""), u("用户operator3签名数据失败"));
        QVERIFY(db().fetchWhere<DeviceLabel>("logid", "LOG-8").isEmpty());
    }

    // A logger that was never saved has no data set to sign.
    void withoutDataSetNothingCanBeSigned() {
        // An empty log id keeps OK disabled even with a row selected.
        LabelSelectController dialog(signer_, QString());
        dialog.tableView()->selectRow(0);
        QVERIFY(!dialog.okBtn()->isEnabled());
    }
};

QTEST_MAIN(LabelSelectControllerTest)
#include "LabelSelectController_qtest.moc"
