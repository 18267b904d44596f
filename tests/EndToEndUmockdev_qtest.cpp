#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QtTest>
#include <mutex>

#include "MainWindow.h"
#include "Simulation.h"
#include "ViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/fda/ProgramLifecycle.h"
#include "devices/Device.h"
#include "devices/DeviceAccess.h"
#include "devices/DeviceList.h"
#include "devices/DeviceLocation.h"
#include "devices/DeviceMonitor.h"
#include "devices/DeviceMonitorDelegate.h"
#include "devices/LoggerModels.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/com/ComPortScan.h"
#include "devices/usb/HidapiTransport.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModelChain.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "umockdev/FakeKernel.h"

using namespace std::chrono_literals;

namespace {

// Serial bridges of the shipped device list, and ids no list has.
constexpr int kCh340Vid = 0x1A86, kCh340Pid = 0x7523;
constexpr int kCp210xVid = 0x10C4, kCp210xPid = 0xEA60;
constexpr int kUnlistedVid = 0x1234, kUnlistedPid = 0x5678;

struct Connection {
    int pid;
    int vid;
    uint32_t location;
    QString path;
};

class RecordingDelegate : public DeviceMonitorDelegate {
  public:
    void didDeviceConnected(int pid, int vid, uint32_t locationID, const char* path) override {
        connected.push_back(
            {pid, vid, locationID, path ? QString::fromLocal8Bit(path) : QString()});
    }
    void didDeviceDisconnected(uint32_t locationID) override { disconnected.push_back(locationID); }
    std::vector<Connection> connected;
    std::vector<uint32_t> disconnected;
};

// Keeps every warning written while it lives.
class WarningLog {
  public:
    WarningLog() {
        instance_ = this;
        previous_ = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
    }
    QStringList lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(const QString& text) const {
        for (const QString& line : lines())
            if (line.contains(text)) return true;
        return false;
    }

  private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (WarningLog* self = instance_; self && type >= QtWarningMsg) {
            std::lock_guard lock(self->mutex_);
            self->lines_.append(text);
        }
        if (instance_ && instance_->previous_) instance_->previous_(type, context, text);
    }
    static inline WarningLog* instance_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList lines_;
};

// Without the override of file permissions, even root is refused a node of mode 000: the main
// thread (which opens the loggers' nodes) works as a normal user would while this lives.
class ScopedNoPermissionOverride {
  public:
    ScopedNoPermissionOverride() {
        if (::geteuid() != 0) return;
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        const uint32_t drop = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        reduced[0].effective &= ~drop;
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ScopedNoPermissionOverride() {
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }
    ScopedNoPermissionOverride(const ScopedNoPermissionOverride&) = delete;
    ScopedNoPermissionOverride& operator=(const ScopedNoPermissionOverride&) = delete;
    // Whether nodes of mode 000 are now refused.
    bool refuses() const { return active_ || ::geteuid() != 0; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool active_ = false;
};

uint32_t locationOf(const QString& port) {
    return DeviceLocation::fromUsbName(port).value_or(0);
}

DeviceTabViewController* tabAt(ViewController* vc, int index) {
    return qobject_cast<DeviceTabViewController*>(vc->widget(index));
}

// The saved reads, by the name of their logger.
QStringList savedLoggerNames() {
    QStringList names;
    for (const DeviceLog& row : Database::sharedInstance().fetchAll<DeviceLog>()) {
        const std::shared_ptr<Device> device = Device::unarchive(row.data);
        names << (device ? device->deviceName() : QStringLiteral("?"));
    }
    return names;
}

std::unique_ptr<ComLoggerSimulator> startSerialLogger(int modelCode, int readings) {
    auto simulator = std::make_unique<ComLoggerSimulator>(modelCode);
    QString error;
    if (!simulator->start(&error)) return nullptr;
    simulator->setReadings(
        ComLoggerSimulator::sampleReadings(readings, simulator->model().hasHumidity),
        QDateTime::currentDateTime().addSecs(-300LL * readings));
    simulator->setClock(QDateTime::currentDateTime());
    return simulator;
}

}  // namespace

// The road real users take, on a kernel faked by umockdev: udev's monitor and enumeration see
// the USB device trees the test plugs in, hidapi opens and talks to /dev/hidrawN, and the serial
// code finds /dev/ttyUSBn by its bridge's ids and sets it up with termios. Behind the nodes are
// the project's logger simulators.
class EndToEndUmockdevTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void initTestCase() {
        if (!FakeKernel::isActive())
            QSKIP("needs umockdev's preload library (run through umockdev-wrapper)");
        qunsetenv(ComPortDiscovery::kEnvironmentVariable);
        LoggerModels::registerAll();
        UsbDevice::setTransportOpener({});
        UsbDevice::setDefaultTiming(UsbTiming::immediate(1000ms));
        ComDevice::setDefaultTiming(ComTiming::immediate());
        ViewController::setDefaultConnectDelay(20ms);
        DeviceTabViewController::setDefaultReadDelay(20ms);
    }

