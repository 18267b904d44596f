// The history picker over a temporary store: listing, period and alarm filters, ticking,
// opening a selection and deleting it.
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "controller/common/history/DatabaseSelectDelegate.h"
#include "controller/common/history/DatabaseSelectorRules.h"
#include "controller/common/history/DatabaseSelectorTableModel.h"
#include "controller/common/history/DatabaseSelectorViewController.h"
#include "model/Database.h"
#include "model/DeviceLabel.h"
#include "model/UserLog.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

using Model = DatabaseSelectorTableModel;

// Keeps every selection handed over, one list per hand-over, so tests can count hand-overs and
// check the order of the rows in each.
struct RecordingDelegate : DatabaseSelectDelegate {
    QList<QList<DeviceLog>> received;
    void didDatabaseSelected(const QList<DeviceLog>& rows) override { received.append(rows); }
};

// Row names in order, a missing name becoming an empty string, so a listed order is compared with
// one QStringList.
QStringList names(const QList<DeviceLog>& rows) {
    QStringList out;
    for (const DeviceLog& row : rows) out.append(row.logName.value_or(QString()));
    return out;
}

// Whole seconds: the pickers show and compare seconds.
qint64 secs(const QDateTimeEdit* picker) {
    return picker->dateTime().toSecsSinceEpoch();
}

// Builds a user for the current-user slot; only type and authority matter to the deletion rights
// checked below.
SystemUser account(qint16 type, qint16 authority) {
    SystemUser user;
    user.username = QStringLiteral("someone");
    user.type = type;
    user.authority = authority;
    return user;
}

}  // namespace

