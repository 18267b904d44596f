// The serial configuration screen as a widget: loading and reading back a configuration for two
// models, the check's alert, and the running logger clock.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>
#include <thread>

#include "base/DateHelper.h"
#include "base/NotificationCenter.h"
#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/configuration/OptionPopUp.h"
#include "devices/com/ComModels.h"
#include "support/TestWait.h"
#include "support/WheelTurn.h"
#include "until/UserDateFormat.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// Fixes one date and uses UTC, so a test builds its expected clock text from the same call and
// only the time of day differs between fixtures.
QDateTime clockAt(int hour, int minute, int second) {
    return QDateTime(QDate(2026, 3, 2), QTime(hour, minute, second), Qt::UTC);
}

// A configuration as a serial logger with the additional block reports it; every value has an
// option in its selector.
DeviceConfigPtr kiv3Config() {
    // Each call returns a new record, so a test can compare what the screen wrote against a fresh
    // kiv3Config() that the screen's edits never touched.
    auto c = std::make_shared<DeviceConfig>();
    c->Serial = QStringLiteral("K3-0042");
    c->deviceTime = clockAt(9, 30, 0);
    c->station = 17;
    c->oldStation = 17;
    c->TravelDesc = QStringLiteral("Vaccines, route 4");
    // 2 h 5 min 30 s = 7200 + 300 + 30 = 7530 s; the screen spreads it over the intervalH,
    // intervalM and intervalS selectors, and the deviceCycle text is built from it.
    c->Interval = 2 * 3600 + 5 * 60 + 30;
    c->AllowPause = 0x13;
    // Shown by the startDelay selector as "2.5".
    c->StartDelay = 0x21;
    c->TempUnits = 0x31;
    c->Alarmtone = 1;
    c->WarningInterval = 10;
    c->TimeShow = 2;
    c->IntervalShortened = 0x13;
    c->StorageMode = 0x31;
    c->KeyTone = 0x13;
    c->dailyExtremum = 0x13;
    // The tests copy this into the new record before genConfig; the Nerin2 fixture sets none, and
    // its written record then has no daily extremum.
    c->comProtolVer = 1;
    c->TempAlarmHigh1 = 8.5f;
    c->TempAlarmLow1 = 2.0f;
    c->HumiAlarmHigh = 7.5f;  // second probe (sensor type 21)
    c->HumiAlarmLow = -2.0f;
    c->CalibrationTemp = 0.5f;
    c->CalibrationHumi = -1.0f;
    // With 21 the screen shows the sensor row, captions the second channel as a temperature and
    // picks the sensor1 image.
    c->sensorType = 21;
    return c;
}

// A logger without humidity or additional settings; its humidity limits are at the off value.
DeviceConfigPtr nerin2Config() {
    // Leaves the additional-block fields, the protocol version and the sensor type unset, so these
    // values come out of the screen alone.
    auto c = std::make_shared<DeviceConfig>();
    c->Serial = QStringLiteral("N2-7");
    // Two seconds before midnight, so two ticks in clockFollowsTheLoggerTime roll the shown clock
    // over into 3 March.
    c->deviceTime = clockAt(23, 59, 58);
    c->station = 1;
    c->oldStation = 1;
    c->TravelDesc = QString();
    c->Interval = 600;
    c->AllowPause = 0x31;
    c->StartDelay = 0x00;
    c->TempUnits = 0x13;
    c->Alarmtone = 0;
    c->KeyTone = 0x31;
    c->TempAlarmHigh1 = 46.4f;
    c->TempAlarmLow1 = 35.6f;
    // The screen shows these limits as empty fields and writes them back as 0, not 300.
    c->HumiAlarmHigh = 300;
    c->HumiAlarmLow = 300;
    c->CalibrationTemp = -1.5f;
    c->CalibrationHumi = 0;
    return c;
}

// A new UUID per logger makes each logger's deviceTimeChange notification name distinct, so one
// screen's observer never hears another logger's clock.
template <class Model>
std::shared_ptr<Device> logger(DeviceConfigPtr config) {
    auto device = std::make_shared<Model>();
    device->setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces));
    device->setIsConnecting(true);
    device->setConfig(std::move(config));
    return device;
}

// Advances the stored clock by one second and then posts the logger's new time as the notification
// object; a record without a clock is left as it is, but the post still goes out.
void tick(const std::shared_ptr<Device>& device) {
    device->updateConfig([](DeviceConfig& c) {
        if (c.deviceTime) c.deviceTime = c.deviceTime->addSecs(1);
    });
    NotificationCenter::defaultCenter().post(
        NotificationName::deviceTimeChange(device->identifier()), device->config()->deviceTime);
}

