// The audit trail viewer over a temporary store, in English: today's entries newest first with
// translated operation names, then narrowed by its controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "base/LocalizedStringManager.h"
#include "base/StringHelper.h"
#include "controller/fda/LogController.h"
#include "controller/fda/UserLogTableModel.h"
#include "model/AuditChain.h"
#include "model/SystemUser.h"

namespace {

using Model = UserLogTableModel;

// Collects each row's detail in list order, with an empty string for a row that has none, so a
// whole listing can be compared with one QStringList.
QStringList details(const QList<UserLog>& rows) {
    QStringList out;
    for (const UserLog& row : rows) out.append(row.detail.value_or(QString()));
    return out;
}

// Returns the combo box's item texts in index order, so a test can compare every choice and its
// position at once.
QStringList items(const QComboBox* popUp) {
    QStringList out;
    for (int i = 0; i < popUp->count(); ++i) out.append(popUp->itemText(i));
    return out;
}

// With QUILLMERE_GRAB_DIR set, keeps a picture of the window for a look by eye.
void keepPicture(QWidget& widget, const QString& name) {
    // An unset or empty variable skips the save, so ordinary runs write no file; the result of
    // save is not checked.
    const QString dir = qEnvironmentVariable("QUILLMERE_GRAB_DIR");
    if (!dir.isEmpty()) widget.grab().save(dir + "/" + name + ".png");
}

}  // namespace

