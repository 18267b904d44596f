// The template commands of the USB and serial configuration screens with Qt's own file dialogs,
// as the program runs them from the screens' buttons: the export writes the screen's settings
// under the typed name (with the template type), and the picked template shows on another
// logger's screen.
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "base/KeyedArchiver.h"
#include "controller/common/templates/ConfigTemplates.h"
#include "devices/DeviceConfig.h"
#include "devices/LoggerModels.h"
#include "support/AlertRecording.h"
#include "support/ConfigScreenLoggers.h"
#include "support/QtTestLanguage.h"
#include "support/RealFileDialog.h"
#include "until/widgets/ViewControllerHelper.h"

using namespace config_screen_fixture;
using real_file_dialog::Pick;
using real_file_dialog::PickWhenShown;

// Here the panels are cleared, so the template commands open real file dialogs, and PickWhenShown
// answers each dialog as a user would.
class TemplateFilePanelsTest : public QObject {
    Q_OBJECT

  public:
    // Runs before the application exists, so the screens and alerts are in Chinese.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private:
    // Alerts recorded in order and answered with their first choice; each test clears the list
    // before clicking.
    QStringList alerts_;
    QTemporaryDir dir_;

    // A logger of the USB or the serial configuration screen, holding settings drawn from
    // `seed`, its screen shown.
    static std::unique_ptr<Logger> open(const QString& kind, uint32_t seed) {
        // The same seed draws the same settings, so seeds 7 and 11 give two loggers whose interval
        // or description the import test expects to differ.
        Rng rng(seed);
        std::unique_ptr<Logger> logger;
        if (kind == QLatin1String("usb")) {
            const UsbModelTraits& model = usb_model_table::row("Wexa477Q");
            logger = openUsb(model, usbFields(rng, model));
        } else {
            const ComModelTraits& model = com_model_table::row("Nerin34");
            logger = openCom(model, comSettings(rng, model));
        }
        // Shown so that its buttons can be clicked; a failed open stays null for the caller's
        // QVERIFY.
        if (logger) screenWidget(*logger)->show();
        return logger;
    }
    static QWidget* screenWidget(Logger& logger) {
        // A logger holds one of the two screens; the USB one is taken when present.
        if (logger.usbScreen) return logger.usbScreen.get();
        return logger.comScreen.get();
    }

    // Clicks one of the screen's command buttons, as shown.
    static bool clickCommand(Logger& logger, const char* name) {
        auto* button = screenWidget(logger)->findChild<QPushButton*>(QLatin1String(name));
        // False when the button is missing or disabled, so the caller's QVERIFY fails instead of a
        // click landing nowhere.
        if (!button || !button->isEnabled()) return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

  private slots:
    void initTestCase() {
        LoggerModels::registerAll();
        // Empty panels make the commands fall back to the real file dialogs.
        ConfigTemplates::setPanels({}, {});
        QVERIFY(dir_.isValid());
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
    }
    void cleanupTestCase() { ViewControllerHelper::setAlertPresenter({}); }

    void exportWritesTheScreensSettings_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("written");  // empty: nothing
        // written is the file expected on disk: a name typed without .qvtp gets it added, and
        // Escape writes nothing.
        QTest::newRow("usb, name with type, Return")
            << "usb"
            << "mine.qvtp" << int(Pick::ReturnInName) << "mine.qvtp";
        QTest::newRow("usb, name without type, Save button")
            << "usb"
            << "plain" << int(Pick::AcceptButton) << "plain.qvtp";
        QTest::newRow("usb, Escape") << "usb"
                                     << "never.qvtp" << int(Pick::Escape) << QString();
        QTest::newRow("serial, name without type, Return")
            << "serial"
            << "serial" << int(Pick::ReturnInName) << "serial.qvtp";
    }
    void exportWritesTheScreensSettings() {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(int, how);
        QFETCH(QString, written);
        const auto logger = open(kind, 7);
        QVERIFY(logger);
        alerts_.clear();

        // Answers the next file dialog with this path in the row's way; shown and picked report
        // whether the dialog appeared and was answered.
        PickWhenShown user(dir_.filePath(typed), Pick(how));
        QVERIFY(clickCommand(*logger, "expBtn"));
        QVERIFY(user.shown());
        QVERIFY(user.picked());

        // After Escape, no alert comes and no file exists under the typed name.
        if (written.isEmpty()) {
            QVERIFY(alerts_.isEmpty());
            QVERIFY(!QFileInfo::exists(dir_.filePath(typed)));
            return;
        }
        QCOMPARE(alerts_, QStringList{QStringLiteral("模板保存成功")});
        QFile file(dir_.filePath(written));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The written file must decode as a template whose interval and description equal those of
        // the screen's own template.
        const auto saved = ConfigTemplates::decodeTemplate(file.readAll());
        QVERIFY(saved);
        const auto shown = ConfigTemplates::templateConfig(logger->screen());
        QCOMPARE(saved->Interval, shown->Interval);
        QCOMPARE(saved->TravelDesc, shown->TravelDesc);
    }

    void importShowsThePickedTemplate_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("how");
        QTest::newRow("usb, Open button") << "usb" << int(Pick::AcceptButton);
        QTest::newRow("usb, double-click") << "usb" << int(Pick::DoubleClick);
        QTest::newRow("usb, Return") << "usb" << int(Pick::ReturnInName);
        QTest::newRow("usb, Escape") << "usb" << int(Pick::Escape);
        QTest::newRow("serial, Open button") << "serial" << int(Pick::AcceptButton);
    }
    void importShowsThePickedTemplate() {
        QFETCH(QString, kind);
        QFETCH(int, how);
        // A template of one logger's settings, made by the program itself.
        const auto source = open(kind, 7);
        QVERIFY(source);
        const QString path = dir_.filePath(QStringLiteral("picked.qvtp"));
        // The template file is written directly from the source screen's settings, bypassing the
        // export command.
        const auto wanted = ConfigTemplates::templateConfig(source->screen());
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(KeyedArchiver::archivedDataWithRootObject(*wanted));
        }
        const auto target = open(kind, 11);
        QVERIFY(target);
        const auto before = ConfigTemplates::templateConfig(target->screen());
        // Seed 11 must give a different interval or description, or an import could not be told
        // from none.
        QVERIFY(before->Interval != wanted->Interval || before->TravelDesc != wanted->TravelDesc);
        alerts_.clear();

        PickWhenShown user(path, Pick(how));
        QVERIFY(clickCommand(*target, "impBtn"));
        QVERIFY(user.shown());
        QVERIFY(user.picked());

        const auto after = ConfigTemplates::templateConfig(target->screen());
        // After Escape, no alert comes and the target screen still shows its own settings.
        if (Pick(how) == Pick::Escape) {
            QVERIFY(alerts_.isEmpty());
            QCOMPARE(after->Interval, before->Interval);
            QCOMPARE(after->TravelDesc, before->TravelDesc);
            return;
        }
        // Exactly one alert, the import's success message, and the screen now shows the picked
        // template's interval and description.
        QCOMPARE(alerts_.size(), 1);
        QVERIFY2(alerts_[0].startsWith(QStringLiteral("模板导入成功")), qPrintable(alerts_[0]));
        QCOMPARE(after->Interval, wanted->Interval);
        QCOMPARE(after->TravelDesc, wanted->TravelDesc);
    }
};

QTEST_MAIN(TemplateFilePanelsTest)
#include "TemplateFilePanels_qtest.moc"
