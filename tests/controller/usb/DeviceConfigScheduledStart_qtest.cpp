// The USB configuration screen's scheduled start, as the program runs it against simulated
// loggers: the picker shows the moment the logger will start in the computer's zone; a logger's
// own template and a save keep that moment to the second whatever the zones of the computer and
// the logger; a zone changed alone keeps it; a start another tool scheduled meanwhile survives a
// save that changed only the zone. And the alarm choice: no alarm, then multiple alarms again,
// gives back the rows.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/configuration/StartSchedule.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/UsbConfigCodec.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenActions.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "support/ScopedLocalZone.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;

namespace {

struct Zone {
    int code, minutes, offset;
};

// The moment a logger's wall clock in its zone stands for, worked out by hand.
QDateTime momentOf(const usbfixture::LoggerDate& wall, const Zone& zone) {
    return QDateTime(QDate(wall.year, wall.month, wall.day),
                     QTime(wall.hour, wall.minute, wall.second), QTimeZone::utc())
        .addSecs(-zone.offset);
}

usbfixture::LoggerDate wallClockOf(const QDateTime& moment, const Zone& zone) {
    const QDateTime w = moment.toUTC().addSecs(zone.offset);
    return {w.date().year(), w.date().month(),  w.date().day(),
            w.time().hour(), w.time().minute(), w.time().second()};
}

constexpr const char* kComputerZones[] = {"UTC", "Asia/Kolkata", "Asia/Kathmandu",
                                          "America/St_Johns", "Pacific/Chatham"};
constexpr Zone kLoggerZones[] = {
    {8, 30, 30600}, {5, 45, 20700}, {21, 30, -12600}, {13, 0, -39600}, {0, 0, 0}};

}  // namespace

