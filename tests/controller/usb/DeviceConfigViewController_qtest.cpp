// The USB configuration screen as a widget: a logger's configuration shown in the controls reads
// back equal, the per-model set-up, the edit handlers, and a failed check shown as an alert.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "controller/usb/DeviceConfigViewController.h"
#include "devices/usb/UsbModels.h"
#include "support/QtTestLanguage.h"
#include "support/WheelTurn.h"
#include "until/widgets/PageWheelGuard.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

using R = UsbAlarmRow;

namespace {

// A configuration every control can show: all values are items of the pop-ups.
std::shared_ptr<DeviceConfig> fullConfig(bool humidity) {
    // Every value here is one the screen's controls can show, so it comes back unchanged. Interval
    // is 2 h 5 min 30 s, which is 7530 s. StartDelay is 3 h 20 min, which is 12000 s. TimeZone and
    // TimeZoneMin are kept as codes.
    auto c = std::make_shared<DeviceConfig>();
    c->protolVer = 3;
    c->Serial = "A1234567";
    c->Power = 3;
    c->DeviceStatus = 1;
    c->Interval = 2 * 3600 + 5 * 60 + 30;
    c->StartMode = 1;
    c->StartDelay = 3 * 3600 + 20 * 60;
    c->TempUnits = 1;
    c->TimeZone = 21;
    c->TimeZoneMin = 30;
    c->MultiBoot = 1;
    c->LoopWhenFull = 1;
    c->TemporaryPDF = 1;
    c->LedFlashing = 1;
    c->PDFLanguage = 0;
    c->isPasswordEnable = 1;
    c->Password = "a1b2c3";
    c->StopMode = 1;
    c->TravelNum = "TR-9";
    c->TravelDesc = "Insulin lot 42";
    c->CalibrationTemp = -0.5f;
    // Without humidity, calibration is zero. The humidity limits below take 400 and -400, the same
    // values TempAlarmHigh3 and TempAlarmLow2 hold, and the humidity delay is 0.
    c->CalibrationHumi = humidity ? 2.5f : 0.0f;
    c->TempAlarmType = 2;
    c->TempAlarmHigh1 = 46.4f;
    c->TempAlarmHighDelay1 = 600;
    c->TH1Type = 1;
    c->TempAlarmLow1 = 35.6f;
    c->TempAlarmLowDelay1 = 3600 + 50;
    c->TempAlarmHigh2 = 50;
    c->TempAlarmHighDelay2 = 24 * 3600;
    c->TempAlarmHigh3 = 400;
    c->TempAlarmLow2 = -400;
    c->HumiAlarmHigh = humidity ? 75.0f : 400.0f;
    c->HumiAlarmLow = humidity ? 20.0f : -400.0f;
    c->HumiAlarmHighDelay = humidity ? 120 : 0;
    return c;
}

// The pointer is taken by value and moved into the logger, so the caller still points at the same
// DeviceConfig the logger holds. The tests compare the screen's output with that object.
template <class Model>
std::shared_ptr<Model> loggerWith(std::shared_ptr<DeviceConfig> config) {
    auto logger = std::make_shared<Model>();
    logger->setConfig(std::move(config));
    return logger;
}

}  // namespace

// Each test builds its own controller. Only failedCheckIsShownAsAnAlert installs an alert
// presenter, and it clears it again at its end.
class DeviceConfigViewControllerTest : public QObject {
    Q_OBJECT

