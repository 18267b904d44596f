// What the serial configuration screen shows of the alarm interval and the display time right
// after a logger was read: the entry of the logger's code, an alarm that is not repeated (0)
// included, and a code the program does not know as such.
#include <QApplication>
#include <QComboBox>
#include <QStandardPaths>
#include <QTest>

#include "devices/LoggerModels.h"
#include "devices/com/ComDevice.h"
#include "support/ConfigScreenLoggers.h"
#include "support/SimulatorComLine.h"

using namespace config_screen_fixture;

class ComConfigScreenFirstReadTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { LoggerModels::registerAll(); }

    void shownEntryOfTheLoggersCode_data() {
        QTest::addColumn<int>("timeShow");
        QTest::addColumn<int>("warningInterval");
        QTest::addColumn<QString>("shownTime");
        QTest::addColumn<QString>("shownInterval");
        const ComLoggerSimulator::Settings defaults;
        QTest::newRow("a logger as the simulator starts")
            << defaults.timeShow << defaults.warningInterval << "15秒"
            << "关闭";
        QTest::newRow("display off, alarm every 5 minutes") << 0 << 5 << "不显示"
                                                            << "5分钟";
        QTest::newRow("always shown, alarm every hour") << 5 << 60 << "一直显示"
                                                        << "60分钟";
        // A code no entry names is shown as such, and kept.
        QTest::newRow("codes the program does not know") << 0x31 << 2 << "其他 (0x31)"
                                                         << "其他 (0x02)";
    }
    void shownEntryOfTheLoggersCode() {
        QFETCH(int, timeShow);
        QFETCH(int, warningInterval);
        QFETCH(QString, shownTime);
        QFETCH(QString, shownInterval);
        ComLoggerSimulator::Settings settings;
        settings.timeShow = timeShow;
        settings.warningInterval = warningInterval;
        const auto logger = openCom(com_model_table::row("Nerin34"), settings);
        QVERIFY(logger);
        QComboBox* time = logger->comScreen->selector(QStringLiteral("showTime"));
        QComboBox* interval = logger->comScreen->selector(QStringLiteral("alarmInterval"));
        QVERIFY(time && interval);
        QCOMPARE(time->currentText(), shownTime);
        QCOMPARE(interval->currentText(), shownInterval);
        QCOMPARE(time->currentData().toInt(), timeShow);
        QCOMPARE(interval->currentData().toInt(), warningInterval);
    }

    // A logger whose additional block could not be read: the two selectors show no entry, not
    // a code of 0 it never sent.
    void settingsNotReportedShowNoEntry() {
        ComLoggerSimulator simulator(com_model_table::row("Nerin34").code);
        ComLoggerSimulator::Faults faults;
        faults.silent[0x0C] = -1;  // the additional query goes unanswered
        simulator.setFaults(faults);
        const auto device = ComDevice::modelFactory()(com_model_table::row("Nerin34").code);
        QVERIFY(device);
        device->setTiming(ComTiming::immediate());
        device->initWithLine(std::make_unique<SimulatorComLine>(simulator),
                             QStringLiteral("/dev/made-up"));
        QVERIFY(device->readSetting());
        QVERIFY(!device->config()->WarningInterval && !device->config()->TimeShow);
        device->setIsConnecting(true);
        ComDeviceConfigViewController screen;
        screen.setDeviceList({device});
        screen.loadViewIfNeeded();
        for (const char* name : {"alarmInterval", "showTime"}) {
            QComboBox* box = screen.selector(QString::fromLatin1(name));
            QVERIFY(box);
            QCOMPARE(box->currentIndex(), -1);
            QCOMPARE(box->currentText(), QString());
        }
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ComConfigScreenFirstReadTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ComConfigScreenFirstRead_qtest.moc"
