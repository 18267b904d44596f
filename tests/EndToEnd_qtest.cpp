#include <QLineEdit>
#include <QSettings>
#include <QtTest>

#include "MainWindow.h"
#include "Simulation.h"
#include "ViewController.h"
#include "base/StringHelper.h"
#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "devices/Device.h"
#include "devices/DeviceList.h"
#include "devices/DeviceMonitor.h"
#include "devices/LoggerModels.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComPortDiscovery.h"
#include "devices/usb/UsbDevice.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/UserLog.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace std::chrono_literals;

// The whole road with simulated loggers: plug-in, tab, password-free read, views, audit trail,
// unplugging.
class EndToEndTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    void twoSimulatedLoggersAreReadToTheEnd() {
        QSettings().setValue("fda", true);  // compliance mode: the audit trail is written
        QVERIFY(Constants::isComplianceMode());
        const QString path = dir_.filePath("database.db");
        QVERIFY(Database::sharedInstance().open(path));
        LoggerModels::registerAll();
        ViewController::setDefaultConnectDelay(50ms);
        DeviceTabViewController::setDefaultReadDelay(50ms);

        DeviceMonitor monitor(std::vector<std::unique_ptr<DeviceEventSource>>{});
        Simulation simulation({"usb", "serial"}, 60);
        QString error;
        QVERIFY2(simulation.start(monitor, &error), qPrintable(error));

        MainWindow window;
        window.show();
        ViewController* vc = window.viewController();
        QSignalSpy handled(vc, &ViewController::deviceHandled);
        vc->startMonitor(monitor, DeviceList::shipped());

        QUILLMERE_TRY_COMPARE(vc->count(), 2);
        std::vector<DeviceTabViewController*> tabs;
        for (int i = 0; i < vc->count(); ++i) {
            auto* tab = qobject_cast<DeviceTabViewController*>(vc->widget(i));
            QVERIFY(tab);
            QCOMPARE(vc->tabImage(i), QString("green"));
            tabs.push_back(tab);
        }
        for (DeviceTabViewController* tab : tabs) {
            QUILLMERE_TRY_VERIFY((tab->firstDevice()->recordCount() == 60 && !tab->isReading()));
            QVERIFY2(
                tab->firstDevice()->recordCount() == 60,
                qPrintable(QString("%1: %2 readings, statistics %3")
                               .arg(tab->firstDevice()->deviceName())
                               .arg(tab->firstDevice()->recordCount())
                               .arg(tab->firstDevice()->statistics()->RecordCount.value_or(-1))));
            for (DeviceDataBaseViewController* view : tab->dataViews()) {
                QUILLMERE_TRY_COMPARE(view->deviceList().size(), std::size_t(1));
                QCOMPARE(view->deviceList().front(), tab->firstDevice());
            }
        }
        const bool firstIsUsb = dynamic_cast<UsbDevice*>(tabs[0]->firstDevice().get()) != nullptr;
        const bool secondIsUsb = dynamic_cast<UsbDevice*>(tabs[1]->firstDevice().get()) != nullptr;
        QVERIFY(firstIsUsb != secondIsUsb);

        QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
        const QString loginid = Constants::getInstance().loginid();
        for (DeviceTabViewController* tab : tabs) {
            const QString name = tab->firstDevice()->deviceName();
            int connected = 0, read = 0;
            for (const UserLog& entry : Database::sharedInstance().fetchAll<UserLog>()) {
                if (entry.loginid != loginid) continue;
                const QString detail = entry.detail.value_or(QString());
                if (entry.opttype == 1 &&
                    detail == QString(localizedString("%@已连接")).replace("%@", name))
                    ++connected;
                if (entry.opttype == 17 && detail.contains(name)) ++read;
            }
            QCOMPARE(connected, 1);
            QCOMPARE(read, 1);
        }

        // Unplugging the USB logger marks its tab and keeps its data.
        DeviceTabViewController* usbTab = firstIsUsb ? tabs[0] : tabs[1];
        const int usbIndex = vc->indexOf(usbTab);
        simulation.unplugUsb(monitor);
        QUILLMERE_TRY_COMPARE(vc->tabImage(usbIndex), QString("gray"));
        QVERIFY(!usbTab->firstDevice()->isConnecting());
        QCOMPARE(usbTab->firstDevice()->recordCount(), 60);
        QCOMPARE(vc->tabImage(vc->indexOf(firstIsUsb ? tabs[1] : tabs[0])), QString("green"));

