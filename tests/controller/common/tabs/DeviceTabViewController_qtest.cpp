#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "base/NotificationCenter.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/common/tables/DeviceDataTableView.h"
#include "controller/common/tables/DeviceDataViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/common/tabs/PasswordViewcontroller.h"
#include "devices/Device.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/ProgressManager.h"

using namespace std::chrono_literals;

namespace {

// Waits end on what they wait for; the deadline only turns a hang into a failure.
constexpr int kHangMs = 60000;
// A connected logger whose download the test controls: it may wait at a gate, reports
// progress, appends `readings` records and ends as a logger object does.
class GatedLogger : public Device {
  public:
    explicit GatedLogger(int readings = 3) : readings_(readings) {
        setIsConnecting(true);
        setIsDevice(true);
        setIdentifier("ID-1");
    }
    QString deviceName() const override { return "Wexa477Q"; }

    bool readData() override {
        const int running = ++running_;
        maxRunning_ = std::max(maxRunning_.load(), running);
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return open_; });
        }
        clearRecordList();
        setReadFailure(std::nullopt);
        const int delivered = stopAfter_ >= 0 ? stopAfter_ : readings_;
        for (int i = 0; i < delivered; ++i) {
            auto record = std::make_shared<DeviceDataRecord>();
            record->date = QDateTime::fromSecsSinceEpoch(1700000000 + 60 * i, Qt::UTC);
            record->Temperature = 20.0f + i;
            appendRecord(record);
            reportReadDataProgress(readings_, i + 1);
        }
        ++reads_;
        --running_;
        if (delivered < readings_) {
            // As the transports end a download that broke off: no end-of-download step.
            setReadFailure(ReadFailure{readings_, delivered, "the logger stopped answering"});
            return false;
        }
        return Device::readData();
    }
    bool readSetting() override {
        if (settingChange_) updateConfig(settingChange_);
        setConfigDecoded(settingReadable_);
        return settingReadable_;
    }
    bool readStatistics() override {
        if (nextRecordCount_)
            updateStatistics([this](DeviceStatistics& s) { s.RecordCount = *nextRecordCount_; });
        return true;
    }
    int stopAfter_ = -1;  // the download breaks off after this many readings
    bool settingReadable_ = true;
    std::optional<int> nextRecordCount_;                // what the next statistics read reports
    std::function<void(DeviceConfig&)> settingChange_;  // what the next setting reads bring
    void setGate(bool open) {
        {
            std::lock_guard lock(mutex_);
            open_ = open;
        }
        cv_.notify_all();
    }
    std::atomic<int> reads_{0};
    std::atomic<int> running_{0};
    std::atomic<int> maxRunning_{0};

  private:
    int readings_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = true;
};

struct Fixture {
    QMainWindow window;
    DeviceTabViewController* tab = nullptr;
    Fixture() {
        tab = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
        window.setCentralWidget(tab);
        window.show();
        ProgressManager::sharedInstance().setHostWindow(&window);
    }
};

// Two loggers' tabs in one window, as the main window holds them.
struct TwoTabs {
    QMainWindow window;
    QTabWidget* tabs = nullptr;
    DeviceTabViewController* a = nullptr;
    DeviceTabViewController* b = nullptr;
    TwoTabs() {
        tabs = new QTabWidget;
        a = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
        b = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
        tabs->addTab(a, "A");
        tabs->addTab(b, "B");
        window.setCentralWidget(tabs);
        window.show();
        ProgressManager::sharedInstance().setHostWindow(&window);
    }
};

std::shared_ptr<GatedLogger> loggerWithSerial(const QString& serial, int readings) {
    auto logger = std::make_shared<GatedLogger>(readings);
    logger->updateConfig([&](DeviceConfig& c) { c.Serial = serial; });
    return logger;
}

// The notices shown over `window`, by their text.
QStringList notices(const QWidget& window) {
    QStringList texts;
    for (const QMessageBox* box : window.findChildren<QMessageBox*>())
        if (box->isVisible()) texts << box->informativeText();
    return texts;
}
}  // namespace

class DeviceTabViewControllerTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        DeviceTabViewController::setDefaultReadDelay(10ms);
        DeviceTabViewController::setDefaultClockInterval(20ms);
    }

    void passwordCheck_data() {
        QTest::addColumn<int>("enable");  // -1: absent
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("stored");  // "<none>": absent
        QTest::addColumn<bool>("accepted");
        QTest::newRow("no protection") << -1 << "1234"
                                       << "<none>" << true;
        QTest::newRow("protection off") << 0 << "1234"
                                        << "<none>" << true;
        QTest::newRow("other value") << 2 << "1234"
                                     << "<none>" << true;
        QTest::newRow("on, nothing typed") << 1 << "1234"
                                           << "<none>" << false;
        QTest::newRow("on, right") << 1 << "1234"
                                   << "1234" << true;
        QTest::newRow("on, wrong") << 1 << "1234"
                                   << "1235" << false;
        QTest::newRow("on, case differs") << 1 << "abCD"
                                          << "abcd" << false;
        QTest::newRow("on, trailing space") << 1 << "1234"
                                            << "1234 " << false;
    }
    void passwordCheck() {
        QFETCH(int, enable);
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(bool, accepted);
        DeviceConfig config;
        if (enable >= 0) config.isPasswordEnable = enable;
        config.Password = password;
        const std::optional<QString> typed =
            stored == "<none>" ? std::nullopt : std::optional<QString>(stored);
        QCOMPARE(DeviceTabViewController::passwordAccepted(config, typed), accepted);
    }

    void signRule_data() {
        QTest::addColumn<bool>("records");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<int>("loggers");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("usb finished") << true << true << 9 << false << false << 1 << true;
        QTest::newRow("usb logging") << true << true << 7 << false << false << 1 << false;
        QTest::newRow("no records") << false << true << 9 << false << false << 1 << false;
        QTest::newRow("serial finished") << true << false << 2 << false << false << 1 << true;
        QTest::newRow("serial status 9") << true << false << 9 << false << false << 1 << false;
        QTest::newRow("locked read") << true << true << 9 << true << false << 1 << false;
        QTest::newRow("archive signatures") << true << true << 9 << false << true << 1 << false;
        QTest::newRow("two loggers") << true << true << 9 << false << false << 2 << false;
    }
    void signRule() {
        QFETCH(bool, records);
        QFETCH(bool, usb);
        QFETCH(int, status);
        QFETCH(bool, locked);
        QFETCH(bool, embedded);
        QFETCH(int, loggers);
        QFETCH(bool, allowed);
        DeviceBaseTabViewController::SignFacts facts{
            records, usb, !usb, status, locked, embedded, std::size_t(loggers)};
        QCOMPARE(DeviceBaseTabViewController::signAllowed(facts), allowed);
    }

    // Receiving a logger reads it after the delay: progress row, data views filled,
    // "READ_DATA_CHANGE" posted, row removed; the capability answers follow the readings.
    void readsLoggerAndFillsViews() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(3);
        logger->updateStatistics([](DeviceStatistics& s) { s.RecordCount = 3; });
        logger->updateConfig([](DeviceConfig& c) { c.DeviceStatus = 7; });
        int changes = 0;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            NotificationName::ReadDataChange, nullptr, [&](const Notification&) { ++changes; });
        QSignalSpy finished(f.tab, &DeviceTabViewController::readFinished);

        f.tab->setDeviceList({logger});
        QVERIFY(!f.tab->isSupportSave());
        QVERIFY(f.tab->isSupportReadData());
        QVERIFY(finished.wait(3000));
        QCOMPARE(changes, 1);
        QCOMPARE(logger->reads_.load(), 1);
        for (DeviceDataBaseViewController* view : f.tab->dataViews()) {
            QCOMPARE(view->deviceList().size(), std::size_t(1));
            QCOMPARE(view->deviceList().front(), std::shared_ptr<Device>(logger));
        }
        QCOMPARE(f.tab->currentIndex(), 0);
        QUILLMERE_TRY_VERIFY(ProgressManager::sharedInstance().viewDict().empty());
        QVERIFY(f.tab->isSupportSave() && f.tab->isSupportFilter() && f.tab->isSupportExport() &&
                f.tab->isSupportSendMail());
        QVERIFY(f.tab->isSupportStopLogging());
        logger->updateStatistics([](DeviceStatistics& s) { s.RecordCount = 4; });
        QVERIFY(!f.tab->isSupportStopLogging());  // one reading short
        logger->setIsConnecting(false);
        QVERIFY(!f.tab->isSupportReadData());
    }

    // A re-read makes the record tables afresh. The focus that was in a table stays in the tab
    // (the read selects the summary page), and a window-wide shortcut still works afterwards,
    // without a click anywhere.
    void focusAndShortcutsSurviveAReread() {
        Fixture f;
        QAction history(QStringLiteral("history"), &f.window);
        history.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
        history.setShortcutContext(Qt::WindowShortcut);
        f.window.addAction(&history);
        QSignalSpy triggered(&history, &QAction::triggered);
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window, kHangMs));

        auto logger = std::make_shared<GatedLogger>(3);
        QSignalSpy finished(f.tab, &DeviceTabViewController::readFinished);
        f.tab->setDeviceList({logger});
        QVERIFY(finished.wait(kHangMs));

        // The user is in the readings table of the data page.
        int dataPage = -1;
        for (int i = 0; i < f.tab->count(); ++i)
            if (qobject_cast<DeviceDataViewController*>(f.tab->widget(i))) dataPage = i;
        QVERIFY(dataPage >= 0);
        f.tab->setCurrentIndex(dataPage);
        auto* page = static_cast<DeviceDataViewController*>(f.tab->widget(dataPage));
        QCOMPARE(page->tables().size(), 1);
        page->tables().first()->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(page->isAncestorOf(f.window.focusWidget()), kHangMs);

        // A table made afresh on the page itself takes the focus over.
        page->setupView();
        QVERIFY(f.window.focusWidget());
        QVERIFY(page->isAncestorOf(f.window.focusWidget()));

        // The read again: the pages are rebuilt and the summary page is selected.
        f.tab->reloadData();
        QVERIFY(finished.wait(kHangMs));
        QApplication::processEvents();  // the old tables are deleted
        QCOMPARE(f.tab->currentIndex(), 0);
        // The focus is on a widget of the tab that is shown (the summary page or the tab bar).
        QWidget* focus = f.window.focusWidget();
        QVERIFY(focus);
        QVERIFY(f.tab->isAncestorOf(focus));
        QVERIFY(focus->isVisible());
        QVERIFY(focus == f.tab->tabBar() || f.tab->currentWidget()->isAncestorOf(focus));

        // The progress sheet of the read had the keyboard; closing it gives it back to the window.
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::activeWindow(), static_cast<QWidget*>(&f.window),
                                  kHangMs);
        QCOMPARE(f.window.focusWidget(), focus);
        QTest::keyClick(focus, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
    }

    // A click on a view's tab gives the tab bar the keyboard: the arrow keys then go on from
    // the tab the user picked.
    void clickedViewTabTakesTheKeyboard() {
        Fixture f;
        f.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.window, kHangMs));
        QTabBar* bar = f.tab->tabBar();
        bar->clearFocus();  // the window gave it the focus when it was shown
        QVERIFY(!bar->hasFocus());
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCOMPARE(f.tab->currentIndex(), 1);
        QVERIFY(bar->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(f.tab->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(f.tab->currentIndex(), 1);
    }

    void passwordPromptThenRead() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(2);
        logger->updateConfig([](DeviceConfig& c) {
            c.isPasswordEnable = 1;
            c.Password = "1234";
        });
        QSignalSpy finished(f.tab, &DeviceTabViewController::readFinished);
        f.tab->setDeviceList({logger});
        QUILLMERE_TRY_VERIFY(f.tab->passwordPrompt() != nullptr);
        QCOMPARE(f.tab->passwordPrompt()->label()->text(), QString::fromUtf8("请输入密码"));
        QCOMPARE(logger->reads_.load(), 0);

        f.tab->passwordPrompt()->passInput()->setText("9999");
        f.tab->passwordPrompt()->doOK();
        QUILLMERE_TRY_VERIFY(f.tab->passwordPrompt() != nullptr &&
                             f.tab->passwordPrompt()->isVisible());
        QCOMPARE(f.tab->passwordPrompt()->label()->text(),
                 QString::fromUtf8("您输入的密码有误,请重新输入"));

        f.tab->passwordPrompt()->passInput()->setText("1234");
        f.tab->passwordPrompt()->doOK();
        QVERIFY(finished.wait(3000));
        QCOMPARE(logger->reads_.load(), 1);
        // The progress sheet was opened after the prompt went away.
        QCOMPARE(f.tab->storedpassword(), std::optional<QString>("1234"));
    }

    void cancelledPromptReadsNothing() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(2);
        logger->updateConfig([](DeviceConfig& c) {
            c.isPasswordEnable = 1;
            c.Password = "1234";
        });
        f.tab->setDeviceList({logger});
        QUILLMERE_TRY_VERIFY(f.tab->passwordPrompt() != nullptr);
        f.tab->passwordPrompt()->doCancel();
        QTest::qWait(100);
        QCOMPARE(logger->reads_.load(), 0);
        QVERIFY(!f.tab->isReading());
        QVERIFY(ProgressManager::sharedInstance().viewDict().empty());
    }

    // A read asked for while one runs waits for it: never two downloads on one connection.
    void secondReadIsQueued() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(2);
        logger->setGate(false);
        QSignalSpy finished(f.tab, &DeviceTabViewController::readFinished);
        f.tab->setDeviceList({logger});
        QUILLMERE_TRY_VERIFY(f.tab->isReading());
        f.tab->readData();
        f.tab->reloadData();
        QTest::qWait(50);
        logger->setGate(true);
        QUILLMERE_TRY_COMPARE(finished.count(), 2);
        QTest::qWait(50);
        QCOMPARE(logger->reads_.load(), 2);
        QCOMPARE(logger->maxRunning_.load(), 1);
    }

    // Closing and destroying the tab mid-download: the download ends on its own, its row goes,
    // and nothing reaches the dead tab.
    void closingDuringDownloadIsSafe() {
        auto logger = std::make_shared<GatedLogger>(2);
        logger->setGate(false);
        {
            Fixture f;
            f.tab->setDeviceList({logger});
            QUILLMERE_TRY_VERIFY(f.tab->isReading());
            f.tab->close();
            QVERIFY(!f.tab->isReading());
        }
        logger->setGate(true);
        QUILLMERE_TRY_COMPARE(logger->reads_.load(), 1);
        QUILLMERE_TRY_VERIFY(ProgressManager::sharedInstance().viewDict().empty());
        QCOMPARE(logger->delegate(), nullptr);
    }

    // A download that breaks off is reported and marked; a failed re-read keeps the complete
    // read the tab showed.
    void incompleteReadsAreReportedAndNeverReplaceAGoodOne() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(4);
        QSignalSpy finished(f.tab, &DeviceTabViewController::readFinished);
        QSignalSpy failed(f.tab, &DeviceTabViewController::readFailed);
        f.tab->setDeviceList({logger});
        QVERIFY(finished.wait(3000));
        QCOMPARE(failed.count(), 0);
        QVERIFY(f.tab->readIncompleteText().isEmpty());

        logger->stopAfter_ = 1;
        f.tab->reloadData();
        QUILLMERE_TRY_COMPARE(finished.count(), 2);
        QCOMPARE(failed.count(), 1);
        QVERIFY(failed.at(0).at(0).toString().contains("Wexa477Q"));
        QCOMPARE(logger->recordCount(), int64_t(4));  // the earlier read, whole
        QVERIFY(f.tab->readIncompleteText().isEmpty());

        // The logger reconnected (a new logger object in the same tab) whose read fails: the
        // tab still shows the earlier complete read.
        auto reconnected = std::make_shared<GatedLogger>(4);
        reconnected->stopAfter_ = 1;
        f.tab->setDeviceList({reconnected});
        QUILLMERE_TRY_COMPARE(finished.count(), 3);
        QCOMPARE(failed.count(), 2);
        QCOMPARE(reconnected->recordCount(), int64_t(4));
        QVERIFY(f.tab->readIncompleteText().isEmpty());

        // Without an earlier read the partial one stays, marked, and says how much it holds.
        {
            Fixture g;
            QSignalSpy freshFinished(g.tab, &DeviceTabViewController::readFinished);
            auto fresh = std::make_shared<GatedLogger>(4);
            fresh->stopAfter_ = 1;
            g.tab->setDeviceList({fresh});
            QUILLMERE_TRY_COMPARE(freshFinished.count(), 1);
            QCOMPARE(fresh->recordCount(), int64_t(1));
            QVERIFY(g.tab->readIncompleteText().contains("1"));
            QVERIFY(g.tab->readIncompleteText().contains("4"));
        }
        ProgressManager::sharedInstance().setHostWindow(&f.window);
    }

    // A failed read's notice stays until the user answers it: another logger's good read does
    // not take it back, nor does a good read of the same logger; only the same logger's newer
    // failure takes its place.
    void failureNoticeStaysUntilAnswered() {
        TwoTabs w;
        auto a = loggerWithSerial("A-1", 4);
        a->stopAfter_ = 1;
        QSignalSpy aFinished(w.a, &DeviceTabViewController::readFinished);
        w.a->setDeviceList({a});
        QVERIFY(aFinished.wait(kHangMs));
        QCOMPARE(notices(w.window).size(), 1);
        QVERIFY(notices(w.window).at(0).contains("1"));

        auto b = loggerWithSerial("B-1", 3);
        QSignalSpy bFinished(w.b, &DeviceTabViewController::readFinished);
        w.b->setDeviceList({b});
        QVERIFY(bFinished.wait(kHangMs));
        QCOMPARE(notices(w.window).size(), 1);

        // A again, failing after two readings: one notice about A, the newer one.
        a->stopAfter_ = 2;
        w.a->reloadData();
        QUILLMERE_TRY_COMPARE(aFinished.count(), 2);
        QUILLMERE_TRY_COMPARE(notices(w.window).size(), 1);
        const QString newer = notices(w.window).at(0);
        QVERIFY2(newer.contains(a->deviceName()), qPrintable(newer));

        // A read well: the notice of its failure is still there for the user to read.
        a->stopAfter_ = -1;
        w.a->reloadData();
        QUILLMERE_TRY_COMPARE(aFinished.count(), 3);
        QCOMPARE(notices(w.window), QStringList{newer});

        for (QMessageBox* box : w.window.findChildren<QMessageBox*>())
            if (box->isVisible()) QTest::keyClick(box, Qt::Key_Return);
        QUILLMERE_TRY_VERIFY(notices(w.window).isEmpty());
    }

    // A read whose tab went while it ran is still told; one the program stopped because the
    // user quits is not.
    void readWhoseTabWentIsStillTold() {
        QMainWindow window;
        window.show();
        ProgressManager::sharedInstance().setHostWindow(&window);
        auto logger = loggerWithSerial("C-1", 4);
        logger->setGate(false);
        logger->stopAfter_ = 1;
        {
            DeviceTabViewController tab(DeviceTabViewController::Kind::Usb);
            tab.setParent(&window);
            tab.setDeviceList({logger});
            QUILLMERE_TRY_VERIFY(tab.isReading());
        }
        logger->setGate(true);
        QUILLMERE_TRY_COMPARE(notices(window).size(), 1);
        QVERIFY(notices(window).at(0).contains(logger->deviceName()));
        QVERIFY(ProgressManager::sharedInstance().viewDict().empty());

        // Quitting stops the read: the user chose it, nothing more is said.
        QMainWindow other;
        other.show();
        ProgressManager::sharedInstance().setHostWindow(&other);
        auto stopped = loggerWithSerial("C-2", 4);
        stopped->setGate(false);
        {
            DeviceTabViewController tab(DeviceTabViewController::Kind::Usb);
            tab.setParent(&other);
            tab.setDeviceList({stopped});
            QUILLMERE_TRY_VERIFY(tab.isReading());
            stopped->stopAfter_ = 0;  // as a download asked to stop ends
            stopped->setGate(true);
            QVERIFY(tab.stopReading(std::chrono::milliseconds(kHangMs)));
        }
        QUILLMERE_TRY_VERIFY(ProgressManager::sharedInstance().viewDict().empty());
        QCoreApplication::processEvents();
        QVERIFY(notices(other).isEmpty());
        ProgressManager::sharedInstance().setHostWindow(nullptr);
    }

    // A re-read whose password prompt the user declines shows the earlier read again whole, not
    // its readings under the summary the re-read had fetched, and tells nothing.
    void declinedPromptOfAReReadKeepsTheEarlierRead() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(3);
        logger->updateStatistics([](DeviceStatistics& s) { s.RecordCount = 3; });
        QSignalSpy finished(f.tab, &DeviceTabViewController::readFinished);
        QSignalSpy failed(f.tab, &DeviceTabViewController::readFailed);
        f.tab->setDeviceList({logger});
        QVERIFY(finished.wait(kHangMs));

        // Meanwhile the logger got a password and two more readings.
        logger->nextRecordCount_ = 5;
        logger->settingChange_ = [](DeviceConfig& c) {
            c.isPasswordEnable = 1;
            c.Password = "1234";
        };
        f.tab->reloadData();
        QUILLMERE_TRY_VERIFY(f.tab->passwordPrompt() && f.tab->passwordPrompt()->isVisible());
        QCOMPARE(logger->statistics()->RecordCount, std::optional<int>(5));
        f.tab->passwordPrompt()->doCancel();
        QCOMPARE(logger->statistics()->RecordCount, std::optional<int>(3));
        QVERIFY(logger->config()->isPasswordEnable != 1);
        QCOMPARE(logger->recordCount(), int64_t(3));
        QCOMPARE(failed.count(), 0);
        QVERIFY(notices(f.window).isEmpty());
    }

    void noReadWithoutADecodedConfiguration() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(3);
        logger->setConfigDecoded(false);
        QSignalSpy failed(f.tab, &DeviceTabViewController::readFailed);
        f.tab->setDeviceList({logger});
        QVERIFY(failed.wait(3000));
        QCOMPARE(logger->reads_.load(), 0);
        QVERIFY(!f.tab->isReading());
        QVERIFY(!logger->hasRecords());
    }

    void clockTicksUnderTheLoggersName() {
        Fixture f;
        auto logger = std::make_shared<GatedLogger>(0);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
        logger->updateConfig([&](DeviceConfig& c) { c.deviceTime = start; });
        QList<QDateTime> ticks;
        auto observer = NotificationCenter::defaultCenter().addObserver(
            "device_time_change_notificationID-1", nullptr,
            [&](const Notification& n) { ticks << n.objectAs<QDateTime>(); });
        f.tab->setDeviceList({logger});
        QUILLMERE_TRY_VERIFY(ticks.size() >= 2);
        QCOMPARE(ticks[0], start.addSecs(1));
        QCOMPARE(ticks[1], start.addSecs(2));
        f.tab->close();
        const auto seen = ticks.size();
        QTest::qWait(80);
        QCOMPARE(ticks.size(), seen);  // the clock stops with close
    }
};

QTEST_MAIN(DeviceTabViewControllerTest)
#include "DeviceTabViewController_qtest.moc"
