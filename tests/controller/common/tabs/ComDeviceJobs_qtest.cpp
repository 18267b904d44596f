// A serial logger's long exchanges run off the window's thread: the program connects to a paced
// simulated logger on a pseudo-terminal, writes its settings and stops it while the window keeps
// handling its events (the busy window and the read-progress window come and go), and each
// operation ends as it always did (logger found and read, settings written and read back, logger
// stopped). Operations on one logger keep their order on the wire, a failed write says so and
// keeps the logger's settings, and quitting during a write waits for it. How long the window may
// freeze is measured by the benchmarks, not asserted here: a loaded machine stalls any thread.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>

#include "MainWindow.h"
#include "ViewController.h"
#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "devices/ComConfigCodec.h"
#include "devices/Device.h"
#include "devices/DeviceEventSource.h"
#include "devices/DeviceMonitor.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComProtocol.h"
#include "support/AlertRecording.h"
#include "support/ComTestModels.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/ProgressManager.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace std::chrono_literals;

namespace {

constexpr int kBridgeVid = 0x1a86;
constexpr int kBridgePid = 0x7523;
constexpr uint32_t kLocation = 7;
constexpr int kReadings = 300;

// The logger's pace, shortened but still long enough that a write is seen under way: every reply
// comes 150 ms after its request, as do the steps of a configuration write. A reply that is
// refused or missing holds the line for a few seconds, not the default eight.
ComTiming pacedTiming() {
    ComTiming timing = ComTiming::immediate(300ms);
    timing.replyPause = 150ms;
    timing.stepPause = 150ms;
    timing.groupPause = 20ms;
    return timing;
}

bool isCommand(const std::vector<uint8_t>& frame, uint8_t command) {
    return frame.size() > 2 && frame[2] == command;
}

}  // namespace

class ComDeviceJobsTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    std::unique_ptr<ScopedComModels> models_;
    std::pair<Device::HidOpener, Device::ComOpener> transports_;
    std::unique_ptr<ComLoggerSimulator> simulator_;
    std::unique_ptr<DeviceMonitor> monitor_;
    std::unique_ptr<MainWindow> window_;
    ViewController* vc_ = nullptr;
    QStringList alerts_;

    // Plugs the simulated logger's bridge in and answers its tab once the connection is made
    // (not waiting for the download that follows).
    DeviceTabViewController* connectLogger() {
        QSignalSpy handled(vc_, &ViewController::deviceHandled);
        vc_->didDeviceConnected(kBridgePid, kBridgeVid, kLocation, nullptr);
        if (!handled.wait(test_wait::kHangMs) || handled.at(0).at(0).toInt() < 0) return nullptr;
        return qobject_cast<DeviceTabViewController*>(vc_->widget(handled.at(0).at(0).toInt()));
    }

    // The tab's configuration screen, shown (it fills its fields when it is).
    static ComDeviceConfigViewController* configScreen(DeviceTabViewController* tab) {
        auto* screen = tab->findChild<ComDeviceConfigViewController*>();
        if (!screen) return nullptr;
        tab->setCurrentWidget(screen);
        return QTest::qWaitFor([screen] { return screen->isVisible(); }, test_wait::kHangMs)
                   ? screen
                   : nullptr;
    }

    bool busyWindowShown() const {
        const auto* busy = window_->findChild<QProgressDialog*>(QStringLiteral("BusyWindow"));
        return busy && busy->isVisible();
    }

    static bool readWhole(DeviceTabViewController* tab) {
        return !tab->isReading() && tab->firstDevice()->recordCount() == kReadings;
    }

  private slots:
    void initTestCase() {
        models_ = std::make_unique<ScopedComModels>();
        transports_ = Device::transportFactories();
        ComDevice::registerTransport();
        ComDevice::setDefaultTiming(pacedTiming());
        ViewController::setDefaultConnectDelay(0ms);
        DeviceTabViewController::setDefaultReadDelay(10ms);
        ConfigSaveFlow::setSerialSavePause(200ms);
    }
    void cleanupTestCase() {
        ComDevice::setCandidateProvider({});
        ComDevice::setDefaultTiming(ComTiming::standard());
        Device::setTransportFactories(transports_.first, transports_.second);
        models_.reset();
    }
    void init() {
        simulator_ = std::make_unique<ComLoggerSimulator>(61);
        simulator_->setReadings(ComLoggerSimulator::sampleReadings(kReadings, true),
                                QDateTime::currentDateTime().addDays(-1));
        QString error;
        QVERIFY2(simulator_->start(&error), qPrintable(error));
        ComDevice::setCandidateProvider(
            [path = simulator_->slavePath()] { return QStringList{path}; });
        alerts_.clear();
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        monitor_ =
            std::make_unique<DeviceMonitor>(std::vector<std::unique_ptr<DeviceEventSource>>{});
        window_ = std::make_unique<MainWindow>();
        window_->show();
        vc_ = window_->viewController();
        vc_->setSaveHandler([](const std::shared_ptr<Device>&) {});
        vc_->startMonitor(*monitor_, {{kBridgeVid, kBridgePid, QStringLiteral("com")}});
    }
    void cleanup() {
        // Nothing of this test may still talk to its logger or answer into the next one.
        QUILLMERE_TRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);
        QCoreApplication::processEvents();
        for (int i = 0; i < vc_->count(); ++i) {
            if (auto* tab = qobject_cast<DeviceTabViewController*>(vc_->widget(i))) tab->close();
        }
        window_.reset();
        monitor_.reset();
        simulator_.reset();
        ViewControllerHelper::setAlertPresenter({});
        ViewController::setQuitQuestion({});
        ProgramLifecycle::setQuitHook({});
    }

    void connectingSavingAndStoppingEndAsBefore() {
        // Connection: the scan, the model code, setting, additional block and statistics.
        DeviceTabViewController* tab = connectLogger();
        QVERIFY(tab);
        const std::shared_ptr<Device> logger = tab->firstDevice();
        QCOMPARE(logger->config()->Serial.value_or(QString()), QString("QZA7031928"));
        QUILLMERE_TRY_VERIFY(readWhole(tab));

        // Saving the settings: the read is handed over, the write (user information, clock,
        // setting packet) and the reload that reads them back.
        auto* screen = configScreen(tab);
        QVERIFY(screen);
        screen->textField("travelDesc")->setText(QStringLiteral("Lot 9"));
        QSignalSpy reads(tab, &DeviceTabViewController::readFinished);
        alerts_.clear();
        ConfigSaveFlow::saveConfig(*screen);
        // The write is longer than a moment: a busy window says so, and goes with the write.
        QUILLMERE_TRY_VERIFY(busyWindowShown());
        QUILLMERE_TRY_VERIFY(alerts_.contains("参数设置成功") && reads.count() == 1);
        QVERIFY(!busyWindowShown());
        QCOMPARE(simulator_->settings().travelDesc, QByteArray("Lot 9"));
        QCOMPARE(logger->config()->TravelDesc, std::optional<QString>("Lot 9"));
        QCOMPARE(logger->recordCount(), kReadings);

        // Stop logging and the status read back.
        alerts_.clear();
        vc_->stopLogging();
        // The status is read back under the read-progress window.
        QUILLMERE_TRY_VERIFY(ProgressManager::sharedInstance().isSheetShown());
        QUILLMERE_TRY_VERIFY(reads.count() == 2);
        QCOMPARE(simulator_->stopCount(), 1);
        QCOMPARE(logger->config()->DeviceStatus, std::optional<int>(2));
        QCOMPARE(alerts_, QStringList{"是否停止记录"});
    }

    // A write asked for while the logger is being read again goes on the wire after the whole
    // read (settings, statistics, every group), never between its exchanges.
    void writeDuringAReadFollowsIt() {
        DeviceTabViewController* tab = connectLogger();
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(readWhole(tab));
        ComLoggerSimulator::Faults slow;
        slow.lateGroupDelay = 60ms;
        slow.lateGroupReplies = -1;
        simulator_->setFaults(slow);
        simulator_->clearReceived();
        QSignalSpy reads(tab, &DeviceTabViewController::readFinished);
        vc_->readData();
        QUILLMERE_TRY_VERIFY(tab->isReading());
        auto* screen = configScreen(tab);
        QVERIFY(screen);
        screen->textField("travelDesc")->setText(QStringLiteral("Lot 10"));
        ConfigSaveFlow::didSaveConfig(*screen);
        QUILLMERE_TRY_VERIFY2(alerts_.contains("参数设置成功"), qPrintable(alerts_.join('|')));
        QCOMPARE(reads.count(), 1);
        QCOMPARE(tab->firstDevice()->recordCount(), kReadings);

        const auto frames = simulator_->received();
        const auto first = [&frames](uint8_t command) {
            for (std::size_t i = 0; i < frames.size(); ++i)
                if (isCommand(frames[i], command)) return static_cast<int>(i);
            return -1;
        };
        int lastGroup = -1;
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (isCommand(frames[i], ComProtocol::kRecordGroup)) lastGroup = static_cast<int>(i);
        QVERIFY(lastGroup >= 0);
        QVERIFY(first(ComProtocol::kSetting) < first(ComProtocol::kRecordGroup));
        QVERIFY(first(ComProtocol::kUserInfo) > lastGroup);
        QVERIFY(first(ComProtocol::kWriteSetting) > first(ComProtocol::kUserInfo));
        QCOMPARE(simulator_->settings().travelDesc, QByteArray("Lot 10"));
    }

    // A logger whose settings cannot be read, as the program attaches it: its settings page
    // says so and shows none of the controls' defaults, and neither saving nor exporting is
    // offered.
    void unreadSettingsPageSaysSoAndOffersNoSave() {
        // Found and read; then the setting block is always cut short, and the user reads again.
        DeviceTabViewController* tab = connectLogger();
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(!tab->isReading());
        ComLoggerSimulator::Faults faults;
        faults.settingReplySize = static_cast<int>(ComConfigCodec::kSettingBlockSize) - 1;
        simulator_->setFaults(faults);
        tab->reloadData();
        QUILLMERE_TRY_VERIFY(!tab->firstDevice()->isConfigDecoded() && !tab->isReading());
        auto* screen = configScreen(tab);
        QVERIFY(screen);
        const auto* notice = screen->findChild<QLabel*>(QStringLiteral("unreadNotice"));
        QVERIFY(notice);
        QUILLMERE_TRY_VERIFY(notice->isVisible());
        QCOMPARE(notice->text(), QString("无法读取记录仪的参数设置"));
        for (const char* name : {"saveBtn", "expBtn", "impBtn"}) {
            const auto* button = screen->findChild<QPushButton*>(QLatin1String(name));
            QVERIFY2(button && !button->isEnabled(), name);
        }
        for (const char* name : {"stationNO", "tempUpLimit", "tempLowLimit", "travelDesc"})
            QCOMPARE(screen->textField(name)->text(), QString());
        for (const char* name : {"tempUnit", "storageMode", "keyTone", "alarm"}) {
            const auto* option = screen->findChild<QComboBox*>(QLatin1String(name));
            QVERIFY2(!option || option->currentIndex() == -1, name);
        }
    }

    // A bridge unplugged while it is being scanned: the tab its arrival opens is marked unplugged
    // at once, as if the unplug had come after the connection.
    void unplugDuringTheScanMarksTheTab() {
        QSignalSpy handled(vc_, &ViewController::deviceHandled);
        vc_->didDeviceConnected(kBridgePid, kBridgeVid, kLocation, nullptr);
        QUILLMERE_TRY_VERIFY(!simulator_->received().empty());
        vc_->didDeviceDisconnected(kLocation);
        QVERIFY(handled.count() == 1 || handled.wait(test_wait::kHangMs));
        const int index = handled.at(0).at(0).toInt();
        QVERIFY(index >= 0);
        QCOMPARE(vc_->tabImage(index), QString("gray"));
        QVERIFY(!vc_->loggerTab(index)->firstDevice()->isConnecting());
    }

    // A write the logger does not confirm says so, and the logger object holds the settings the
    // logger really holds, read again: the description it took before the unconfirmed settings.
    void failedWriteIsReportedAndKeepsTheSettings() {
        DeviceTabViewController* tab = connectLogger();
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(readWhole(tab));
        ComLoggerSimulator::Faults faults;
        faults.silent[ComProtocol::kWriteSetting] = -1;
        simulator_->setFaults(faults);
        auto* screen = configScreen(tab);
        QVERIFY(screen);
        screen->textField("travelDesc")->setText(QStringLiteral("Lot 11"));
        alerts_.clear();
        ConfigSaveFlow::didSaveConfig(*screen);
        // The unconfirmed write waits out the logger's silence, then reads the settings again.
        QUILLMERE_TRY_VERIFY(!alerts_.isEmpty());
        QCOMPARE(alerts_, QStringList{"参数设置失败\n记录仪当前的设置已重新读取。"});
        QCOMPARE(tab->firstDevice()->config()->TravelDesc, std::optional<QString>("Lot 11"));
    }

    // A re-read whose record count cannot be read fails and says so: the tab keeps its earlier
    // readings and nothing is saved. A later good read does not take the notice back: it stays
    // until the user answers it.
    void unreadableCountKeepsTheEarlierReadAndItsNoticeStaysUntilAnswered() {
        std::atomic<int> saves{0};  // counted on the reading thread
        vc_->setSaveHandler([&saves](const std::shared_ptr<Device>&) { ++saves; });
        ViewControllerHelper::setAlertPresenter({});  // real message boxes
        DeviceTabViewController* tab = connectLogger();
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(readWhole(tab));
        QUILLMERE_TRY_COMPARE(saves.load(), 1);
        const auto notices = [this] {
            QStringList texts;
            for (auto* box : window_->findChildren<QMessageBox*>())
                if (box->isVisible()) texts << box->informativeText();
            return texts;
        };

        ComLoggerSimulator::Faults garbled;
        garbled.garbleStatistics = true;
        simulator_->setFaults(garbled);
        QSignalSpy reads(tab, &DeviceTabViewController::readFinished);
        vc_->readData();
        // The count is asked three times, each refused reply waited out.
        QUILLMERE_TRY_COMPARE(reads.count(), 1);
        QCOMPARE(tab->firstDevice()->recordCount(), kReadings);
        QUILLMERE_TRY_COMPARE(notices().size(), 1);
        QVERIFY2(notices().at(0).contains("无法读取记录仪的记录数"), qPrintable(notices().at(0)));
        QCOMPARE(saves.load(), 1);

        simulator_->setFaults({});
        vc_->readData();
        QUILLMERE_TRY_COMPARE(reads.count(), 2);
        QUILLMERE_TRY_COMPARE(saves.load(), 2);
        QCOMPARE(tab->firstDevice()->recordCount(), kReadings);
        QCOMPARE(notices().size(), 1);
        for (auto* box : window_->findChildren<QMessageBox*>())
            if (box->isVisible()) box->buttons().first()->click();
        QUILLMERE_TRY_VERIFY(notices().isEmpty());
    }

    // Quitting while a write runs asks first and lets the write end before the program goes:
    // nothing is half-written.
    void quitDuringAWriteWaitsForIt() {
        DeviceTabViewController* tab = connectLogger();
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(readWhole(tab));
        QStringList questions;
        ViewController::setQuitQuestion([&questions](QWidget*, const QString& text) {
            questions << text;
            return true;
        });
        int quits = 0;
        ProgramLifecycle::setQuitHook([&quits] { ++quits; });
        auto* screen = configScreen(tab);
        QVERIFY(screen);
        screen->textField("travelDesc")->setText(QStringLiteral("Lot 12"));
        simulator_->clearReceived();
        QSignalSpy reads(tab, &DeviceTabViewController::readFinished);
        ConfigSaveFlow::didSaveConfig(*screen);
        QUILLMERE_TRY_VERIFY(!simulator_->received().empty());
        vc_->exitApplication();
        QCOMPARE(questions, QStringList{"正在与记录仪通信。要在通信结束后退出吗？"});
        QCOMPARE(quits, 1);
        // The write was whole by the time the program was let go.
        QCOMPARE(ComJobQueue::pendingEverywhere(), 0);
        QCOMPARE(simulator_->settings().travelDesc, QByteArray("Lot 12"));
        // (The program would be gone now; here the write's answer and its reload still come.)
        ComJobQueue::reopenAll();
        QUILLMERE_TRY_VERIFY(alerts_.contains("参数设置成功") && reads.count() == 1);
    }
};

QTEST_MAIN(ComDeviceJobsTest)
#include "ComDeviceJobs_qtest.moc"