// Each test slot runs against a fresh store: init opens a database in a new temporary directory
// and seeds it, and cleanup closes both before the next slot.
class LogControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Database> db;
    // Captured once, when the test object is built; every seeded entry and every expected date
    // range is built from this same day.
    const QDate today = QDate::currentDate();

    // Writes one audit entry and records a test failure if the insert fails; a default, invalid
    // day means today, so only the entry meant for yesterday passes one.
    void store(const char* detail, const QTime& time, qint16 type, qint16 opttype,
               std::optional<QString> username, const QDate& day = {}) {
        UserLog log;
        log.detail = QString::fromUtf8(detail);
        log.createTime = QDateTime(day.isValid() ? day : today, time);
        log.type = type;
        log.opttype = opttype;
        log.username = std::move(username);
        log.loginid = QStringLiteral("RUN");
        QVERIFY(db->insertAndWait(log));
    }
    // Stores an account of type 1; the two stored in init, followed by "System", are the names the
    // user list is expected to offer.
    void account(const QString& name) {
        SystemUser user;
        user.username = name;
        user.type = 1;
        QVERIFY(db->insertAndWait(user));
    }
    // Reads one cell of the viewer's table model as text, in the display role unless another role
    // such as ImageNameRole is given.
    static QString cell(const LogController& viewer, int row, int column,
                        int role = Qt::DisplayRole) {
        return viewer.tableModel()->index(row, column).data(role).toString();
    }

  private slots:
    // Seeds entries at both edges of today's default range (00:00:00 and 23:59:59), one a second
    // before it, one with the unnamed operation 99 and no user, and one for "System".
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        db = std::make_unique<Database>(dir->filePath("database.db"));
        QVERIFY(db->open());
        account("admin");
        account("o'brien");
        store("yesterday", QTime(23, 59, 59), 0, 7, "admin", today.addDays(-1));
        store("morning login", QTime(0, 0, 0), 0, 7, "admin");
        store("read", QTime(10, 0, 0), 1, 17, "o'brien");
        store("unknown operation", QTime(11, 0, 0), 1, 99, std::nullopt);
        store("logger event", QTime(23, 59, 59), 2, 1, "System");
    }
    void cleanup() {
        // Closes the database before its temporary directory is removed, the reverse of init's
        // order.
        db.reset();
        dir.reset();
    }

    // A row rewritten behind the program's back (as with sqlite3) breaks the chain; the viewer
    // says so above the list, whatever the filter shows.
    void tamperedTrailIsShownProminently() {
        // The rows above get their values as the program would have written them.
        QVERIFY(db->saveAndWait([](WriteContext& c) {
            // Links each fetched row to the one before it, starting from an empty string, and
            // stores that link in the row; any failed update aborts the whole save.
            QString previous;
            for (UserLog row : c.fetch<UserLog>(UserLog::fetchRequest())) {
                row.chain = previous = AuditChain::link(previous, row);
                if (!c.update(row)) return false;
            }
            return true;
        }));
        {
            // Scoped so this viewer is gone before the row is changed; with every link intact its
            // status label stays hidden.
            LogController viewer(*db);
            QVERIFY(viewer.chainStatus()->isHidden());
        }
        QList<UserLog> rows = db->fetchAll<UserLog>();
        // Changing a detail without recomputing its chain value breaks the link at this row, so
        // its rowId is what the viewer must report.
        UserLog changed = rows.at(2);
        changed.detail = QStringLiteral("read (harmless)");
        QVERIFY(db->saveAndWait([changed](WriteContext& c) { return c.update(changed); }));
        LogController viewer(*db);
        // Unchecking check2 leaves out the type 1 entries, so the status shown next cannot come
        // from the listed rows.
        viewer.check2()->setChecked(false);  // the changed row is not even listed
        viewer.refresh();
        QVERIFY(!viewer.chainStatus()->isHidden());
        QVERIFY(viewer.chainStatus()->text().contains(QString::number(changed.rowId)));
        QCOMPARE(viewer.breakRowId(), changed.rowId);
        // Its button lists the entry, whatever the filter was, and selects it.
        viewer.showBreakButton()->click();
        // The button re-checks check2 so the entry is listed, then selects that one row.
        QVERIFY(viewer.check2()->isChecked());
        const QModelIndexList selected = viewer.tableView()->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(viewer.logList().at(selected.first().row()).rowId, changed.rowId);
    }

    void listsTodayNewestFirstWithTranslatedNames() {
        LogController viewer(*db);
        QCOMPARE(viewer.objectName(), QString("LogController"));
        // Compared through localizedString so it holds in any language; the literal English title
        // is checked only when Chinese is not in use.
        QCOMPARE(viewer.windowTitle(), localizedString("审计追踪"));
        if (!LocalizedStringManager::sharedInstance().languageZh())
            QCOMPARE(viewer.windowTitle(), QString("Audit Trail"));

        // The default range covers all of today to the second, which is why yesterday's 23:59:59
        // entry is left out below.
        QCOMPARE(viewer.startTime()->dateTime(), QDateTime(today, QTime(0, 0, 0)));
        QCOMPARE(viewer.endTime()->dateTime(), QDateTime(today, QTime(23, 59, 59)));
        for (QCheckBox* box : {viewer.check1(), viewer.check2(), viewer.check3()})
            QVERIFY(box->isChecked());
        // The all-users choice comes first, then the names in this order.
        QCOMPARE(items(viewer.username()),
                 (QStringList{localizedString("所有用户"), "admin", "o'brien", "System"}));
        // Index 0 carries 0, the all-operations choice; index 17 carries 17, the operation of the
        // "read" entry.
        QCOMPARE(viewer.opttype()->count(), 26);
        QCOMPARE(viewer.opttype()->itemText(0), localizedString("所有操作"));
        QCOMPARE(viewer.opttype()->itemData(0).toInt(), 0);
        QCOMPARE(viewer.opttype()->itemData(17).toInt(), 17);
        QCOMPARE(viewer.opttype()->currentIndex(), 0);

        // Newest first: 23:59:59, 11:00, 10:00, then 00:00.
        QCOMPARE(details(viewer.logList()),
                 (QStringList{"logger event", "unknown operation", "read", "morning login"}));
        QCOMPARE(viewer.tableModel()->rowCount(), 4);
        // English by default, so the names are the translated ones.
        if (!LocalizedStringManager::sharedInstance().languageZh())
            QCOMPARE(cell(viewer, 3, Model::OpttypeColumn), QString("Log in"));
        QCOMPARE(cell(viewer, 0, Model::OpttypeColumn), localizedString("系统事件"));
        // An operation code with no name shows an empty cell rather than the number.
        QCOMPARE(cell(viewer, 1, Model::OpttypeColumn), QString());  // 99 has no name
        QCOMPARE(cell(viewer, 2, Model::OpttypeColumn), localizedString("读取数据"));
        QCOMPARE(cell(viewer, 3, Model::OpttypeColumn), localizedString("登录"));
        QCOMPARE(cell(viewer, 0, Model::UsernameColumn), QString("System"));
        QCOMPARE(cell(viewer, 1, Model::UsernameColumn), QString());
        QCOMPARE(cell(viewer, 2, Model::DetailColumn), QString("read"));
        QVERIFY(cell(viewer, 0, Model::CreateTimeColumn).endsWith("23:59:59"));
        // The image name follows the entry's type: type 2 gives point-blued, type 1 point-red,
        // type 0 point-blue.
        QCOMPARE(cell(viewer, 0, Model::TypeColumn, Model::ImageNameRole), QString("point-blued"));
        QCOMPARE(cell(viewer, 2, Model::TypeColumn, Model::ImageNameRole), QString("point-red"));
        QCOMPARE(cell(viewer, 3, Model::TypeColumn, Model::ImageNameRole), QString("point-blue"));
        const auto image = [&viewer](int row) {
            return viewer.tableModel()
                ->index(row, Model::TypeColumn)
                .data(Qt::DecorationRole)
                .value<QPixmap>()
                .toImage();
        };
        // The decoration role yields a pixmap, and the three types' pictures must differ pairwise.
        QVERIFY(!image(0).isNull());
        QVERIFY(image(0) != image(2) && image(2) != image(3) && image(0) != image(3));

        // Shown so the picture has a real layout; keepPicture saves it only when the variable is
        // set.
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        keepPicture(viewer, "LogController");
    }

    void queryAppliesTheControls() {
        LogController viewer(*db);
        // Clicks the query button and returns the details of the list it produced.
        const auto query = [&viewer] {
            viewer.queryButton()->click();
            return details(viewer.logList());
        };

        // Both type 1 entries ("read" and the unknown operation) drop out, leaving the types 0 and
        // 2 entries.
        viewer.check2()->setChecked(false);
        QCOMPARE(query(), (QStringList{"logger event", "morning login"}));
        // The table follows the list.
        QCOMPARE(viewer.tableModel()->rowCount(), 2);
        QCOMPARE(cell(viewer, 1, Model::DetailColumn), QString("morning login"));

        viewer.check1()->setChecked(false);
        viewer.check3()->setChecked(false);
        // With all three boxes unchecked no type is allowed, so the list is empty.
        QCOMPARE(query(), QStringList());
        for (QCheckBox* box : {viewer.check1(), viewer.check2(), viewer.check3()})
            box->setChecked(true);

        // Index 2 is o'brien and index 3 is System, following the list order checked above.
        viewer.username()->setCurrentIndex(2);  // o'brien: the quote is only compared
        QCOMPARE(query(), QStringList{"read"});
        viewer.username()->setCurrentIndex(3);
        QCOMPARE(query(), QStringList{"logger event"});
        viewer.username()->setCurrentIndex(0);

        // Operation 7 matches today's morning login only; yesterday's entry is also 7 but lies
        // outside the range.
        viewer.opttype()->setCurrentIndex(7);
        QCOMPARE(query(), QStringList{"morning login"});
        viewer.opttype()->setCurrentIndex(0);

        viewer.startTime()->setDateTime(QDateTime(today.addDays(-1), QTime(0, 0, 0)));
        viewer.endTime()->setDateTime(QDateTime(today, QTime(9, 0, 0)));
        // From yesterday's midnight to 09:00 today: 00:00 today and yesterday's 23:59:59, newest
        // first.
        QCOMPARE(query(), (QStringList{"morning login", "yesterday"}));

        // A start after the end lists nothing, without a message.
        viewer.startTime()->setDateTime(QDateTime(today, QTime(12, 0, 0)));
        // 12:00 is after the 09:00 end, so no entry can satisfy both bounds.
        QCOMPARE(query(), QStringList());

        // Entries written while the viewer is open appear at the next query only.
        viewer.startTime()->setDateTime(QDateTime(today, QTime(0, 0, 0)));
        viewer.endTime()->setDateTime(QDateTime(today, QTime(23, 59, 59)));
        // Written straight to the store, so the viewer's list is still the empty result of the
        // previous query.
        store("later", QTime(12, 0, 0), 0, 8, "admin");
        QCOMPARE(viewer.logList().size(), 0);
        // The four entries of today plus the new 12:00 one.
        QCOMPARE(query().size(), 5);
    }
};

int main(int argc, char** argv) {
    // Offscreen unless a platform is given, so the window tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // English unless asked otherwise: the operation names must come out translated.
    if (qEnvironmentVariableIsEmpty("QUILLMERE_GRAB_LANGUAGE")) {
        qputenv("QUILLMERE_LANGUAGE", "en");
    } else {
        qputenv("QUILLMERE_LANGUAGE", qgetenv("QUILLMERE_GRAB_LANGUAGE"));
    }
    // Keeps QStandardPaths away from the user's own locations while the tests run.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    LogControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LogController_qtest.moc"