// Installs an alert presenter that records the alerts and answers "确定".
struct RecordedAlerts {
    // Alerts in the order they were presented; the tests read the first and last.
    QList<ViewControllerHelper::AlertRequest> alerts;
    // The presenter is process-wide and captures this, so the object must outlive every alert
    // shown while it is installed. It answers the first button at once, so a flow waiting for the
    // answer goes on inside the same call.
    RecordedAlerts() {
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts.append(request);
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
    }
    // Removing the presenter keeps later tests from writing into a destroyed object.
    ~RecordedAlerts() { ViewControllerHelper::setAlertPresenter({}); }
};

}  // namespace

class ComDeviceConfigViewControllerTest : public QObject {
    Q_OBJECT

    static int option(const ComDeviceConfigViewController& screen, const char* name) {
        // Compared against configuration codes such as 0x21, not against the selector's index.
        return PopUpHelper::getSelectOption(screen.selector(QLatin1String(name)));
    }
    static QString text(const ComDeviceConfigViewController& screen, const char* name) {
        // Tries a text field first, then a label; "<missing>" makes an absent widget fail the
        // comparison with a readable value.
        if (QLineEdit* field = screen.textField(QLatin1String(name))) return field->text();
        if (QLabel* label = screen.label(QLatin1String(name))) return label->text();
        return QStringLiteral("<missing>");
    }
    static bool enabled(const ComDeviceConfigViewController& screen, const char* name) {
        if (QComboBox* popUp = screen.selector(QLatin1String(name))) return popUp->isEnabled();
        // Falls back to the text field when no selector has that name.
        return screen.textField(QLatin1String(name))->isEnabled();
    }

    // The fields the screen writes into `out`, a new record of the same protocol version, equal
    // those of `in`.
    static void compareWritten(const DeviceConfig& in, const DeviceConfig& out, bool additional) {
        QCOMPARE(out.Interval, in.Interval);
        QCOMPARE(out.station, in.station);
        QCOMPARE(out.TravelDesc, in.TravelDesc);
        QCOMPARE(out.AllowPause, in.AllowPause);
        QCOMPARE(out.StartDelay, in.StartDelay);
        QCOMPARE(out.TempUnits, in.TempUnits);
        QCOMPARE(out.Alarmtone, in.Alarmtone);
        QCOMPARE(out.KeyTone, in.KeyTone);
        QCOMPARE(out.TempAlarmHigh1, in.TempAlarmHigh1);
        QCOMPARE(out.TempAlarmLow1, in.TempAlarmLow1);
        QCOMPARE(out.CalibrationTemp, in.CalibrationTemp);
        // The Nerin2 fixture leaves these fields unset, so comparing them there would test nothing
        // the screen writes.
        if (additional) {
            QCOMPARE(out.WarningInterval, in.WarningInterval);
            QCOMPARE(out.TimeShow, in.TimeShow);
            QCOMPARE(out.IntervalShortened, in.IntervalShortened);
            QCOMPARE(out.StorageMode, in.StorageMode);
            QCOMPARE(out.dailyExtremum, in.dailyExtremum);
            QCOMPARE(out.sensorType, in.sensorType);
            QCOMPARE(out.HumiAlarmHigh, in.HumiAlarmHigh);
            QCOMPARE(out.HumiAlarmLow, in.HumiAlarmLow);
            QCOMPARE(out.CalibrationHumi, in.CalibrationHumi);
        }
    }

