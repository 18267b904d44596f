// A hand-edited template imported through the configuration screens as the program runs them: a
// value the screen cannot hold or the save would refuse stays the logger's own and is named with
// its reason in the import's message, while the template's other settings are taken.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <functional>

#include "base/KeyedArchiver.h"
#include "base/StringHelper.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;

// Each test opens a logger on its configuration screen, edits a copy of the screen's own template
// and imports it through the screen. initMain sets the program language, so the Chinese message
// texts are compared verbatim.
class TemplateRefusedValuesTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    QStringList alerts_;
    // Holds the one file that every import writes; each call overwrites it.
    QTemporaryDir dir_;

    // Imports `tmpl` into the logger's screen through its import command; the message shown.
    QString import(Logger& logger, const DeviceConfig& tmpl) {
        const QString path = dir_.filePath(QStringLiteral("edited.qvtp"));
        QFile file(path);
        // An empty message fails every check that follows.
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(KeyedArchiver::archivedDataWithRootObject(tmpl));
        file.close();
        // Makes the import's file choice return the file just written.
        ConfigTemplates::setPanels({}, [path](QWidget*) { return std::optional<QString>(path); });
        // Cleared first, so only this import's alerts count; anything other than exactly one alert
        // gives an empty string.
        alerts_.clear();
        logger.importTemplate();
        return alerts_.size() == 1 ? alerts_.first() : QString();
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        QVERIFY(dir_.isValid());
        // Records every alert into alerts_ for import to read.
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() {
        // Resets the presenter and panels set for these tests.
        ViewControllerHelper::setAlertPresenter({});
        ConfigTemplates::setPanels({}, {});
    }

    void usbValuesOutOfRangeStayTheLoggers() {
        // Fixed seed, so the logger's fields are the same on each run.
        Rng rng(3);
        const UsbModelTraits& model = usb_model_table::row("Wexa477Q");
        const auto logger = openUsb(model, usbFields(rng, model));
        QVERIFY(logger);
        const auto own = ConfigTemplates::templateConfig(logger->screen());
        // Starts from the screen's own values, so only the edited fields differ.
        DeviceConfig tmpl = *own;
        tmpl.Interval = 1000000000;
        tmpl.PDFLanguage = 250;
        tmpl.TravelDesc = QStringLiteral("edited by hand");

        const QString message = import(*logger, tmpl);
        QVERIFY2(message.startsWith(QStringLiteral("模板导入成功")), qPrintable(message));
        const QStringList lines = message.split(QLatin1Char('\n'));
        // Each refused value is a line of "name: value" followed by the localized reason in
        // parentheses.
        const QString notOffered = QStringLiteral(" (") + localizedString("不在可选范围内") + ")";
        QVERIFY2(lines.contains(QStringLiteral("记录间隔: 1000000000 s") + notOffered),
                 qPrintable(message));
        QVERIFY2(lines.contains(QStringLiteral("PDF语言: 250") + notOffered), qPrintable(message));

        const auto shown = ConfigTemplates::templateConfig(logger->screen());
        // Refused values stay the logger's, while the in-range description is taken from the
        // template.
        QCOMPARE(shown->Interval, own->Interval);
        QCOMPARE(shown->PDFLanguage, own->PDFLanguage);
        QCOMPARE(shown->TravelDesc, tmpl.TravelDesc);
    }

    void serialValuesOutOfRangeStayTheLoggers() {
        Rng rng(3);
        const ComModelTraits& model = com_model_table::row("Nerin34");
        const auto logger = openCom(model, comSettings(rng, model));
        QVERIFY(logger);
        const auto own = ConfigTemplates::templateConfig(logger->screen());
        DeviceConfig tmpl = *own;
        tmpl.Interval = 1000000000;
        tmpl.StartDelay = 0x61;  // 6.5 hours: the list stops at 6
        tmpl.TempAlarmHigh1 = 9999;
        tmpl.TravelDesc = QStringLiteral("edited by hand");

        const QString message = import(*logger, tmpl);
        QVERIFY2(message.startsWith(QStringLiteral("模板导入成功")), qPrintable(message));
        const QStringList lines = message.split(QLatin1Char('\n'));
        const QString notOffered = QStringLiteral(" (") + localizedString("不在可选范围内") + ")";
        QVERIFY2(lines.contains(QStringLiteral("记录间隔: 1000000000 s") + notOffered),
                 qPrintable(message));
        // 0x61 is shown as its decimal value, 97.
        QVERIFY2(lines.contains(QStringLiteral("启动延时(小时): 97") + notOffered),
                 qPrintable(message));
        // The limit line is found by how it starts, since its reason text follows the value; the
        // check below only needs it to contain that text.
        const auto limit = std::find_if(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(QStringLiteral("上限(温度): 9999.0 "));
        });
        QVERIFY2(limit != lines.end() && limit->contains(QStringLiteral("温度上限不能超出")),
                 qPrintable(message));
        // The logger's own display code, which the selector does not list, came back unchanged
        // with the template: it is the logger's, not the template's, and is not named.
        QVERIFY(logger->settings.timeShow == 0x13 || logger->settings.timeShow == 0x31);
        QVERIFY2(!message.contains(QStringLiteral("显示时间")), qPrintable(message));

        const auto shown = ConfigTemplates::templateConfig(logger->screen());
        // The interval, start delay and limit all stay the logger's own, while the description
        // comes from the template.
        QCOMPARE(shown->Interval, own->Interval);
        QCOMPARE(shown->StartDelay, own->StartDelay);
        QCOMPARE(shown->TempAlarmHigh1, own->TempAlarmHigh1);
        QCOMPARE(shown->TravelDesc, tmpl.TravelDesc);
    }
};

QTEST_MAIN(TemplateRefusedValuesTest)
#include "TemplateRefusedValues_qtest.moc"
