// A template changes only what it should, on every model pair, through the screens as the
// program runs them: each model's screen exports a template of a logger holding random settings;
// each model's screen then imports every template over a logger holding other random settings
// and saves. Whatever the logger receives outside the settings both models have and the target
// offers is what it held before (USB: bit for bit of the block; serial: setting for setting of
// the simulated logger), and every setting of the template that was left out is named.
//
// The cases are drawn from a fixed seed; QUILLMERE_TEMPLATE_SEED replays or varies it, and every
// failure names the seed and the pair.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <random>
#include <variant>

#include "base/ArchiveClassRegistry.h"
#include "base/StringHelper.h"
#include "controller/com/ComDeviceConfigViewController.h"
#include "controller/common/configuration/ConfigSaveFlow.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "controller/common/templates/TemplateSettings.h"
#include "controller/usb/DeviceConfigViewController.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "devices/UsbConfigCodec.h"
#include "devices/com/ComDevice.h"
#include "devices/com/ComJobQueue.h"
#include "devices/com/ComLoggerSimulator.h"
#include "devices/com/ComModels.h"
#include "devices/usb/UsbBlockBuilder.h"
#include "devices/usb/UsbLoggerSimulator.h"
#include "devices/usb/UsbModels.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;

namespace {

using C = DeviceConfig;

// ---- which bytes a setting writes (USB), found from the codec by changing its fields ----

using Member = std::variant<std::optional<int> C::*, std::optional<float> C::*,
                            std::optional<QString> C::*, std::optional<QDateTime> C::*>;

std::vector<Member> usbMembers(const QString& key) {
    static const std::map<QString, std::vector<Member>> table{
        {"TravelNum", {&C::TravelNum}},
        {"TravelDesc", {&C::TravelDesc}},
        {"Interval", {&C::Interval}},
        {"TempUnits", {&C::TempUnits}},
        {"ProbeType", {&C::TProbeType, &C::HProbeType}},
        {"CalibrationTemp", {&C::CalibrationTemp}},
        {"CalibrationHumi", {&C::CalibrationHumi}},
        {"LoopWhenFull", {&C::LoopWhenFull}},
        {"MultiBoot", {&C::MultiBoot}},
        {"TemporaryPDF", {&C::TemporaryPDF}},
        {"PDFLanguage", {&C::PDFLanguage}},
        {"AllowPause", {&C::AllowPause}},
        {"LedFlashing", {&C::LedFlashing}},
        {"TimeShow", {&C::TimeShow}},
        // Mode, delay, time and zone are one setting.
        {"Start", {&C::StartMode, &C::StartDelay, &C::StartTime, &C::TimeZone, &C::TimeZoneMin}},
        {"TempAlarms",
         {&C::TempAlarmType, &C::HumiAlarmType, &C::TempAlarmHigh1, &C::TempAlarmHigh2,
          &C::TempAlarmHigh3, &C::TempAlarmLow1, &C::TempAlarmLow2, &C::TempAlarmHighDelay1,
          &C::TempAlarmHighDelay2, &C::TempAlarmHighDelay3, &C::TempAlarmLowDelay1,
          &C::TempAlarmLowDelay2, &C::TH1Type, &C::TH2Type, &C::TH3Type, &C::TL1Type, &C::TL2Type}},
        {"HumiAlarms",
         {&C::HumiAlarmHigh, &C::HumiAlarmLow, &C::HumiAlarmHighDelay, &C::HumiAlarmLowDelay,
          &C::HHType, &C::HLType}},
        {"Password", {&C::isPasswordEnable, &C::Password}},
        {"BackLight", {&C::backLightTimeShow}},
        {"KeyTone", {&C::KeyTone}},
        {"Alarmtone", {&C::Alarmtone}},
        {"WarningInterval", {&C::WarningInterval}},
        {"IntervalShortened", {&C::IntervalShortened}},
    };
    const auto it = table.find(key);
    return it == table.end() ? std::vector<Member>{} : it->second;
}

// The bits of the written part that `change` moves, over the block the logger holds (with
// `wholeBytes`, every bit of a byte it moves: texts and dates, whose values cannot be made to
// cover every bit).
void markChanged(std::vector<uint8_t>& mask, const std::vector<uint8_t>& block, bool humidity,
                 const std::function<void(C&)>& change, bool wholeBytes = false) {
    auto config = UsbConfigCodec::initWithBuf(block, humidity);
    change(*config);
    std::vector<uint8_t> written = block;
    UsbConfigCodec::toBuf(*config, written, humidity);
    for (std::size_t i = 0; i < usbfixture::kConfigWriteSize; ++i) {
        const auto moved = uint8_t(written[i] ^ block[i]);
        mask[i] |= wholeBytes && moved ? uint8_t(0xff) : moved;
    }
}

std::vector<uint8_t> allowedBits(const std::vector<uint8_t>& block, bool humidity,
                                 const QSet<QString>& keys) {
    std::vector<uint8_t> mask(usbfixture::kConfigWriteSize, 0);
    for (const QString& key : keys) {
        if (key == QLatin1String("StopByButton")) {  // the stop button's bit only
            markChanged(mask, block, humidity,
                        [](C& c) { c.StopMode = c.StopMode.value_or(0) ^ 1; });
            continue;
        }
        for (const Member& m : usbMembers(key)) {
            std::visit(
                [&](auto member) {
                    using T = typename std::remove_reference_t<decltype(C().*member)>::value_type;
                    std::vector<T> values;
                    if constexpr (std::is_same_v<T, int>) {
                        values = {0,      1,      2,      3,          5,      7,      0xf,
                                  0x1f,   0x3f,   0x7f,   0xff,       0x5555, 0xaaaa, 0x7fff,
                                  0xffff, 655350, 327670, 0x7fffffff, -1,     -32768};
                    } else if constexpr (std::is_same_v<T, float>) {
                        values = {0.0f,     0.1f,    -0.1f,    99.9f,  -99.9f, 3276.7f,
                                  -3276.7f, 1638.3f, -1638.3f, 819.1f, -819.1f};
                    } else if constexpr (std::is_same_v<T, QString>) {
                        values = {QString(), QString(120, QLatin1Char('Z')),
                                  QString(120, QLatin1Char('y'))};
                    } else {
                        // Two Mondays and a Wednesday: the weekday has a byte of its own.
                        values = {QDateTime(QDate(2099, 12, 28), QTime(23, 59, 59)),
                                  QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0)),
                                  QDateTime(QDate(2050, 6, 15), QTime(12, 30, 30))};
                    }
                    constexpr bool whole =
                        std::is_same_v<T, QString> || std::is_same_v<T, QDateTime>;
                    for (const T& v : values)
                        markChanged(
                            mask, block, humidity, [&](C& c) { c.*member = v; }, whole);
                },
                m);
        }
    }
    // What every write sets: the configuration time (the clock of the moment) and the
    // after-stop count (the KIV_6Y layout takes its halves back elsewhere).
    for (std::size_t i = 0x28; i <= 0x2e; ++i) mask[i] = 0xff;
    for (std::size_t i : {0x4a, 0x4b, 0x5c, 0x5d}) mask[i] = 0xff;
    return mask;
}

