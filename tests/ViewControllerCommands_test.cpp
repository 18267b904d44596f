#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "ViewController.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/common/history/SavedReads.h"
#include "controller/common/tables/DataFilterViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModels.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/UserLog.h"
#include "support/ChartTestDevice.h"
#include "support/SavedReadFixture.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// A logger that refuses every command, as an unplugged one does.
class RefusingDevice : public ChartTestDevice {
  public:
    RefusingDevice() : ChartTestDevice(QStringLiteral("KIV-1"), false) {}
    bool stopLogging() override {
        // Every attempt is counted before refusing, so a test can prove a refused command never
        // reached the logger by finding calls still at 0.
        ++calls;
        return false;
    }
    bool writeSetting() override {
        ++calls;
        return false;
    }
    std::atomic<int> calls{0};
};

// A logger whose download runs until the test lets it end.
class HeldDevice : public RefusingDevice {
  public:
    bool readData() override {
        // The tab's read stays running while this blocks; it returns true only once release
        // fulfils the promise.
        release_.get_future().wait();
        return true;
    }
    void release() {
        // A promise may be fulfilled once only, and a second set_value throws; the exchange lets
        // the test body and the scope guard both call release, and only the first call sets the
        // value.
        if (!released_.exchange(true)) release_.set_value();
    }

  private:
    std::promise<void> release_;
    std::atomic<bool> released_{false};
};

class ViewControllerCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings().setValue("fda", true);
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
        // Each alert's message is kept in order and answered with answer_, so a test picks the
        // button by setting answer_ before the command; without a respond callback nothing is
        // answered.
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.append(request.message);
                if (respond) respond(answer_);
            });
        // A tab reads its logger by itself a moment after it gets it; here only the test reads,
        // so what a command stores never races a download of the tab's own.
        DeviceTabViewController::setDefaultReadDelay(std::chrono::hours(1));
        // This logger is not marked as a live device, so the tab behaves like a restored read, as
        // the close test relies on.
        device_ = std::make_shared<RefusingDevice>();
        device_->setRecordList(chart_fixture::readings({20.0, 21.0}));
        auto* tab = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
        tab->setDeviceList({device_});
        vc_.addTab(tab, QStringLiteral("KIV-1"));
    }
    void TearDown() override {
        // Restores a one-second read delay so later tests do not inherit the hour set in SetUp.
        DeviceTabViewController::setDefaultReadDelay(std::chrono::seconds(1));
        ViewControllerHelper::setAlertPresenter({});
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }
    int entries(int opttype) {
        // Flushes first so entries queued by a command are counted; the tests check opttype 16
        // after a stop, 24 after a quick reset and 18 after a save.
        EXPECT_TRUE(Database::sharedInstance().flush());
        int n = 0;
        for (const UserLog& e : Database::sharedInstance().fetchAll<UserLog>())
            if (e.opttype == opttype) ++n;
        return n;
    }

    QTemporaryDir dir_;
    QStringList alerts_;
    int answer_ = ViewControllerHelper::FirstButtonReturn;
    std::shared_ptr<RefusingDevice> device_;
    ViewController vc_;
};

}  // namespace

TEST_F(ViewControllerCommandsTest, RefusedStopAndResetAreReportedWithoutSuccessEntry) {
    // Connected and with settings decoded, both commands get past their checks: each confirmation
    // is answered with the first button, the device refuses, and a failure notice follows with no
    // success entry.
    device_->setIsConnecting(true);
    vc_.stopLogging();
    vc_.formatData();
    EXPECT_EQ(alerts_, (QStringList{QStringLiteral("是否停止记录"), QStringLiteral("停止记录失败"),
                                    QStringLiteral("快速格式化将清空已记录数据，是否继续？"),
                                    QStringLiteral("快速格式化失败")}));
    EXPECT_EQ(entries(16), 0);
    EXPECT_EQ(entries(24), 0);
}

