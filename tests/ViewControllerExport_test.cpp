// The export command of the main window as a user runs it on a read in a tab: the save panel
// answered, the file written on a worker, the result sheet and the audit entry.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

#include "ViewController.h"
#include "controller/common/chart/PlotDataViewController.h"
#include "controller/common/export/ReadExport.h"
#include "controller/common/tabs/MultiDeviceTabViewController.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "support/AlertRecording.h"
#include "support/ChartTestDevice.h"
#include "until/audit/Constants.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One member of a zip container (a workbook), read with Python's standard library.
QByteArray zipMember(const QString& path, const QString& member) {
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import sys, zipfile; "
                        "sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))"),
         path, member});
    if (!python.waitForFinished(30'000) || python.exitCode() != 0) return {};
    return python.readAllStandardOutput();
}

class ViewControllerExportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings().setValue("fda", true);  // audit entries are kept in compliance mode
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
        ViewControllerHelper::setAlertPresenter(alert_recording::answerFirst(alerts_));
        device_ = chart_fixture::logger(
            QStringLiteral("KIV-3"), true,
            chart_fixture::readings({20, 21, 22, 23, 24, 25}, {50, 51, 52, 53, 54, 55}));
        device_->updateConfig([](DeviceConfig& c) {
            c.Serial = QStringLiteral("SN7");
            c.TravelNum = QStringLiteral("3");
        });
        vc_.resize(1000, 700);
        vc_.show();
        tab_ = new MultiDeviceTabViewController(&vc_);
        tab_->setDeviceList({device_});
        vc_.setCurrentIndex(vc_.addTab(tab_, QStringLiteral("KIV-3")));
        tab_->loadViewIfNeeded();
        vc_.setToolbarEnabled();
        ASSERT_TRUE(vc_.toolbarState().exportData);
    }
    void TearDown() override {
        ViewController::setFilePanels({}, {});
        ViewControllerHelper::setAlertPresenter({});
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }

    // The panel answers with `path` and format `tag`, or is cancelled (no path).
    void answerPanel(std::optional<QString> path, int tag) {
        ViewController::setFilePanels(
            [this, path, tag](QWidget*, const QString& proposed, const QList<ReadExport::Format>&,
                              int) -> std::optional<ViewController::ExportChoice> {
                ++panels_;
                proposed_ = proposed;
                if (!path) return std::nullopt;
                return ViewController::ExportChoice{*path, tag};
            },
            {});
    }
    // The export audit entries' details.
    QStringList exportEntries() {
        EXPECT_TRUE(Database::sharedInstance().flush());
        QStringList details;
        for (const UserLog& e : Database::sharedInstance().fetchAll<UserLog>())
            if (e.opttype == 25) details << e.detail.value_or(QString());
        return details;
    }

    QTemporaryDir dir_;
    QStringList alerts_;
    int panels_ = 0;
    QString proposed_;
    std::shared_ptr<ChartTestDevice> device_;
    ViewController vc_;
    MultiDeviceTabViewController* tab_ = nullptr;
};

}  // namespace