  public:
    // QTEST_MAIN calls this before the application object exists. The screen's texts are therefore
    // the Chinese ones, and the expected strings below are written in Chinese.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    // QCOMPARE inside a helper returns from the helper and records the failure. The calling test
    // still runs its next line.
    static void compareLoadedAndEncoded(const DeviceConfig& in, const DeviceConfig& out) {
        QCOMPARE(out.Interval, in.Interval);
        QCOMPARE(out.StartMode, in.StartMode);
        QCOMPARE(out.StartDelay, in.StartDelay);
        QCOMPARE(out.TempUnits, in.TempUnits);
        QCOMPARE(out.TimeZone, in.TimeZone);
        QCOMPARE(out.TimeZoneMin, in.TimeZoneMin);
        QCOMPARE(out.MultiBoot, in.MultiBoot);
        QCOMPARE(out.LoopWhenFull, in.LoopWhenFull);
        QCOMPARE(out.TemporaryPDF, in.TemporaryPDF);
        QCOMPARE(out.LedFlashing, in.LedFlashing);
        QCOMPARE(out.PDFLanguage, in.PDFLanguage);
        QCOMPARE(out.StopMode, in.StopMode);
        QCOMPARE(out.TravelNum, in.TravelNum);
        QCOMPARE(out.TravelDesc, in.TravelDesc);
        QCOMPARE(out.CalibrationTemp, in.CalibrationTemp);
        QCOMPARE(out.CalibrationHumi, in.CalibrationHumi);
        QCOMPARE(out.TempAlarmType, in.TempAlarmType);
        // The alarm limits are compared directly through member pointers, one loop pass per field.
        for (auto f : {&DeviceConfig::TempAlarmHigh1, &DeviceConfig::TempAlarmHigh2,
                       &DeviceConfig::TempAlarmHigh3, &DeviceConfig::TempAlarmLow1,
                       &DeviceConfig::TempAlarmLow2, &DeviceConfig::HumiAlarmHigh,
                       &DeviceConfig::HumiAlarmLow})
            QCOMPARE(out.*f, in.*f);
        // These fields are read with value_or(0), so a field absent on one side and 0 on the other
        // counts as equal.
        for (auto f : {&DeviceConfig::TempAlarmHighDelay1, &DeviceConfig::TempAlarmLowDelay1,
                       &DeviceConfig::TempAlarmHighDelay2, &DeviceConfig::HumiAlarmHighDelay,
                       &DeviceConfig::TH1Type})
            QCOMPARE((out.*f).value_or(0), (in.*f).value_or(0));
        QCOMPARE(out.Serial, in.Serial);  // not edited, kept
        QCOMPARE(out.Power, in.Power);
    }

