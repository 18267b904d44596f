// Saving the USB configuration screen against the simulated logger: what the logger receives is
// exactly what it sent, except the clock and the fields every write sets, and an edit changes
// only its own field. Texts the logger cannot store are refused before anything is written.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <set>

#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/configuration/OptionPopUp.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "devices/DeviceConfig.h"
#include "devices/usb/HidPacket.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModels.h"
#include "support/AlertRecording.h"
#include "support/QtTestLanguage.h"
#include "until/widgets/PopUpHelper.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace usbfixture;

namespace {

// Byte ranges [first, last] of the written block.
using Ranges = std::vector<std::pair<int, int>>;

// Bytes every write sets whatever the screen shows: the configuration time (the clock of the
// moment of writing) and the after-stop count, which the normal layout sends as 0 and the
// KIV_6Y layout takes back with its halves at 0x4a and 0x5c instead of where it reports them.
const Ranges kNormalAlwaysSet{{0x28, 0x2e}, {0x4a, 0x4b}};
const Ranges kKiv6yAlwaysSet{{0x28, 0x2e}, {0x4a, 0x4b}, {0x5c, 0x5d}};

bool inRanges(int offset, const Ranges& ranges) {
    for (const auto& [first, last] : ranges) {
        if (offset >= first && offset <= last) return true;
    }
    return false;
}

// The offsets of the written part that differ.
std::set<int> changedBytes(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
    std::set<int> changed;
    for (int i = 0; i < int(kConfigWriteSize); ++i) {
        if (before[std::size_t(i)] != after[std::size_t(i)]) changed.insert(i);
    }
    return changed;
}

QString describe(const std::set<int>& offsets) {
    QStringList out;
    for (int o : offsets) out << QStringLiteral("0x%1").arg(o, 2, 16, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

struct Family {
    const char* what;
    std::function<std::shared_ptr<UsbDevice>()> make;
    std::vector<uint8_t> block;
    Ranges alwaysSet;
};

// A normal-layout temperature and humidity logger with values the screen cannot all show: a
// stop mode with the software stop on, a display time on a model whose list is removed, a
// recorded capacity other than the model's, a start delay that is not whole minutes, an LED
// option on a protocol that does not carry it, status and reserved bits, set-point slots.
std::vector<uint8_t> normalHumidityBlock() {
    UsbConfigFields f;
    f.travelNum = "TRIP-42";
    f.stopMode = 3;
    f.timeShow = 3;
    f.capacity = 25921;
    f.startDelaySeconds = 1830;
    f.deviceStatus = 0x12;  // includes the CSV bit
    f.tempSetPoints[2] = {1, 12.5, 600};
    auto block = buildUsbConfigBlock(f);
    putU8(block, 0x1e, 0x03);  // product properties
    putU8(block, 0x7e, 0x5a);  // bytes no field covers
    putU8(block, 0x90, 0xa5);
    return block;
}

// A temperature-only logger of protocol 0 whose model switches a row off with 400: the block
// as an earlier write left it (humidity fields off, lower limits in sign and magnitude).
std::vector<uint8_t> temperatureOnlyBlock() {
    UsbConfigFields f;
    f.travelNum = "TRIP-42";
    f.protocolByte = 0x21;
    f.tempAlarmHigh3 = 300;
    f.tempAlarmLow2 = -300;
    f.humiAlarmHighDelay = 0;
    f.humiAlarmLowDelay = 0;
    f.hhType = 0;
    f.hlType = 0;
    f.timeZone = 27;  // a zone code the list does not have
    auto block = buildUsbConfigBlock(f);
    putSignMagnitudeTenths(block, 0x70, 300);
    putSignMagnitudeTenths(block, 0x72, -300);
    return block;
}

std::vector<uint8_t> kiv6yBlock() {
    UsbConfigFields f;
    f.travelNum = "TRIP-42";
    f.mode = kKIV6YMode;
    f.deviceName = "KIV-6.";
    f.numberAfterStop = 5;
    f.backLightTimeShow = 0x0e;  // bits 5-7 are kept, bit 4 is the option
    f.warningInterval = 2;       // not in the interval list
    f.alarmTone = 9;             // not in the tone list
    f.probeBit = 1;
    return buildUsbConfigBlock(f);
}

template <class Model>
std::function<std::shared_ptr<UsbDevice>()> model() {
    return [] { return std::make_shared<Model>(); };
}

}  // namespace

class DeviceConfigSaveTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QStringList alerts_;
    std::shared_ptr<UsbLoggerSimulator> simulator_;
    std::shared_ptr<UsbDevice> logger_;

    // A logger of `family` connected to a fresh simulator and read, and a screen showing it.
    std::unique_ptr<DeviceConfigViewController> open(const Family& family) {
        simulator_ = std::make_shared<UsbLoggerSimulator>(
            family.block, buildUsbStatisticsBlock(UsbStatisticsFields{}));
        logger_ = family.make();
        logger_->setTiming(UsbTiming::immediate(std::chrono::milliseconds{200}));
        logger_->attachTransport(simulator_->connect());
        if (!logger_->readSetting()) return nullptr;
        logger_->setIsConnecting(true);
        auto screen = std::make_unique<DeviceConfigViewController>();
        screen->setDeviceList({logger_});
        screen->loadViewIfNeeded();
        return screen;
    }

    std::vector<Family> families() const {
        return {
            {"normal layout, humidity", model<Wexa477Q>(), normalHumidityBlock(), kNormalAlwaysSet},
            {"normal layout, temperature only", model<DavOn3Wvx>(), temperatureOnlyBlock(),
             kNormalAlwaysSet},
            {"KIV_6Y layout", model<KIV_6Y>(), kiv6yBlock(), kKiv6yAlwaysSet}};
    }

    // The save's write step (the confirmation answered), the message it showed.
    QString save(DeviceConfigViewController& screen) {
        alerts_.clear();
        ConfigSaveFlow::didSaveConfig(screen);
        return alerts_.value(0);
    }

  private slots:
    void init() { ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_)); }
    void cleanup() { ViewControllerHelper::setAlertPresenter({}); }

    void unchangedSaveWritesBackWhatTheLoggerSent() {
        for (const Family& family : families()) {
            const auto screen = open(family);
            QVERIFY2(screen, family.what);
            const std::vector<uint8_t> before = simulator_->configBlock();
            QCOMPARE(save(*screen), QString("参数设置成功"));
            const auto changed = changedBytes(before, simulator_->configBlock());
            for (int offset : changed) {
                QVERIFY2(inRanges(offset, family.alwaysSet),
                         qPrintable(QStringLiteral("%1: %2").arg(family.what, describe(changed))));
            }
            QVERIFY2(changed.count(0x28), "the clock is set");
        }
    }

    void oneEditChangesOnlyItsField() {
        struct Edit {
            const char* what;
            std::function<void(DeviceConfigViewController&)> apply;
            Ranges field;
        };
        const std::vector<Edit> edits{
            {"first upper limit",
             [](DeviceConfigViewController& s) {
                 s.alarmValue(UsbAlarmRow::H1)->setText(QStringLiteral("9.5"));
             },
             {{0x54, 0x55}}},
            {"trip number",
             [](DeviceConfigViewController& s) { s.textField("TripNo")->setText("T-77"); },
             {{0x10, 0x1c}}},
            {"interval (the record time follows, the capacity stays)",
             [](DeviceConfigViewController& s) {
                 PopUpHelper::setSelectOption(s.popUp("IntervalM"), 7);
                 s.selectInterval();
             },
             {{0x4c, 0x4d}}},
            {"temperature unit",
             [](DeviceConfigViewController& s) {
                 PopUpHelper::setSelectOption(s.popUp("TempUnit"), 1);
             },
             {{0x21, 0x21}}},
        };
        const Family family = families().front();
        for (const Edit& edit : edits) {
            const auto screen = open(family);
            QVERIFY(screen);
            const std::vector<uint8_t> before = simulator_->configBlock();
            edit.apply(*screen);
            QCOMPARE(save(*screen), QString("参数设置成功"));
            const auto changed = changedBytes(before, simulator_->configBlock());
            bool fieldChanged = false;
            for (int offset : changed) {
                const bool own = inRanges(offset, edit.field);
                fieldChanged = fieldChanged || own;
                QVERIFY2(own || inRanges(offset, family.alwaysSet),
                         qPrintable(QStringLiteral("%1: %2").arg(edit.what, describe(changed))));
            }
            QVERIFY2(fieldChanged, edit.what);
        }
    }

    void loggerLeavingTheBusIsReportedAsSentNotAsTaken() {
        // A logger that leaves the bus to apply sends no reply and cannot be read back: the
        // settings were sent, so the user is asked to reconnect, and the screen and the logger
        // keep the new values. One that stays and did not take them is a failure.
        struct Case {
            const char* what;
            bool leaves;
            QString message;
            QString tripAfter;
        };
        const Case cases[] = {
            {"leaves the bus after applying", true,
             QStringLiteral("参数已发送，记录仪已断开连接。请重新连接记录仪以检查参数。"),
             QStringLiteral("T-77")},
            {"stays, apply unanswered and not taken", false,
             QStringLiteral(
                 "参数设置失败\n记录仪未接受以下设置:行程编码\n记录仪当前的设置已重新读取。"),
             QStringLiteral("TRIP-42")},
        };
        for (const Case& c : cases) {
            const auto screen = open(families().front());
            QVERIFY(screen);
            screen->textField("TripNo")->setText(QStringLiteral("T-77"));
            if (c.leaves) {
                // The save first reads the settings again (nine chunks, twice: they were read
                // moments before, and a late copy of one of those replies names its chunk as
                // well as the answer now), then writes six chunks and the apply.
                simulator_->setUnplugAfterExchanges(2 * 9 + 7);
            } else {
                simulator_->addFault({UsbLoggerSimulator::Fault::NoReply, HidPacket::kControl,
                                      UsbLoggerSimulator::kAnyChunk});
            }
            QCOMPARE(save(*screen), c.message);
            QCOMPARE(logger_->config()->TravelNum.value_or(QString()), c.tripAfter);
            QCOMPARE(screen->textField("TripNo")->text(), QStringLiteral("T-77"));
        }
    }

    void codesNoOptionListsAreShownAndKept() {
        const auto screen = open(families()[2]);
        QVERIFY(screen);
        QComboBox* tone = screen->popUp("voiceAlarmPopButton");
        QCOMPARE(tone->currentText(), QString("其他 (0x09)"));
        QVERIFY(OptionPopUp::isOtherItem(tone, tone->currentIndex()));
        QCOMPARE(PopUpHelper::getSelectOption(screen->popUp("voiceAlarmTimeIntervalPopButton")), 2);

        // Picking a listed option writes it; the extra item stays offered until the next load.
        PopUpHelper::setSelectOption(tone, 1);
        QCOMPARE(save(*screen), QString("参数设置成功"));
        QCOMPARE(simulator_->configBlock()[0x7c], uint8_t(1));
        QCOMPARE(simulator_->configBlock()[0x7d], uint8_t(2));
        QVERIFY(tone->findData(9) >= 0);

        // A new load shows only the codes it loads.
        logger_->readSetting();
        screen->setupView();
        QCOMPARE(tone->findData(9), -1);
        QCOMPARE(tone->currentText(), tone->itemText(tone->findData(1)));
    }

    void choicesAModelDoesNotHaveGetNoExtraItem() {
        // The display time of this model is removed: its empty list stays empty, and the code
        // the logger holds goes back unchanged (checked by the round trip).
        const auto screen = open(families().front());
        QVERIFY(screen);
        QCOMPARE(screen->popUp("showTime")->count(), 0);
        QComboBox* zone = screen->popUp("TimeZone");
        QCOMPARE(zone->count(), 24);
    }

    void offRowsOfATemplateStayOff() {
        // A template of a model that switches rows off with 400 while its limit is 300.
        const auto screen = open(families()[1]);
        QVERIFY(screen);
        DeviceConfig loaded = *logger_->config();
        loaded.TempAlarmHigh2 = 400;
        loaded.TempAlarmLow2 = -400;
        screen->loadConfig(loaded);
        QVERIFY(!screen->alarmCheck(UsbAlarmRow::H2)->isChecked());
        QVERIFY(!screen->alarmCheck(UsbAlarmRow::L2)->isChecked());
        QCOMPARE(screen->validationFailure(), std::nullopt);
    }

    void textsTheLoggerCannotStoreAreRefusedAndNothingIsWritten() {
        struct Case {
            const char* field;
            QString text;
            const char* message;
        };
        const Case cases[] = {
            {"TripDesc", QStringLiteral("冷链运输ABC"),
             "行程描述只能输入英文字母、数字、空格和半角符号"},
            {"TripNo", QStringLiteral("运输1"), "行程编码只能输入英文字母、数字、空格和半角符号"},
            {"password", QStringLiteral("密码1234"), "密码只能输入英文字母、数字、空格和半角符号"},
            {"TripNo", QStringLiteral("12345678"), "行程编码长度不能大于7"},
            {"TripDesc", QString(100, QLatin1Char('a')), "行程描述长度不能大于99"},
            {"password", QStringLiteral("12345"), "请输入6位密码"},
        };
        const Family family = families().front();
        for (const Case& c : cases) {
            const auto screen = open(family);
            QVERIFY(screen);
            screen->checkBox("SetPassword")->setChecked(true);
            screen->setPassowrdEnabled();
            screen->textField(QString::fromLatin1(c.field))->setText(c.text);
            simulator_->clearRequests();
            alerts_.clear();
            ConfigSaveFlow::saveConfig(*screen);
            QCOMPARE(alerts_, QStringList{QString::fromUtf8(c.message)});
            QVERIFY2(simulator_->requests().empty(), c.message);
        }
    }

    void passwordIsMaskedUntilShown() {
        const auto screen = open(families().front());
        QVERIFY(screen);
        QLineEdit* password = screen->textField("password");
        QCOMPARE(password->text(), QString("135790"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        screen->checkBox("showPassword")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Normal);
        screen->checkBox("showPassword")->click();
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void ledFlashingIsEditableOnlyOnModelsThatHaveIt() {
        // Protocol 3 carries the option, but this model has no LED to flash.
        std::vector<uint8_t> block = temperatureOnlyBlock();
        putU8(block, 0x95, 0x35);
        const auto screen =
            open({"protocol 3, no LED option", model<DavOn3Wvx>(), block, kNormalAlwaysSet});
        QVERIFY(screen);
        QVERIFY(!screen->popUp("LedFlashing")->isEnabled());
        logger_->readSetting();
        screen->setupView();  // a re-read does not enable it either
        QVERIFY(!screen->popUp("LedFlashing")->isEnabled());
    }

    void alarmTypeListsAreWideEnoughForTheirItems() {
        const auto screen = open(families().front());
        QVERIFY(screen);
        QComboBox* type = screen->popUp("H1Type");
        const QFontMetrics metrics(type->font());
        for (int i = 0; i < type->count(); ++i)
            QVERIFY(type->minimumWidth() > metrics.horizontalAdvance(type->itemText(i)));
    }
};

QTEST_MAIN(DeviceConfigSaveTest)
#include "DeviceConfigSave_qtest.moc"