// Stop and quick reset never reach a logger that is gone or whose settings were not read (a
// quick reset would write made-up ones): the user is told why, nothing is sent.
TEST_F(ViewControllerCommandsTest, StopAndResetRefuseALoggerThatIsGoneOrUnread) {
    struct Case {
        const char* name;
        bool connected, decoded;
        const char* reason;
    };
    for (const Case& c : {Case{"unplugged", false, true, "设备已断开连接"},
                          Case{"settings not read", true, false, "无法读取记录仪的参数设置"}}) {
        SCOPED_TRACE(c.name);
        alerts_.clear();
        device_->setIsConnecting(c.connected);
        device_->setConfigDecoded(c.decoded);
        // Recomputes the toolbar: both commands are disabled and the reason given matches the
        // alert later shown for each.
        vc_.setToolbarEnabled();
        EXPECT_FALSE(vc_.toolbarState().format);
        EXPECT_FALSE(vc_.toolbarState().stopLogging);
        EXPECT_EQ(vc_.toolbarState().formatReason, QString::fromUtf8(c.reason));
        vc_.stopLogging();
        vc_.formatData();
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(alerts_,
                  (QStringList{QStringLiteral("是否停止记录"), reason,
                               QStringLiteral("快速格式化将清空已记录数据，是否继续？"), reason}));
        // Neither the stop nor the reset was sent, though each confirmation was answered yes.
        EXPECT_EQ(device_->calls.load(), 0);
    }
}

TEST_F(ViewControllerCommandsTest, StopAnsweredByALoggerThatLeftTheBusAsksToReconnect) {
    using namespace usbfixture;
    const auto simulator = std::make_shared<UsbLoggerSimulator>(
        buildUsbConfigBlock(UsbConfigFields{}), buildUsbStatisticsBlock(UsbStatisticsFields{}));
    const auto logger = std::make_shared<Wexa477Q>();
    logger->setTiming(UsbTiming::immediate(std::chrono::milliseconds{100}));
    logger->attachTransport(simulator->connect());
    // The settings must be read, or the stop would be refused as in the unread case above instead
    // of reaching the simulator.
    ASSERT_TRUE(logger->readSetting());
    logger->setIsConnecting(true);
    auto* tab = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
    tab->setDeviceList({logger});
    vc_.setCurrentIndex(vc_.addTab(tab, QStringLiteral("Wexa477Q")));

    simulator->setUnplugAfterExchanges(1);  // answers the stop, then leaves
    vc_.stopLogging();
    EXPECT_EQ(alerts_, (QStringList{QStringLiteral("是否停止记录"),
                                    QStringLiteral("停止命令已发送，记录仪已断开连接。"
                                                   "请重新连接记录仪以检查其状态。")}));
    // The stop counts as sent and gets its entry even though the logger left right after
    // answering.
    EXPECT_EQ(simulator->stopCount(), 1);
    EXPECT_EQ(entries(16), 1);
}

TEST_F(ViewControllerCommandsTest, ClosingARestoredLoggerAsksNothingAndSavesNothing) {
    // A restored read has nothing unsaved, so closing asks nothing and writes no row.
    ASSERT_FALSE(device_->isDevice());
    vc_.closeTab();
    EXPECT_EQ(vc_.count(), 0);
    EXPECT_TRUE(alerts_.isEmpty());
    EXPECT_FALSE(vc_.toolbarState().close);
    EXPECT_TRUE(Database::sharedInstance().fetchAll<DeviceLog>().isEmpty());
}

TEST_F(ViewControllerCommandsTest, FilterIsPresetKeptWindowWideAndCancelled) {
    vc_.filterData();
    auto* sheet = vc_.findChild<DataFilterViewController*>();
    ASSERT_NE(sheet, nullptr);
    // The sheet is preset to the span of the tab's readings, from the fixture's base time to 60 s
    // after it.
    EXPECT_EQ(sheet->startDate(), chart_fixture::baseTime());
    EXPECT_EQ(sheet->endDate(), chart_fixture::baseTime().addSecs(60));
    EXPECT_EQ(sheet->delegate(), &vc_);

    const QDateTime from = chart_fixture::baseTime(), to = from.addSecs(30);
    // The chosen range is stored on the controller itself, so it applies to the whole window, and
    // cancelling clears both ends.
    vc_.didFilter(sheet, from, to);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(vc_.fStartTime, from);
    EXPECT_EQ(vc_.fEndTime, to);

    vc_.cancelFilter();
    EXPECT_FALSE(vc_.fStartTime.has_value());
    EXPECT_FALSE(vc_.fEndTime.has_value());
}