class DeviceConfigScheduledStartTest : public QObject {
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
        return alerts_.last();
    }

    // A logger (a Wexa477Q unless told) scheduled to start some weeks ahead, at `wall` in `zone`.
    static usbfixture::UsbConfigFields scheduled(
        const Zone& zone, const usbfixture::LoggerDate& wall,
        const UsbModelTraits& model = usb_model_table::row("Wexa477Q")) {
        Rng rng(11);
        usbfixture::UsbConfigFields f = usbFields(rng, model);
        f.startMode = 2;
        f.timeZone = uint8_t(zone.code);
        f.timeZoneMin = uint8_t(zone.minutes);
        f.startTime = wall;
        return f;
    }
    static usbfixture::LoggerDate weeksAhead() {
        const QDate day = QDate::currentDate().addDays(40);
        return {day.year(), day.month(), day.day(), 7, 8, 9};
    }

    static std::shared_ptr<DeviceConfig> held(const Logger& logger) {
        return UsbConfigCodec::initWithBuf(logger.usbSimulator->configBlock(), true);
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        QVERIFY(dir_.isValid());
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        ConfigTemplates::setPanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
    }

    // The picker shows the moment; the logger's own template shows it again; the save that
    // follows writes back every byte the logger held.
    void aLoggersOwnTemplateKeepsItsScheduledStart() {
        const QString path = dir_.filePath(QStringLiteral("own.qvtp"));
        ConfigTemplates::setPanels([&](QWidget*, const QString&) { return path; },
                                   [&](QWidget*) { return path; });
        const usbfixture::LoggerDate wall = weeksAhead();
        for (const char* computer : kComputerZones) {
            ScopedLocalZone local(computer);
            for (const Zone& zone : kLoggerZones) {
                const QString what = QStringLiteral("%1, zone %2").arg(computer).arg(zone.code);
                const auto logger =
                    openUsb(usb_model_table::row("Wexa477Q"), scheduled(zone, wall));
                QVERIFY2(logger, qPrintable(what));
                QDateTimeEdit* picker = logger->usbScreen->StartTime();
                QCOMPARE(picker->dateTime().toUTC(), momentOf(wall, zone));
                QVERIFY2(picker->isEnabled(), qPrintable(what));
                logger->exportTemplate();
                alerts_.clear();
                logger->importTemplate();
                QVERIFY2(alerts_.value(0).startsWith(QStringLiteral("模板导入成功")),
                         qPrintable(what + QStringLiteral(": ") + alerts_.value(0)));
                QCOMPARE(picker->dateTime().toUTC(), momentOf(wall, zone));
                const QString message = save(*logger);
                QVERIFY2(message.startsWith(QStringLiteral("参数设置成功")),
                         qPrintable(what + QStringLiteral(": ") + message));
                QCOMPARE(changedBytes(logger->block, logger->usbSimulator->configBlock()),
                         QString());
            }
        }
    }

    // The same on every model, for a logger half an hour off the whole hours east of UTC, seen
    // from computers on both sides of it.
    void everyModelsOwnTemplateKeepsItsScheduledStart() {
        const QString path = dir_.filePath(QStringLiteral("own.qvtp"));
        ConfigTemplates::setPanels([&](QWidget*, const QString&) { return path; },
                                   [&](QWidget*) { return path; });
        const usbfixture::LoggerDate wall = weeksAhead();
        const Zone zone = kLoggerZones[0];
        for (const char* computer : {"UTC", "Asia/Kathmandu", "America/St_Johns"}) {
            ScopedLocalZone local(computer);
            for (const UsbModelTraits& model : usb_model_table::kRows) {
                const QString what =
                    QStringLiteral("%1, %2").arg(QLatin1String(computer), model.deviceName);
                const auto logger = openUsb(model, scheduled(zone, wall, model));
                QVERIFY2(logger, qPrintable(what));
                logger->exportTemplate();
                alerts_.clear();
                logger->importTemplate();
                QCOMPARE(logger->usbScreen->StartTime()->dateTime().toUTC(), momentOf(wall, zone));
                const QString message = save(*logger);
                QVERIFY2(message.startsWith(QStringLiteral("参数设置成功")),
                         qPrintable(what + QStringLiteral(": ") + message));
                QCOMPARE(changedBytes(logger->block, logger->usbSimulator->configBlock()),
                         QString());
            }
        }
    }

    // A template from a logger in another zone carries its start and zone together: the picker
    // shows the template's moment, and the logger that takes it starts at that moment.
    void aTemplateFromAnotherZoneKeepsItsMoment() {
        ScopedLocalZone local("America/St_Johns");
        const QString path = dir_.filePath(QStringLiteral("east.qvtp"));
        ConfigTemplates::setPanels([&](QWidget*, const QString&) { return path; },
                                   [&](QWidget*) { return path; });
        const Zone east{8, 30, 30600};
        const usbfixture::LoggerDate wall = weeksAhead();
        const auto source = openUsb(usb_model_table::row("Wexa477Q"), scheduled(east, wall));
        QVERIFY(source);
        source->exportTemplate();

        Rng rng(4);
        usbfixture::UsbConfigFields f = usbFields(rng, usb_model_table::row("Wexa477Q"));
        f.startMode = 1;
        f.timeZone = 21;  // UTC-03:30
        f.timeZoneMin = 30;
        const auto target = openUsb(usb_model_table::row("Wexa477Q"), f);
        QVERIFY(target);
        alerts_.clear();
        target->importTemplate();
        QVERIFY2(alerts_.value(0).startsWith(QStringLiteral("模板导入成功")),
                 qPrintable(alerts_.value(0)));
        QCOMPARE(target->usbScreen->StartTime()->dateTime().toUTC(), momentOf(wall, east));
        const QString message = save(*target);
        QVERIFY2(message.startsWith(QStringLiteral("参数设置成功")), qPrintable(message));
        const auto after = held(*target);
        QCOMPARE(after->StartMode.value_or(-1), 2);
        QCOMPARE(after->TimeZone.value_or(-1), east.code);
        QCOMPARE(StartSchedule::instant(*after).value_or(QDateTime()), momentOf(wall, east));
    }

    // Changing the zone of a scheduled start changes the wall clock the logger keeps, not the
    // moment it starts.
    void changingTheZoneAloneKeepsTheMoment() {
        const usbfixture::LoggerDate wall = weeksAhead();
        for (const char* computer : kComputerZones) {
            ScopedLocalZone local(computer);
            const Zone zone{8, 30, 30600};
            const Zone other{21, 0, -3 * 3600};
            const auto logger = openUsb(usb_model_table::row("Wexa477Q"), scheduled(zone, wall));
            QVERIFY(logger);
            choose(logger->usbScreen->popUp(QStringLiteral("TimeZone")), other.code);
            choose(logger->usbScreen->popUp(QStringLiteral("TimeZoneMin")), other.minutes);
            QVERIFY2(save(*logger).startsWith(QStringLiteral("参数设置成功")), computer);
            const auto after = held(*logger);
            QCOMPARE(after->TimeZone.value_or(-1), other.code);
            QCOMPARE(StartSchedule::instant(*after).value_or(QDateTime()), momentOf(wall, zone));
        }
    }

    // Another tool scheduled the logger's start after the screen read it; the user changed only
    // the zone. The logger keeps that start, as a wall clock of the new zone.
    void aStartScheduledMeanwhileSurvivesAZoneEdit() {
        ScopedLocalZone local("Asia/Kathmandu");
        Rng rng(3);
        usbfixture::UsbConfigFields f = usbFields(rng, usb_model_table::row("Wexa477Q"));
        f.startMode = 1;
        f.timeZone = 8;
        f.timeZoneMin = 0;
        const auto logger = openUsb(usb_model_table::row("Wexa477Q"), f);
        QVERIFY(logger);
        const Zone meanwhileZone{5, 45, 20700};
        const usbfixture::LoggerDate wall = weeksAhead();
        usbfixture::UsbConfigFields meanwhile = f;
        meanwhile.startMode = 2;
        meanwhile.timeZone = uint8_t(meanwhileZone.code);
        meanwhile.timeZoneMin = uint8_t(meanwhileZone.minutes);
        meanwhile.startTime = wall;
        logger->usbSimulator->setConfigBlock(usbfixture::buildUsbConfigBlock(meanwhile));

        const Zone users{21, 30, -12600};
        choose(logger->usbScreen->popUp(QStringLiteral("TimeZone")), users.code);
        choose(logger->usbScreen->popUp(QStringLiteral("TimeZoneMin")), users.minutes);
        const QString message = save(*logger);
        QVERIFY2(message.startsWith(QStringLiteral("参数设置成功")), qPrintable(message));
        const auto after = held(*logger);
        QCOMPARE(after->StartMode.value_or(-1), 2);
        QCOMPARE(after->TimeZone.value_or(-1), users.code);
        QCOMPARE(after->TimeZoneMin.value_or(-1), users.minutes);
        QCOMPARE(StartSchedule::instant(*after).value_or(QDateTime()),
                 momentOf(wall, meanwhileZone));
        // The wall clock itself, decoded apart from the screen's helpers.
        const usbfixture::LoggerDate expected = wallClockOf(momentOf(wall, meanwhileZone), users);
        usbfixture::UsbConfigFields written = meanwhile;
        written.timeZone = uint8_t(users.code);
        written.timeZoneMin = uint8_t(users.minutes);
        written.startTime = expected;
        const std::vector<uint8_t> block = usbfixture::buildUsbConfigBlock(written);
        const std::vector<uint8_t> now = logger->usbSimulator->configBlock();
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(now.data() + 0x30), 7),
                 QByteArray(reinterpret_cast<const char*>(block.data() + 0x30), 7));
    }

    // "No alarm", then "Multiple alarms" again: the rows come back and the save writes what the
    // logger held.
    void multipleAlarmsAfterNoAlarmGiveBackTheRows() {
        Rng rng(8);
        usbfixture::UsbConfigFields f = usbFields(rng, usb_model_table::row("Wexa477Q"));
        f.tempAlarmType = 2;
        f.tempAlarmHigh1 = 30;
        f.tempAlarmLow1 = -5;
        f.startMode = 1;
        const auto logger = openUsb(usb_model_table::row("Wexa477Q"), f);
        QVERIFY(logger);
        DeviceConfigViewController& screen = *logger->usbScreen;
        QVERIFY(screen.alarmCheck(UsbAlarmRow::H1)->isChecked());
        screen.AlarmNo()->click();
        QVERIFY(!screen.alarmCheck(UsbAlarmRow::H1)->isChecked());
        screen.AlarmMuli()->click();
        QVERIFY(screen.alarmCheck(UsbAlarmRow::H1)->isChecked());
        QCOMPARE(screen.alarmValue(UsbAlarmRow::H1)->text(), QStringLiteral("30"));
        QCOMPARE(save(*logger), QStringLiteral("参数设置成功"));
        QCOMPARE(changedBytes(logger->block, logger->usbSimulator->configBlock()), QString());
    }
};

QTEST_MAIN(DeviceConfigScheduledStartTest)
#include "DeviceConfigScheduledStart_qtest.moc"