// Runs each slot against a fresh database file in a new temporary directory, opened in init and
// closed in cleanup, with the alert presenter replaced so every alert is recorded as title and
// message joined by a bar and answered at once instead of showing a dialog.
class DatabaseSelectorViewControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Alerts in the order they were raised, as title|message.
    QStringList alerts;
    // Answer given to alerts with more than one button; init resets it to the first button, which
    // the deletion tests treat as confirming.
    int confirmResponse = ViewControllerHelper::FirstButtonReturn;
    // Fixed UTC save time the stored reads are offset from, so their listed order follows the
    // offsets.
    const QDateTime base = QDateTime(QDate(2025, 3, 10), QTime(9, 30, 0), Qt::UTC);

    // The picker and these helpers share the process-wide database, which init reopens on a new
    // file for each slot.
    static Database& db() { return Database::sharedInstance(); }

    // Stores one read saved at `logTime`; its name is `name`, its logid "id-<name>".
    DeviceLog store(const QString& name, const QDateTime& logTime, qint16 alarm = 0,
                    qint16 unit = 0) {
        DeviceLog log;
        log.logid = QStringLiteral("id-") + name;
        log.logName = name;
        log.logTime = logTime;
        // One hour before the save, so the start column always has a value.
        log.startTime = logTime.addSecs(-3600);
        log.recordCount = 120;
        log.tempUnit = unit;
        log.maxTemp = 25.3f;
        log.minTemp = 18.0f;
        log.alarmState = alarm;
        // A non-empty archive, so tests can see that listed rows come back without it.
        log.data = QByteArray(64, 'x');
        // insertAndWait yields the new row id or nothing; failing to store aborts the run, as
        // every later check depends on these rows.
        const auto id = db().insertAndWait(log);
        if (!id) qFatal("could not store a read");
        log.rowId = *id;
        return log;
    }
    // Stores one signature label for a logid; the signature column and the deletion audit lines
    // read these labels.
    void sign(const QString& logid) {
        DeviceLabel label;
        label.logid = logid;
        label.label = QStringLiteral("审核");
        if (!db().insertAndWait(label)) qFatal("could not store a signature");
    }
    // Counts audit entries with opttype 21 and type 1 after flushing pending writes, returns -1 if
    // the flush fails, and optionally hands back the detail of the last match.
    static int deletionAuditEntries(QString* detail = nullptr) {
        if (!db().flush()) return -1;
        int count = 0;
        for (const UserLog& entry : db().fetchAll<UserLog>()) {
            if (entry.opttype == 21 && entry.type == 1) {
                ++count;
                if (detail) *detail = entry.detail.value_or(QString());
            }
        }
        return count;
    }
    // One model cell as text in the given role, DisplayRole unless another is asked for.
    static QString cell(const DatabaseSelectorViewController& picker, int row, int column,
                        int role = Qt::DisplayRole) {
        return picker.tableModel()->index(row, column).data(role).toString();
    }
    // Ticks through the model's check role, as a click on the box would, and fails the slot if
    // setData refuses; ticking an already ticked row unticks it.
    static void tick(DatabaseSelectorViewController& picker, int row) {
        Model* model = picker.tableModel();
        QVERIFY(
            model->setData(model->index(row, Model::CheckColumn), Qt::Checked, Qt::CheckStateRole));
    }

  private slots:
    void init() {
        // Each slot starts with no alerts, compliance mode off (the fda key removed), nobody
        // signed in and an empty database in a new directory, so no slot sees another's rows or
        // settings.
        alerts.clear();
        confirmResponse = ViewControllerHelper::FirstButtonReturn;
        QSettings().remove(QStringLiteral("fda"));
        Constants::getInstance().setCurrentUser(std::nullopt);
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(db().open(dir->filePath("database.db")));
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts << request.title + "|" + request.message;
                if (!respond) return;
                // Confirmations, told apart by having more than one button, get confirmResponse;
                // single-button notices always get the first button.
                respond(request.buttons.size() > 1 ? confirmResponse
                                                   : ViewControllerHelper::FirstButtonReturn);
            });
    }
    void cleanup() {
        // Undoes init: presenter, user and setting are reset, and the database is closed before
        // dir.reset() removes the directory holding its file.
        ViewControllerHelper::setAlertPresenter({});
        Constants::getInstance().setCurrentUser(std::nullopt);
        QSettings().remove(QStringLiteral("fda"));
        db().close();
        dir.reset();
    }

    void emptyStoreShowsNowAndStaysEmpty() {
        // The clock is read just before and just after construction, so both pickers must land
        // between the two readings when the store is empty.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        DatabaseSelectorViewController picker(db());
        const qint64 after = QDateTime::currentSecsSinceEpoch();
        QCOMPARE(picker.objectName(), QString("DatabaseSelectorViewController"));
        QCOMPARE(picker.windowTitle(), QString("历史数据"));
        QVERIFY(picker.logList().isEmpty());
        QVERIFY(picker.selectedLogList().isEmpty());
        for (const QDateTimeEdit* edit : {picker.startTime(), picker.endTime()}) {
            QVERIFY(secs(edit) >= before && secs(edit) <= after);
            QVERIFY(edit->calendarPopup());
            QVERIFY(edit->displayFormat().endsWith("HH:mm:ss"));
        }
        // Choosing All on an empty store still lists nothing and leaves both ends at about the
        // current time, at most a second apart.
        picker.radioAll()->click();
        QVERIFY(picker.radioAll()->isChecked());
        QVERIFY(picker.logList().isEmpty());
        QVERIFY(secs(picker.startTime()) >= before && secs(picker.endTime()) >= before);
        QVERIFY(qAbs(secs(picker.endTime()) - secs(picker.startTime())) <= 1);
    }

    void listsNewestFirstWithItsCells() {
        // Stored out of order on purpose; the list must come back newest save first, with the
        // nameless read last.
        store("middle", base);
        DeviceLog newest = store("newest", base.addSecs(60), 1, 1);
        store("oldest", base.addSecs(-60));
        DeviceLog empty;  // a read whose maximum was never known, and without a name
        empty.logid = QStringLiteral("id-empty");
        empty.logTime = base.addSecs(-120);
        empty.minTemp = -5.0f;
        QVERIFY(db().insertAndWait(empty));

        DatabaseSelectorViewController picker(db());
        QCOMPARE(names(picker.logList()), (QStringList{"newest", "middle", "oldest", ""}));
        // The list fetch leaves the archives in the store.
        for (const DeviceLog& row : picker.logList()) QVERIFY(row.data.isEmpty());
        // The pickers span the oldest to the newest save, 120 seconds before base to 60 seconds
        // after.
        QCOMPARE(secs(picker.startTime()), base.addSecs(-120).toSecsSinceEpoch());
        QCOMPARE(secs(picker.endTime()), base.addSecs(60).toSecsSinceEpoch());

        QCOMPARE(picker.tableModel()->rowCount(), 4);
        QCOMPARE(cell(picker, 0, Model::NameColumn), QString("newest"));
        QCOMPARE(cell(picker, 0, Model::CountColumn), QString("120"));
        QCOMPARE(cell(picker, 0, Model::UnitColumn), DatabaseSelectorRules::unitText(1));
        // Unit 1 and unit 0 rows must show different unit texts.
        QVERIFY(cell(picker, 0, Model::UnitColumn) != cell(picker, 1, Model::UnitColumn));
        QCOMPARE(cell(picker, 0, Model::TMaxColumn), QString("25.3"));
        QCOMPARE(cell(picker, 0, Model::TMinColumn), QString("18.0"));
        // store never sets maxHumi, and the cell is blank.
        QCOMPARE(cell(picker, 0, Model::HMaxColumn), QString());
        // Save times show in local time, so the expected clock part is converted with toLocalTime
        // first.
        QVERIFY(cell(picker, 0, Model::SaveTimeColumn)
                    .endsWith(newest.logTime->toLocalTime().toString("HH:mm:ss")));
        QVERIFY(!cell(picker, 0, Model::StartTimeColumn).isEmpty());
        QCOMPARE(cell(picker, 3, Model::TMaxColumn), QString());  // stored 0.0
        QCOMPARE(cell(picker, 3, Model::TMinColumn), QString("-5.0"));
        // The read stored without a start time has an empty start cell.
        QCOMPARE(cell(picker, 3, Model::StartTimeColumn), QString());

        // The alarm image of the alarm read differs from the others'.
        const auto image = [&picker](int row) {
            return picker.tableModel()
                ->index(row, Model::AlarmStateColumn)
                .data(Qt::DecorationRole)
                .value<QPixmap>()
                .toImage();
        };
        // Row 0 is the alarm read; rows 1 and 2 have alarm 0 and must share one image.
        QVERIFY(!image(0).isNull() && !image(1).isNull());
        QVERIFY(image(0) != image(1));
        QCOMPARE(image(1), image(2));

        // identifier and column translate between column numbers and the text identifiers the
        // rules use for cells.
        QCOMPARE(Model::identifier(Model::SignColumn), QString("sign"));
        QCOMPARE(Model::column("savetime"), int(Model::SaveTimeColumn));
        QCOMPARE(picker.tableModel()->headerData(Model::NameColumn, Qt::Horizontal).toString(),
                 QString("名称"));
    }

    void periodChoicesAndAlarmFilter() {
        // Reads 10, 62, 150 and 365 days old, with alarm 1 on the 10 and 150 day ones; radio1,
        // radio3 and radio6 keep up to the 10, 62 and 150 day reads in these cases, newest first.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store("ten days", now.addDays(-10), 1);
        store("two months", now.addDays(-62));
        store("five months", now.addDays(-150), 1);
        store("a year", now.addDays(-365));
        DatabaseSelectorViewController picker(db());
        QCOMPARE(picker.logList().size(), 4);

        // Each click must check only its own radio; the last case goes back to radio1 after All to
        // show a choice narrows the list again.
        const struct {
            QRadioButton* radio;
            QStringList listed;
        } cases[] = {
            {picker.radio1(), {"ten days"}},
            {picker.radio3(), {"ten days", "two months"}},
            {picker.radio6(), {"ten days", "two months", "five months"}},
            {picker.radioAll(), {"ten days", "two months", "five months", "a year"}},
            {picker.radio1(), {"ten days"}},
        };
        for (const auto& c : cases) {
            c.radio->click();
            QCOMPARE(names(picker.logList()), c.listed);
            for (QRadioButton* radio :
                 {picker.radio1(), picker.radio3(), picker.radio6(), picker.radioAll()}) {
                QCOMPARE(radio->isChecked(), radio == c.radio);
            }
            // Every choice other than All moves the end picker to now, within five seconds of the
            // clock read at the start.
            QVERIFY(qAbs(secs(picker.endTime()) - now.toSecsSinceEpoch()) <= 5 ||
                    c.radio == picker.radioAll());
        }
        // All: from the oldest to the newest read of the store.
        picker.radioAll()->click();
        // All sets the pickers to the oldest and newest saves in the store, here 365 and 10 days
        // ago.
        QCOMPARE(secs(picker.startTime()), now.addDays(-365).toSecsSinceEpoch());
        QCOMPARE(secs(picker.endTime()), now.addDays(-10).toSecsSinceEpoch());

        // checkBox1 acts as the alarm-only filter: it keeps the two alarm reads, combines with the
        // period choice, and a second click lifts it.
        picker.checkBox1()->click();
        QCOMPARE(names(picker.logList()), (QStringList{"ten days", "five months"}));
        picker.radio3()->click();
        QCOMPARE(names(picker.logList()), (QStringList{"ten days"}));
        picker.checkBox1()->click();
        QCOMPARE(names(picker.logList()), (QStringList{"ten days", "two months"}));
    }

    void bothEndsOfTheRangeAreIncluded() {
        // Reads at 0, 10 and 20 seconds after base; picker values are given in local time, as the
        // pickers show them.
        store("start", base);
        store("inside", base.addSecs(10));
        store("end", base.addSecs(20));
        DatabaseSelectorViewController picker(db());
        // Moving start one second past the first read drops it, and reads exactly at a picker's
        // value stay listed.
        picker.startTime()->setDateTime(base.addSecs(1).toLocalTime());
        QCOMPARE(names(picker.logList()), (QStringList{"end", "inside"}));
        picker.endTime()->setDateTime(base.addSecs(19).toLocalTime());
        QCOMPARE(names(picker.logList()), (QStringList{"inside"}));
        picker.startTime()->setDateTime(base.toLocalTime());
        picker.endTime()->setDateTime(base.addSecs(20).toLocalTime());
        QCOMPARE(names(picker.logList()), (QStringList{"end", "inside", "start"}));
        // An end before the start lists nothing rather than swapping the ends.
        picker.endTime()->setDateTime(base.addSecs(-1).toLocalTime());
        QVERIFY(picker.logList().isEmpty());
    }

    void tickingTogglesAndEveryFilterUnticks() {
        // Reads list newest first, so row 0 is r3 and row 3 is r0.
        for (int i = 0; i < 4; ++i) store(QString("r%1").arg(i), base.addSecs(i));
        DatabaseSelectorViewController picker(db());
        Model* model = picker.tableModel();
        QVERIFY(model->flags(model->index(0, Model::CheckColumn)) & Qt::ItemIsUserCheckable);
        // Rows 2, 0, 3 are r1, r3, r0; the second tick on row 0 removes r3, and the selection
        // keeps tick order r1, r0.
        tick(picker, 2);
        tick(picker, 0);
        tick(picker, 3);
        tick(picker, 0);  // a second tick unticks
        QCOMPARE(names(picker.selectedLogList()), (QStringList{"r1", "r0"}));
        QCOMPARE(model->index(2, Model::CheckColumn).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));
        QCOMPARE(model->index(0, Model::CheckColumn).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));

        // Select-all ticks the rows in list order, r3 down to r0.
        picker.checkBox2()->click();  // select all
        QCOMPARE(names(picker.selectedLogList()), (QStringList{"r3", "r2", "r1", "r0"}));
        picker.checkBox1()->click();  // any filter change unticks
        QVERIFY(picker.selectedLogList().isEmpty());
        QVERIFY(!picker.checkBox2()->isChecked());

        // After the filter is lifted, selAll(false) clears a single tick just as it clears a full
        // selection.
        picker.checkBox1()->click();
        tick(picker, 1);
        picker.selAll(false);
        QVERIFY(picker.selectedLogList().isEmpty());
    }

    void openingChecksTheSelectionThenHandsItOver() {
        // Eleven reads listed newest first, so row k holds r(10-k).
        for (int i = 0; i < 11; ++i) store(QString("r%1").arg(i), base.addSecs(i));
        DatabaseSelectorViewController picker(db());
        RecordingDelegate delegate;
        picker.setDelegate(&delegate);

        // Nothing ticked and no highlighted row: the button refuses before any hand-over.
        picker.viewButton()->click();
        QCOMPARE(alerts, QStringList{"提示|请选择需要查看的数据"});

        alerts.clear();
        // Rows map to r(10-row), so this order ticks r6, r10, r0, r3, r9, r8, r7, r5, r4, r2, r1;
        // eleven exceeds the limit.
        const int order[] = {4, 0, 10, 7, 1, 2, 3, 5, 6, 8, 9};
        for (int row : order) tick(picker, row);
        picker.viewDetail();
        QCOMPARE(alerts, QStringList{"提示|最多能查看10条历史记录"});
        QVERIFY(delegate.received.isEmpty());
        QCOMPARE(picker.selectedLogList().size(), 11);  // a refusal keeps the selection

        alerts.clear();
        // Unticking row 9 (r1) leaves ten, handed over in the order they were ticked.
        tick(picker, 9);
        picker.viewDetail();
        QVERIFY(alerts.isEmpty());
        QCOMPARE(delegate.received.size(), 1);
        QCOMPARE(names(delegate.received.first()),
                 (QStringList{"r6", "r10", "r0", "r3", "r9", "r8", "r7", "r5", "r4", "r2"}));
        // The handed-over rows still lack the archive that the list fetch left in the store.
        QVERIFY(delegate.received.first().first().data.isEmpty());
    }

    // A double click opens its row; a highlighted row counts as ticked when nothing is ticked,
    // for opening and for deleting.
    void doubleClickAndHighlightedRow() {
        store("old", base);
        store("mid", base.addSecs(60));
        store("new", base.addSecs(120));  // listed first
        DatabaseSelectorViewController picker(db());
        RecordingDelegate delegate;
        picker.setDelegate(&delegate);
        auto* table = picker.findChild<QTableView*>("tableView");
        QVERIFY(table);

        // Row 1 is mid, since new lists first.
        emit table->doubleClicked(picker.tableModel()->index(1, Model::NameColumn));
        QCOMPARE(delegate.received.size(), 1);
        QCOMPARE(names(delegate.received.takeFirst()), QStringList{"mid"});
        emit table->doubleClicked(picker.tableModel()->index(1, Model::CheckColumn));
        QVERIFY(delegate.received.isEmpty());  // quick clicks on the tick box open nothing

        // Row 2 (old) highlighted and nothing ticked, so viewDetail opens the highlighted row.
        table->selectRow(2);
        picker.viewDetail();
        QCOMPARE(names(delegate.received.takeFirst()), QStringList{"old"});
        tick(picker, 0);
        picker.viewDetail();  // ticks win over the highlight
        QCOMPARE(names(delegate.received.takeFirst()), QStringList{"new"});

        // The second tick on row 0 unticks new, so the highlighted old row is what delRecord
        // confirms and removes, with no alert asking for a selection.
        tick(picker, 0);  // nothing ticked again: the highlighted row is deleted
        table->selectRow(2);
        picker.delRecord();
        QCOMPARE(alerts.last(), QString("删除确认|是否删除选中的数据?"));
        QCOMPARE(names(picker.logList()), (QStringList{"new", "mid"}));
        QVERIFY(alerts.filter("请选择需要").isEmpty());
    }

    void openingRefusesMixedUnits() {
        store("celsius", base, 0, 0);
        store("fahrenheit", base.addSecs(1), 0, 1);
        store("serial celsius", base.addSecs(2), 0, 0x31);
        DatabaseSelectorViewController picker(db());
        RecordingDelegate delegate;
        picker.setDelegate(&delegate);
        // Listed newest first: row 0 is serial celsius, row 1 fahrenheit, row 2 celsius.
        tick(picker, 2);  // celsius
        tick(picker, 1);  // fahrenheit
        picker.viewDetail();
        QCOMPARE(alerts, QStringList{"提示|要查看的数据温度单位不一致"});
        QVERIFY(delegate.received.isEmpty());
        // Unticking fahrenheit and ticking serial celsius leaves two Celsius reads, handed over in
        // tick order.
        tick(picker, 1);
        tick(picker, 0);  // USB and serial Celsius have one unit text
        picker.viewDetail();
        QCOMPARE(delegate.received.size(), 1);
        QCOMPARE(names(delegate.received.first()), (QStringList{"celsius", "serial celsius"}));
    }

    void deletionRightsComeBeforeTheSelectionCheck_data() {
        // Each row gives compliance mode, user type and authority, and the single alert expected
        // when delete is pressed with nothing ticked; only the compliance user lacking the 8 bit
        // is refused on rights, so the rights check must run before the selection check.
        QTest::addColumn<bool>("compliance");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("authority");
        QTest::addColumn<QString>("alert");
        const QString refused = "提示|您没有删除数据权限";
        const QString empty = "删除|请选择需要删除的数据";
        QTest::newRow("user without the right") << true << 1 << (31 & ~8) << refused;
        QTest::newRow("user with the right") << true << 1 << 8 << empty;
        QTest::newRow("administrator") << true << 0 << 0 << empty;
        QTest::newRow("outside compliance mode") << false << 1 << 0 << empty;
    }
    void deletionRightsComeBeforeTheSelectionCheck() {
        QFETCH(bool, compliance);
        QFETCH(int, type);
        QFETCH(int, authority);
        QFETCH(QString, alert);
        // init removes the fda setting, so only the compliance rows turn it on.
        if (compliance) QSettings().setValue(QStringLiteral("fda"), true);
        Constants::getInstance().setCurrentUser(account(qint16(type), qint16(authority)));
        store("r", base);
        DatabaseSelectorViewController picker(db());
        picker.deleteButton()->click();
        QCOMPARE(alerts, QStringList{alert});
        // The stored read is still listed, since every row stops at an alert before deleting.
        QCOMPARE(picker.logList().size(), 1);
    }

    void cancelledConfirmationDeletesNothing() {
        QSettings().setValue(QStringLiteral("fda"), true);
        store("a", base);
        store("b", base.addSecs(1));
        DatabaseSelectorViewController picker(db());
        tick(picker, 0);
        // Declining the confirmation keeps the store, the list and the tick on row 0 (b), and
        // writes no audit.
        confirmResponse = ViewControllerHelper::SecondButtonReturn;
        picker.delRecord();
        QCOMPARE(alerts, QStringList{"删除确认|是否删除选中的数据?"});
        QCOMPARE(db().count<DeviceLog>(), std::optional<qint64>(2));
        QCOMPARE(picker.logList().size(), 2);
        QCOMPARE(names(picker.selectedLogList()), QStringList{"b"});
        QCOMPARE(deletionAuditEntries(), 0);
    }

    void confirmedDeletionRemovesRefreshesAndAudits_data() {
        QTest::addColumn<bool>("compliance");
        QTest::newRow("compliance mode") << true;
        QTest::newRow("outside compliance mode") << false;
    }
    void confirmedDeletionRemovesRefreshesAndAudits() {
        QFETCH(bool, compliance);
        if (compliance) QSettings().setValue(QStringLiteral("fda"), true);
        store("a", base);
        store("b", base.addSecs(1));
        store("c", base.addSecs(2));
        // Only b carries a signature, so the two audit lines for deleted reads differ.
        sign("id-b");
        DatabaseSelectorViewController picker(db());
        // Rows 0 and 1 are c and b, the two newest reads.
        tick(picker, 0);  // c
        tick(picker, 1);  // b
        picker.delRecord();
        QCOMPARE(alerts, QStringList{"删除确认|是否删除选中的数据?"});
        // A confirmed deletion leaves only a, both in the list and in the store, and clears the
        // selection.
        QCOMPARE(names(picker.logList()), QStringList{"a"});
        QVERIFY(picker.selectedLogList().isEmpty());
        const QList<DeviceLog> left = db().fetchAll<DeviceLog>();
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().logName, std::optional<QString>("a"));
        // Signatures of a deleted read stay.
        QCOMPARE(db().count<DeviceLabel>(), std::optional<qint64>(1));
        // The count, then each deleted read by its id with the signatures it carried.
        QCOMPARE(deletionAuditEntries(), compliance ? 3 : 0);
        if (compliance) {
            QStringList details;
            // Every opttype 21 entry is collected; the count line comes first, b's line carries
            // its label text 审核 and c's, with no label, a different ending.
            for (const UserLog& entry : db().fetchAll<UserLog>())
                if (entry.opttype == 21) details << entry.detail.value_or(QString());
            QCOMPARE(details.first(), QString("删除了2个数据"));
            QVERIFY(details.contains(QString("删除数据id-b,签名:/审核")));
            QVERIFY(details.contains(QString("删除数据id-c,签名:无")));
        }
    }

    // A right withdrawn while the history window was open stops the deletion when it commits.
    void deletionChecksTheRightWhenItCommits() {
        QSettings().setValue(QStringLiteral("fda"), true);
        SystemUser oper;
        oper.username = QStringLiteral("oper01");
        oper.type = 1;
        oper.authority = 8;
        QVERIFY(db().insertAndWait(oper));
        Constants::getInstance().setCurrentUser(oper);
        store("a", base);
        DatabaseSelectorViewController picker(db());
        tick(picker, 0);
        // Withdraws the right in the stored user after the picker opened, while the signed-in copy
        // still has the 8 bit; delRecord must refuse, so the right is read from the store when the
        // deletion commits.
        QVERIFY(db().saveAndWait([](WriteContext& c) {
            auto stored = c.findFirst<SystemUser>("username", "oper01");
            stored->authority = 0;
            return c.update(*stored);
        }));
        picker.delRecord();
        QCOMPARE(alerts.last(), QString("提示|您没有删除数据权限"));
        QCOMPARE(db().fetchAll<DeviceLog>().size(), 1);
        QCOMPARE(deletionAuditEntries(), 0);
    }

    void failedDeletionKeepsTheListAndWritesNoAudit() {
        QSettings().setValue(QStringLiteral("fda"), true);
        store("a", base);
        DatabaseSelectorViewController picker(db());
        tick(picker, 0);
        // Closing the database makes the deletion save fail after the confirmation has been
        // answered.
        db().close();  // every save now fails
        picker.delRecord();
        QCOMPARE(alerts, (QStringList{"删除确认|是否删除选中的数据?", "提示|删除数据失败"}));
        // The failed deletion keeps both the list and the tick on a.
        QCOMPARE(names(picker.logList()), QStringList{"a"});
        QCOMPARE(names(picker.selectedLogList()), QStringList{"a"});
        // Reopening the same file shows the read is still stored and no audit line was written.
        QVERIFY(db().open(dir->filePath("database.db")));
        QCOMPARE(db().count<DeviceLog>(), std::optional<qint64>(1));
        QCOMPARE(deletionAuditEntries(), 0);
    }

    void signatureColumnOnlyInComplianceMode() {
        store("a", base);
        store("b", base.addSecs(1));
        // Two labels on one read still show a single ticked box.
        sign("id-a");
        sign("id-a");
        {
            // Scoped so this picker is gone before compliance mode is turned on for the second
            // one.
            DatabaseSelectorViewController picker(db());
            QVERIFY(picker.tableView()->isColumnHidden(Model::SignColumn));
        }
        QSettings().setValue(QStringLiteral("fda"), true);
        DatabaseSelectorViewController picker(db());
        QVERIFY(!picker.tableView()->isColumnHidden(Model::SignColumn));
        Model* model = picker.tableModel();
        // Row 0 is b, which has no label; row 1 is a, signed.
        QCOMPARE(model->index(0, Model::SignColumn).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Unchecked));  // b
        QCOMPARE(model->index(1, Model::SignColumn).data(Qt::CheckStateRole).toInt(),
                 int(Qt::Checked));  // a
        // The signature box only shows.
        QVERIFY(!(model->flags(model->index(1, Model::SignColumn)) & Qt::ItemIsUserCheckable));
        // setData refuses the signature column too, so the box cannot be changed through the
        // model.
        QVERIFY(
            !model->setData(model->index(1, Model::SignColumn), Qt::Unchecked, Qt::CheckStateRole));
    }

    void cancelClosesWithoutOpening() {
        store("a", base);
        DatabaseSelectorViewController picker(db());
        RecordingDelegate delegate;
        picker.setDelegate(&delegate);
        // Shown first, so the hidden state after cancel comes from the cancel button.
        picker.show();
        tick(picker, 0);
        picker.cancelButton()->click();
        // Cancel hides and rejects the dialog, and the ticked row is never handed over.
        QVERIFY(!picker.isVisible());
        QCOMPARE(picker.result(), int(QDialog::Rejected));
        QVERIFY(delegate.received.isEmpty());
        QCOMPARE(picker.logList().size(), 1);  // a picker kept after closing keeps its list
    }

    // The main window closes a picker that deletes itself as the chosen rows arrive: the rows
    // handed over stay whole while the picker gives its list back at once, by the button and by
    // a double click.
    void closingAsTheRowsArriveKeepsThemWhole() {
        for (int i = 0; i < 3; ++i) store(QString("r%1").arg(i), base.addSecs(i));
        // Closes the picker from inside the hand-over, then records the list size right after
        // closing and the names received, read only after the close.
        struct ClosingDelegate : DatabaseSelectDelegate {
            QPointer<DatabaseSelectorViewController> picker;
            QStringList received;
            qsizetype listedAfterClosing = -1;
            void didDatabaseSelected(const QList<DeviceLog>& rows) override {
                picker->close();
                listedAfterClosing = picker->logList().size();
                received = names(rows);
            }
        };
        for (const bool byDoubleClick : {false, true}) {
            QPointer<DatabaseSelectorViewController> picker =
                new DatabaseSelectorViewController(db());
            // Closing now posts a deferred delete, which sendPostedEvents below runs so the
            // QPointer reads null.
            picker->setAttribute(Qt::WA_DeleteOnClose);
            ClosingDelegate delegate;
            delegate.picker = picker;
            picker->setDelegate(&delegate);
            picker->show();
            QCOMPARE(picker->logList().size(), 3);
            if (byDoubleClick) {
                emit picker->tableView()->doubleClicked(
                    picker->tableModel()->index(1, Model::NameColumn));
            } else {
                // Rows 2 and 0 are r0 and r2, handed over in tick order.
                tick(*picker, 2);
                tick(*picker, 0);
                picker->viewDetail();
            }
            QCOMPARE(delegate.received,
                     byDoubleClick ? QStringList{"r1"} : (QStringList{"r0", "r2"}));
            // The picker's list is empty right after closing, yet the names read after that are
            // whole.
            QCOMPARE(delegate.listedAfterClosing, 0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!picker);
        }
    }

    void tenThousandReadsAreListedWithTheirSignatures() {
        QSettings().setValue(QStringLiteral("fda"), true);
        // Ten thousand reads with 4 KB archives and a label on every tenth one, written in a
        // single save.
        QVERIFY(db().saveAndWait([this](WriteContext& context) {
            for (int i = 0; i < 10000; ++i) {
                DeviceLog log;
                log.logid = QString("id-%1").arg(i);
                log.logName = QString("r%1").arg(i);
                log.logTime = base.addSecs(i);
                log.startTime = base;
                log.maxTemp = 20.0f;
                log.data = QByteArray(4096, 'x');
                if (!context.insert(log)) return false;
                if (i % 10 == 0) {
                    DeviceLabel label;
                    label.logid = log.logid;
                    if (!context.insert(label)) return false;
                }
            }
            return true;
        }));
        // How long this takes is measured by the history benchmark, not asserted here.
        DatabaseSelectorViewController picker(db());
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker, test_wait::kHangMs));
        QApplication::processEvents();
        QCOMPARE(picker.logList().size(), 10000);
        // Turning the filter on and off again must still list all 10000 reads.
        picker.checkBox1()->click();
        picker.checkBox1()->click();
        QCOMPARE(picker.logList().size(), 10000);
        // Row 9999 is r0, listed last, and it has a label because 0 is a multiple of 10.
        QCOMPARE(
            picker.tableModel()->index(9999, Model::SignColumn).data(Qt::CheckStateRole).toInt(),
            int(Qt::Checked));
    }
};

int main(int argc, char** argv) {
    // Uses the offscreen platform unless one is already set, so the widgets need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Chinese texts compared throughout depend on this language setting.
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    // Test mode moves standard paths to a test location, away from the user's own files.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    DatabaseSelectorViewControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DatabaseSelectorViewController_qtest.moc"