  private slots:
    void kiv3ConfigurationReadsBackEqual() {
        ComDeviceConfigViewController screen;
        auto device = logger<KIV3>(kiv3Config());
        screen.setDeviceList({device});
        screen.setupView();  // before the view loaded: runs when it loads
        // Loading runs the setup that was requested earlier, so every check below sees the filled
        // form.
        screen.loadViewIfNeeded();

        QCOMPARE(text(screen, "serial"), QString("K3-0042"));
        // Built with UserDateFormat, so the test holds whatever date format the user has chosen.
        QCOMPARE(text(screen, "deviceTime"), UserDateFormat::format(clockAt(9, 30, 0)));
        QCOMPARE(text(screen, "stationNO"), QString("17"));
        QCOMPARE(text(screen, "tempUpLimit"), QString("8.5"));
        QCOMPARE(text(screen, "tempLowLimit"), QString("2.0"));
        QCOMPARE(option(screen, "startDelay"), 0x21);
        // The option value 0x21 and its shown text "2.5" are checked separately.
        QCOMPARE(screen.selector("startDelay")->currentText(), QString("2.5"));
        // (16000 - 1) x 7530 s.
        QCOMPARE(text(screen, "deviceCycle"),
                 ComDeviceConfigViewController::formatTime(15999LL * 7530));
        // Sensor type 21: the second channel is a temperature.
        QVERIFY(!screen.selector("sensorType")->isHidden());
        // The "2" marks the second probe.
        QCOMPARE(text(screen, "humiMaxLabel"), QString("上限(温度)2"));
        QCOMPARE(screen.label("sensorImage")->property("imageName").toString(), QString("sensor1"));
        QVERIFY(enabled(screen, "alarmInterval"));
        QVERIFY(enabled(screen, "DailyExtremum"));
        QVERIFY(enabled(screen, "humiUpLimit"));
        // No message means every loaded value passes the screen's check.
        QVERIFY(!screen.validationMessage().has_value());

        const DeviceConfigPtr original = kiv3Config();
        // A new record that gets only the protocol version, because which fields genConfig writes
        // depends on it.
        DeviceConfig out;
        out.comProtolVer = original->comProtolVer;
        screen.genConfig(out);
        compareWritten(*original, out, true);

        // Encoding into the logger's own record changes that very object.
        const DeviceConfig* own = device->config().get();
        screen.textField("stationNO")->setText("18");
        QVERIFY(screen.genConfigIntoDevice());
        QCOMPARE(device->config().get(), own);
        QCOMPARE(device->config()->station, std::optional<int>(18));
        // A limit the fixture never set comes out as 300.
        QCOMPARE(device->config()->TempAlarmHigh3, std::optional<float>(300));
    }

    // The wheel over a selector the user has not picked scrolls the form and changes nothing.
    void wheelScrollsTheFormAndChangesNoSetting() {
        ComDeviceConfigViewController screen;
        screen.setDeviceList({logger<KIV3>(kiv3Config())});
        // A short window makes the form taller than the scroll area, so the scroll bar has a range
        // to move in.
        screen.resize(700, 300);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        auto* area = screen.findChild<QScrollArea*>(QStringLiteral("scrollView"));
        QVERIFY(area);
        QScrollBar* bar = area->verticalScrollBar();
        int turned = 0;
        for (QComboBox* popUp : area->widget()->findChildren<QComboBox*>()) {
            // Hidden or disabled selectors cannot take the wheel and are skipped.
            if (!popUp->isVisible() || !popUp->isEnabled()) continue;
            const QByteArray name = popUp->objectName().toLatin1();
            // Back at the top before each turn, so a value above 0 proves that this very turn
            // scrolled.
            bar->setValue(0);
            const QString before = wheel_turn::shownValue(popUp);
            wheel_turn::turn(popUp, -1);
            QCOMPARE(wheel_turn::shownValue(popUp), before);
            QVERIFY2(bar->value() > 0, name.constData());
            ++turned;
        }
        // A lower bound keeps the loop from passing with few or no selectors found.
        QVERIFY(turned >= 10);
        const DeviceConfigPtr original = kiv3Config();
        DeviceConfig out;
        out.comProtolVer = original->comProtolVer;
        // Reading back after every turn proves that no setting changed.
        screen.genConfig(out);
        compareWritten(*original, out, true);
    }

    void nerin2ConfigurationReadsBackEqual() {
        ComDeviceConfigViewController screen;
        auto device = logger<Nerin2>(nerin2Config());
        screen.setDeviceList({device});
        screen.loadViewIfNeeded();

        // No sensor row, no additional settings, no humidity, no daily extremum.
        QVERIFY(screen.selector("sensorType")->isHidden());
        QVERIFY(screen.label("sensorImage")->isHidden());
        for (const char* name :
             {"alarmInterval", "showTime", "IntervalShort", "storageMode", "DailyExtremum",
              "sensorType", "humiUpLimit", "humiLowLimit", "humiCalibration"})
            QVERIFY2(!enabled(screen, name), name);
        // The humidity limit of 300 is shown as an empty field.
        QCOMPARE(text(screen, "humiUpLimit"), QString());
        QCOMPARE(text(screen, "humiMaxLabel"), QString("上限(湿度)"));
        QCOMPARE(text(screen, "tempUpLimit"), QString("46.4"));
        // The option value equals the fixture's TempUnits code.
        QCOMPARE(option(screen, "tempUnit"), 0x13);
        QVERIFY(!screen.validationMessage().has_value());

        const DeviceConfigPtr original = nerin2Config();
        DeviceConfig out;
        out.comProtolVer = original->comProtolVer;
        screen.genConfig(out);
        compareWritten(*original, out, false);
        // The empty humidity fields of a logger without humidity encode as 0.
        QCOMPARE(out.HumiAlarmHigh, std::optional<float>(0));
        QCOMPARE(out.CalibrationHumi, std::optional<float>(0));
        // The protocol version of the record decides about the daily extremum.
        QVERIFY(!out.dailyExtremum.has_value());
    }

