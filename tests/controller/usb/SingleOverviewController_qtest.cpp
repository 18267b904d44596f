// The USB logger summary sheet as a widget: filled on show, refilled on every set-up and on a
// settings change, readable in the dark appearance.
#include <QApplication>
#include <QLabel>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>

#include "base/NotificationCenter.h"
#include "controller/usb/SingleOverviewController.h"
#include "support/SummaryTestLoggers.h"

using namespace summarytest;

class SingleOverviewControllerTest : public QObject {
    Q_OBJECT

    static QString text(const SingleOverviewController& sheet, const char* name) {
        // Looks a value label up by field name. A missing field gives a marker text, so the
        // comparison fails with a readable value instead of dereferencing null.
        QLabel* field = sheet.valueField(QString::fromLatin1(name));
        return field ? field->text() : QStringLiteral("<missing>");
    }

  private slots:
    // The settings and a humidity-capable logger are handed over before the widget exists on
    // screen. The sheet must wait for show and then fill every field and the alarm table.
    void loggerHandedOverBeforeShowFillsTheSheetWhenShown() {
        SingleOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({usbLogger(true)});
        sheet.setupView();
        // Set-up before show leaves the alarm table empty. Its rows appear only once the sheet is
        // shown.
        QCOMPARE(sheet.AlarmTableView()->rowCount(), 0);
        sheet.resize(900, 700);
        sheet.show();
        QCOMPARE(text(sheet, "deviceName"), QString("Wexa477"));
        QCOMPARE(text(sheet, "TotalPoints"), QString("3"));
        QCOMPARE(text(sheet, "FirstPoint"), QString("2026-03-01 08:00:00"));
        QCOMPARE(text(sheet, "MaxTemp"), QString("26.5"));
        QCOMPARE(text(sheet, "AlarmHumi"), QString("N/A"));
        QTableWidget* table = sheet.AlarmTableView();
        // Nine alarm rows. Cell (2,1) holds the value with its Chinese unit text because main
        // forces the zh-Hans language.
        QCOMPARE(table->rowCount(), 9);
        QCOMPARE(table->item(2, 1)->text(), QString("25.0 摄氏度(℃)"));
        // The unit of column 6 is stored as item data under Qt::UserRole, not only as header text.
        QCOMPARE(table->horizontalHeaderItem(6)->data(Qt::UserRole).toString(), QString("lx"));
        QVERIFY(table->isEnabled());
        // Every value field has a text.
        const auto labels = sheet.findChildren<QLabel*>();
        // An empty label text would mean a field the fill skipped. The object name names it in the
        // failure message.
        for (QLabel* label : labels)
            QVERIFY2(!label->text().isEmpty(), qPrintable(label->objectName()));
    }

    // A second set-up must replace every value and the table state rather than leave the earlier
    // logger's text behind.
    void aLaterSetUpNeverKeepsTheEarlierReadsValues() {
        SingleOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({usbLogger(true)});
        // loadViewIfNeeded fills the sheet without showing it, unlike the first test.
        sheet.loadViewIfNeeded();
        QCOMPARE(text(sheet, "MaxHumi"), QString("61.0"));
        QCOMPARE(text(sheet, "AlarmTemp"), QString("2026-03-01 08:10:00"));

        // The next read: a logger without humidity, nothing recorded, zones off.
        auto next = usbLogger(false);
        auto nothingRecorded = std::make_shared<DeviceStatistics>();
        nothingRecorded->RecordCount = 0;  // read, and 0: a count never read shows "N/A"
        next->setStatistics(nothingRecorded);
        next->clearRecordList();
        // TempAlarmType 0 switches the zones off, and removing the serial leaves deviceNo with
        // nothing to show.
        next->updateConfig([](DeviceConfig& config) {
            config.TempAlarmType = 0;
            config.Serial.reset();
        });
        sheet.setDeviceList({next});
        sheet.setupView();
        // Each of these had a value from the first logger. After the second set-up all must read
        // N/A.
        for (const char* name : {"MaxHumi", "MaxTemp", "FirstPoint", "StartTime", "AlarmTemp",
                                 "ElapsedTime", "deviceNo"})
            QCOMPARE(text(sheet, name), QString("N/A"));
        // The record count was read as 0, so it shows 0 rather than N/A.
        QCOMPARE(text(sheet, "TotalPoints"), QString("0"));
        // With zones off the table is disabled and its cells are blanked.
        QVERIFY(!sheet.AlarmTableView()->isEnabled());
        QCOMPARE(sheet.AlarmTableView()->item(2, 1)->text(), QString());

        // And back: the table is usable again.
        sheet.setDeviceList({usbLogger(true)});
        sheet.setupView();
        QVERIFY(sheet.AlarmTableView()->isEnabled());
        QCOMPARE(text(sheet, "MaxHumi"), QString("61.0"));
    }

    // A change to the logger's configuration after load shows only once the settings-change
    // notification arrives. The sheet must then rebuild from the logger's current configuration.
    void settingsChangeRebuildsTheSheet() {
        SingleOverviewController sheet;
        auto logger = usbLogger(true);
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({logger});
        sheet.loadViewIfNeeded();
        logger->updateConfig(
            [](DeviceConfig& config) { config.Serial = QStringLiteral("SN0002"); });
        // No explicit set-up call is made here. The notification alone must refill the sheet.
        NotificationCenter::defaultCenter().post(
            QString::fromLatin1(NotificationName::SystemSettingChange));
        QCOMPARE(text(sheet, "deviceNo"), QString("SN0002"));
    }

    // Replaces the application palette with a dark one, so labels and table must take their
    // colours from it.
    void textsStayReadableInTheDarkAppearance() {
        const QPalette original = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
        dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
        dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
        dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
        QApplication::setPalette(dark);

        SingleOverviewController sheet;
        sheet.setSummarySettings(settings());
        sheet.setDeviceList({usbLogger(true)});
        sheet.resize(900, 700);
        sheet.show();
        // Contrast is the difference in HSL lightness (0 to 255). 120 is the threshold each check
        // below requires.
        auto contrast = [](const QColor& a, const QColor& b) {
            return std::abs(a.lightness() - b.lightness());
        };
        for (const char* name : {"deviceName", "MaxTemp"}) {
            QLabel* field = sheet.valueField(name);
            QVERIFY(contrast(field->palette().color(field->foregroundRole()),
                             field->palette().color(QPalette::Window)) > 120);
        }
        // Captions are checked as well as value fields, found by object name.
        QLabel* caption = sheet.findChild<QLabel*>("MaxTempLabel");
        QVERIFY(caption);
        QVERIFY(contrast(caption->palette().color(caption->foregroundRole()),
                         caption->palette().color(QPalette::Window)) > 120);
        QTableWidget* table = sheet.AlarmTableView();
        QVERIFY(contrast(table->palette().color(QPalette::Text),
                         table->palette().color(QPalette::Base)) > 120);
        // Restores the application palette so later tests run with the original colours.
        QApplication::setPalette(original);
    }
};

int main(int argc, char** argv) {
    // Runs offscreen unless a platform is already chosen, so the test needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The expected texts above are Chinese, so the language is forced.
    qputenv("QUILLMERE_LANGUAGE", "zh-Hans");
    // Test mode sends standard paths to test locations, keeping the run away from user data.
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    SingleOverviewControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleOverviewController_qtest.moc"