    void init() {
        QVERIFY(Database::sharedInstance().open(dir_.filePath(
            QStringLiteral("%1.db").arg(QTest::currentTestFunction()) + QTest::currentDataTag())));
    }

    void cleanup() { QVERIFY(Database::sharedInstance().close(test_wait::kHang)); }

    // udev's view of plugging and unplugging: listed loggers and bridges reach the delegate
    // with their ids and location (a HID logger with its node, a bridge without); a mouse and
    // an unlisted bridge do not, though the mouse's removal does; a logger present before the
    // monitor starts is reported at start.
    void monitorFollowsTheUsbTrees() {
        // The kernel unplugs what is still plugged when it goes, and stops the serial logger
        // behind a bridge: that logger must outlive it.
        auto serial = startSerialLogger(61, 5);
        QVERIFY(serial);
        FakeKernel kernel;
        auto simulator = Simulation::usbLogger(QStringLiteral("Wexa477Q"), 10);
        const int logger = kernel.plugHid(QStringLiteral("1-2"), 0x0416, 0x3006, simulator);

        DeviceMonitor monitor;
        RecordingDelegate delegate;
        monitor.setDelegate(&delegate);
        monitor.start(DeviceList::shipped());
        QUILLMERE_TRY_COMPARE(delegate.connected.size(), std::size_t(1));
        QCOMPARE(delegate.connected[0].pid, 0x3006);
        QCOMPARE(delegate.connected[0].vid, 0x0416);
        QCOMPARE(delegate.connected[0].location, locationOf("1-2"));
        QCOMPARE(delegate.connected[0].path, kernel.device(logger).devnode);

        const int mouse = kernel.plugHid(QStringLiteral("1-4"), 0x046D, 0xC077, nullptr);
        const int unlisted =
            kernel.plugSerialBridge(QStringLiteral("1-5"), kUnlistedVid, kUnlistedPid, nullptr);
        const int bridge =
            kernel.plugSerialBridge(QStringLiteral("1-3"), kCh340Vid, kCh340Pid, serial.get());
        QUILLMERE_TRY_COMPARE(delegate.connected.size(), std::size_t(2));
        QCOMPARE(delegate.connected[1].vid, kCh340Vid);
        QCOMPARE(delegate.connected[1].pid, kCh340Pid);
        QCOMPARE(delegate.connected[1].location, locationOf("1-3"));
        QVERIFY(delegate.connected[1].path.isEmpty());

        // Serial ports of unwatched USB devices are not followed at all, so the unlisted
        // bridge's removal is not passed on; the mouse's is. The listed bridge goes last: the
        // kernel reports removals in order, so once its removal is in, every earlier one that
        // was passed on is too.
        kernel.unplug(mouse);
        kernel.unplug(unlisted);
        kernel.unplug(logger);
        kernel.unplug(bridge);
        QUILLMERE_TRY_VERIFY(delegate.disconnected.size() >= 3);
        QCOMPARE(delegate.disconnected,
                 (std::vector<uint32_t>{locationOf("1-4"), locationOf("1-2"), locationOf("1-3")}));
        QCOMPARE(delegate.connected.size(), std::size_t(2));
        // The monitor only listened: no node was opened.
        QCOMPARE(simulator->exchangeCount(), 0);
        QVERIFY(serial->received().empty());
    }

