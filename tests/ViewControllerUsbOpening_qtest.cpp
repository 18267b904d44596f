// A USB logger whose ids the program knows but that gives no logger object is told in a notice
// that names where it was found (and its model when the ids name one), what failed and what to
// do; the notice comes again at each plug that fails, one per path at a time. Ids nobody knows
// stay silent, and a path refused for lack of permission is told by the permission hint alone.
// The loggers are simulated on the HID bus and answer at once; a reply that never comes is
// waited for only a short time limit.
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <cerrno>

#include "MainWindow.h"
#include "ViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "devices/Device.h"
#include "devices/DeviceAccess.h"
#include "devices/DeviceEventSource.h"
#include "devices/DeviceMonitor.h"
#include "devices/LoggerModels.h"
#include "devices/usb/HidPacket.h"
#include "devices/usb/SimulatedHidBus.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "support/UsbSimulatorFixture.h"

using namespace std::chrono_literals;

namespace {

// A model that stands in the identification chain by its own ids (its name is known from them),
// and the ids a family of models shares (the model follows from the logger's model code).
constexpr int kModelVid = 0x04D8;
constexpr int kModelPid = 0x3005;
const QString kModelName = QStringLiteral("Nerin-8+");
constexpr int kFamilyVid = 0x0416;
constexpr int kFamilyPid = 0x3006;

const QString kTitle = QStringLiteral("无法打开记录仪");

}  // namespace

// How the opening of a known logger goes wrong.
enum class Trouble { NoReply, CutShort, LeavesDuringRead, UnknownModelCode, NotThere };

Q_DECLARE_METATYPE(Trouble)

class ViewControllerUsbOpeningTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    HidTransportOpener opener_;
    UsbDevice::ModelChooser chooser_;
    UsbTiming timing_;
    std::pair<Device::HidOpener, Device::ComOpener> factories_;
    std::unique_ptr<DeviceMonitor> monitor_;
    std::unique_ptr<MainWindow> window_;
    ViewController* vc_ = nullptr;
    int nextPath_ = 0;

    // A simulated logger plugged in on the bus at a new path.
    std::string plugInSimulator(const std::shared_ptr<UsbLoggerSimulator>& simulator) {
        const std::string path = "/dev/hidraw-open" + std::to_string(nextPath_++);
        SimulatedHidBus::sharedInstance().plugIn(path, simulator);
        return path;
    }

    static std::shared_ptr<UsbLoggerSimulator> simulator() {
        return usbsim::makeSimulator(usbfixture::UsbConfigFields{},
                                     usbfixture::UsbStatisticsFields{}, {});
    }

    // Tells the window that a device with these ids arrived at `path` and waits until it has
    // handled it: the index of the tab it opened, or -1.
    int arrive(int vid, int pid, const std::string& path) {
        QSignalSpy handled(vc_, &ViewController::deviceHandled);
        vc_->didDeviceConnected(pid, vid, 7, path.c_str());
        if (!handled.wait(test_wait::kHangMs)) return -2;
        return handled.at(0).at(0).toInt();
    }

    // The messages open over the window that speak of `path`.
    QList<QMessageBox*> messagesAbout(const std::string& path) const {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>())
            if (box->isVisible() && box->informativeText().contains(QString::fromStdString(path)))
                shown << box;
        return shown;
    }
    QList<QMessageBox*> openMessages() const {
        QList<QMessageBox*> shown;
        for (QMessageBox* box : window_->findChildren<QMessageBox*>())
            if (box->isVisible()) shown << box;
        return shown;
    }

  private slots:
    void initTestCase() {
        opener_ = UsbDevice::transportOpener();
        chooser_ = UsbDevice::modelChooser();
        timing_ = UsbDevice::defaultTiming();
        factories_ = Device::transportFactories();
        LoggerModels::registerAll();
        UsbDevice::setTransportOpener(SimulatedHidBus::opener(nullptr));
        UsbDevice::setDefaultTiming(UsbTiming::immediate(50ms));
        ViewController::setDefaultConnectDelay(0ms);
        DeviceTabViewController::setDefaultReadDelay(10ms);
    }
    void cleanupTestCase() {
        UsbDevice::setTransportOpener(opener_);
        UsbDevice::setModelChooser(chooser_);
        UsbDevice::setDefaultTiming(timing_);
        Device::setTransportFactories(factories_.first, factories_.second);
    }
    void init() {
        monitor_ =
            std::make_unique<DeviceMonitor>(std::vector<std::unique_ptr<DeviceEventSource>>{});
        window_ = std::make_unique<MainWindow>();
        window_->show();
        vc_ = window_->viewController();
        vc_->setSaveHandler([](const std::shared_ptr<Device>&) {});
        vc_->startMonitor(*monitor_, {{kModelVid, kModelPid, QStringLiteral("hid")},
                                      {kFamilyVid, kFamilyPid, QStringLiteral("hid")}});
    }
    void cleanup() {
        for (int i = 0; i < vc_->count(); ++i) {
            auto* tab = qobject_cast<DeviceTabViewController*>(vc_->widget(i));
            if (!tab) continue;
            QUILLMERE_TRY_VERIFY(!tab->isReading());
            tab->close();
        }
        window_.reset();
        monitor_.reset();
        SimulatedHidBus::sharedInstance().removeAll();
        UsbDevice::setTransportOpener(SimulatedHidBus::opener(nullptr));
    }

    // Each way the opening of a known logger fails is told in its own words, with where the
    // logger is and, when its ids name one, its model; no tab opens.
    void knownLoggerThatFailsIsTold_data() {
        QTest::addColumn<Trouble>("trouble");
        QTest::addColumn<QString>("found");
        QTest::addColumn<QString>("failed");
        const QString replug = QStringLiteral("请拔下记录仪，然后重新插入。");
        QTest::newRow("no reply to the settings request")
            << Trouble::NoReply << QStringLiteral("上插入了记录仪Nerin-8+。")
            << QStringLiteral("记录仪没有回应读取设置的请求。") + replug;
        QTest::newRow("settings cut short")
            << Trouble::CutShort << QStringLiteral("上插入了记录仪Nerin-8+。")
            << QStringLiteral("记录仪有应答，但未能完整读取其设置。") + replug;
        QTest::newRow("unplugged while read")
            << Trouble::LeavesDuringRead << QStringLiteral("上插入了记录仪Nerin-8+。")
            << QStringLiteral("读取设置时记录仪已断开。请重新插入记录仪。");
        QTest::newRow("family logger of an unknown model code")
            << Trouble::UnknownModelCode << QStringLiteral("上插入了一台记录仪。")
            << QStringLiteral("记录仪报告的型号代码本程序不认识。") + replug;
        QTest::newRow("path that cannot be opened")
            << Trouble::NotThere << QStringLiteral("上插入了记录仪Nerin-8+。")
            << QStringLiteral("无法打开该记录仪。") + replug;
    }
    void knownLoggerThatFailsIsTold() {
        QFETCH(Trouble, trouble);
        QFETCH(QString, found);
        QFETCH(QString, failed);
        using Fault = UsbLoggerSimulator::Fault;
        const int config = HidPacket::kReadConfig;
        const auto logger = simulator();
        int vid = kModelVid, pid = kModelPid;
        std::string path;
        switch (trouble) {
            case Trouble::NoReply:
                logger->addFault({Fault::NoReply, config});
                break;
            case Trouble::CutShort:
                logger->addFault({Fault::ZeroCount, config, 3});
                break;
            case Trouble::LeavesDuringRead:
                logger->setUnplugAfterExchanges(2);
                break;
            case Trouble::UnknownModelCode:
                // The default model code is none of the family's.
                vid = kFamilyVid;
                pid = kFamilyPid;
                break;
            case Trouble::NotThere:
                path = "/dev/hidraw-gone";
                break;
        }
        if (path.empty()) path = plugInSimulator(logger);

        QCOMPARE(arrive(vid, pid, path), -1);
        QCOMPARE(vc_->count(), 0);
        QUILLMERE_TRY_COMPARE(messagesAbout(path).size(), 1);
        QMessageBox* notice = messagesAbout(path).first();
        QCOMPARE(notice->text(), kTitle);
        QCOMPARE(notice->informativeText(),
                 QString::fromStdString(path) + found + QLatin1Char('\n') + failed);
        QCOMPARE(openMessages().size(), 1);
    }

    // The notice comes again at each plug that fails, in the place of one still open, and not
    // once the logger can be read.
    void failureIsToldAtEveryPlugOncePerPath() {
        const auto logger = simulator();
        logger->addFault({UsbLoggerSimulator::Fault::NoReply, HidPacket::kReadConfig});
        const std::string path = plugInSimulator(logger);

        QCOMPARE(arrive(kModelVid, kModelPid, path), -1);
        QUILLMERE_TRY_COMPARE(messagesAbout(path).size(), 1);
        QPointer<QMessageBox> first = messagesAbout(path).first();

        // Plugged again before the notice was answered: one notice, the newer one.
        QCOMPARE(arrive(kModelVid, kModelPid, path), -1);
        QUILLMERE_TRY_VERIFY(!first || !first->isVisible());
        QUILLMERE_TRY_COMPARE(messagesAbout(path).size(), 1);

        // Answered, then plugged again: told again.
        messagesAbout(path).first()->buttons().first()->click();
        QUILLMERE_TRY_VERIFY(messagesAbout(path).isEmpty());
        QCOMPARE(arrive(kModelVid, kModelPid, path), -1);
        QUILLMERE_TRY_COMPARE(messagesAbout(path).size(), 1);
        messagesAbout(path).first()->buttons().first()->click();
        QUILLMERE_TRY_VERIFY(messagesAbout(path).isEmpty());

        // The logger answers now: its tab opens and nothing more is said.
        logger->clearFaults();
        const int index = arrive(kModelVid, kModelPid, path);
        QVERIFY(index >= 0);
        QVERIFY(qobject_cast<DeviceTabViewController*>(vc_->widget(index)));
        QVERIFY(messagesAbout(path).isEmpty());
    }

    // A good logger opens its tab without a word; ids nobody knows are passed over in silence.
    void goodAndUnknownLoggersSayNothing() {
        const std::string good = plugInSimulator(simulator());
        const int index = arrive(kModelVid, kModelPid, good);
        QVERIFY(index >= 0);
        QCOMPARE(vc_->tabText(index).isEmpty(), false);

        const std::string stranger = plugInSimulator(simulator());
        QCOMPARE(arrive(0x1234, 0x5678, stranger), -1);
        QCOMPARE(vc_->count(), 1);
        QCoreApplication::processEvents();
        QVERIFY(openMessages().isEmpty());
    }

    // A path the program may not open is told by the permission hint with its command, not a
    // second time by a notice of its own; the hint warns once per path, so a later plug that is
    // refused again is told in the hint's words by the notice.
    void permissionRefusalIsLeftToThePermissionHint() {
        UsbDevice::setTransportOpener([](const std::string& path) -> std::unique_ptr<HidTransport> {
            DeviceAccess::reportOpenFailure(QString::fromStdString(path), EACCES);
            return nullptr;
        });
        const std::string path = "/dev/hidraw-locked";
        QCOMPARE(arrive(kModelVid, kModelPid, path), -1);
        QUILLMERE_TRY_COMPARE(messagesAbout(path).size(), 1);
        const QString hint = messagesAbout(path).first()->informativeText();
        QVERIFY(hint.startsWith(QStringLiteral("没有权限打开已插入的记录仪")));
        QCOMPARE(openMessages().size(), 1);

        messagesAbout(path).first()->buttons().first()->click();
        QUILLMERE_TRY_VERIFY(openMessages().isEmpty());
        QCOMPARE(arrive(kModelVid, kModelPid, path), -1);
        QUILLMERE_TRY_COMPARE(messagesAbout(path).size(), 1);
        QCOMPARE(messagesAbout(path).first()->informativeText(), hint);
        QCOMPARE(messagesAbout(path).first()->text(), kTitle);
        // The hint's own warning, queued by the refusal, does not come a second time.
        QCoreApplication::processEvents();
        QCOMPARE(openMessages().size(), 1);
    }
};

QTEST_MAIN(ViewControllerUsbOpeningTest)
#include "ViewControllerUsbOpening_qtest.moc"
