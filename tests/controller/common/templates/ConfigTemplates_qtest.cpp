// Template files that carry less than a template of this program does, or carry it in a way
// only its origin explains, through the configuration screens as the program runs them: a
// two-probe serial template on models that show no sensor type, a serial template whose unit
// byte is neither unit, templates as older exports wrote them, and hand-edited files. Each is
// imported over a logger and saved; what reaches the logger is checked.
#include <QComboBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "base/KeyedArchiver.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/UsbConfigCodec.h"
#include "devices/com/ComJobQueue.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "support/ScriptedArchivable.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;

namespace {

// A serial logger with humidity, in Celsius.
ComLoggerSimulator::Settings humidityLogger() {
    // Every field gets a value of its own, so a later comparison against these numbers shows
    // whether an import or save touched it; for example, humiHighTenths 850 and humiLowTenths 150
    // are what the two-probe case expects to survive on models that show no sensor type.
    ComLoggerSimulator::Settings s;
    s.intervalSeconds = 600;
    s.humiHighTenths = 850;
    s.humiLowTenths = 150;
    s.calibrationHumiTenths = 20;
    s.sensorType = 19;
    s.storageMode = 0x13;
    s.intervalShortened = 0x13;
    s.timeShow = 0x13;
    s.warningInterval = 1;
    s.alarmTone = 0x13;
    return s;
}

}  // namespace

// Each slot opens loggers through the config_screen_fixture helpers and runs the import and save
// commands of their screens. It then reads back what the simulated logger holds. File panels
// answer a fixed path and alerts are recorded instead of shown; initTestCase sets both up.
class ConfigTemplatesTest : public QObject {
    Q_OBJECT

  public:
    // Runs before the test application exists, so the Chinese translation is in place before any
    // screen is built; the alert texts the slots compare against are in that language.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    // Every alert text the presenter receives, in order; each helper clears it first, so value(0)
    // is that command's first alert and last() its latest.
    QStringList alerts_;
    // path_ lies inside this directory, which is removed with the test object; both panels answer
    // that one file, so an export writes what the next import reads.
    QTemporaryDir dir_;
    QString path_;

    // Returns the import's first alert, or an empty string when it raised none, because
    // QStringList::value gives a default for an index out of range.
    QString importInto(Logger& logger) {
        alerts_.clear();
        logger.importTemplate();
        return alerts_.value(0);
    }

    // The save as the user makes it (the confirmation answered "确定"): its last message.
    QString save(Logger& logger) {
        alerts_.clear();
        ConfigSaveFlow::saveConfig(logger.screen());
        // Done once an alert arrives that is not a question: alerts starting with 是否 are
        // confirmations, answered by the presenter's first button, and the save carries on past
        // them.
        const auto done = [&] {
            return !alerts_.isEmpty() && !alerts_.last().startsWith(QStringLiteral("是否"));
        };
        // Sixty seconds at most; on a timeout the empty result fails every caller's startsWith
        // check.
        if (!QTest::qWaitFor(done, 60000)) return {};
        // Serial writes are queued in ComJobQueue, so the save counts as finished only when no job
        // is pending anywhere and the simulator's settings are final for the caller to read.
        if (logger.kind == Kind::Com &&
            !QTest::qWaitFor([] { return ComJobQueue::pendingEverywhere() == 0; }, 60000))
            return {};
        return alerts_.last();
    }

    // Truncates, so a shorter file keeps no bytes of the case before; false when the file cannot
    // be opened or fewer bytes than given were written.
    bool writeFile(const QByteArray& bytes) {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        return file.write(bytes) == bytes.size();
    }

