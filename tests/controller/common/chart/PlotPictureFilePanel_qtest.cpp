// The chart's picture command with Qt's own save dialog, as the program runs it: the user types
// a name and ends with a JPEG of the chart as shown, under that name with the picture's type.
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "controller/common/chart/PlotDataViewController.h"
#include "support/ChartTestDevice.h"
#include "support/QtTestLanguage.h"
#include "support/RealFileDialog.h"
#include "support/TestWait.h"
#include "until/widgets/ViewControllerHelper.h"

using real_file_dialog::Pick;

// Drives the chart's save-picture button through a real file dialog and checks what lands in a
// temporary folder; alerts are caught in alerts_ rather than shown, so a failed save shows up as a
// recorded message.
class PlotPictureFilePanelTest : public QObject {
    Q_OBJECT

  public:
    // initMain runs before the application object exists, so the interface language is in place
    // before any widget is built; the save button is later found by its label in that language.
    static void initMain() { qt_test_language::use("zh-Hans"); }

  private slots:
    // The alert presenter records each message and answers with the first button at once, so a
    // modal alert can never block the test waiting for a user.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_ << request.message;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
    }
    // Clears the presenter so the lambda, which captures this, is not called after the test object
    // is gone.
    void cleanupTestCase() { ViewControllerHelper::setAlertPresenter({}); }

    // how holds a Pick cast to int for the data column and is turned back with Pick(how); the row
    // without a type expects the saved file to get .jpg added, so "plain" becomes "plain.jpg".
    void savedPictureIsTheChartAsShown_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("written");  // empty: nothing
        QTest::newRow("name with type, Return")
            << "chart.jpg" << int(Pick::ReturnInName) << "chart.jpg";
        QTest::newRow("name without type, Save button")
            << "plain" << int(Pick::AcceptButton) << "plain.jpg";
        QTest::newRow("Escape") << "never.jpg" << int(Pick::Escape) << QString();
    }
    void savedPictureIsTheChartAsShown() {
        QFETCH(QString, typed);
        QFETCH(int, how);
        QFETCH(QString, written);
        alerts_.clear();
        // Stored before the chart is built, so code reading the remembered picture folder finds
        // the temporary one.
        QSettings().setValue(QStringLiteral("lastFolder/picture"), dir_.path());
        PlotDataViewController chart;
        chart.setDeviceList({chart_fixture::logger(
            QStringLiteral("Wexa477"), true,
            chart_fixture::readings({20, 22, 25, 21, 19, 23}, {50, 55, 60, 52, 48, 51}))});
        chart.setupView();
        chart.resize(1000, 640);
        // The button is pressed only after the window is exposed and finishSeries has run, so the
        // picture is taken of a shown chart that holds its series.
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.finishSeries();
        QPushButton* save = nullptr;
        // Matches the translated label exactly; if several buttons matched, the last would be
        // kept.
        for (QPushButton* button : chart.findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("保存图片")) save = button;
        }
        QVERIFY(save);

        QTest::mouseClick(save, Qt::LeftButton);
        QFileDialog* dialog = real_file_dialog::shownFileDialog();
        QVERIFY(dialog);
        QVERIFY(real_file_dialog::pick(dialog, dir_.filePath(typed), Pick(how)));
        // Results are checked only once no file dialog is visible any more.
        QUILLMERE_TRY_VERIFY(!real_file_dialog::visibleFileDialog());

        if (written.isEmpty()) {
            // Lets any queued work run before asserting that Escape wrote no file and raised no
            // alert.
            QCoreApplication::processEvents();
            QVERIFY(QDir(dir_.path()).entryList(QDir::Files).isEmpty());
            QVERIFY(alerts_.isEmpty());
            return;
        }
        const QString path = dir_.filePath(written);
        QUILLMERE_TRY_VERIFY(QFileInfo::exists(path));
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        const QImage picture = reader.read();
        // The saved JPEG must have the size of the picture the chart renders itself.
        QCOMPARE(picture.size(), chart.renderPicture(false).size());
        QVERIFY(alerts_.isEmpty());
        // Removing the file leaves the folder empty for the next row, which the Escape row depends
        // on.
        QFile::remove(path);
    }

  private:
    QTemporaryDir dir_;
    QStringList alerts_;
};

QTEST_MAIN(PlotPictureFilePanelTest)
#include "PlotPictureFilePanel_qtest.moc"