        for (DeviceTabViewController* tab : tabs) tab->close();
        QVERIFY(Database::sharedInstance().close(test_wait::kHang));
        QSettings().remove("fda");
    }

    // The configuration screens write through the real transports: the value typed on each
    // screen reaches the simulated logger and comes back with the reload; the read was saved
    // first.
    void configurationIsWrittenAndReadBack() {
        QVERIFY(Database::sharedInstance().open(dir_.filePath("configure.db")));
        LoggerModels::registerAll();
        ViewController::setDefaultConnectDelay(50ms);
        DeviceTabViewController::setDefaultReadDelay(50ms);
        ConfigSaveFlow::setSerialSavePause(0ms);
        QStringList alerts;
        ViewControllerHelper::setAlertPresenter(
            [&alerts](const ViewControllerHelper::AlertRequest& request,
                      ViewControllerHelper::CompletionHandler respond) {
                alerts.append(request.message);
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });

        DeviceMonitor monitor(std::vector<std::unique_ptr<DeviceEventSource>>{});
        Simulation simulation({"usb", "serial"}, 30);
        QString error;
        QVERIFY2(simulation.start(monitor, &error), qPrintable(error));
        MainWindow window;
        window.show();
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());
        QUILLMERE_TRY_COMPARE(vc->count(), 2);

        for (int i = 0; i < vc->count(); ++i) {
            auto* tab = qobject_cast<DeviceTabViewController*>(vc->widget(i));
            QVERIFY(tab);
            QUILLMERE_TRY_VERIFY(tab->firstDevice()->recordCount() == 30 && !tab->isReading());
            vc->setCurrentIndex(i);
            const std::shared_ptr<Device> device = tab->firstDevice();
            QLineEdit* calibration = nullptr;
            std::function<void()> save;
            if (auto* usb = tab->findChild<DeviceConfigViewController*>()) {
                tab->setCurrentWidget(usb);
                calibration = usb->findChild<QLineEdit*>("CalibrationTemp");
                save = [usb] { usb->save(); };
            } else if (auto* com = tab->findChild<ComDeviceConfigViewController*>()) {
                tab->setCurrentWidget(com);
                calibration = com->findChild<QLineEdit*>("tempCalibration");
                save = [com] { com->saveConfig(); };
            }
            QVERIFY(calibration && save);
            QUILLMERE_TRY_VERIFY(calibration->isVisible());
            calibration->setText(QStringLiteral("0.5"));
            QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
            const qsizetype savedBefore = Database::sharedInstance().fetchAll<DeviceLog>().size();
            alerts.clear();
            save();
            // A serial write runs on the logger's queue and answers later.
            QUILLMERE_TRY_VERIFY2(alerts.contains(localizedString("参数设置成功")),
                                  qPrintable(alerts.join('|')));
            // The read was handed over for saving before the write, and is saved as it was then
            // (the reload's own read may be saved after it).
            QVERIFY(Database::sharedInstance().flush(test_wait::kHang));
            const QList<DeviceLog> rows = Database::sharedInstance().fetchAll<DeviceLog>();
            QVERIFY(rows.size() >= savedBefore + 1);
            const std::shared_ptr<Device> savedFirst = Device::unarchive(rows[savedBefore].data);
            QVERIFY(savedFirst);
            QVERIFY(qAbs(savedFirst->config()->CalibrationTemp.value_or(0) - 0.5f) > 0.01f);
            // The reload reads the configuration back from the logger.
            QUILLMERE_TRY_VERIFY(
                !tab->isReading() && tab->firstDevice()->config()->CalibrationTemp &&
                qAbs(*tab->firstDevice()->config()->CalibrationTemp - 0.5f) < 0.01f);
            QCOMPARE(tab->firstDevice(), device);
        }
        for (int i = 0; i < vc->count(); ++i) {
            if (auto* tab = qobject_cast<DeviceTabViewController*>(vc->widget(i))) tab->close();
        }
        ViewControllerHelper::setAlertPresenter({});
        QVERIFY(Database::sharedInstance().close(test_wait::kHang));
    }

    // Pulling the logger out in the middle of its download ends the download; the tab keeps
    // what was read and is marked, and nothing crashes.
    void unplugDuringDownloadEndsIt() {
        // Only the USB logger: the serial ports an earlier case announced are gone, and one
        // another process now holds would be offered for a re-read.
        qunsetenv(ComPortDiscovery::kEnvironmentVariable);
        LoggerModels::registerAll();
        ViewController::setDefaultConnectDelay(20ms);
        DeviceTabViewController::setDefaultReadDelay(20ms);
        DeviceMonitor monitor(std::vector<std::unique_ptr<DeviceEventSource>>{});
        Simulation simulation({"usb"}, 30000);
        QVERIFY(simulation.start(monitor));
        // Answered at once, the 5,000 record exchanges can be over between two looks of the
        // test: a slow logger keeps the download under way for a few seconds.
        simulation.usbSimulator()->setReplyDelay(std::chrono::microseconds{400});
        MainWindow window;
        window.show();
        ViewController* vc = window.viewController();
        vc->startMonitor(monitor, DeviceList::shipped());
        QUILLMERE_TRY_COMPARE(vc->count(), 1);
        auto* tab = qobject_cast<DeviceTabViewController*>(vc->widget(0));
        QVERIFY(tab);
        QUILLMERE_TRY_VERIFY(tab->isReading() && tab->firstDevice()->recordCount() > 0);
        simulation.unplugUsb(monitor);
        QUILLMERE_TRY_COMPARE(vc->tabImage(0), QString("gray"));
        QUILLMERE_TRY_VERIFY(!tab->isReading());
        // The download ended with the unplug, and the tab keeps what was read until then.
        QVERIFY(tab->firstDevice()->recordCount() > 0);
        QVERIFY(tab->firstDevice()->recordCount() < 30000);
        // The toolbar follows the unplug once the window has taken the news in.
        QUILLMERE_TRY_VERIFY(!vc->toolbarState().readData);
        tab->close();
    }

  private:
    QTemporaryDir dir_;
};

QTEST_MAIN(EndToEndTest)
#include "EndToEnd_qtest.moc"