    void intervalAndAlarmToneSwitchTheirDependants() {
        ComDeviceConfigViewController screen;
        screen.setDeviceList({logger<KIV3>(kiv3Config())});
        screen.loadViewIfNeeded();

        // Emitting activated by hand is needed because setCurrentIndex alone emits only
        // currentIndexChanged, and the screen reacts to the user's choice. A QVERIFY failure
        // returns only from the lambda.
        auto choose = [&](const char* name, int value) {
            QComboBox* popUp = screen.selector(QLatin1String(name));
            const int index = popUp->findData(value);
            QVERIFY(index >= 0);
            popUp->setCurrentIndex(index);
            emit popUp->activated(index);
        };
        choose("intervalH", 0);
        choose("intervalM", 0);
        // A 40 s interval turns IntervalShort off and sets it to 0x31; 15999 × 40 = 639,960 s =
        // 604,800 (7 D) + 32,400 (9 H) + 2,760 (46 M).
        choose("intervalS", 40);
        QVERIFY(!enabled(screen, "IntervalShort"));
        QCOMPARE(option(screen, "IntervalShort"), 0x31);
        QCOMPARE(text(screen, "deviceCycle"), QString("7D 9H 46M 0S"));
        // 1 min 40 s turns IntervalShort back on.
        choose("intervalM", 1);
        QVERIFY(enabled(screen, "IntervalShort"));

        choose("alarm", 0x31);  // the serial loggers' two-way "off"
        QVERIFY(!enabled(screen, "alarmInterval"));
        choose("alarm", 0x13);
        QVERIFY(enabled(screen, "alarmInterval"));

        // Type 19 captions the second channel's calibration as humidity and picks the sensor2
        // image.
        choose("sensorType", 19);
        QCOMPARE(text(screen, "humiCapLabel"), QString("校正(湿度)"));
        QCOMPARE(screen.label("sensorImage")->property("imageName").toString(), QString("sensor2"));

        // A template without a protocol version: the daily extremum selector goes off, the serial
        // number stays, and the logger clock is left alone.
        DeviceConfig tmpl;
        tmpl.Interval = 5;  // no seconds option: shown as an extra item, read back as it is
        screen.loadConfig(tmpl);
        QVERIFY(!enabled(screen, "DailyExtremum"));
        QCOMPARE(text(screen, "serial"), QString("K3-0042"));
        // The template's unset station is shown as "0".
        QCOMPARE(text(screen, "stationNO"), QString("0"));
        QVERIFY(OptionPopUp::isOtherItem(screen.selector("intervalS"),
                                         screen.selector("intervalS")->currentIndex()));
        // The form keeps the raw 5 seconds, not a neighbouring option.
        QCOMPARE(screen.form().intervalS, 5);
        // Choosing "0" explicitly is a change of its own.
        choose("intervalS", 0);
        QCOMPARE(screen.form().intervalS, 0);
    }

    void aRefusedValueIsShownAsAnAlert() {
        RecordedAlerts recorded;
        ComDeviceConfigViewController screen;
        screen.setDeviceList({logger<KIV3>(kiv3Config())});
        screen.loadViewIfNeeded();

        // A valid configuration passes without any alert.
        QVERIFY(screen.checkConfig());
        QVERIFY(recorded.alerts.isEmpty());

        screen.textField("tempUpLimit")->setText("95");
        // 95 is outside the range, so the check fails and presents exactly one alert, with the
        // title, the message, one button and this screen as its controller.
        QVERIFY(!screen.checkConfig());
        QCOMPARE(recorded.alerts.size(), 1);
        QCOMPARE(recorded.alerts.front().title, QString("提示"));
        QCOMPARE(recorded.alerts.front().message, QString("温度上限不能超出-40℃~90℃"));
        QCOMPARE(recorded.alerts.front().buttons, QStringList{"确定"});
        QCOMPARE(recorded.alerts.front().controller, &screen);

        // The first refused value wins: an empty station comes before the limits.
        screen.textField("stationNO")->clear();
        QVERIFY(!screen.checkConfig());
        // Exactly one more alert shows that the check stops at the first refused value.
        QCOMPARE(recorded.alerts.size(), 2);
        QCOMPARE(recorded.alerts.back().message, QString("请输入站号"));
    }

