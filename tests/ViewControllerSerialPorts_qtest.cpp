// Serial ports whose logger answered the handshake but could not be identified: the window names
// each once, after the scan that gave up on it, and Read data asks such ports again, also while
// no tab is open. The logger sits behind a line on made-up time, so the scan's waits and retries
// take no real time.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <atomic>

#include "MainWindow.h"
#include "ViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "devices/Device.h"
#include "devices/DeviceEventSource.h"
#include "devices/DeviceMonitor.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComPortScan.h"
#include "devices/com/ComProtocol.h"
#include "support/ComTestModels.h"
#include "support/QtTestLanguage.h"
#include "support/SimulatorComLine.h"
#include "support/TestWait.h"
#include "until/widgets/CustomToolbarItem.h"

using namespace std::chrono_literals;

namespace {

constexpr int kBridgeVid = 0x1a86;
constexpr int kBridgePid = 0x7523;
const QString kPort = QStringLiteral("/dev/ttyQM-test0");

}  // namespace

class ViewControllerSerialPortsTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    std::unique_ptr<ScopedComModels> models_;
    std::pair<Device::HidOpener, Device::ComOpener> transports_;
    // The logger behind kPort; every opening of the port is a line of its own to it.
    std::unique_ptr<ComLoggerSimulator> logger_;
    std::atomic<int> opened_{0};
    std::unique_ptr<DeviceMonitor> monitor_;
    std::unique_ptr<MainWindow> window_;
    ViewController* vc_ = nullptr;

    // Plugs in a bridge at `location` and waits until the window has handled it: the index of
    // the tab it opened, or -1.
    int plugBridge(uint32_t location) {
        QSignalSpy handled(vc_, &ViewController::deviceHandled);
        vc_->didDeviceConnected(kBridgePid, kBridgeVid, location, nullptr);
        if (!handled.wait(test_wait::kHangMs)) return -2;
        return handled.at(0).at(0).toInt();
    }

    // The notices about kPort the window shows.
    QList<QMessageBox*> portNotices() const {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>())
            if (box->isVisible() && box->informativeText().contains(kPort)) shown << box;
        return shown;
    }

    // The logger answers the handshake, then keeps quiet to the setting query that names its
    // model: it cannot be identified.
    void disturb() {
        ComLoggerSimulator::Faults faults;
        faults.silent[ComProtocol::kSetting] = -1;
        logger_->setFaults(faults);
    }

  private slots:
    void initTestCase() {
        models_ = std::make_unique<ScopedComModels>();
        transports_ = Device::transportFactories();
        ComDevice::registerTransport();
        ViewController::setDefaultConnectDelay(0ms);
        DeviceTabViewController::setDefaultReadDelay(10ms);
    }
    void cleanupTestCase() {
        ComDevice::setCandidateProvider({});
        ComDevice::setLineOpener({});
        Device::setTransportFactories(transports_.first, transports_.second);
        models_.reset();
    }
    void init() {
        ComPortScan::forgetAll();
        logger_ = std::make_unique<ComLoggerSimulator>(61);
        logger_->setReadings(ComLoggerSimulator::sampleReadings(20, true),
                             QDateTime::currentDateTime().addDays(-1));
        opened_ = 0;
        ComDevice::setCandidateProvider([] { return QStringList{kPort}; });
        ComDevice::setLineOpener(
            [this](const QString& path, QString* error) -> std::unique_ptr<ComLine> {
                if (path != kPort) {
                    if (error) *error = QStringLiteral("no such port");
                    return nullptr;
                }
                ++opened_;
                return std::make_unique<SimulatorComLine>(*logger_);
            });
        monitor_ =
            std::make_unique<DeviceMonitor>(std::vector<std::unique_ptr<DeviceEventSource>>{});
        window_ = std::make_unique<MainWindow>();
        window_->show();
        vc_ = window_->viewController();
        vc_->setSaveHandler([](const std::shared_ptr<Device>&) {});
        vc_->startMonitor(*monitor_, {{kBridgeVid, kBridgePid, QStringLiteral("com")}});
    }
    void cleanup() {
        QUILLMERE_TRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);
        QCoreApplication::processEvents();
        for (int i = 0; i < vc_->count(); ++i) {
            if (auto* tab = qobject_cast<DeviceTabViewController*>(vc_->widget(i))) tab->close();
        }
        window_.reset();
        monitor_.reset();
        ComDevice::setLineOpener({});
        logger_.reset();
        ComPortScan::forgetAll();
    }

    // The scan gives up on the port: the window names it (not the "plug in a logger" hint
    // alone), Read data is on with no tab, and later scans of other arrivals neither probe the
    // port nor name it again. Read data asks it again, and a port still not identified then is
    // named again: the user asked.
    void unidentifiedPortIsNamedOnceAndAskedAgainByReadData() {
        disturb();
        QCOMPARE(plugBridge(7), -1);
        QUILLMERE_TRY_COMPARE(portNotices().size(), 1);
        QPointer<QMessageBox> notice = portNotices().first();
        QCOMPARE(notice->text(), QString("读取数据"));
        QCOMPARE(vc_->count(), 0);
        QVERIFY(vc_->toolbarState().readData);
        QVERIFY(window_->readDataItem->isEnabled());
        QVERIFY(!vc_->toolbarState().close);
        const int probes = opened_.load();
        QVERIFY(probes >= 1);

        // Another bridge's arrival: its scan leaves the port alone, and says nothing of it.
        QCOMPARE(plugBridge(8), -1);
        QCOMPARE(opened_.load(), probes);
        QVERIFY(notice);
        QCOMPARE(portNotices().size(), 1);

        // The user answers the notice and asks to read: the port is asked again.
        notice->buttons().first()->click();
        QUILLMERE_TRY_VERIFY(portNotices().isEmpty());
        QSignalSpy handled(vc_, &ViewController::deviceHandled);
        window_->readDataItem->trigger();
        QVERIFY(handled.wait(test_wait::kHangMs));
        QCOMPARE(handled.at(0).at(0).toInt(), -1);
        QVERIFY(opened_.load() > probes);
        QUILLMERE_TRY_COMPARE(portNotices().size(), 1);
        QVERIFY(vc_->toolbarState().readData);
    }

    // Once the logger can be identified, Read data finds it: its tab opens, under the bridge the
    // port came with.
    void readDataFindsTheLoggerOnceItAnswers() {
        disturb();
        QCOMPARE(plugBridge(7), -1);
        QUILLMERE_TRY_COMPARE(portNotices().size(), 1);

        logger_->setFaults({});
        QSignalSpy handled(vc_, &ViewController::deviceHandled);
        vc_->readData();
        QVERIFY(handled.wait(test_wait::kHangMs));
        const int index = handled.at(0).at(0).toInt();
        QVERIFY(index >= 0);
        auto* tab = qobject_cast<DeviceTabViewController*>(vc_->widget(index));
        QVERIFY(tab);
        QCOMPARE(static_cast<uint32_t>(tab->firstDevice()->location()), 7u);
        QUILLMERE_TRY_VERIFY(!tab->isReading() && tab->firstDevice()->recordCount() == 20);
        // Nothing is left to ask: no port is named again.
        QVERIFY(!ComPortScan::hasPortsToProbeAgain());
        QCOMPARE(portNotices().size(), 1);  // the first notice, until the user answers it

        // The bridge goes: its tab is marked unplugged.
        vc_->didDeviceDisconnected(7);
        QCOMPARE(vc_->tabImage(index), QString("gray"));
    }
};

QTEST_MAIN(ViewControllerSerialPortsTest)
#include "ViewControllerSerialPorts_qtest.moc"