// ---- the serial settings a setting writes ----

QStringList comSettingsOf(const QString& key) {
    static const std::map<QString, QStringList> table{
        {"TravelDesc", {"travelDesc"}},
        // Below one minute the shortened interval is switched off with it.
        {"Interval", {"intervalSeconds", "intervalShortened"}},
        {"StopByButton", {"stopMode"}},
        {"StartDelay", {"startDelay"}},
        {"TempUnits", {"tempUnits"}},
        {"Alarmtone", {"alarmTone"}},
        {"KeyTone", {"keyTone"}},
        {"TempHigh", {"tempHighTenths"}},
        {"TempLow", {"tempLowTenths"}},
        {"CalibrationTemp", {"calibrationTempTenths"}},
        {"WarningInterval", {"warningInterval"}},
        {"TimeShow", {"timeShow"}},
        {"IntervalShortened", {"intervalShortened"}},
        {"StorageMode", {"storageMode"}},
        {"DailyExtremum", {"dailyExtremum"}},
        {"SensorType", {"sensorType"}},
        {"HumiHigh", {"humiHighTenths"}},
        {"HumiLow", {"humiLowTenths"}},
        {"CalibrationHumi", {"calibrationHumiTenths"}},
    };
    const auto it = table.find(key);
    return it == table.end() ? QStringList{} : it->second;
}

// ---- what each model offers, from its capability answers (not from the screen) ----

QSet<QString> usbOffer(const Device& d, const DeviceConfig& c) {
    QSet<QString> s{"TravelNum",    "TravelDesc",  "Interval", "TempUnits",    "CalibrationTemp",
                    "TemporaryPDF", "PDFLanguage", "Start",    "StopByButton", "TempAlarms"};
    const ModelRules rules = d.modelRules();
    if (d.isProbeTypeSet() || rules.extendedInfo) s << "ProbeType";
    if (d.hasHumidity())
        s << "CalibrationHumi"
          << "HumiAlarms";
    if (d.isSupportLoopWhenFull() || (d.isSupportRecordMode() && !d.isRemoveRecordMode()))
        s << "LoopWhenFull";
    if (d.isSupportMultiBoot()) s << "MultiBoot";
    if (d.isLedFlashing() && c.protolVer == 3) s << "LedFlashing";
    if (d.isSupportShowTime() && !d.isRemoveShowTime()) s << "TimeShow";
    if (d.isSupportPassowrd()) s << "Password";
    if (rules.extendedInfo)
        s << "BackLight"
          << "KeyTone"
          << "Alarmtone"
          << "WarningInterval"
          << "IntervalShortened";
    return s;
}