    // Runs the screen's export into path_ and returns the file's bytes. The result is empty when
    // the first alert is not the saved message or the file cannot be read, which the callers'
    // QVERIFY on isEmpty catches.
    QByteArray exported(Logger& source) {
        alerts_.clear();
        source.exportTemplate();
        QFile file(path_);
        if (alerts_.value(0) != QStringLiteral("模板保存成功") || !file.open(QIODevice::ReadOnly))
            return {};
        return file.readAll();
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        // No pause between serial save steps, so a save does not spend time waiting inside the
        // 60-second limits of save().
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds{0});
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("t.qvtp"));
        // Both the save panel and the open panel return path_ without showing a dialog, so exports
        // and imports always meet in the one file.
        ConfigTemplates::setPanels([this](QWidget*, const QString&) { return path_; },
                                   [this](QWidget*) { return path_; });
        // Alerts land in alerts_ and each question is answered with its first choice.
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        ConfigTemplates::setPanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
    }

    // A Nerin-34 template with sensor type 21 and humidity values unlike humidityLogger's goes
    // into two models that show no sensor type and into a Nerin-34; only the interval of 1200 must
    // reach every target.
    void aTwoProbeTemplateChangesNoChannelOfAModelThatShowsNoSensorType() {
        ComLoggerSimulator::Settings probes = humidityLogger();
        probes.sensorType = 21;  // internal + external temperature
        probes.intervalSeconds = 1200;
        probes.humiHighTenths = 400;
        probes.humiLowTenths = -100;
        probes.calibrationHumiTenths = 5;
        auto source = openCom(com_model_table::row("Nerin34"), probes);
        QVERIFY(source);
        const QByteArray bytes = exported(*source);
        QVERIFY(!bytes.isEmpty());

        struct Case {
            ComModelTraits model;
            bool showsSensorType;
        };
        // showsSensorType picks the expected outcome. A Nerin-34 takes sensor type 21 and limits
        // 400/-100, while KIV6 and QOR34 keep 19, 850/150 and calibration 20.
        for (const Case& c :
             {Case{com_model_table::row("KIV6"), false}, Case{com_model_table::row("QOR34"), false},
              Case{com_model_table::row("Nerin34"), true}}) {
            auto target = openCom(c.model, humidityLogger());
            QVERIFY2(target, c.model.deviceName);
            // Rewritten each round, so every target imports the same exported bytes.
            QVERIFY(writeFile(bytes));
            const QString message = importInto(*target);
            QVERIFY2(message.startsWith(QStringLiteral("模板导入成功")), qPrintable(message));
            // No target's import message names the sensor type, not even on the models that cannot
            // show it.
            QCOMPARE(message.contains(QStringLiteral("传感器类型")), false);
            QVERIFY2(save(*target).startsWith(QStringLiteral("参数设置成功")), c.model.deviceName);
            const ComLoggerSimulator::Settings after = target->comSimulator->settings();
            QCOMPARE(after.intervalSeconds, 1200);
            if (c.showsSensorType) {
                QCOMPARE(after.sensorType, 21);
                QCOMPARE(after.humiHighTenths, int16_t(400));
                QCOMPARE(after.humiLowTenths, int16_t(-100));
            } else {
                // The humidity limits stay humidity limits, named as left out.
                QVERIFY2(message.contains(QStringLiteral("上限(湿度)")), qPrintable(message));
                QCOMPARE(after.sensorType, 19);
                QCOMPARE(after.humiHighTenths, int16_t(850));
                QCOMPARE(after.humiLowTenths, int16_t(150));
                QCOMPARE(after.calibrationHumiTenths, int16_t(20));
            }
        }
    }

    // tempUnits 0x00 matches neither unit; the template must still import as a serial one, taking
    // the settings that need no unit into both a USB and a serial logger.
    void aSerialTemplateOfNeitherUnitIsStillASerialTemplate() {
        ComLoggerSimulator::Settings other = humidityLogger();
        other.tempUnits = 0x00;  // the screen shows "Other (0x00)"
        other.intervalSeconds = 1800;
        other.startDelay = 0x21;
        other.keyTone = 0x31;
        other.tempHighTenths = 250;
        other.calibrationTempTenths = 15;
        other.travelDesc = "other unit";
        auto source = openCom(com_model_table::row("Nerin34"), other);
        QVERIFY(source);
        const QByteArray bytes = exported(*source);
        QVERIFY(!bytes.isEmpty());

        // Into a USB logger: only what means the same on both, and no temperature of no unit.
        usbfixture::UsbConfigFields fields;
        auto usb = openUsb(usb_model_table::row("WExa47Q"), fields);
        QVERIFY(usb);
        // before holds the USB block as it was opened, so after the save each field the template
        // must leave alone is compared with it.
        const auto before = UsbConfigCodec::initWithBuf(usb->block, true);
        QVERIFY(writeFile(bytes));
        const QString message = importInto(*usb);
        QVERIFY2(message.contains(QStringLiteral("模板的温度单位无法识别")), qPrintable(message));
        QVERIFY2(save(*usb).startsWith(QStringLiteral("参数设置成功")),
                 qPrintable(alerts_.join('|')));
        const auto after = UsbConfigCodec::initWithBuf(usb->usbSimulator->configBlock(), true);
        // Only the interval and trip description cross into the USB block; humidity limits and
        // delays, temperature delay, start delay, temperature calibration and units all equal
        // their values before.
        QCOMPARE(after->Interval, 1800);
        QCOMPARE(after->TravelDesc, QStringLiteral("other unit"));
        QCOMPARE(after->HumiAlarmHigh, before->HumiAlarmHigh);
        QCOMPARE(after->HumiAlarmLow, before->HumiAlarmLow);
        QCOMPARE(after->HumiAlarmHighDelay, before->HumiAlarmHighDelay);
        QCOMPARE(after->TempAlarmHighDelay1, before->TempAlarmHighDelay1);
        QCOMPARE(after->StartDelay, before->StartDelay);
        QCOMPARE(after->CalibrationTemp, before->CalibrationTemp);
        QCOMPARE(after->TempUnits, before->TempUnits);

        // Into a serial logger: the settings that need no unit are taken, the temperatures not.
        auto com = openCom(com_model_table::row("Nerin2"), ComLoggerSimulator::Settings{});
        QVERIFY(com);
        // held keeps the Nerin-2's units and temperature fields, which an import of no unit must
        // not change.
        const ComLoggerSimulator::Settings held = com->comSimulator->settings();
        QVERIFY(writeFile(bytes));
        const QString serialMessage = importInto(*com);
        QVERIFY2(serialMessage.contains(QStringLiteral("上限(温度)")), qPrintable(serialMessage));
        QVERIFY2(save(*com).startsWith(QStringLiteral("参数设置成功")),
                 qPrintable(alerts_.join('|')));
        const ComLoggerSimulator::Settings got = com->comSimulator->settings();
        QCOMPARE(got.tempUnits, held.tempUnits);
        QCOMPARE(got.tempHighTenths, held.tempHighTenths);
        QCOMPARE(got.tempLowTenths, held.tempLowTenths);
        QCOMPARE(got.calibrationTempTenths, held.calibrationTempTenths);
        // startDelay 0x21 and keyTone 0x31 were set on the source and need no unit, so they arrive
        // as they were, as does the interval of 1800.
        QCOMPARE(got.startDelay, 0x21);
        QCOMPARE(got.keyTone, 0x31);
        QCOMPARE(got.intervalSeconds, 1800);
    }

    void anOldSerialTemplateSetsNoFillerAndSaysItIsOld() {
        // As the exports before this one wrote it: every field the serial screen encodes, here
        // of a Nerin-2 (no humidity, no additional settings, no sensor type).
        ComLoggerSimulator::Settings nerin2;
        nerin2.intervalSeconds = 900;
        nerin2.travelDesc = "old trip";
        auto source = openCom(com_model_table::row("Nerin2"), nerin2);
        QVERIFY(source);
        // genConfig fills a DeviceConfig straight from the screen, so the object has station set
        // and no templateKind, the shape the import is expected to call old.
        DeviceConfig old;
        source->screen().genConfig(old);
        QVERIFY(old.station);
        QVERIFY(!old.templateKind);

        auto target = openCom(com_model_table::row("Nerin34"), humidityLogger());
        QVERIFY(target);
        const ComLoggerSimulator::Settings held = target->comSimulator->settings();
        // The bare DeviceConfig is archived as the file, without going through the export command.
        QVERIFY(writeFile(KeyedArchiver::archivedDataWithRootObject(old)));
        const QString message = importInto(*target);
        QVERIFY2(message.contains(QStringLiteral("这是旧版本程序保存的模板")), qPrintable(message));
        // Named as not taken: a Nerin-34 shows a sensor type.
        QVERIFY2(message.contains(QStringLiteral("传感器类型")), qPrintable(message));
        QVERIFY2(save(*target).startsWith(QStringLiteral("参数设置成功")),
                 qPrintable(alerts_.join('|')));
        const ComLoggerSimulator::Settings got = target->comSimulator->settings();
        // The Nerin-2's own fields arrive: interval 900 and the description. Station, humidity,
        // sensor type and the additional settings keep the target's held values.
        QCOMPARE(got.intervalSeconds, 900);
        QCOMPARE(got.travelDesc, QByteArray("old trip"));
        QCOMPARE(got.station, held.station);
        QCOMPARE(got.humiHighTenths, held.humiHighTenths);
        QCOMPARE(got.humiLowTenths, held.humiLowTenths);
        QCOMPARE(got.calibrationHumiTenths, held.calibrationHumiTenths);
        QCOMPARE(got.sensorType, held.sensorType);
        QCOMPARE(got.storageMode, held.storageMode);
        QCOMPARE(got.intervalShortened, held.intervalShortened);
        QCOMPARE(got.timeShow, held.timeShow);
        QCOMPARE(got.warningInterval, held.warningInterval);
    }

    void anOldUsbTemplateOfAModelWithoutPasswordClearsNoPassword() {
        usbfixture::UsbConfigFields plain;
        plain.intervalSeconds = 120;
        auto source = openUsb(usb_model_table::row("Nerin44"), plain);
        QVERIFY(source);
        // As the exports before this one wrote it: the logger's whole configuration.
        const auto old = source->device->config()->copy();
        source->screen().genConfig(*old);
        QCOMPARE(old->isPasswordEnable, 0);
        QVERIFY(old->AllowPause);

        usbfixture::UsbConfigFields locked;
        locked.passwordEnabled = true;
        locked.password = "246810";
        // The target has password 246810 enabled; after import and save it stays enabled with that
        // value, while the interval of 120 comes across.
        auto target = openUsb(usb_model_table::row("Wexa477Q"), locked);
        QVERIFY(target);
        QVERIFY(writeFile(KeyedArchiver::archivedDataWithRootObject(*old)));
        const QString message = importInto(*target);
        QVERIFY2(message.contains(QStringLiteral("这是旧版本程序保存的模板")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("设置密码")), qPrintable(message));
        QVERIFY2(save(*target).startsWith(QStringLiteral("参数设置成功")),
                 qPrintable(alerts_.join('|')));
        const auto after = UsbConfigCodec::initWithBuf(target->usbSimulator->configBlock(), true);
        QCOMPARE(after->isPasswordEnable, 1);
        QCOMPARE(after->Password, QStringLiteral("246810"));
        QCOMPARE(after->Interval, 120);
    }

    void aHandEditedFileIsTakenForWhatItHolds() {
        auto source = openCom(com_model_table::row("Nerin2"), ComLoggerSimulator::Settings{});
        QVERIFY(source);
        // The exported bytes decoded back into a template object, so one key can be dropped before
        // it is archived again.
        const auto tmpl = ConfigTemplates::decodeTemplate(exported(*source));
        QVERIFY(tmpl);

        // A missing key: the logger keeps that setting, and is told so.
        tmpl->Interval.reset();
        ComLoggerSimulator::Settings other;
        other.intervalSeconds = 3600;
        auto target = openCom(com_model_table::row("Nerin2"), other);
        QVERIFY(target);
        QVERIFY(writeFile(KeyedArchiver::archivedDataWithRootObject(*tmpl)));
        const QString message = importInto(*target);
        QVERIFY2(message.contains(QStringLiteral("模板中没有以下设置")) &&
                     message.contains(QStringLiteral("记录间隔")),
                 qPrintable(message));
        QVERIFY2(save(*target).startsWith(QStringLiteral("参数设置成功")),
                 qPrintable(alerts_.join('|')));
        QCOMPARE(target->comSimulator->settings().intervalSeconds, 3600);

        // A value of the wrong type: no template at all, and the screen is left as it was.
        const ScriptedArchivable wrong({"DeviceConfig", "NSObject"}, [](KeyedArchiver& coder) {
            coder.encodeText(QStringLiteral("TemplateKind"), QStringLiteral("serial"));
            coder.encodeIntNumber(QStringLiteral("Prompttone"), 0x13);
            coder.encodeText(QStringLiteral("Interval"), QStringLiteral("60"));
        });
        // The screen's state before the rejected import; Interval is compared afterwards to show
        // the import changed nothing.
        DeviceConfig shown;
        target->screen().genConfig(shown);
        QVERIFY(writeFile(KeyedArchiver::archivedDataWithRootObject(wrong)));
        alerts_.clear();
        target->importTemplate();
        QCOMPARE(alerts_.value(0), QStringLiteral("模板文件格式不正确"));
        DeviceConfig still;
        target->screen().genConfig(still);
        QCOMPARE(still.Interval, shown.Interval);

        // Keys of neither kind of screen: no settings of anything.
        const ScriptedArchivable neither({"DeviceConfig", "NSObject"}, [](KeyedArchiver& coder) {
            // Interval alone, with no TemplateKind, is also rejected with the format alert.
            coder.encodeIntNumber(QStringLiteral("Interval"), 60);
        });
        QVERIFY(writeFile(KeyedArchiver::archivedDataWithRootObject(neither)));
        alerts_.clear();
        target->importTemplate();
        QCOMPARE(alerts_.value(0), QStringLiteral("模板文件格式不正确"));
    }

    void secondsNoSelectorListsShowAsTheirNumber() {
        ComLoggerSimulator::Settings odd;
        // 61 seconds leaves 1 in the seconds part, which the combo named intervalS must show both
        // as its text and as its data.
        odd.intervalSeconds = 61;
        auto logger = openCom(com_model_table::row("Nerin2"), odd);
        QVERIFY(logger);
        auto* seconds = logger->comScreen->findChild<QComboBox*>(QStringLiteral("intervalS"));
        QVERIFY(seconds);
        QCOMPARE(seconds->currentText(), QStringLiteral("1"));
        QCOMPARE(seconds->currentData().toInt(), 1);
    }
};

// Creates the application after initMain and runs the private slots in their declared order.
QTEST_MAIN(ConfigTemplatesTest)
#include "ConfigTemplates_qtest.moc"
