// Saving the serial configuration screen against the simulated logger on a pseudo-terminal: an
// unchanged save leaves every setting as the logger had it, an edit changes only its own
// setting, codes no option lists are shown and kept, and texts the logger cannot store are
// refused before anything is sent.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "devices/DeviceConfig.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComLoggerSimulator.h"
#include "support/AlertRecording.h"
#include "support/ComTestModels.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

using Settings = ComLoggerSimulator::Settings;

// The names of the settings that differ (the logger's clock is not among the settings).
QStringList differences(const Settings& a, const Settings& b) {
    QStringList out;
#define COMPARE_SETTING(name) \
    if (a.name != b.name) out << QStringLiteral(#name)
    COMPARE_SETTING(station);
    COMPARE_SETTING(firmwareTenths);
    COMPARE_SETTING(intervalSeconds);
    COMPARE_SETTING(tempHighTenths);
    COMPARE_SETTING(tempLowTenths);
    COMPARE_SETTING(deviceStatus);
    COMPARE_SETTING(stopMode);
    COMPARE_SETTING(power);
    COMPARE_SETTING(travelDesc);
    COMPARE_SETTING(serial);
    COMPARE_SETTING(startDelay);
    COMPARE_SETTING(keyTone);
    COMPARE_SETTING(alarmTone);
    COMPARE_SETTING(tempUnits);
    COMPARE_SETTING(calibrationTempTenths);
    COMPARE_SETTING(humiHighTenths);
    COMPARE_SETTING(humiLowTenths);
    COMPARE_SETTING(calibrationHumiTenths);
    COMPARE_SETTING(storageMode);
    COMPARE_SETTING(sensorType);
    COMPARE_SETTING(intervalShortened);
    COMPARE_SETTING(timeShow);
    COMPARE_SETTING(warningInterval);
    COMPARE_SETTING(dailyExtremum);
#undef COMPARE_SETTING
    return out;
}

struct Family {
    const char* what;
    int code;
    // Settings an unchanged write sets on this family: none (the humidity limits a logger
    // without humidity holds go back as it sent them).
    QStringList alwaysSet;
};

}  // namespace

class ComDeviceConfigSaveTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QStringList alerts_;
    std::unique_ptr<ScopedComModels> models_;
    std::unique_ptr<ComLoggerSimulator> simulator_;
    ComDevicePtr logger_;

    // A simulator of the family's model holding codes the option lists do not have (a display
    // time of 0x31, an alarm repeat of 2), a logger object that read it, and a screen.
    std::unique_ptr<ComDeviceConfigViewController> open(const Family& family) {
        simulator_ = std::make_unique<ComLoggerSimulator>(family.code);
        Settings s = simulator_->settings();
        s.alarmTone = 0x13;
        s.timeShow = 0x31;
        s.warningInterval = 2;
        s.startDelay = 0x21;
        s.calibrationTempTenths = -3;
        simulator_->setSettings(s);
        QString error;
        if (!simulator_->start(&error)) qWarning() << error;
        logger_ = ComDevice::initWithCom({simulator_->slavePath()}, ComTiming::immediate());
        if (!logger_) return nullptr;
        logger_->setIsConnecting(true);
        simulator_->clearReceived();
        auto screen = std::make_unique<ComDeviceConfigViewController>();
        screen->setDeviceList({logger_});
        screen->loadViewIfNeeded();
        return screen;
    }

    const std::vector<Family>& families() const {
        static const std::vector<Family> list{
            {"with the additional block and humidity (Nerin-34)", 61, {}},
            {"without additional block or humidity (Nerin-2)", 40, {}},
        };
        return list;
    }

  private slots:
    void initTestCase() {
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds{0});
        models_ = std::make_unique<ScopedComModels>();
    }
    void cleanupTestCase() { models_.reset(); }
    void init() {
        alerts_.clear();
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanup() {
        // No write of this test may still talk to its logger, or answer into the next test.
        QUILLMERE_TRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);
        QCoreApplication::processEvents();
        ViewControllerHelper::setAlertPresenter({});
        logger_.reset();
        simulator_.reset();
    }

    void unchangedSaveLeavesEverySettingAsTheLoggerHadIt() {
        for (const Family& family : families()) {
            const auto screen = open(family);
            QVERIFY2(screen, family.what);
            const Settings before = simulator_->settings();
            alerts_.clear();
            ConfigSaveFlow::didSaveConfig(*screen);
            // The write runs on the logger's queue; its message follows on this thread.
            QUILLMERE_TRY_VERIFY(!alerts_.isEmpty());
            QCOMPARE(alerts_.value(0), QString("参数设置成功"));
            QCOMPARE(differences(before, simulator_->settings()), family.alwaysSet);
        }
    }

    void oneEditChangesOnlyItsSetting() {
        struct Edit {
            const char* what;
            std::function<void(ComDeviceConfigViewController&)> apply;
            QStringList changed;
        };
        const std::vector<Edit> edits{
            {"upper temperature limit",
             [](ComDeviceConfigViewController& s) { s.textField("tempUpLimit")->setText("31.5"); },
             {QStringLiteral("tempHighTenths")}},
            {"description",
             [](ComDeviceConfigViewController& s) { s.textField("travelDesc")->setText("Lot 9"); },
             {QStringLiteral("travelDesc")}},
            {"display time: picking a listed option replaces the kept code",
             [](ComDeviceConfigViewController& s) {
                 PopUpHelper::setSelectOption(s.selector("showTime"), 2);
             },
             {QStringLiteral("timeShow")}},
        };
        for (const Edit& edit : edits) {
            const auto screen = open(families().front());
            QVERIFY(screen);
            const Settings before = simulator_->settings();
            edit.apply(*screen);
            alerts_.clear();
            ConfigSaveFlow::didSaveConfig(*screen);
            // The write runs on the logger's queue; its message follows on this thread.
            QUILLMERE_TRY_VERIFY(!alerts_.isEmpty());
            QCOMPARE(alerts_.value(0), QString("参数设置成功"));
            QCOMPARE(differences(before, simulator_->settings()), edit.changed);
        }
    }

    void codesNoOptionListsAreShownAsExtraItems() {
        const auto screen = open(families().front());
        QVERIFY(screen);
        QCOMPARE(screen->selector("showTime")->currentText(), QString("其他 (0x31)"));
        QCOMPARE(screen->selector("alarmInterval")->currentText(), QString("其他 (0x02)"));
        QCOMPARE(screen->selector("alarm")->currentText(), QString("开启"));  // 0x13 is listed
        QCOMPARE(PopUpHelper::getSelectOption(screen->selector("showTime")), 0x31);
    }

    void textsTheLoggerCannotStoreAreRefusedAndNothingIsSent() {
        struct Case {
            QString text;
            const char* message;
        };
        const Case cases[] = {
            {QStringLiteral("冷链运输ABC"), "行程描述只能输入英文字母、数字、空格和半角符号"},
            {QStringLiteral("tab\there"), "行程描述只能输入英文字母、数字、空格和半角符号"},
            {QString(101, QLatin1Char('a')), "行程描述长度不能大于100"},
        };
        for (const Case& c : cases) {
            const auto screen = open(families().front());
            QVERIFY(screen);
            screen->textField("travelDesc")->setText(c.text);
            alerts_.clear();
            ConfigSaveFlow::saveConfig(*screen);
            QCOMPARE(alerts_, QStringList{QString::fromUtf8(c.message)});
            QVERIFY(simulator_->received().empty());
        }
        // The longest description the logger keeps passes.
        const auto screen = open(families().front());
        QVERIFY(screen);
        screen->textField("travelDesc")->setText(QString(100, QLatin1Char('~')));
        QCOMPARE(screen->validationMessage(), std::nullopt);
    }

    void tabOrderFollowsEachColumn() {
        ComDeviceConfigViewController screen;
        const QStringList expected{
            "stationNO",    "intervalH",      "intervalM",     "intervalS",       "startDelay",
            "keyTone",      "alarmInterval",  "IntervalShort", "DailyExtremum",   "travelDesc",
            "sensorType",   "tempUnit",       "keyStop",       "alarm",           "showTime",
            "storageMode",  "tempUpLimit",    "tempLowLimit",  "tempCalibration", "humiUpLimit",
            "humiLowLimit", "humiCalibration"};
        QWidget* w = screen.textField("stationNO");
        QStringList order;
        for (int i = 0; i < expected.size(); ++i) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w && w->focusPolicy() == Qt::NoFocus) w = w->nextInFocusChain();
        }
        QCOMPARE(order, expected);
    }
};

QTEST_MAIN(ComDeviceConfigSaveTest)
#include "ComDeviceConfigSave_qtest.moc"