// A serial screen shows the sensor-type row on these models only; the alarm interval is usable
// while the alarm tone is on, the shortened interval at an interval of a minute or more.
QSet<QString> comOffer(const Device& d, const DeviceConfig& c) {
    QSet<QString> s{"TravelDesc", "Interval", "StopByButton", "StartDelay", "TempUnits",
                    "Alarmtone",  "KeyTone",  "TempHigh",     "TempLow",    "CalibrationTemp"};
    if (d.isSupportAdditional()) {
        s << "TimeShow"
          << "StorageMode";
        const int tone = c.Alarmtone.value_or(0);
        if (tone != 0 && tone != 0x31) s << "WarningInterval";
        if (c.Interval.value_or(0) >= 60) s << "IntervalShortened";
        if (c.comProtolVer == 1 && c.dailyExtremum) s << "DailyExtremum";
    }
    const QStringList rowShown{"KIV-3", "Nerin-34", "KIV-3m", "Nerin-34m"};
    if (d.isSuportDoubleTemp() && rowShown.contains(d.deviceName())) s << "SensorType";
    if (d.hasHumidity())
        s << "HumiHigh"
          << "HumiLow"
          << "CalibrationHumi";
    return s;
}

struct Template {
    QString model;
    Kind kind = Kind::Usb;
    QByteArray bytes;
    QSet<QString> offered;  // what the source screen offered, so what the template holds
    int interval = 0;
    QString description;
};

uint32_t seed() {
    const QByteArray env = qgetenv("QUILLMERE_TEMPLATE_SEED");
    return env.isEmpty() ? 38u : env.toUInt();
}

}  // namespace

class TemplateImportTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QStringList alerts_;
    QTemporaryDir dir_;
    QString path_;

    // Runs `action` and waits for the message it ends with (a serial write ends on its queue).
    QString messageOf(const std::function<void()>& action) {
        alerts_.clear();
        action();
        if (!QTest::qWaitFor([&] { return !alerts_.isEmpty(); }, 60000)) return {};
        return alerts_.last();
    }

    // The save command's last message: the result of the write, or the check that refused it.
    QString saveMessage(ConfigurationScreen& screen) {
        alerts_.clear();
        ConfigSaveFlow::saveConfig(screen);
        const auto done = [&] {
            return !alerts_.isEmpty() && !alerts_.last().startsWith(QStringLiteral("是否"));
        };
        if (!QTest::qWaitFor(done, 60000)) return {};
        return alerts_.last();
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        ConfigSaveFlow::setSerialSavePause(std::chrono::milliseconds{0});
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("t.qvtp"));
        ConfigTemplates::setPanels([this](QWidget*, const QString&) { return path_; },
                                   [this](QWidget*) { return path_; });
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        ConfigTemplates::setPanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
    }

    void everyTemplateOnEveryLoggerChangesOnlyWhatBothHaveAndNamesTheRest() {
        const uint32_t s = seed();
        Rng rng(s);

        // The templates: every model's screen exports the settings of a logger of its own.
        std::vector<Template> templates;
        for (const auto& source : openAll(rng)) {
            QVERIFY2(source, qPrintable(QStringLiteral("seed %1: a logger did not open").arg(s)));
            alerts_.clear();
            source->exportTemplate();
            QCOMPARE(alerts_.value(0), QString("模板保存成功"));
            QFile file(path_);
            QVERIFY(file.open(QIODevice::ReadOnly));
            Template t;
            t.model = source->model;
            t.kind = source->kind;
            t.bytes = file.readAll();
            t.offered = source->screen().offeredSettings();
            // The backlight time is no archived field, and a serial screen's template carries
            // no protocol version and so no daily extremes: no template holds them.
            t.offered.remove(QStringLiteral("BackLight"));
            t.offered.remove(QStringLiteral("DailyExtremum"));
            const auto decoded = ConfigTemplates::decodeTemplate(t.bytes);
            QVERIFY(decoded);
            t.interval = decoded->Interval.value_or(-1);
            t.description = decoded->TravelDesc.value_or(QString());
            templates.push_back(t);
        }
        QUILLMERE_TRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);

        int pairs = 0;
        for (const auto& target : openAll(rng)) {
            QVERIFY(target);
            const Kind kind = target->kind;
            // The screen offers what the model's answers say it has.
            const QSet<QString> offer = kind == Kind::Usb
                                            ? usbOffer(*target->device, *target->device->config())
                                            : comOffer(*target->device, *target->device->config());
            QCOMPARE(target->screen().offeredSettings(), offer);
            const QStringList targetKeys = TemplateSettings::keys(kind);

            for (const Template& t : templates) {
                const QString pair = QStringLiteral("seed %1, template of %2 on %3")
                                         .arg(s)
                                         .arg(t.model, target->model);
                QVERIFY2(target->reset(), qPrintable(pair));
                QFile file(path_);
                QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(t.bytes);
                file.close();

                const QString imported = messageOf([&] { target->importTemplate(); });
                QVERIFY2(imported.startsWith(QStringLiteral("模板导入成功")),
                         qPrintable(pair + QStringLiteral(": ") + imported));

                // Every setting the template holds that this logger does not take is named.
                QSet<QString> taken;
                for (const QString& key : TemplateSettings::keys(t.kind)) {
                    if (!t.offered.contains(key)) continue;
                    const bool sameMeaning =
                        t.kind == kind || QStringList{"TravelDesc", "Interval", "CalibrationTemp",
                                                      "CalibrationHumi", "TempUnits"}
                                              .contains(key);
                    // The alarm interval and the shortened interval follow the alarm tone and
                    // the interval the template brings along.
                    const bool dependent = kind == Kind::Com &&
                                           offer.contains(QStringLiteral("StorageMode")) &&
                                           (key == QLatin1String("WarningInterval") ||
                                            key == QLatin1String("IntervalShortened"));
                    if (targetKeys.contains(key) && (offer.contains(key) || dependent) &&
                        sameMeaning) {
                        taken << key;
                        continue;
                    }
                    // A screen that shows no sensor type does not speak of one.
                    if (key == QLatin1String("SensorType") && !offer.contains(key)) continue;
                    const QString name = localizedString(TemplateSettings::label(key, kind));
                    QVERIFY2(imported.contains(name),
                             qPrintable(pair + QStringLiteral(": %1 not named in: ").arg(key) +
                                        imported));
                }

                // The save, as the user makes it (the confirmation answered "确定").
                const QString saved = saveMessage(target->screen());
                QVERIFY2(saved.startsWith(QStringLiteral("参数设置成功")),
                         qPrintable(pair + QStringLiteral(": ") + alerts_.join(" | ")));

                if (kind == Kind::Usb) {
                    const std::vector<uint8_t> after = target->usbSimulator->configBlock();
                    const std::vector<uint8_t> mask =
                        allowedBits(target->block, target->device->hasHumidity(), taken);
                    for (std::size_t i = 0; i < usbfixture::kConfigWriteSize; ++i) {
                        const uint8_t moved = uint8_t((after[i] ^ target->block[i]) & ~mask[i]);
                        QVERIFY2(moved == 0,
                                 qPrintable(pair +
                                            QStringLiteral(": byte 0x%1 changed (%2 → %3) after: ")
                                                .arg(i, 2, 16, QLatin1Char('0'))
                                                .arg(target->block[i])
                                                .arg(after[i]) +
                                            imported));
                    }
                    // What both have was taken.
                    const auto written = UsbConfigCodec::initWithBuf(after, true);
                    QCOMPARE(written->Interval.value_or(-1), t.interval);
                    QCOMPARE(written->TravelDesc.value_or(QString()), t.description);
                } else {
                    QUILLMERE_TRY_COMPARE(ComJobQueue::pendingEverywhere(), 0);
                    const ComLoggerSimulator::Settings after = target->comSimulator->settings();
                    QStringList allowed;
                    for (const QString& key : taken) allowed << comSettingsOf(key);
                    for (const QString& changed : comDifferences(target->settings, after))
                        QVERIFY2(allowed.contains(changed),
                                 qPrintable(pair + QStringLiteral(": %1 changed").arg(changed)));
                    QCOMPARE(after.intervalSeconds, t.interval);
                    QCOMPARE(QString::fromLatin1(after.travelDesc), t.description);
                }
                ++pairs;
            }
        }
        QCOMPARE(pairs,
                 int((std::size(usb_model_table::kRows) + std::size(com_model_table::kRows)) *
                     (std::size(usb_model_table::kRows) + std::size(com_model_table::kRows))));
    }
};

QTEST_MAIN(TemplateImportTest)
#include "TemplateImport_qtest.moc"