    // A logger whose settings could not be read: the page says so instead of showing made-up
    // values, and saving them is off and refused if reached anyway.
    void unreadSettingsAreNotShownAndNotSaved() {
        RecordedAlerts recorded;
        ComDeviceConfigViewController screen;
        auto device = logger<KIV3>(kiv3Config());
        screen.setDeviceList({device});
        screen.loadViewIfNeeded();
        auto* notice = screen.findChild<QLabel*>(QStringLiteral("unreadNotice"));
        auto* save = screen.findChild<QPushButton*>(QStringLiteral("saveBtn"));
        QVERIFY(notice && save);
        QVERIFY(notice->isHidden());

        // An empty record marked as not decoded; setupView must run again to show that state.
        device->setConfig(std::make_shared<DeviceConfig>());
        device->setConfigDecoded(false);
        screen.setupView();
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), QString("无法读取记录仪的参数设置"));
        // Empty rather than default values.
        for (const char* name :
             {"serial", "deviceTime", "stationNO", "tempUpLimit", "tempLowLimit"})
            QCOMPARE(text(screen, name), QString());
        // -1 means no option is selected.
        QCOMPARE(screen.selector("startDelay")->currentIndex(), -1);
        QVERIFY(!save->isEnabled());
        QCOMPARE(save->toolTip(), QString("无法读取记录仪的参数设置"));
        // Even reached directly, saving presents the notice as an alert instead of writing.
        ConfigSaveFlow::saveConfig(screen);
        QCOMPARE(recorded.alerts.size(), 1);
        QCOMPARE(recorded.alerts.front().message, QString("无法读取记录仪的参数设置"));

        // Read at last: the page shows the logger's settings again.
        device->setConfig(kiv3Config());
        device->setConfigDecoded(true);
        // Setting up again after a successful read hides the notice and enables saving.
        screen.setupView();
        QVERIFY(notice->isHidden());
        QVERIFY(save->isEnabled());
        QCOMPARE(text(screen, "serial"), QString("K3-0042"));
        QCOMPARE(text(screen, "tempUpLimit"), QString("8.5"));
    }

    void clockFollowsTheLoggerTime() {
        ComDeviceConfigViewController screen;
        auto device = logger<Nerin2>(nerin2Config());
        screen.setDeviceList({device});
        // Counted before loading, so the one observer the screen adds can be seen.
        const int before = NotificationCenter::defaultCenter().observerCount();
        screen.loadViewIfNeeded();
        screen.setupView();  // a read later: still one observer
        // Loading plus a second setup still adds exactly one observer.
        QCOMPARE(NotificationCenter::defaultCenter().observerCount(), before + 1);

        tick(device);
        // A tick posted on the main thread updates the field before post returns.
        QCOMPARE(text(screen, "deviceTime"), UserDateFormat::format(clockAt(23, 59, 59)));
        std::thread worker([&] { tick(device); });
        worker.join();
        // A tick from another thread reaches the field later, so this comparison waits for the
        // value instead of checking once.
        QUILLMERE_TRY_COMPARE(
            text(screen, "deviceTime"),
            UserDateFormat::format(QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC)));

        // The shown time is the logger's, not the notification's object.
        NotificationCenter::defaultCenter().post(
            NotificationName::deviceTimeChange(device->identifier()), clockAt(1, 0, 0));
        // The field keeps midnight although a different time was posted, so the screen reads the
        // logger's record, not the notification's object.
        QCOMPARE(text(screen, "deviceTime"),
                 UserDateFormat::format(QDateTime(QDate(2026, 3, 3), QTime(0, 0), Qt::UTC)));
    }
};

int main(int argc, char** argv) {
    // Runs without a display unless a platform is already chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The expected texts are the Chinese ones, so the language is fixed.
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    // QStandardPaths test mode moves settings and data paths into test locations.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ComDeviceConfigViewControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ComDeviceConfigViewController_qtest.moc"
