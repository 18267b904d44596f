// What a save writes after the user's own moves on the configuration screens, as the program runs
// them: a unit switched back and forth gives back the logger's block to the byte on every model;
// the save writes over what the logger holds at that moment; values the user did not touch never
// block a save; loading a logger's own template is no edit; an interval the selectors cannot show
// is kept until the user picks another; going back to a choice gives back what it held.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/configuration/OptionPopUp.h"
#include "controller/common/configuration/UnreadableTextMark.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/UsbConfigCodec.h"
#include "devices/com/ComJobQueue.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenActions.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;

namespace {

std::shared_ptr<DeviceConfig> decoded(const std::vector<uint8_t>& block) {
    return UsbConfigCodec::initWithBuf(block, true);
}

}  // namespace

class ConfigScreenEditsTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QStringList alerts_;
    QTemporaryDir dir_;

    // The save command's last message: the result of the write, or the check that refused it.
    QString save(Logger& logger) {
        alerts_.clear();
        ConfigSaveFlow::saveConfig(logger.screen());
        const auto done = [&] {
            return !alerts_.isEmpty() && !alerts_.last().startsWith(QStringLiteral("是否"));
        };
        if (!QTest::qWaitFor(done, 60000)) return {};
        if (!QTest::qWaitFor([] { return ComJobQueue::pendingEverywhere() == 0; }, 60000))
            return {};
        return alerts_.last();
    }

    static usbfixture::UsbConfigFields wexaFields() {
        Rng rng(5);
        return usbFields(rng, usb_model_table::row("Wexa477Q"));
    }
    static std::unique_ptr<Logger> wexa(const usbfixture::UsbConfigFields& fields) {
        return openUsb(usb_model_table::row("Wexa477Q"), fields);
    }
    static ComLoggerSimulator::Settings nerinSettings() {
        Rng rng(5);
        ComLoggerSimulator::Settings s = comSettings(rng, com_model_table::row("Nerin34"));
        s.sensorType = 19;
        return s;
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds{0});
        QVERIFY(dir_.isValid());
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        ConfigTemplates::setPanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
    }

    // Every model, in each unit it may hold: the unit switched away and back, then saved.
    void aUnitRoundTripWritesBackTheLoggersBlock() {
        Rng rng(38);
        for (auto& logger : openAll(rng)) {
            QVERIFY(logger);
            const QString what = logger->model;
            if (logger->kind == Kind::Usb) {
                QComboBox* unit = logger->usbScreen->popUp(QStringLiteral("TempUnit"));
                const int held = unit->currentData().toInt();
                choose(unit, held == 1 ? 0 : 1);
                choose(unit, held);
                QCOMPARE(save(*logger), QString("参数设置成功"));
                QVERIFY2(
                    changedBytes(logger->block, logger->usbSimulator->configBlock()).isEmpty(),
                    qPrintable(what + QStringLiteral(": ") +
                               changedBytes(logger->block, logger->usbSimulator->configBlock())));
            } else {
                QComboBox* unit = logger->comScreen->selector(QStringLiteral("tempUnit"));
                const int held = unit->currentData().toInt();
                choose(unit, held == 0x13 ? 0x31 : 0x13);
                choose(unit, held);
                QCOMPARE(save(*logger), QString("参数设置成功"));
                QCOMPARE(comDifferences(logger->settings, logger->comSimulator->settings()),
                         QStringList());
            }
        }
    }

    // Another program changes the description and a limit after the screen read them; the user
    // edits another limit. The save writes the user's edit over what the logger holds then.
    void theSaveWritesOverWhatTheLoggerHoldsNow() {
        {
            usbfixture::UsbConfigFields f = wexaFields();
            f.protocolByte = 0x30;  // off at 400
            f.tempAlarmType = 2;
            f.tempAlarmHigh1 = 20;
            f.tempAlarmLow1 = 2;
            f.tempAlarmHigh2 = 400;
            f.tempAlarmLow2 = -400;
            f.tempUnits = 0;
            const auto logger = wexa(f);
            QVERIFY(logger);
            usbfixture::UsbConfigFields elsewhere = f;
            elsewhere.travelDesc = "Changed elsewhere";
            elsewhere.tempAlarmHigh1 = 25;
            logger->usbSimulator->setConfigBlock(usbfixture::buildUsbConfigBlock(elsewhere));
            logger->usbScreen->alarmValue(UsbAlarmRow::L1)->setText(QStringLiteral("-5"));
            const QString message = save(*logger);
            QVERIFY2(message.startsWith(QStringLiteral("参数设置成功\n")), qPrintable(message));
            const auto after = decoded(logger->usbSimulator->configBlock());
            QCOMPARE(after->TravelDesc, QString("Changed elsewhere"));
            QCOMPARE(after->TempAlarmHigh1, 25.0f);
            QCOMPARE(after->TempAlarmLow1, -5.0f);
        }
        {
            const ComLoggerSimulator::Settings s = nerinSettings();
            const auto logger = openCom(com_model_table::row("Nerin34"), s);
            QVERIFY(logger);
            ComLoggerSimulator::Settings elsewhere = s;
            elsewhere.travelDesc = "Changed elsewhere";
            elsewhere.tempHighTenths = 333;
            logger->comSimulator->setSettings(elsewhere);
            logger->comScreen->textField(QStringLiteral("tempLowLimit"))
                ->setText(QStringLiteral("-12.5"));
            const QString message = save(*logger);
            QVERIFY2(message.startsWith(QStringLiteral("参数设置成功\n")), qPrintable(message));
            const ComLoggerSimulator::Settings after = logger->comSimulator->settings();
            QCOMPARE(after.travelDesc, QByteArray("Changed elsewhere"));
            QCOMPARE(after.tempHighTenths, int16_t(333));
            QCOMPARE(after.tempLowTenths, int16_t(-125));
        }
    }

    // A temperature goes with its unit. Another program switched the logger's unit, or changed
    // its calibration, after the screen read it: what the user typed is written as the
    // temperature it was typed as, in the unit the logger holds now, and the message says so;
    // what the user left is what the logger holds now.
    void aSaveOverAUnitChangedMeanwhileWritesTheTemperaturesTyped() {
        usbfixture::UsbConfigFields f = wexaFields();
        f.protocolByte = 0x30;  // off at 400
        f.tempAlarmType = 2;
        f.tempUnits = 0;
        f.tempAlarmHigh1 = 20;
        f.tempAlarmLow1 = 2;
        f.tempAlarmHigh2 = 400;
        f.tempAlarmHigh3 = 400;
        f.tempAlarmLow2 = -400;
        f.calibrationTemp = 0.5;
        usbfixture::UsbConfigFields fahrenheit = f;
        fahrenheit.tempUnits = 1;
        fahrenheit.tempAlarmHigh1 = 68;
        fahrenheit.tempAlarmLow1 = 35.6;
        fahrenheit.calibrationTemp = 0.9;
        {
            // 9.5 typed as ℃ over a logger now in ℉.
            const auto logger = wexa(f);
            QVERIFY(logger);
            logger->usbSimulator->setConfigBlock(usbfixture::buildUsbConfigBlock(fahrenheit));
            logger->usbScreen->alarmValue(UsbAlarmRow::H1)->setText(QStringLiteral("9.5"));
            const QString message = save(*logger);
            QVERIFY2(message.startsWith(QStringLiteral("参数设置成功\n")), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("以下温度换算了单位后写入:高于1:(温度) "
                                                     "9.5℃→49.1℉")),
                     qPrintable(message));
            usbfixture::UsbConfigFields expected = fahrenheit;
            expected.tempAlarmHigh1 = 49.1;
            QCOMPARE(changedBytes(usbfixture::buildUsbConfigBlock(expected),
                                  logger->usbSimulator->configBlock()),
                     QString());
        }
        {
            // The user switches to ℉ over a calibration changed meanwhile: the logger's new
            // calibration, converted, not the one the screen converted.
            const auto logger = wexa(f);
            QVERIFY(logger);
            usbfixture::UsbConfigFields elsewhere = f;
            elsewhere.calibrationTemp = 1.5;
            logger->usbSimulator->setConfigBlock(usbfixture::buildUsbConfigBlock(elsewhere));
            choose(logger->usbScreen->popUp(QStringLiteral("TempUnit")), 1);
            const QString message = save(*logger);
            QVERIFY2(message.contains(QStringLiteral("温度校准 1.5℃→2.7℉")), qPrintable(message));
            usbfixture::UsbConfigFields expected = fahrenheit;
            expected.calibrationTemp = 2.7;
            QCOMPARE(changedBytes(usbfixture::buildUsbConfigBlock(expected),
                                  logger->usbSimulator->configBlock()),
                     QString());
        }
        {
            // Serial: the logger sends its limits in ℃ whatever its unit; −15.0 typed as ℃ over a
            // logger switched to ℉ reaches it as −15.0 ℃.
            ComLoggerSimulator::Settings s = nerinSettings();
            s.tempUnits = 0x31;
            s.tempHighTenths = 250;
            s.tempLowTenths = -100;
            const auto logger = openCom(com_model_table::row("Nerin34"), s);
            QVERIFY(logger);
            ComLoggerSimulator::Settings elsewhere = s;
            elsewhere.tempUnits = 0x13;
            logger->comSimulator->setSettings(elsewhere);
            logger->comScreen->textField(QStringLiteral("tempLowLimit"))
                ->setText(QStringLiteral("-15.0"));
            const QString message = save(*logger);
            QVERIFY2(message.contains(QStringLiteral("下限(温度) -15.0℃→5.0℉")),
                     qPrintable(message));
            ComLoggerSimulator::Settings expected = elsewhere;
            expected.tempLowTenths = -150;
            QCOMPARE(comDifferences(expected, logger->comSimulator->settings()), QStringList());
        }
    }

    // A typed temperature that is beyond what may be typed once converted into the unit the
    // logger holds now is not written: the user is told which, keeps the screen, and a corrected
    // value saves.
    void aTemperatureBeyondItsRangeOnceConvertedIsNotWritten() {
        ComLoggerSimulator::Settings s = nerinSettings();
        s.tempUnits = 0x31;
        s.tempHighTenths = 250;
        s.tempLowTenths = -100;
        const auto logger = openCom(com_model_table::row("Nerin34"), s);
        QVERIFY(logger);
        ComLoggerSimulator::Settings elsewhere = s;
        elsewhere.tempUnits = 0x13;
        logger->comSimulator->setSettings(elsewhere);
        QLineEdit* upper = logger->comScreen->textField(QStringLiteral("tempUpLimit"));
        upper->setText(QStringLiteral("89"));  // 192.2 ℉, beyond 190 ℉
        const QString refused = save(*logger);
        QVERIFY2(refused.startsWith(QStringLiteral("参数设置失败\n上限(温度) 89.0℃换算为192.2℉")),
                 qPrintable(refused));
        QCOMPARE(comDifferences(elsewhere, logger->comSimulator->settings()), QStringList());
        QCOMPARE(upper->text(), QString("89"));

        upper->setText(QStringLiteral("85"));
        QVERIFY(save(*logger).startsWith(QStringLiteral("参数设置成功")));
        ComLoggerSimulator::Settings expected = elsewhere;
        expected.tempHighTenths = 850;
        QCOMPARE(comDifferences(expected, logger->comSimulator->settings()), QStringList());
    }

    // The serial screen's unit switch converts the calibration too: the logger keeps it in its
    // unit.
    void theSerialUnitSwitchConvertsTheCalibration() {
        ComLoggerSimulator::Settings s = nerinSettings();
        s.tempUnits = 0x31;
        s.calibrationTempTenths = -15;
        const auto logger = openCom(com_model_table::row("Nerin34"), s);
        QVERIFY(logger);
        QLineEdit* calibration = logger->comScreen->textField(QStringLiteral("tempCalibration"));
        QCOMPARE(calibration->text(), QString("-1.5"));
        choose(logger->comScreen->selector(QStringLiteral("tempUnit")), 0x13);
        QCOMPARE(calibration->text(), QString("-2.7"));
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(logger->comSimulator->settings().tempUnits, 0x13);
        QCOMPARE(logger->comSimulator->settings().calibrationTempTenths, -27);
        choose(logger->comScreen->selector(QStringLiteral("tempUnit")), 0x31);
        QCOMPARE(calibration->text(), QString("-1.5"));
    }

    // Values the logger already holds never block a save; only what the user changed is checked.
    void untouchedValuesNeverBlockASave() {
        struct Case {
            const char* what;
            std::function<void(usbfixture::UsbConfigFields&)> held;
            std::function<void(DeviceConfigViewController&)> edit;
            std::function<void(const DeviceConfig&)> check;
        };
        const Case cases[] = {
            {"a row's delay edited beside its limit of 350",
             [](usbfixture::UsbConfigFields& f) {
                 f.protocolByte = 0x30;  // off at 400: 350 is a limit
                 f.tempAlarmType = 2;
                 f.tempUnits = 0;
                 f.tempAlarmHigh1 = 350;
             },
             [](DeviceConfigViewController& s) { choose(s.popUp(QStringLiteral("H1M")), 7); },
             [](const DeviceConfig& c) {
                 QCOMPARE(c.TempAlarmHigh1, 350.0f);
                 QCOMPARE(c.TempAlarmHighDelay1.value_or(0) % 3600 / 60, 7);
             }},
            {"a humidity row's type edited beside its delay of more than a day",
             [](usbfixture::UsbConfigFields& f) {
                 f.tempAlarmType = 2;
                 f.humiAlarmHigh = 80;
                 f.humiAlarmLow = 20;
                 f.hhType = 0;
                 f.humiAlarmHighDelay = 90000;
             },
             [](DeviceConfigViewController& s) { choose(s.popUp(QStringLiteral("HHType")), 1); },
             [](const DeviceConfig& c) {
                 QCOMPARE(c.HHType, 1);
                 QCOMPARE(c.HumiAlarmHighDelay, 90000);
             }},
            {"the unit switched with a calibration of 9.9 °C held",
             [](usbfixture::UsbConfigFields& f) {
                 f.tempUnits = 0;
                 f.calibrationTemp = 9.9;
             },
             [](DeviceConfigViewController& s) { choose(s.popUp(QStringLiteral("TempUnit")), 1); },
             [](const DeviceConfig& c) {
                 QCOMPARE(c.TempUnits, 1);
                 QCOMPARE(c.CalibrationTemp, 17.8f);  // shown converted, not refused
             }},
        };
        for (const Case& c : cases) {
            usbfixture::UsbConfigFields f = wexaFields();
            c.held(f);
            const auto logger = wexa(f);
            QVERIFY2(logger, c.what);
            c.edit(*logger->usbScreen);
            const QString message = save(*logger);
            QVERIFY2(message.startsWith(QStringLiteral("参数设置成功")),
                     qPrintable(QStringLiteral("%1: %2").arg(c.what, message)));
            c.check(*decoded(logger->usbSimulator->configBlock()));
        }
    }

    // A logger in delayed start loads its own template: nothing is edited, so the save writes
    // back what it held (its start time among it).
    void loadingALoggersOwnTemplateIsNoEdit() {
        usbfixture::UsbConfigFields f = wexaFields();
        f.startMode = 1;
        const auto logger = wexa(f);
        QVERIFY(logger);
        const QString path = dir_.filePath(QStringLiteral("own.qvtp"));
        ConfigTemplates::setPanels([&](QWidget*, const QString&) { return path; },
                                   [&](QWidget*) { return path; });
        logger->exportTemplate();
        // The start time of a start that is not timed is the moment the screen showed the
        // logger; loading the template keeps it rather than taking the moment of the import.
        const QDateTime shown = logger->usbScreen->StartTime()->dateTime();
        alerts_.clear();
        logger->importTemplate();
        QVERIFY(alerts_.value(0).startsWith(QStringLiteral("模板导入成功")));
        QCOMPARE(logger->usbScreen->StartTime()->dateTime(), shown);
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(changedBytes(logger->block, logger->usbSimulator->configBlock()), QString());
    }

    // Serial: an interval the seconds selector does not list is shown and kept; choosing "0"
    // is written.
    void anIntervalTheSelectorsCannotShowIsKeptUntilTheUserPicksAnother() {
        ComLoggerSimulator::Settings s = nerinSettings();
        s.intervalSeconds = 3601;
        const auto logger = openCom(com_model_table::row("Nerin34"), s);
        QVERIFY(logger);
        QComboBox* seconds = logger->comScreen->selector(QStringLiteral("intervalS"));
        QVERIFY(OptionPopUp::isOtherItem(seconds, seconds->currentIndex()));
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(logger->comSimulator->settings().intervalSeconds, 3601);
        choose(seconds, 0);
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(logger->comSimulator->settings().intervalSeconds, 3600);
    }

    // A two-probe serial logger in Fahrenheit: the second probe's limits (kept in Celsius) are
    // shown, switched and written in the unit of the first, as the reports show them.
    void aSecondProbeFollowsTheUnitLikeTheFirst() {
        ComLoggerSimulator::Settings s = nerinSettings();
        s.tempUnits = 0x13;
        s.sensorType = 21;
        s.humiHighTenths = 250;
        s.humiLowTenths = 20;
        const auto logger = openCom(com_model_table::row("Nerin34"), s);
        QVERIFY(logger);
        ComDeviceConfigViewController& screen = *logger->comScreen;
        QCOMPARE(screen.textField(QStringLiteral("humiUpLimit"))->text(), QString("77.0"));
        QCOMPARE(screen.textField(QStringLiteral("humiLowLimit"))->text(), QString("35.6"));
        choose(screen.selector(QStringLiteral("tempUnit")), 0x31);
        QCOMPARE(screen.textField(QStringLiteral("humiUpLimit"))->text(), QString("25.0"));
        choose(screen.selector(QStringLiteral("tempUnit")), 0x13);
        QCOMPARE(screen.textField(QStringLiteral("humiUpLimit"))->text(), QString("77.0"));
        // Untouched, the limits go back as they were; typed in Fahrenheit, they are kept in
        // Celsius.
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(comDifferences(s, logger->comSimulator->settings()), QStringList());
        screen.textField(QStringLiteral("humiUpLimit"))->setText(QStringLiteral("80.6"));
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(logger->comSimulator->settings().humiHighTenths, int16_t(270));
        QCOMPARE(logger->comSimulator->settings().humiLowTenths, int16_t(20));
    }

    // A text another tool wrote in bytes that cannot be shown whole is marked even where its
    // readable start is shown; untouched it goes back as it was, cleared it is written empty.
    void aTextNotShownWholeIsMarked() {
        usbfixture::UsbConfigFields f = wexaFields();
        f.travelDesc = "Caf\xe9 au lait";  // Latin-1, not UTF-8
        const auto usb = wexa(f);
        QVERIFY(usb);
        QLineEdit* desc = usb->usbScreen->textField(QStringLiteral("TripDesc"));
        QCOMPARE(desc->text(), QString("Caf"));
        QVERIFY(UnreadableTextMark::isMarked(desc));
        QVERIFY(!UnreadableTextMark::isMarked(usb->usbScreen->textField(QStringLiteral("TripNo"))));
        QCOMPARE(save(*usb), QString("参数设置成功"));
        QCOMPARE(changedBytes(usb->block, usb->usbSimulator->configBlock()), QString());
        desc->clear();
        QCOMPARE(save(*usb), QString("参数设置成功"));
        QCOMPARE(decoded(usb->usbSimulator->configBlock())->TravelDesc, QString());

        ComLoggerSimulator::Settings s = nerinSettings();
        s.travelDesc = QByteArray("Caf\xe9 au lait");
        const auto serial = openCom(com_model_table::row("Nerin34"), s);
        QVERIFY(serial);
        QVERIFY(UnreadableTextMark::isMarked(
            serial->comScreen->textField(QStringLiteral("travelDesc"))));
        QCOMPARE(save(*serial), QString("参数设置成功"));
        QCOMPARE(serial->comSimulator->settings().travelDesc, s.travelDesc);
    }

    // A text of which nothing can be shown reads as empty: an empty field keeps it, and only the
    // mark's own clearing writes it empty.
    void aTextOfWhichNothingCanBeShownIsClearedOnlyOnPurpose() {
        const auto clearWithTheMark = [](QLineEdit* field) {
            for (QAction* action : field->actions()) {
                if (action->objectName() == QLatin1String("unreadableTextMark")) action->trigger();
            }
        };
        usbfixture::UsbConfigFields f = wexaFields();
        f.travelDesc = "\xff\xfe\xfd";
        const auto usb = wexa(f);
        QVERIFY(usb);
        QLineEdit* desc = usb->usbScreen->textField(QStringLiteral("TripDesc"));
        QCOMPARE(desc->text(), QString());
        QVERIFY(UnreadableTextMark::isMarked(desc));
        QCOMPARE(save(*usb), QString("参数设置成功"));
        QCOMPARE(changedBytes(usb->block, usb->usbSimulator->configBlock()), QString());
        clearWithTheMark(desc);
        QCOMPARE(save(*usb), QString("参数设置成功"));
        const std::vector<uint8_t> after = usb->usbSimulator->configBlock();
        QCOMPARE(after[0x98], uint8_t(0));
        QCOMPARE(after[0x9a], uint8_t(0));

        ComLoggerSimulator::Settings s = nerinSettings();
        s.travelDesc = QByteArray("\xff\xfe\xfd");
        const auto serial = openCom(com_model_table::row("Nerin34"), s);
        QVERIFY(serial);
        QLineEdit* serialDesc = serial->comScreen->textField(QStringLiteral("travelDesc"));
        QCOMPARE(save(*serial), QString("参数设置成功"));
        QCOMPARE(serial->comSimulator->settings().travelDesc, s.travelDesc);
        clearWithTheMark(serialDesc);
        QCOMPARE(save(*serial), QString("参数设置成功"));
        QCOMPARE(serial->comSimulator->settings().travelDesc, QByteArray());
    }

    // Going back to a choice gives back what it held: the interval after the record cycle, a
    // row's values after it was switched off and on.
    void goingBackGivesBackWhatWasThere() {
        usbfixture::UsbConfigFields f = wexaFields();
        f.intervalSeconds = 300;
        f.protocolByte = 0x30;  // off at 400
        f.tempAlarmType = 2;
        f.tempUnits = 0;
        f.tempAlarmHigh1 = 12.5;
        f.tempAlarmLow1 = 2;
        f.tempAlarmHigh2 = 400;  // the rows that follow the first pair are off
        f.tempAlarmLow2 = -400;
        f.tempAlarmHighDelay2 = 0;
        f.tempAlarmLowDelay2 = 0;
        f.th2Type = 0;
        f.tl2Type = 0;
        const auto logger = wexa(f);
        QVERIFY(logger);
        DeviceConfigViewController& s = *logger->usbScreen;
        s.radio2()->click();
        QVERIFY(s.form().recordCycle);
        s.radio1()->click();
        QCOMPARE(s.form().IntervalM, 5);
        QCOMPARE(s.form().IntervalH, 0);

        s.alarmCheck(UsbAlarmRow::H1)->click();
        QVERIFY(!s.form().row(UsbAlarmRow::H1).on);
        s.alarmCheck(UsbAlarmRow::H1)->click();
        QCOMPARE(s.form().row(UsbAlarmRow::H1).value, QString("12.5"));
        QCOMPARE(s.form().row(UsbAlarmRow::L1).value, QString("2"));
        QCOMPARE(save(*logger), QString("参数设置成功"));
        QCOMPARE(changedBytes(logger->block, logger->usbSimulator->configBlock()), QString());
    }
};

QTEST_MAIN(ConfigScreenEditsTest)
#include "ConfigScreenEdits_qtest.moc"