// Every format of a one-logger tab is written, reported as saved and audited with its label.
TEST_F(ViewControllerExportTest, EachFormatIsWrittenReportedAndAudited) {
    struct Case {
        int tag;
        const char* type;
        const char* label;
        QByteArray head;  // how the file starts
    };
    const Case cases[] = {
        {1, "pdf", "PDF", "%PDF"}, {0, "xlsx", "EXCEL", "PK"}, {2, "qvnd", "QVND", "bplist00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = dir_.filePath(QStringLiteral("SN7_3.") + QLatin1String(c.type));
        answerPanel(path, c.tag);
        alerts_.clear();
        EXPECT_TRUE(vc_.exportData());
        EXPECT_EQ(proposed_, QStringLiteral("SN7_3"));
        EXPECT_TRUE(fileBytes(path).startsWith(c.head));
        EXPECT_EQ(alerts_, QStringList{QStringLiteral("保存成功")});
        ASSERT_FALSE(exportEntries().isEmpty());
        EXPECT_EQ(exportEntries().last(),
                  QStringLiteral("导出数据成功,导出格式") + QLatin1String(c.label));
    }
    EXPECT_EQ(exportEntries().size(), 3);
}

// What the worker writes is what the writers make from the tab: the workbook carries the chart
// picture exactly as the picture command encodes it, and the archive holds the readings of the
// time window, byte for byte as the archive writer makes it.
TEST_F(ViewControllerExportTest, FilesHoldTheChartPictureAndTheTimeWindow) {
    const QString book = dir_.filePath("book.xlsx");
    answerPanel(book, 0);
    ASSERT_TRUE(vc_.exportData());
    // The chart, never shown, was set up for the picture only and has let go of its series; the
    // next picture builds them again and is the same.
    auto* chart = tab_->findChild<PlotDataViewController*>();
    ASSERT_TRUE(chart);
    EXPECT_TRUE(chart->plotArr().empty());
    const QString picture = dir_.filePath("picture.jpg");
    ASSERT_TRUE(tab_->getPlotImage(picture));
    const QByteArray encoded = fileBytes(picture);
    ASSERT_FALSE(encoded.isEmpty());
    EXPECT_EQ(zipMember(book, QStringLiteral("xl/media/image1.jpeg")), encoded);
    // Shown, it keeps them through the next export.
    tab_->setCurrentWidget(chart);
    chart->finishSeries();
    ASSERT_FALSE(chart->plotArr().empty());
    ASSERT_TRUE(vc_.exportData());
    EXPECT_FALSE(chart->plotArr().empty());
    EXPECT_EQ(zipMember(book, QStringLiteral("xl/media/image1.jpeg")), encoded);

    const QDateTime start = chart_fixture::baseTime().addSecs(60);
    const QDateTime end = chart_fixture::baseTime().addSecs(180);
    vc_.didFilter(nullptr, start, end);
    ASSERT_TRUE(Database::sharedInstance().flush());
    const ReadingStore window = ReadExport::readingsInWindow(*device_->readings(), start, end);
    ASSERT_EQ(window.size(), 3u);
    const QByteArray expected = ReadExport::qvndData(*device_, window, Database::sharedInstance(),
                                                     Constants::getInstance().loginid());
    const QString archive = dir_.filePath("window.qvnd");
    answerPanel(archive, 2);
    ASSERT_TRUE(vc_.exportData());
    EXPECT_EQ(fileBytes(archive), expected);
    // Like the PDF report, the archive's audit entries begin with the trail's head line.
    const std::shared_ptr<Device> imported = ReadExport::importQvnd(archive);
    ASSERT_TRUE(imported);
    ASSERT_FALSE(imported->userLog().empty());
    EXPECT_TRUE(imported->userLog().front()->detail.value_or("").startsWith(
        QString::fromUtf8("审计追踪链头:")));
}

// A file that cannot be written is reported as failed and audited so, and leaves nothing; a
// cancelled panel writes, shows and audits nothing.
TEST_F(ViewControllerExportTest, UnwritableAndCancelledExportsLeaveNothing) {
    const QString missingFolder = dir_.filePath("gone/SN7_3");
    for (const auto& [tag, label] : {std::pair{1, "PDF"}, {0, "EXCEL"}, {2, "QVND"}}) {
        SCOPED_TRACE(label);
        answerPanel(missingFolder + QStringLiteral(".") + ReadExport::fileType(tag), tag);
        alerts_.clear();
        EXPECT_FALSE(vc_.exportData());
        EXPECT_EQ(alerts_, QStringList{QStringLiteral("保存失败")});
        ASSERT_FALSE(exportEntries().isEmpty());
        EXPECT_EQ(exportEntries().last(),
                  QStringLiteral("导出数据失败,导出格式") + QLatin1String(label));
    }
    EXPECT_FALSE(QFile::exists(dir_.filePath("gone")));

    const QStringList before = exportEntries();
    const QStringList files = QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    answerPanel(std::nullopt, 1);
    alerts_.clear();
    panels_ = 0;
    EXPECT_FALSE(vc_.exportData());
    EXPECT_EQ(panels_, 1);
    EXPECT_TRUE(alerts_.isEmpty());
    EXPECT_EQ(exportEntries(), before);
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), files);
}

// A tab closed while the picture's series are built (its logger unplugged, say) writes nothing
// and reports (and audits) the export as failed; the window goes on without it.
TEST_F(ViewControllerExportTest, TabClosedWhileThePictureIsBuiltWritesNothing) {
    for (const auto& [tag, label] : {std::pair{1, "PDF"}, {0, "EXCEL"}}) {
        SCOPED_TRACE(label);
        auto* tab = new MultiDeviceTabViewController(&vc_);
        tab->setDeviceList({chart_fixture::logger(QStringLiteral("KIV-3"), true,
                                                  chart_fixture::readings({20, 21, 22}))});
        vc_.setCurrentIndex(vc_.addTab(tab, QStringLiteral("closing")));
        tab->loadViewIfNeeded();
        vc_.setToolbarEnabled();
        const QString path = dir_.filePath(QStringLiteral("closed.") + ReadExport::fileType(tag));
        const QPointer<MultiDeviceTabViewController> guard(tab);
        ViewController::setFilePanels(
            [&](QWidget*, const QString&, const QList<ReadExport::Format>&,
                int) -> std::optional<ViewController::ExportChoice> {
                // Closed as soon as the window gets to its events again.
                QTimer::singleShot(0, &vc_, [&] {
                    if (!guard) return;
                    vc_.removeTab(vc_.indexOf(guard));
                    delete guard.data();
                });
                return ViewController::ExportChoice{path, tag};
            },
            {});
        alerts_.clear();
        EXPECT_FALSE(vc_.exportData());
        EXPECT_TRUE(guard.isNull());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(alerts_, QStringList{QStringLiteral("保存失败")});
        ASSERT_FALSE(exportEntries().isEmpty());
        EXPECT_EQ(exportEntries().last(),
                  QStringLiteral("导出数据失败,导出格式") + QLatin1String(label));
    }
}