    // Plug-in to saved read for a USB logger of each way of identification: a model with a
    // chain entry of its own, and a model of each family (the family reads the logger's model
    // code, closes it, and the model opens the node again). Pulling it out marks the tab.
    void usbLoggerIsReadThroughHidraw_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("port");
        QTest::newRow("own entry") << "Nerin44"
                                   << "Nerin-44"
                                   << "1-2";
        QTest::newRow("Series41") << "Wexa47X"
                                  << "Wexa47X"
                                  << "2-1.4";
        QTest::newRow("ASeriesOfWexaUSB") << "Wexa477Q"
                                          << "Wexa477Q"
                                          << "1-2";
        QTest::newRow("CommonUsbDevice") << "DavON6VQ"
                                         << "DavOn 6VQ"
                                         << "3-2";
        QTest::newRow("LogNerin0x0133") << "Nerin84Q"
                                        << "Nerin-84Q"
                                        << "1-7";
        QTest::newRow("Log0X9001") << "TinyUSB"
                                   << "TinyUSB"
                                   << "1-1";
    }
    void usbLoggerIsReadThroughHidraw() {
        QFETCH(QString, model);
        QFETCH(QString, name);
        QFETCH(QString, port);
        const auto route = UsbModelChain::routeTo(model);
        QVERIFY(route);
        auto simulator = Simulation::usbLogger(model, 40);
        QVERIFY(simulator);

        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());
        const int id = kernel.plugHid(port, route->vid, route->pid, simulator);

        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        DeviceTabViewController* tab = tabAt(vc, 0);
        QVERIFY(tab);
        QCOMPARE(tab->firstDevice()->deviceName(), name);
        QVERIFY(dynamic_cast<UsbDevice*>(tab->firstDevice().get()));
        QCOMPARE(uint32_t(tab->firstDevice()->location()), locationOf(port));
        QUILLMERE_TRY_VERIFY(tab->firstDevice()->recordCount() == 40 && !tab->isReading());
        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        QCOMPARE(savedLoggerNames(), QStringList{name});
        // Every exchange went through the node: configuration, statistics and the readings.
        QVERIFY(simulator->exchangeCount() >= 9 + 12 + 40 / 6);
        QVERIFY(HidapiTransport::openDeviceCount() >= 1);

        kernel.unplug(id);
        QUILLMERE_TRY_COMPARE(vc->tabImage(0), QString("gray"));
        QVERIFY(!tab->firstDevice()->isConnecting());
        QCOMPARE(tab->firstDevice()->recordCount(), 40);
        tab->close();
    }

    // The same for serial loggers behind two kinds of listed bridge: the bridge's arrival makes
    // the program scan the ports udev lists for the listed bridge ids, set the tty up and talk
    // the serial protocol on it.
    void serialLoggerIsReadThroughTtyUsb_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("vid");
        QTest::addColumn<int>("pid");
        QTest::newRow("Nerin-34 on CH340") << 61 << "Nerin-34" << kCh340Vid << kCh340Pid;
        QTest::newRow("Nerin-2 on CP210x") << 40 << "Nerin-2" << kCp210xVid << kCp210xPid;
    }
    void serialLoggerIsReadThroughTtyUsb() {
        QFETCH(int, code);
        QFETCH(QString, name);
        QFETCH(int, vid);
        QFETCH(int, pid);
        auto simulator = startSerialLogger(code, 150);
        QVERIFY(simulator);

        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());
        const int id = kernel.plugSerialBridge(QStringLiteral("1-3"), vid, pid, simulator.get());
        QVERIFY(ComPortDiscovery::candidatePorts().contains(kernel.device(id).devnode));

        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        DeviceTabViewController* tab = tabAt(vc, 0);
        QVERIFY(tab);
        auto* com = dynamic_cast<ComDevice*>(tab->firstDevice().get());
        QVERIFY(com);
        QCOMPARE(com->deviceName(), name);
        QCOMPARE(com->fileName(), kernel.device(id).devnode);
        QCOMPARE(uint32_t(tab->firstDevice()->location()), locationOf("1-3"));
        QUILLMERE_TRY_VERIFY(tab->firstDevice()->recordCount() == 150 && !tab->isReading());
        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        QCOMPARE(savedLoggerNames(), QStringList{name});

        kernel.unplug(id);
        QUILLMERE_TRY_COMPARE(vc->tabImage(0), QString("gray"));
        QCOMPARE(tab->firstDevice()->recordCount(), 150);
        tab->close();
    }

    // Pulling a logger out in the middle of its download: the node's reads fail, the download
    // ends, the tab is marked, and no read is saved.
    void unplugDuringDownloadSavesNothing_data() {
        QTest::addColumn<bool>("usb");
        QTest::newRow("hidraw") << true;
        QTest::newRow("ttyUSB") << false;
    }
    void unplugDuringDownloadSavesNothing() {
        QFETCH(bool, usb);
        // Declared before the kernel, which stops a serial logger still plugged when it goes.
        std::unique_ptr<ComLoggerSimulator> serialLogger;
        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());

        const int readings = usb ? 3000 : 4000;
        std::shared_ptr<UsbLoggerSimulator> hidLogger;
        int id = 0;
        if (usb) {
            hidLogger = Simulation::usbLogger(QStringLiteral("Wexa477Q"), readings);
            const auto route = UsbModelChain::routeTo(QStringLiteral("Wexa477Q"));
            id = kernel.plugHid(QStringLiteral("1-2"), route->vid, route->pid, hidLogger);
            kernel.setReplyDelay(id, 2ms);
        } else {
            serialLogger = startSerialLogger(61, readings);
            QVERIFY(serialLogger);
            // On a pseudo-terminal the whole recording can be read before the unplug takes
            // effect: each group reply comes a little late (well within the time limit), so the
            // 40 groups take over a second and the unplug lands mid-read.
            ComLoggerSimulator::Faults pace;
            pace.lateGroupDelay = 30ms;
            pace.lateGroupReplies = -1;
            serialLogger->setFaults(pace);
            id = kernel.plugSerialBridge(QStringLiteral("1-3"), kCh340Vid, kCh340Pid,
                                         serialLogger.get());
        }
        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        DeviceTabViewController* tab = tabAt(vc, 0);
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(tab->isReading() && tab->firstDevice()->recordCount() > 0);
        kernel.unplug(id);

        QUILLMERE_TRY_COMPARE(vc->tabImage(0), QString("gray"));
        QUILLMERE_TRY_VERIFY(!tab->isReading());
        QVERIFY(tab->firstDevice()->recordCount() < readings);
        QVERIFY(!vc->toolbarState().readData);
        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        QVERIFY(savedLoggerNames().isEmpty());
        tab->close();
    }

    // Quitting while a logger is read asks first; declining changes nothing, agreeing stops the
    // download between exchanges, saves nothing half-read and quits once.
    void exitDuringDownloadAsksAndSavesNothing() {
        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());
        int questions = 0;
        bool agree = false;
        ViewController::setQuitQuestion([&](QWidget*, const QString&) {
            ++questions;
            return agree;
        });
        int quits = 0;
        ProgramLifecycle::setQuitHook([&] { ++quits; });

        const int readings = 3000;
        auto logger = Simulation::usbLogger(QStringLiteral("Wexa477Q"), readings);
        const auto route = UsbModelChain::routeTo(QStringLiteral("Wexa477Q"));
        const int id = kernel.plugHid(QStringLiteral("1-2"), route->vid, route->pid, logger);
        kernel.setReplyDelay(id, 2ms);
        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        DeviceTabViewController* tab = tabAt(vc, 0);
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(tab->isReading() && tab->firstDevice()->recordCount() > 0);

        vc->exitApplication();
        QCOMPARE(questions, 1);
        QCOMPARE(quits, 0);
        QVERIFY(tab->isReading());

        agree = true;
        window.close();
        QCOMPARE(questions, 2);
        QCOMPARE(quits, 1);
        QUILLMERE_TRY_VERIFY(!tab->isReading());
        QVERIFY(tab->firstDevice()->recordCount() < readings);
        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        QVERIFY(savedLoggerNames().isEmpty());

        ViewController::setQuitQuestion({});
        ProgramLifecycle::setQuitHook({});
        // The agreed quit closed the serial queues for good; the next tests need them.
        ComJobQueue::reopenAll();
        kernel.unplug(id);
        tab->close();
    }

    // A serial port behind a USB device whose ids are not a listed bridge is never opened, not
    // even when a listed logger's arrival makes the program look for serial loggers.
    void unlistedBridgeIsNeverOpened() {
        auto unlistedLogger = startSerialLogger(61, 5);
        auto listedLogger = startSerialLogger(40, 5);
        QVERIFY(unlistedLogger && listedLogger);
        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());
        const int unlisted = kernel.plugSerialBridge(QStringLiteral("1-5"), kUnlistedVid,
                                                     kUnlistedPid, unlistedLogger.get());
        const int listed = kernel.plugSerialBridge(QStringLiteral("1-3"), kCh340Vid, kCh340Pid,
                                                   listedLogger.get());
        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        QUILLMERE_TRY_VERIFY(!tabAt(vc, 0)->isReading() &&
                             tabAt(vc, 0)->firstDevice()->recordCount() == 5);
        QCOMPARE(tabAt(vc, 0)->firstDevice()->deviceName(), QString("Nerin-2"));
        QVERIFY(!ComPortDiscovery::candidatePorts().contains(kernel.device(unlisted).devnode));
        QVERIFY(unlistedLogger->received().empty());
        QCOMPARE(unlistedLogger->rejectedCount(), 0);
        QCOMPARE(vc->count(), 1);
        kernel.unplug(listed);
        kernel.unplug(unlisted);
        tabAt(vc, 0)->close();
    }

    // Bridges with some other device behind them (one that answers, but as no logger the program
    // knows) are probed once each, not on every arrival of another bridge; a bridge is probed
    // again when it arrives again. A bridge whose port another process has open is not probed at
    // all, and the holder is named once. (A silent port is no answer: the next scan tries it.)
    void bridgesWithoutALoggerAreProbedOnce() {
        auto first = startSerialLogger(7, 5);
        auto second = startSerialLogger(7, 5);
        auto held = startSerialLogger(40, 5);
        auto logger = startSerialLogger(61, 5);
        QVERIFY(first && second && held && logger);
        QStringList lines;
        ComPortScan::setLineSink([&lines](const QString& line) { lines << line; });
        ComPort::setCheckOtherHolders(true);
        const auto handshakes = [](const ComLoggerSimulator& sim) {
            int n = 0;
            for (const auto& frame : sim.received()) n += frame.size() > 2 && frame[2] == 0x0A;
            return n;
        };

        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        QSignalSpy handled(vc, &ViewController::deviceHandled);
        vc->startMonitor(monitor, DeviceList::shipped());
        const int a =
            kernel.plugSerialBridge(QStringLiteral("1-4"), kCh340Vid, kCh340Pid, first.get());
        QUILLMERE_TRY_COMPARE(handled.count(), 1);
        kernel.plugSerialBridge(QStringLiteral("1-5"), kCh340Vid, kCh340Pid, second.get());
        QUILLMERE_TRY_COMPARE(handled.count(), 2);

        // Another process holds the next bridge's port (as a terminal program would).
        const int h =
            kernel.plugSerialBridge(QStringLiteral("1-6"), kCp210xVid, kCp210xPid, held.get());
        int release[2];
        QCOMPARE(::pipe(release), 0);
        const int node =
            ::open(kernel.device(h).devnode.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(node >= 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            char byte;
            ::close(release[1]);
            // Only the node: whatever else the test holds (other simulated ports) is not this
            // process's to hold.
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != node && fd != release[0]) ::close(fd);
            }
            while (::read(release[0], &byte, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(node);
        ::close(release[0]);
        QUILLMERE_TRY_COMPARE(handled.count(), 3);

        kernel.plugSerialBridge(QStringLiteral("1-3"), kCh340Vid, kCh340Pid, logger.get());
        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        QUILLMERE_TRY_VERIFY(!tabAt(vc, 0)->isReading());
        QCOMPARE(handshakes(*first), 1);
        QCOMPARE(handshakes(*second), 1);
        QVERIFY(held->received().empty());
        const QString heldLine =
            QStringLiteral("quillmere: serial port %1 skipped: held open by process %2")
                .arg(kernel.device(h).devnode)
                .arg(holder);
        QCOMPARE(lines.filter(heldLine).size(), 1);
        QCOMPARE(lines.filter(kernel.device(a).devnode).size(), 1);

        // The first bridge plugged in again is a new arrival: probed once more.
        kernel.unplug(a);
        QVERIFY(first->start());  // pulling a bridge out stops what is behind it
        const int probedBefore = handshakes(*first);
        const int again =
            kernel.plugSerialBridge(QStringLiteral("1-4"), kCh340Vid, kCh340Pid, first.get());
        QUILLMERE_TRY_COMPARE(handled.count(), 5);
        QCOMPARE(handshakes(*first), probedBefore + 1);
        QCOMPARE(handshakes(*second), 1);
        QVERIFY(held->received().empty());
        QCOMPARE(lines.filter(heldLine).size(), 1);
        ::close(release[1]);
        ::waitpid(holder, nullptr, 0);
        kernel.unplug(again);
        tabAt(vc, 0)->close();
        ComPort::setCheckOtherHolders(std::nullopt);
        ComPortScan::setLineSink({});
    }

    // A logger whose node the user may not open (the udev rules are not installed) opens no
    // tab; the diagnostics tell which rules to install.
    void nodeWithoutPermissionGivesTheUdevRuleHint_data() {
        QTest::addColumn<bool>("usb");
        QTest::newRow("hidraw") << true;
        QTest::newRow("ttyUSB") << false;
    }
    void nodeWithoutPermissionGivesTheUdevRuleHint() {
        QFETCH(bool, usb);
        ScopedNoPermissionOverride asUser;
        if (!asUser.refuses()) QSKIP("this process may open any file");
        WarningLog log;
        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        QSignalSpy handled(vc, &ViewController::deviceHandled);
        vc->startMonitor(monitor, DeviceList::shipped());
        const auto route = UsbModelChain::routeTo(QStringLiteral("Nerin44"));
        const int id = usb ? kernel.plugHid(QStringLiteral("1-2"), route->vid, route->pid, nullptr,
                                            FakeKernel::Access::Denied)
                           : kernel.plugSerialBridge(QStringLiteral("1-3"), kCh340Vid, kCh340Pid,
                                                     nullptr, FakeKernel::Access::Denied);
        const QString hint = DeviceAccess::permissionHint(kernel.device(id).devnode);
        QUILLMERE_TRY_VERIFY(log.contains(hint));
        QVERIFY(hint.contains(QLatin1String("70-quillmere.rules")));
        QUILLMERE_TRY_COMPARE(handled.count(), 1);
        QCOMPARE(handled.at(0).at(0).toInt(), -1);
        QCOMPARE(vc->count(), 0);
    }

    // A logger that takes the requests on its node but never answers: the reads on the node run
    // out of time, the node is closed again and no tab opens.
    void silentLoggerOpensNoTab() {
        auto simulator = Simulation::usbLogger(QStringLiteral("Nerin44"), 10);
        simulator->addFault({UsbLoggerSimulator::Fault::NoReply, 0x03});
        const auto route = UsbModelChain::routeTo(QStringLiteral("Nerin44"));
        const int openBefore = HidapiTransport::openDeviceCount();
        FakeKernel kernel;
        DeviceMonitor monitor;
        MainWindow window;
        ViewController* vc = window.viewController();
        QSignalSpy handled(vc, &ViewController::deviceHandled);
        vc->startMonitor(monitor, DeviceList::shipped());
        kernel.plugHid(QStringLiteral("1-2"), route->vid, route->pid, simulator);
        QUILLMERE_TRY_COMPARE(handled.count(), 1);
        QCOMPARE(handled.at(0).at(0).toInt(), -1);
        QCOMPARE(vc->count(), 0);
        QVERIFY(simulator->exchangeCount() >= 1);
        QCOMPARE(HidapiTransport::openDeviceCount(), openBefore);
    }

  private:
    QTemporaryDir dir_;
};

QTEST_MAIN(EndToEndUmockdevTest)
#include "EndToEndUmockdev_qtest.moc"
