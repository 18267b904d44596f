// The main window's export and import commands with Qt's own file dialogs, as the program runs
// them: the user types a name or picks the file, and ends with the file written (the format the
// name or the chosen type says) or the read shown in a tab of its own.
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "ViewController.h"
#include "controller/common/export/ReadExport.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "model/Database.h"
#include "support/AlertRecording.h"
#include "support/ChartTestDevice.h"
#include "support/QtTestLanguage.h"
#include "support/RealFileDialog.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

using real_file_dialog::Pick;
using real_file_dialog::PickWhenShown;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ViewControllerFilePanelsTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void init() {
        QVERIFY(dir_.isValid());
        ViewController::setFilePanels({}, {});
        // The dialogs start where the test's files are, with no type remembered from before.
        QSettings().setValue(QStringLiteral("lastFolder/export"), dir_.path());
        QSettings().setValue(QStringLiteral("lastFolder/import"), dir_.path());
        QSettings().remove(QStringLiteral("lastType/export"));
        QVERIFY(Database::sharedInstance().open(dir_.filePath("database.db")));
        alerts_.clear();
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        device_ = chart_fixture::logger(
            QStringLiteral("KIV-3"), true,
            chart_fixture::readings({20, 21, 22, 23, 24, 25}, {50, 51, 52, 53, 54, 55}));
        device_->updateConfig([](DeviceConfig& c) {
            c.Serial = QStringLiteral("SN7");
            c.TravelNum = QStringLiteral("3");
        });
        vc_ = std::make_unique<ViewController>();
        vc_->resize(1000, 700);
        vc_->show();
        tab_ = new MultiDeviceTabViewController(vc_.get());
        tab_->setDeviceList({device_});
        vc_->setCurrentIndex(vc_->addTab(tab_, QStringLiteral("KIV-3")));
        tab_->loadViewIfNeeded();
        vc_->setToolbarEnabled();
        QVERIFY(vc_->toolbarState().exportData);
    }
    void cleanup() {
        vc_.reset();
        ViewControllerHelper::setAlertPresenter({});
        Database::sharedInstance().close();
    }

    // The name the user types decides the file: a type of its own among those offered is kept,
    // a name without one gets the type chosen in the dialog (the tab's first choice here).
    void exportWritesWhatTheTypedNameSays_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("head");
        QTest::newRow("pdf, Return")
            << "report.pdf" << int(Pick::ReturnInName) << "report.pdf" << QByteArray("%PDF");
        QTest::newRow("workbook, Save button")
            << "report.xlsx" << int(Pick::AcceptButton) << "report.xlsx" << QByteArray("PK");
        QTest::newRow("archive, Return")
            << "report.qvnd" << int(Pick::ReturnInName) << "report.qvnd" << QByteArray("bplist00");
        // Before any export the dialog offers the report of a one-logger tab.
        QTest::newRow("no type, Return")
            << "report" << int(Pick::ReturnInName) << "report.pdf" << QByteArray("%PDF");
    }
    void exportWritesWhatTheTypedNameSays() {
        QFETCH(QString, typed);
        QFETCH(int, how);
        QFETCH(QString, written);
        QFETCH(QByteArray, head);
        const QString path = dir_.filePath(written);
        QFile::remove(path);

        PickWhenShown user(dir_.filePath(typed), Pick(how));
        const bool exported = vc_->exportData();
        QVERIFY(user.shown());
        QVERIFY(user.picked());
        QVERIFY(exported);
        QVERIFY2(fileBytes(path).startsWith(head), qPrintable(path));
        QCOMPARE(alerts_, QStringList{QStringLiteral("保存成功")});
    }

    void exportCancelledWritesNothing() {
        PickWhenShown user(dir_.filePath("never.pdf"), Pick::Escape);
        QVERIFY(!vc_->exportData());
        QVERIFY(user.shown());
        QVERIFY(!QFileInfo::exists(dir_.filePath("never.pdf")));
        QVERIFY(alerts_.isEmpty());
    }

    // An archive picked in the import dialog opens in a tab of its own with its readings; a file
    // that is not one is refused with a message, and Escape opens nothing.
    void importShowsThePickedArchive_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("content");  // "archive", "garbage"; empty: Escape
        QTest::newRow("archive, Open button") << int(Pick::AcceptButton) << "archive";
        QTest::newRow("archive, double-click") << int(Pick::DoubleClick) << "archive";
        QTest::newRow("archive, Return") << int(Pick::ReturnInName) << "archive";
        QTest::newRow("not an archive") << int(Pick::ReturnInName) << "garbage";
        QTest::newRow("Escape") << int(Pick::Escape) << QString();
    }
    void importShowsThePickedArchive() {
        QFETCH(int, how);
        QFETCH(QString, content);
        const QString path = dir_.filePath(QStringLiteral("picked.qvnd"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (content == "garbage") {
                file.write("not an archive");
            } else {
                file.write(ReadExport::qvndData(*device_, *device_->readings(),
                                                Database::sharedInstance(),
                                                Constants::getInstance().loginid()));
            }
        }
        const int tabsBefore = vc_->count();

        PickWhenShown user(path, Pick(how));
        MultiDeviceTabViewController* tab = vc_->importData();
        QVERIFY(user.shown());
        QVERIFY(user.picked());

        if (content != "archive") {
            QVERIFY(!tab);
            QCOMPARE(vc_->count(), tabsBefore);
            QCOMPARE(alerts_, content.isEmpty()
                                  ? QStringList()
                                  : QStringList{QStringLiteral("文件格式不正确,不能导入")});
            return;
        }
        QVERIFY(tab);
        QCOMPARE(vc_->count(), tabsBefore + 1);
        QCOMPARE(vc_->currentWidget(), tab);
        QCOMPARE(tab->deviceList().size(), std::size_t{1});
        const std::shared_ptr<Device> imported = tab->deviceList().front();
        QCOMPARE(vc_->tabText(vc_->currentIndex()),
                 ViewController::importTabTitle(imported->deviceName(), path));
        QCOMPARE(imported->readings()->size(), device_->readings()->size());
        QVERIFY(alerts_.isEmpty());
    }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;
    std::shared_ptr<ChartTestDevice> device_;
    std::unique_ptr<ViewController> vc_;
    MultiDeviceTabViewController* tab_ = nullptr;
};

QTEST_MAIN(ViewControllerFilePanelsTest)
#include "ViewControllerFilePanels_qtest.moc"
