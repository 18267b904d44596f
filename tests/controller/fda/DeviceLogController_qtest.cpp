// The audit list of an opened archive: the first logger's carried entries, in stored order, and
// the several-logger tab keeping it only for an archive that carries entries.
#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include "base/LocalizedStringManager.h"
#include "base/StringHelper.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "controller/fda/DeviceLogController.h"
#include "controller/fda/UserLogTableModel.h"
#include "devices/Device.h"
#include "until/audit/Constants.h"

namespace {

using Model = UserLogTableModel;

// Builds a shared entry shaped like one carried inside an imported archive.
UserLogModelPtr carried(const char* detail, const QDateTime& time, int type, int opttype,
                        const QString& username) {
    auto entry = std::make_shared<UserLogModel>();
    entry->detail = QString::fromUtf8(detail);
    entry->createTime = time;
    entry->type = type;
    entry->opttype = opttype;
    entry->username = username;
    return entry;
}

// One logger with four entries: times 09:02, 09:01 and 09:00 around one entry that has no keys at
// all.
std::shared_ptr<Device> archiveLogger() {
    auto device = std::make_shared<Device>();
    const QDateTime base(QDate(2025, 3, 10), QTime(9, 0, 0));
    // Stored newest first by the exporting run; shown as stored, even where not sorted.
    device->setUserLog({
        carried("exported", base.addSecs(120), 1, 25, "admin"),
        carried("configured", base.addSecs(60), 2, 16, "admin"),
        std::make_shared<UserLogModel>(),  // an entry whose keys were all missing
        carried("logged in", base, 0, 7, "admin"),
    });
    return device;
}

// Writes a picture only when QUILLMERE_GRAB_DIR is set; otherwise it does nothing.
void keepPicture(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QUILLMERE_GRAB_DIR");
    if (!dir.isEmpty()) widget.grab().save(dir + "/" + name + ".png");
}

}  // namespace

class DeviceLogControllerTest : public QObject {
    Q_OBJECT

    static QString cell(const DeviceLogController& view, int row, int column,
                        int role = Qt::DisplayRole) {
        // Reads through the view's model for any role, such as ImageNameRole on the type column.
        return view.tableModel()->index(row, column).data(role).toString();
    }

  private slots:
    void showsTheCarriedEntriesOnceLoaded() {
        DeviceLogController view;
        QCOMPARE(view.metaObject()->className(), "DeviceLogController");
        view.setDeviceList({archiveLogger()});
        // The model stays empty until the view is shown, even after setupView is called with a
        // logger in place.
        view.setupView();  // before loading: nothing to show yet
        QCOMPARE(view.tableModel()->rowCount(), 0);

        view.resize(820, 260);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // logList reports its size as size_t, so the expected count has the same type.
        QCOMPARE(view.logList().size(), size_t(4));
        QCOMPARE(view.tableModel()->rowCount(), 4);
        // Above the list: these entries are the file's, not this program's trail.
        QVERIFY(view.origin()->isVisible());
        QCOMPARE(view.origin()->text(),
                 localizedString("以下审计记录来自导入的文件,是导出该文件的程序运行时的记录,不属于"
                                 "本程序的审计追踪,本程序无法校验"));
        QCOMPARE(cell(view, 0, Model::DetailColumn), QString("exported"));
        QCOMPARE(cell(view, 3, Model::DetailColumn), QString("logged in"));
        const QList<UserLogOperation>& ops = Constants::getInstance().userLogOpt();
        QCOMPARE(cell(view, 0, Model::OpttypeColumn), ops[25].name);
        QCOMPARE(cell(view, 1, Model::OpttypeColumn), ops[16].name);
        // The English operation name is checked only when the run is not in Chinese; main chooses
        // English unless another language is given.
        if (!LocalizedStringManager::sharedInstance().languageZh())
            QCOMPARE(cell(view, 3, Model::OpttypeColumn), QString("Log in"));
        // Type 1 is shown red, type 2 blued and type 0 blue.
        QCOMPARE(cell(view, 0, Model::TypeColumn, Model::ImageNameRole), QString("point-red"));
        QCOMPARE(cell(view, 1, Model::TypeColumn, Model::ImageNameRole), QString("point-blued"));
        QCOMPARE(cell(view, 3, Model::TypeColumn, Model::ImageNameRole), QString("point-blue"));
        // base plus 120 seconds is 09:02:00; only the time part is checked, not the date format.
        QVERIFY(cell(view, 0, Model::CreateTimeColumn).endsWith("09:02:00"));
        // The entry that has no keys shows an empty cell in every column.
        for (int column = Model::CreateTimeColumn; column < Model::ColumnCount; ++column)
            QCOMPARE(cell(view, 2, column), QString());
        keepPicture(view, "DeviceLogController");
    }

    void aLoggerWithoutEntriesShowsAnEmptyList() {
        DeviceLogController view;
        view.loadViewIfNeeded();  // loaded before any logger was handed over
        QCOMPARE(view.tableModel()->rowCount(), 0);
        // A logger without entries leaves the list empty; calling setupView again with the archive
        // fills it with all four rows.
        view.setDeviceList({std::make_shared<Device>()});
        view.setupView();
        QCOMPARE(view.tableModel()->rowCount(), 0);
        view.setDeviceList({archiveLogger()});
        view.setupView();
        QCOMPARE(view.tableModel()->rowCount(), 4);
    }

    void theTabKeepsItOnlyForAnArchiveWithEntries() {
        for (const bool importData : {true, false}) {
            MultiDeviceTabViewController tab;
            auto* view = new DeviceLogController;
            tab.addTab(view, QStringLiteral("log"));
            tab.setIsImportData(importData);
            tab.setDeviceList({archiveLogger()});
            tab.loadViewIfNeeded();
            // For imported data the tab keeps the log view; otherwise indexOf returns -1.
            QCOMPARE(tab.indexOf(view) >= 0, importData);
            if (importData) {
                tab.setCurrentWidget(view);
                tab.show();
                QVERIFY(QTest::qWaitForWindowExposed(&tab));
                QCOMPARE(view->tableModel()->rowCount(), 4);
            }
        }
    }
};

int main(int argc, char** argv) {
    // Uses the offscreen platform unless another one is set, so the test needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QUILLMERE_LANGUAGE is always overwritten here, with QUILLMERE_GRAB_LANGUAGE when that is set
    // and with "en" otherwise, before the application starts.
    if (qEnvironmentVariableIsEmpty("QUILLMERE_GRAB_LANGUAGE")) {
        qputenv("QUILLMERE_LANGUAGE", "en");
    } else {
        qputenv("QUILLMERE_LANGUAGE", qgetenv("QUILLMERE_GRAB_LANGUAGE"));
    }
    // Test mode sends QStandardPaths locations to separate test directories, so the run does not
    // touch the user's real settings or data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    DeviceLogControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DeviceLogController_qtest.moc"