TEST_F(ViewControllerCommandsTest, ClosingALiveLoggerWithReadingsAsksToSave) {
    struct Case {
        int answer;
        qsizetype rowsAfter;
    };
    // The first button saves the read (one row), the second discards it (no row).
    for (const Case& c : {Case{ViewControllerHelper::FirstButtonReturn, 1},
                          Case{ViewControllerHelper::SecondButtonReturn, 0}}) {
        SCOPED_TRACE(c.answer);
        while (vc_.count() > 0) vc_.removeTab(0);
        alerts_.clear();
        // Rows from the previous pass are cleared so each pass counts only its own.
        ASSERT_TRUE(Database::sharedInstance().saveAndWait(
            [](WriteContext& context) { return context.removeWhere<DeviceLog>({}).has_value(); }));
        auto live = std::make_shared<RefusingDevice>();
        live->setIsDevice(true);
        live->setRecordList(chart_fixture::readings({20.0, 21.0, 22.0}));
        auto* tab = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
        tab->setDeviceList({live});
        vc_.addTab(tab, QStringLiteral("KIV-1"));
        answer_ = c.answer;
        // Entries are counted as a difference because both passes share the database.
        const int entriesBefore = entries(18);

        vc_.closeTab();
        EXPECT_EQ(alerts_, QStringList{QStringLiteral("是否保存数据")});
        EXPECT_EQ(vc_.count(), 0);
        ASSERT_TRUE(Database::sharedInstance().flush());
        // The "saved" entry follows the commit on the main thread.
        QCoreApplication::processEvents();
        EXPECT_EQ(entries(18) - entriesBefore, c.rowsAfter);
        const QList<DeviceLog> rows = Database::sharedInstance().fetchAll<DeviceLog>();
        ASSERT_EQ(rows.size(), c.rowsAfter);
        if (c.rowsAfter == 1) {
            EXPECT_EQ(rows.first().logid, live->logid());
            EXPECT_EQ(rows.first().recordCount, 3);
        } else {
            // A declined save leaves the logger without a log id.
            EXPECT_TRUE(live->logid().isEmpty());
        }
    }
}

// Closing a tab while its logger is being read does nothing: no question, nothing saved, the
// tab stays. Once the read is over the tab closes as usual.
TEST_F(ViewControllerCommandsTest, ClosingATabWhileItsReadRunsIsRefused) {
    while (vc_.count() > 0) vc_.removeTab(0);
    auto held = std::make_shared<HeldDevice>();
    held->setIsDevice(true);
    held->setRecordList(chart_fixture::readings({20.0, 21.0}));
    auto* tab = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
    tab->setDeviceList({held});
    vc_.addTab(tab, QStringLiteral("KIV-1"));
    // Whatever happens below, the download is let go before the test ends.
    const std::unique_ptr<HeldDevice, void (*)(HeldDevice*)> letGo(
        held.get(), [](HeldDevice* d) { d->release(); });
    tab->readData();
    ASSERT_TRUE(tab->isReading());

    vc_.closeTab();
    EXPECT_EQ(vc_.count(), 1);
    EXPECT_TRUE(alerts_.isEmpty());

    held->release();
    // Pumps events until the tab reports the read over, giving up after the hang limit.
    QDeadlineTimer patience(test_wait::kHang);
    while (tab->isReading() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(tab->isReading());
    // The second button declines the save, so closing leaves no row.
    answer_ = ViewControllerHelper::SecondButtonReturn;
    vc_.closeTab();
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("是否保存数据")});
    EXPECT_EQ(vc_.count(), 0);
    ASSERT_TRUE(Database::sharedInstance().flush());
    EXPECT_TRUE(Database::sharedInstance().fetchAll<DeviceLog>().isEmpty());
}

