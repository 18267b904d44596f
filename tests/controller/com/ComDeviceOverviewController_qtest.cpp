// The serial logger summary sheet as a widget: its fields, its captions and the logger clock.
#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <thread>

#include "base/NotificationCenter.h"
#include "controller/com/ComDeviceOverviewController.h"
#include "support/SummaryTestLoggers.h"
#include "support/TestWait.h"

using namespace summarytest;

class ComDeviceOverviewControllerTest : public QObject {
    Q_OBJECT

    static QString text(const ComDeviceOverviewController& sheet, const char* name) {
        // "<missing>" makes an absent field fail the comparison with a readable value.
        QLabel* field = sheet.field(QString::fromLatin1(name));
        return field ? field->text() : QStringLiteral("<missing>");
    }

    // Advances the stored clock by one second and posts the new time; a logger without a clock
    // stays without one.
    static void tick(const std::shared_ptr<Device>& logger) {
        logger->updateConfig([](DeviceConfig& config) {
            if (config.deviceTime) config.deviceTime = config.deviceTime->addSecs(1);
        });
        NotificationCenter::defaultCenter().post(
            NotificationName::deviceTimeChange(logger->identifier()), logger->config()->deviceTime);
    }

  private slots:
    void fieldsAndAlarmTableAreFilled() {
        ComDeviceOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({comLogger()});
        sheet.setupView();  // before the view loaded: built when shown
        // Showing the sheet builds it, and with it the setup requested earlier.
        sheet.resize(900, 700);
        sheet.show();
        QCOMPARE(text(sheet, "deviceName"), QString("Nerin-34"));
        QCOMPARE(text(sheet, "startDelay"), QString("2.5"));
        QCOMPARE(text(sheet, "stopTime"), QString("2026-03-01 11:40:00"));
        QCOMPARE(text(sheet, "tempMax"), QString("9.5"));
        QCOMPARE(text(sheet, "deviceTime"), QString("N/A"));  // until the first tick
        // Column 2 holds the state and column 1 the threshold, the same cells buildComSummary
        // gives as "zt" and "yz1"; row 3 is the second channel's limit.
        QCOMPARE(sheet.AlarmTableView()->item(0, 2)->text(), QString("报警"));
        QCOMPARE(sheet.AlarmTableView()->item(3, 1)->text(), QString("75.0%"));
    }

    void clockIsSubscribedOnceHoweverOftenTheSheetIsSetUp() {
        ComDeviceOverviewController sheet;
        auto logger = comLogger();
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({logger});
        // Counted before loading, so the sheet's one observer can be told apart.
        const int before = NotificationCenter::defaultCenter().observerCount();
        sheet.loadViewIfNeeded();
        for (int i = 0; i < 3; ++i) sheet.setupView();
        // Three more setups still leave exactly one observer.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(), before + 1);

        tick(logger);
        // The fixture clock is 09:30:00; one tick shows 09:30:01.
        QCOMPARE(text(sheet, "deviceTime"), QString("2026-03-02 09:30:01"));
        // From the tab's timer or any other thread: shown on the main thread.
        std::thread worker([&] { tick(logger); });
        worker.join();
        QUILLMERE_TRY_COMPARE(text(sheet, "deviceTime"), QString("2026-03-02 09:30:02"));

        // A logger without a clock value leaves the field as it is.
        logger->updateConfig([](DeviceConfig& config) { config.deviceTime.reset(); });
        // The posted time is empty, so the field keeps its last text.
        tick(logger);
        QCOMPARE(text(sheet, "deviceTime"), QString("2026-03-02 09:30:02"));

        // Another logger: its own clock, and the first one's no longer.
        auto other = comLogger();
        sheet.setDeviceList({other});
        sheet.setupView();
        // Switching loggers replaces the observer instead of adding one.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(), before + 1);
        logger->updateConfig([](DeviceConfig& config) { config.deviceTime = at(2030, 1, 1, 0); });
        tick(logger);
        // The old logger's clock, now set to 2030, no longer reaches the sheet.
        QCOMPARE(text(sheet, "deviceTime"), QString("2026-03-02 09:30:02"));
        tick(other);
        // The new logger starts from its own 09:30:00, so its first tick shows 09:30:01.
        QCOMPARE(text(sheet, "deviceTime"), QString("2026-03-02 09:30:01"));
    }

    void aLaterSetUpClearsWhatItDoesNotWrite() {
        ComDeviceOverviewController sheet;
        sheet.setSummarySettings(settings());
        auto doubleProbe = comLogger();
        doubleProbe->updateConfig([](DeviceConfig& config) { config.sensorType = 21; });
        sheet.setDeviceList({doubleProbe});
        sheet.loadViewIfNeeded();
        // Sensor type 21 captions the second channel as a second temperature.
        QCOMPARE(text(sheet, "humiMaxLabel"), QString("最大值(温度2)"));
        QCOMPARE(text(sheet, "serial"), QString("C-7"));

        auto plain = comLogger();
        plain->updateConfig([](DeviceConfig& config) {
            config.Serial.reset();
            config.TravelDesc.reset();
        });
        plain->clearRecordList();
        sheet.setDeviceList({plain});
        sheet.setupView();
        // After a setup with a plain logger the captions go back to humidity and the values it
        // lacks show "N/A", not the earlier logger's text.
        QCOMPARE(text(sheet, "humiMaxLabel"), QString("最大值(湿度)"));
        QCOMPARE(text(sheet, "humiAlarmLabel"), QString("首次报警(湿度)"));
        QCOMPARE(text(sheet, "serial"), QString("N/A"));
        QCOMPARE(text(sheet, "tripDesc"), QString("N/A"));
        QCOMPARE(text(sheet, "tempMax"), QString("N/A"));
        QCOMPARE(text(sheet, "totalPoints"), QString("0"));
    }

    void settingsChangeIsNotFollowed() {
        ComDeviceOverviewController sheet;
        auto logger = comLogger();
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({logger});
        sheet.loadViewIfNeeded();
        logger->updateConfig([](DeviceConfig& config) { config.Serial = QStringLiteral("C-8"); });
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::SystemSettingChange));
        // The sheet ignores a settings-change notification, so it still shows the serial read at
        // setup.
        QCOMPARE(text(sheet, "serial"), QString("C-7"));
    }
};

int main(int argc, char** argv) {
    // Runs without a display unless a platform is already chosen, and fixes the language the
    // expected texts are written in.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ComDeviceOverviewControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ComDeviceOverviewController_qtest.moc"