  private slots:
    // The report language shows the logger's code by its name at the first set-up and at every
    // later read alike, whether the screen was first shown before the read or after it, and a
    // save reads the code back unchanged.
    void reportLanguageIsShownAlikeAtEveryRead() {
        // One report-language code, the text the pop-up must show for it, and the number of items
        // the pop-up must hold.
        struct Case {
            int code;
            QString shown;
            int items;  // the Chinese-only list, plus the logger's code where it lacks it
        };
        // Code 0 is already in the one-item Chinese list, so the count stays 1. Codes 1 and 7 are
        // added as a second item, and 7 has no name, so it shows as 其他 (0x07).
        for (const Case& c : {Case{0, "中文", 1}, Case{1, "英文", 2}, Case{7, "其他 (0x07)", 2}}) {
            auto config = fullConfig(true);
            config->PDFLanguage = c.code;
            // Both orders are run: the view loaded before the first hand-over, and the view loaded
            // after setupView.
            for (const bool loadedFirst : {false, true}) {
                DeviceConfigViewController screen;
                if (loadedFirst) screen.loadViewIfNeeded();  // shown before any read
                screen.setDeviceList({loggerWith<Wexa477Q>(config)});
                screen.setupView();
                screen.loadViewIfNeeded();
                // Read 0 checks the first set-up. Its closing setupView hands the same config over
                // again, so read 1 checks a later read of an already shown screen.
                for (int read = 0; read < 2; ++read) {
                    const QString what = QString("code %1, loaded first %2, read %3")
                                             .arg(c.code)
                                             .arg(loadedFirst)
                                             .arg(read);
                    QComboBox* list = screen.popUp("PDFLanguage");
                    QVERIFY2(list->currentText() == c.shown, qPrintable(what));
                    QVERIFY2(list->count() == c.items, qPrintable(what));
                    // The form keeps the raw code even where the pop-up shows only a fallback
                    // name, as it does for 7.
                    QVERIFY2(screen.form().PDFLanguage == c.code, qPrintable(what));
                    screen.setDeviceList({loggerWith<Wexa477Q>(config)});
                    screen.setupView();  // the next read's hand-over
                }
            }
        }
        // A logger whose report has both languages offers both.
        auto config = fullConfig(false);
        // A Nerin41 report has both languages, so code 1 needs no added item and the list holds
        // exactly two.
        config->PDFLanguage = 1;
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Nerin41>(config)});
        screen.loadViewIfNeeded();
        QCOMPARE(screen.popUp("PDFLanguage")->count(), 2);
        QCOMPARE(screen.popUp("PDFLanguage")->currentText(), QString("英文"));
    }

    // Reading down the form with the wheel changes no setting: every pop-up and date box of the
    // page that the user has not picked passes the wheel on to the page, which scrolls, and a
    // save writes what the logger had.
    void wheelScrollsTheFormAndChangesNoSetting() {
        const auto config = fullConfig(true);
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Wexa477Q>(config)});
        // The 500-point height must leave the form taller than the scroll view. Otherwise the
        // bar->value() > 0 check below could not pass.
        screen.resize(900, 500);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        QScrollBar* bar = screen.scrollView()->verticalScrollBar();
        int turned = 0;
        // Every descendant of the scrolled page is visited. Only visible, enabled controls that
        // PageWheelGuard counts as wheel controls are turned.
        for (QWidget* control : screen.scrollView()->widget()->findChildren<QWidget*>()) {
            if (!PageWheelGuard::isWheelControl(control) || !control->isVisible() ||
                !control->isEnabled())
                continue;
            const QByteArray name = control->objectName().toLatin1();
            // The bar goes back to the top before each control, so this control's turn has to move
            // it on its own.
            bar->setValue(0);
            const QString before = wheel_turn::shownValue(control);
            // A turn of -1 must scroll the page down and leave the value alone. The turn of +1
            // then checks the opposite direction also leaves it.
            wheel_turn::turn(control, -1);
            QCOMPARE(wheel_turn::shownValue(control), before);
            QVERIFY2(bar->value() > 0, name.constData());
            wheel_turn::turn(control, 1);
            QCOMPARE(wheel_turn::shownValue(control), before);
            ++turned;
        }
        QVERIFY(turned >= 20);  // the start mode, the interval and every alarm delay among them
        QVERIFY(screen.popUp("StartMode")->isVisible());
        // After all the turning, the encoded config must still equal what the logger held.
        compareLoadedAndEncoded(*config, *screen.newConfig());
    }

    void humidityLoggerLoadsAndReadsBackEqual() {
        const auto config = fullConfig(true);
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Wexa477Q>(config)});
        screen.setupView();  // before the view loads: nothing is shown yet
        QCOMPARE(screen.textField("TripNo")->text(), QString());
        screen.loadViewIfNeeded();

        QCOMPARE(screen.textField("DeviceNo")->text(), QString("A1234567"));
        QCOMPARE(screen.textField("password")->text(), QString("a1b2c3"));
        QVERIFY(screen.textField("password")->isEnabled());
        QVERIFY(screen.AlarmMuli()->isChecked());
        QVERIFY(screen.alarmCheck(R::HH)->isEnabled());
        QVERIFY(screen.alarmCheck(R::H3)->isEnabled());  // H2 is on
        QVERIFY(!screen.alarmValue(R::L2)->isEnabled());
        QCOMPARE(screen.popUp("DelayH")->count(), 24);
        QCOMPARE(screen.popUp("H1H")->count(), 25);         // "Wexa" family: up to 24 h
        QCOMPARE(screen.popUp("showTime")->count(), 0);     // removed for this model
        QCOMPARE(screen.popUp("PDFLanguage")->count(), 1);  // Chinese-only report
        QVERIFY(screen.popUp("DelayH")->isEnabled());       // delayed start
        QVERIFY(!screen.StartTime()->isEnabled());
        QVERIFY(screen.popUp("LedFlashing")->isEnabled());  // protocol 3
        QVERIFY(!screen.popUp("AllowPause")->isEnabled());
        // The label shows 31999 records at 7530 s each, which is 240944470 s, formatted by the
        // same rule the screen uses.
        QCOMPARE(screen.LogCycleLabel()->text(),
                 UsbConfigRules::formatTime(int64_t(31999) * (2 * 3600 + 5 * 60 + 30)));
        QCOMPARE(screen.powerBox()->width(), 21);  // half the 40-point track, plus 1
        QVERIFY(!screen.extendedFieldsShown());
        // This is the height without extended fields. The extended model below gets 430.
        QCOMPARE(screen.infoHeightConstant(), 320);
        QVERIFY(screen.saveBtn()->isEnabled());

        const auto out = screen.newConfig();
        QVERIFY(out);
        compareLoadedAndEncoded(*config, *out);
        QCOMPARE(out->Password, QString("a1b2c3"));
        QCOMPARE(out->isPasswordEnable, 1);
        // Capaticy is not in fullConfig, so 32000 comes from the screen's handling of the Wexa477Q
        // model.
        QCOMPARE(out->Capaticy, 32000);
        QCOMPARE(screen.validationFailure(), std::nullopt);
    }

    void loggerWithoutHumidityLoadsAndReadsBackEqual() {
        const auto config = fullConfig(false);
        config->DeviceStatus = 7;  // a used single-use logger
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Nerin41U>(config)});
        screen.loadViewIfNeeded();

        QVERIFY(!screen.alarmCheck(R::HH)->isEnabled());
        QVERIFY(!screen.alarmCheck(R::HL)->isChecked());
        QVERIFY(!screen.textField("CalibrationHumi")->isEnabled());
        QCOMPARE(screen.textField("CalibrationHumi")->text(), QString());
        QVERIFY(!screen.checkBox("SetPassword")->isEnabled());  // no logger password
        QVERIFY(!screen.checkBox("SetPassword")->isChecked());
        QCOMPARE(screen.popUp("DelayH")->count(), 12);  // exact name in the half-day list
        QCOMPARE(screen.popUp("H1H")->count(), 25);     // name contains "Nerin-41"
        QCOMPARE(screen.popUp("RecordMode")->count(), 0);
        QVERIFY(!screen.popUp("RecordMode")->isEnabled());
        // On this used logger, saving and importing are both turned off.
        QVERIFY(!screen.saveBtn()->isEnabled());
        QVERIFY(!screen.impBtn()->isEnabled());

        const auto out = screen.newConfig();
        compareLoadedAndEncoded(*config, *out);
        QCOMPARE(out->Password, QString());
        QCOMPARE(out->isPasswordEnable, 0);

        // A later read of a fresh logger does not enable the buttons again.
        const auto fresh = fullConfig(false);
        screen.setDeviceList({loggerWith<Nerin41U>(fresh)});
        screen.setupView();
        QVERIFY(!screen.saveBtn()->isEnabled());
    }

    void extendedModelShowsItsFields() {
        auto config = fullConfig(true);
        // The model code selects the extended fields. It is passed to genConfig unchanged through
        // the copy below.
        config->mode = 0xD008;
        config->deviceName = "Freezer 2";
        config->TProbeType = 1;
        config->backLightTimeShow = 1;
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<KIV_6Y>(config)});
        screen.loadViewIfNeeded();
        QVERIFY(screen.extendedFieldsShown());
        QCOMPARE(screen.infoHeightConstant(), 430);
        QVERIFY(screen.popUp("ProbeType")->isEnabled());
        QCOMPARE(screen.popUp("ProbeType")->itemText(1), QString("外置传感器"));
        QCOMPARE(screen.textField("recordNameTF")->text(), QString("Freezer 2"));
        // Encoded in place (the save flow's way): the model code selects the extended fields.
        auto out = std::make_shared<DeviceConfig>(*config);
        screen.genConfig(*out);
        QCOMPARE(out->deviceName, QString("Freezer 2"));
        QCOMPARE(out->TProbeType, 1);
        QCOMPARE(out->HProbeType, 1);
        QCOMPARE(out->backLightTimeShow, 1);
    }

    void userEditsFollowTheRules() {
        auto config = fullConfig(true);
        // Type 0 opens the screen on the no-alarm choice.
        config->TempAlarmType = 0;
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Wexa477Q>(config)});
        screen.resize(900, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QVERIFY(screen.AlarmNo()->isChecked());
        QVERIFY(!screen.alarmCheck(R::H1)->isChecked());  // the no-alarm choice clears rows
        QCOMPARE(screen.alarmValue(R::H1)->text(), QString());

        screen.AlarmMuli()->click();
        QVERIFY(!screen.AlarmNo()->isChecked());
        QVERIFY(screen.alarmCheck(R::H1)->isEnabled());
        // H2 stays disabled until H1 is checked. Checking H1 also checks its paired L1.
        QVERIFY(!screen.alarmCheck(R::H2)->isEnabled());
        screen.alarmCheck(R::H1)->click();
        QVERIFY(screen.alarmCheck(R::L1)->isChecked());  // paired
        QVERIFY(screen.alarmCheck(R::H2)->isEnabled());
        QVERIFY(screen.alarmValue(R::L1)->isEnabled());
        screen.alarmCheck(R::H2)->click();
        screen.alarmValue(R::H2)->setText("12");
        screen.alarmCheck(R::L1)->click();  // unchecking L1 unchecks H1 and its chain
        QVERIFY(!screen.alarmCheck(R::H1)->isChecked());
        QVERIFY(!screen.alarmCheck(R::H2)->isChecked());
        QVERIFY(!screen.alarmCheck(R::H2)->isEnabled());
        QCOMPARE(screen.alarmValue(R::H2)->text(), QString());

        // The record-cycle choice takes its interval from the capacity table.
        screen.radio2()->click();
        QVERIFY(!screen.radio1()->isChecked());
        QVERIFY(!screen.popUp("IntervalM")->isEnabled());
        QComboBox* days = screen.popUp("LogCycleDay");
        // setCurrentIndex does not emit activated, and the screen's handler is tied to activated.
        // So the signal is emitted by hand, as a user's pick would emit it.
        days->setCurrentIndex(days->findData(90));
        emit days->activated(days->currentIndex());
        QCOMPARE(PopUpHelper::getSelectOption(screen.popUp("IntervalM")), 5);
        // 25921 is 90 × 24 × 60 / 5 + 1, which ties the capacity to the 90 days and the interval
        // option 5 read above.
        QCOMPARE(screen.newConfig()->Capaticy, 25921);

        screen.checkBox("SetPassword")->click();  // off: the field empties
        QCOMPARE(screen.textField("password")->text(), QString());
        QVERIFY(!screen.textField("password")->isEnabled());
    }

    void noAlarmCanBeChosenByClickAndBySpace() {
        // A temperature-only logger with its one row pair on: "No alarm" is the way to switch
        // its alarms off, by mouse or keyboard, and the two choices never are both on.
        const auto config = fullConfig(false);
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Nerin41U>(config)});
        screen.resize(900, 700);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        // TempAlarmType 2 in fullConfig opens the screen on multiple alarms.
        QVERIFY(screen.AlarmMuli()->isChecked());

        // A real mouse click goes through the button's event handling, unlike click(), and it must
        // still clear and disable the rows.
        QTest::mouseClick(screen.AlarmNo(), Qt::LeftButton);
        QVERIFY(screen.AlarmNo()->isChecked());
        QVERIFY(!screen.AlarmMuli()->isChecked());
        QVERIFY(!screen.alarmCheck(R::H1)->isChecked());
        QVERIFY(!screen.alarmCheck(R::H1)->isEnabled());
        QCOMPARE(screen.newConfig()->TempAlarmType, 0);

        screen.AlarmMuli()->setFocus();
        // Space toggles a focused button. Focus is set first because keyClick sends the key to the
        // widget, but the button acts only while it holds focus.
        QTest::keyClick(screen.AlarmMuli(), Qt::Key_Space);
        QVERIFY(screen.AlarmMuli()->isChecked());
        QVERIFY(!screen.AlarmNo()->isChecked());
        screen.AlarmNo()->setFocus();
        QTest::keyClick(screen.AlarmNo(), Qt::Key_Space);
        QVERIFY(screen.AlarmNo()->isChecked());
        QVERIFY(!screen.AlarmMuli()->isChecked());
        // Switching back and forth this way leaves the form passing its check.
        QCOMPARE(screen.validationFailure(), std::nullopt);
    }

    void changingTheUnitConvertsTheLimitsShown() {
        auto config = fullConfig(true);
        config->TempUnits = 0;
        config->TempAlarmHigh1 = 30.0f;
        config->TempAlarmLow1 = -10.0f;
        config->CalibrationTemp = 1.0f;
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Wexa477Q>(config)});
        screen.loadViewIfNeeded();
        QComboBox* unit = screen.popUp("TempUnit");
        // Celsius to Fahrenheit: 30 becomes 30 × 9/5 + 32 = 86 and -10 becomes 14. The calibration
        // offset is only scaled, 1.0 × 9/5 = 1.8. activated is emitted for the same reason as on
        // the day pop-up.
        unit->setCurrentIndex(unit->findData(1));
        emit unit->activated(unit->currentIndex());
        QCOMPARE(screen.alarmValue(R::H1)->text(), QString("86"));
        QCOMPARE(screen.alarmValue(R::L1)->text(), QString("14"));
        QCOMPARE(screen.textField("CalibrationTemp")->text(), QString("1.8"));
        const auto out = screen.newConfig();
        QCOMPARE(out->TempUnits, 1);
        // The converted value is what gets encoded, not the Celsius value the logger held.
        QCOMPARE(out->TempAlarmHigh1, 86.0f);
    }

    void failedCheckIsShownAsAnAlert() {
        QList<ViewControllerHelper::AlertRequest> shown;
        // The presenter records each request and answers with the first button, so any code
        // waiting on the alert's completion goes on.
        ViewControllerHelper::setAlertPresenter(
            [&](const ViewControllerHelper::AlertRequest& request,
                ViewControllerHelper::CompletionHandler respond) {
                shown << request;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
        DeviceConfigViewController screen;
        screen.setDeviceList({loggerWith<Wexa477Q>(fullConfig(true))});
        screen.loadViewIfNeeded();
        // An unedited full config passes with no alert.
        QVERIFY(screen.checkConfig());
        QVERIFY(shown.isEmpty());

        // Eight characters in the trip number is over the limit of seven named in the message.
        screen.textField("TripNo")->setText("12345678");
        screen.textField("TripDesc")->setText("a（b");
        QVERIFY(!screen.checkConfig());
        // Two fields are wrong but only one alert is shown, naming the trip number. So checkConfig
        // reports the first failure it meets and stops.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].controller, &screen);
        QCOMPARE(shown[0].title, QString("提示"));
        QCOMPARE(shown[0].message, QString("行程编码长度不能大于7"));
        // The presenter captures the local list by reference, so it is cleared before that list
        // goes out of scope.
        ViewControllerHelper::setAlertPresenter({});
    }
};

// This creates the application, calls initMain first, then runs each private slot as one test.
QTEST_MAIN(DeviceConfigViewControllerTest)
#include "DeviceConfigViewController_qtest.moc"