TEST_F(ViewControllerCommandsTest, SavedReadsOpenInOneTabInTickOrderSkippingACorruptOne) {
    Database& db = Database::sharedInstance();
    while (vc_.count() > 0) vc_.removeTab(0);
    for (const char* serial : {"A", "B"}) {
        auto device = chart_fixture::logger(QStringLiteral("KIV-3"), false,
                                            chart_fixture::readings({20.0, 21.0}));
        // Each serial also becomes the log id passed to makeDeviceLog, so the rows sort as A and
        // B.
        device->updateConfig([serial](DeviceConfig& c) { c.Serial = QString::fromLatin1(serial); });
        ASSERT_TRUE(db.insertAndWait(
                          SavedReads::makeDeviceLog(*device, serial, QDateTime::currentDateTime()))
                        .has_value());
    }
    ASSERT_TRUE(db.insertAndWait(saved_read_fixture::corrupt()).has_value());
    const QList<DeviceLog> listed =
        db.fetch<DeviceLog>(DeviceLog::fetchRequest().sorted("logid", true).withoutBulky());
    ASSERT_EQ(listed.size(), 3);  // A, B, X

    // Selection order B, X, A: the tab keeps B then A in that order, skips the corrupt row with
    // one alert naming it, and its title counts the two reads opened.
    vc_.didDatabaseSelected({listed[1], listed[2], listed[0]});  // B, X, A
    ASSERT_EQ(vc_.count(), 1);
    EXPECT_EQ(vc_.tabText(0), QStringLiteral("历史数据 (2)"));
    auto* tab = qobject_cast<MultiDeviceTabViewController*>(vc_.widget(0));
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->isImportData());
    ASSERT_EQ(tab->deviceList().size(), 2u);
    EXPECT_EQ(tab->deviceList()[0]->logid(), QStringLiteral("B"));
    EXPECT_EQ(tab->deviceList()[1]->logid(), QStringLiteral("A"));
    for (DeviceDataBaseViewController* view : tab->dataViews())
        EXPECT_EQ(view->deviceList().size(), 2u);
    ASSERT_EQ(alerts_.size(), 1);
    EXPECT_TRUE(alerts_.first().contains(QStringLiteral("broken_1")))
        << alerts_.first().toStdString();

    // Two reads that are not live: filter, export and close; nothing that needs one logger.
    const ViewController::ToolbarState& state = vc_.toolbarState();
    EXPECT_TRUE(state.filter);
    EXPECT_TRUE(state.exportData);
    EXPECT_TRUE(state.close);
    EXPECT_FALSE(state.save);
    EXPECT_FALSE(state.sendMail);
    EXPECT_FALSE(state.readData);
    EXPECT_FALSE(state.stopLogging);
    EXPECT_FALSE(state.sign);

    // One read: mail too. Only corrupt rows: no tab.
    vc_.didDatabaseSelected({listed[0]});
    ASSERT_EQ(vc_.count(), 2);
    EXPECT_EQ(vc_.currentIndex(), 1);
    EXPECT_TRUE(vc_.toolbarState().sendMail);
    // Nothing decodes, so no tab is added and nullptr is returned; an empty list does the same.
    EXPECT_EQ(vc_.openSavedReads({listed[2]}), nullptr);
    EXPECT_EQ(vc_.count(), 2);
    // Several rows none of which opens: no tab either, though one is readied while the last
    // row decodes.
    EXPECT_EQ(vc_.openSavedReads({listed[2], listed[2], listed[2]}), nullptr);
    EXPECT_EQ(vc_.count(), 2);
    EXPECT_EQ(vc_.openSavedReads({}), nullptr);

    // Deleting the rows of open reads leaves the open tabs working on their own copies.
    ASSERT_TRUE(db.saveAndWait(
        [](WriteContext& context) { return context.removeWhere<DeviceLog>({}).has_value(); }));
    vc_.setCurrentIndex(0);
    vc_.setToolbarEnabled();
    EXPECT_TRUE(vc_.toolbarState().filter);
    // Filtering and cancelling still work and keep both devices after their rows were deleted.
    tab->filterData(chart_fixture::baseTime(), chart_fixture::baseTime().addSecs(60));
    tab->cancelFilter(false);
    EXPECT_EQ(tab->deviceList().size(), 2u);
}

// Stopping and quick reset both need the configuration right of the account as stored now: an
// operator without it is refused before the logger is touched, and so is one whose right was
// withdrawn after he logged in.
TEST_F(ViewControllerCommandsTest, StopAndResetNeedTheConfigurationRight) {
    SystemUser oper;
    oper.username = QStringLiteral("oper01");
    oper.type = 1;
    oper.authority = 0;
    ASSERT_TRUE(Database::sharedInstance().insertAndWait(oper));
    SystemUser loggedIn = oper;
    loggedIn.authority = 1;  // the right he had when he logged in, since withdrawn
    // The session holds authority 1, but the stored account has 0; the refusal shows the stored
    // one is checked.
    Constants::getInstance().setCurrentUser(loggedIn);
    vc_.stopLogging();
    vc_.formatData();
    // Cleared before the assertions, so later tests start with no current user whatever they find.
    Constants::getInstance().setCurrentUser(std::nullopt);
    const QString refused = QStringLiteral("用户oper01没有配置记录仪参数权限");
    EXPECT_EQ(alerts_,
              (QStringList{QStringLiteral("是否停止记录"), refused,
                           QStringLiteral("快速格式化将清空已记录数据，是否继续？"), refused}));
}
