/*
 * Widget tests for SignDataController against a database opened in a temporary directory and
 * shared by all slots, so rows from earlier slots remain. Rows are stored with insertAndWait, a
 * ChartTestDevice is handed over through setDeviceList, and the table is read column by column.
 * The first slot checks that stored signatures of one data set are listed oldest first and that a
 * SignData notification reloads only for the matching logid. The second covers signatures carried
 * by an archived device. The third covers a DeviceLog's signing lock and who may lift it.
 */
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "base/NotificationCenter.h"
#include "controller/fda/SignDataController.h"
#include "devices/DeviceLabelModel.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "model/DeviceLog.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"
#include "support/ChartTestDevice.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/audit/PasswordHasher.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {
// All times fall on one day, so the hour alone orders the rows.
QDateTime at(int hour) {
    return QDateTime(QDate(2024, 5, 2), QTime(hour, 0));
}

// An empty logid leaves the device without one, as the archive cases use.
std::shared_ptr<ChartTestDevice> logger(const QString& logid) {
    auto device = std::make_shared<ChartTestDevice>(QStringLiteral("KIV-3"), false);
    if (!logid.isEmpty()) device->setLogid(logid);
    return device;
}

// Collects one column's texts, top row first.
QStringList column(QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
    return texts;
}
}  // namespace

class SignDataControllerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QTemporaryDir dir_;

    static Database& db() { return Database::sharedInstance(); }
    // Stores one signature row for a data set; the hour is its creation time, which the listed
    // order follows.
    static void sign(const QString& logid, const QString& who, int hour) {
        DeviceLabel row;
        row.logid = logid;
        row.username = who;
        row.label = QStringLiteral("m");
        row.createTime = at(hour);
        QVERIFY(db().insertAndWait(row));
    }

  private slots:
    void initTestCase() { QVERIFY(db().open(dir_.filePath("database.db"))); }
    void cleanupTestCase() { QSettings().clear(); }

    // The store's signatures of the data set, oldest first; a new one of that data set is
    // added at the end, one of another data set does not reload the list.
    void listsStoredSignaturesAndFollowsNewOnes() {
        // Fixes the date format setting so the time text in column 3 can be checked by its ending.
        QSettings().setValue("dateFormat", 0);
        // Stored out of order and mixed with another data set, so the list must filter by logid
        // and sort by time: early (9) before late (15).
        sign("LOG-A", "late", 15);
        sign("LOG-A", "early", 9);
        sign("LOG-B", "other", 10);

        SignDataController view;
        QCOMPARE(view.metaObject()->className(), "SignDataController");
        view.setDeviceList({logger("LOG-A")});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Column 0 numbers the rows from 1.
        QCOMPARE(column(view.tableView(), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(view.tableView(), 1), (QStringList{"early", "late"}));
        QVERIFY(view.tableView()->item(0, 3)->text().endsWith("09:00:00"));

        // Both rows are stored before either post. The LOG-B post must leave two rows although a
        // LOG-A row is already waiting, which shows that a foreign logid does not reload.
        sign("LOG-B", "other2", 16);
        sign("LOG-A", "newest", 17);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::SignData),
                                                 QStringLiteral("LOG-B"));
        QCoreApplication::processEvents();
        QCOMPARE(view.tableView()->rowCount(), 2);
        NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::SignData),
                                                 QStringLiteral("LOG-A"));
        QUILLMERE_TRY_COMPARE(column(view.tableView(), 1),
                              (QStringList{"early", "late", "newest"}));
    }

    // An archive's signatures are shown as exported, newest first, and never reloaded.
    void archivedSignaturesShowNewestFirst() {
        // No logid: the signatures come from the device itself, in the order 14, 11, 8, and the
        // view keeps that order.
        auto device = logger(QString());
        std::vector<DeviceLabelModelPtr> archived;
        for (int hour : {14, 11, 8}) {
            auto model = std::make_shared<DeviceLabelModel>();
            model->username = QStringLiteral("s%1").arg(hour);
            model->createTime = at(hour);
            archived.push_back(model);
        }
        device->setDeviceLabel(archived);

        SignDataController view;
        view.setDeviceList({device});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(column(view.tableView(), 1), (QStringList{"s14", "s11", "s8"}));
        // A notification with an empty logid must not replace the archive's three rows.
        NotificationCenter::defaultCenter().post(QString::fromLatin1(NotificationName::SignData),
                                                 QString());
        QCoreApplication::processEvents();
        QCOMPARE(view.tableView()->rowCount(), 3);

        // An archive without signatures (no logid) lists nothing.
        SignDataController empty;
        empty.setDeviceList({logger(QString())});
        empty.show();
        QCOMPARE(empty.tableView()->rowCount(), 0);
    }

    // A read whose signing was disabled shows the lock; only an administrator (as stored when
    // the button is pressed) lifts it, which is recorded and offers the read for signing again.
    void administratorLiftsTheSigningLock() {
        QSettings().setValue("fda", true);
        QStringList alerts;
        // Records each alert text and answers with the first button, so confirmations go ahead.
        ViewControllerHelper::setAlertPresenter(
            [&alerts](const ViewControllerHelper::AlertRequest& request,
                      ViewControllerHelper::CompletionHandler respond) {
                alerts << request.message;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
        // Both accounts get authority 31, so only type 0 against 1 separates administrator from
        // operator.
        for (const auto& [name, type] : {std::pair{"admin01", 0}, std::pair{"oper01", 1}}) {
            SystemUser user;
            user.username = QString::fromLatin1(name);
            user.password = PasswordHasher::hash("pw");
            user.type = qint16(type);
            user.authority = 31;
            user.initFlag = 1;
            QVERIFY(db().insertAndWait(user));
        }
        // The archived read starts with signing disabled, which makes the view show its lock bar.
        DeviceLog log;
        log.logid = QStringLiteral("LOG-L");
        log.data = QByteArray("archive");
        log.signDisabled = true;
        QVERIFY(db().insertAndWait(log));
        const auto account = [](const char* name) {
            return db().findFirst<SystemUser>("username", QString::fromLatin1(name));
        };
        // Flushes first, so a write made by the view is visible to the read.
        const auto locked = [] {
            db().flush();
            return db().findFirst<DeviceLog>("logid", "LOG-L")->signDisabled;
        };

        SignDataController view;
        view.setDeviceList({logger("LOG-L")});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.lockBar()->isVisible());

        // An operator with every right is still not an administrator.
        Constants::getInstance().setCurrentUser(account("oper01"));
        // Counting audit rows beforehand lets the refused click prove that it recorded nothing.
        const qsizetype before = db().fetchAll<UserLog>().size();
        QTest::mouseClick(view.liftLockBtn(), Qt::LeftButton);
        QCOMPARE(alerts, QStringList{QString::fromUtf8("用户oper01没有管理用户和安全设置的权限")});
        QVERIFY(locked());
        QCOMPARE(db().fetchAll<UserLog>().size(), before);

        // The administrator's click hides the bar, clears signDisabled and records opttype 19
        // under admin01.
        Constants::getInstance().setCurrentUser(account("admin01"));
        QTest::mouseClick(view.liftLockBtn(), Qt::LeftButton);
        QUILLMERE_TRY_VERIFY(!view.lockBar()->isVisible());
        QVERIFY(!locked());
        const UserLog entry = db().fetchAll<UserLog>().last();
        QCOMPARE(entry.username.value_or(QString()), QStringLiteral("admin01"));
        QCOMPARE(entry.opttype, qint16(19));
        QCOMPARE(entry.detail.value_or(QString()),
                 QString::fromUtf8("管理员admin01解除了数据LOG-L的签名锁定"));
        // Only the flag changes; the stored data stays as inserted.
        QCOMPARE(db().findFirst<DeviceLog>("logid", "LOG-L")->data, QByteArray("archive"));

        // Resets the shared alert presenter, current user and fda setting so later tests start
        // clean.
        ViewControllerHelper::setAlertPresenter({});
        Constants::getInstance().setCurrentUser(std::nullopt);
        QSettings().remove("fda");
    }
};

QTEST_MAIN(SignDataControllerTest)
#include "SignDataController_qtest.moc"
