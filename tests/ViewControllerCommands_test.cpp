#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "ViewController.h"
#include "controller/common/DataFilterViewController.h"
#include "controller/common/DeviceTabViewController.h"
#include "model/Database.h"
#include "model/DeviceLog.h"
#include "model/UserLog.h"
#include "support/ChartTestDevice.h"
#include "until/Constants.h"
#include "until/ViewControllerHelper.h"

namespace {

// A logger that refuses every command, as an unplugged one does.
class RefusingDevice : public ChartTestDevice {
  public:
    RefusingDevice() : ChartTestDevice(QStringLiteral("KIV-1"), false) {}
    bool stopLogging() override { return false; }
    bool writeSetting() override { return false; }
};

class ViewControllerCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        QSettings().setValue("fda", true);
        ASSERT_TRUE(Database::sharedInstance().open(dir_.filePath("database.db")));
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.append(request.message);
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
        device_ = std::make_shared<RefusingDevice>();
        device_->setRecordList(chart_fixture::readings({20.0, 21.0}));
        auto* tab = new DeviceTabViewController(DeviceTabViewController::Kind::Usb);
        tab->setDeviceList({device_});
        vc_.addTab(tab, QStringLiteral("KIV-1"));
    }
    void TearDown() override {
        ViewControllerHelper::setAlertPresenter({});
        Database::sharedInstance().close();
        QSettings().remove("fda");
    }
    int entries(int opttype) {
        EXPECT_TRUE(Database::sharedInstance().flush());
        int n = 0;
        for (const UserLog& e : Database::sharedInstance().fetchAll<UserLog>())
            if (e.opttype == opttype) ++n;
        return n;
    }

    QTemporaryDir dir_;
    QStringList alerts_;
    std::shared_ptr<RefusingDevice> device_;
    ViewController vc_;
};

}  // namespace

TEST_F(ViewControllerCommandsTest, RefusedStopAndResetAreReportedWithoutSuccessEntry) {
    vc_.stopLogging();
    vc_.formatData();
    EXPECT_EQ(alerts_, (QStringList{QStringLiteral("是否停止记录"), QStringLiteral("停止记录失败"),
                                    QStringLiteral("快速格式化将清空已记录数据，是否继续？"),
                                    QStringLiteral("快速格式化失败")}));
    EXPECT_EQ(entries(16), 0);
    EXPECT_EQ(entries(24), 0);
}

TEST_F(ViewControllerCommandsTest, ClosingARestoredLoggerAsksNothingAndSavesNothing) {
    ASSERT_FALSE(device_->isDevice());
    vc_.closeTab();
    EXPECT_EQ(vc_.count(), 0);
    EXPECT_TRUE(alerts_.isEmpty());
    EXPECT_FALSE(vc_.toolbarState().close);
    EXPECT_TRUE(Database::sharedInstance().fetchAll<DeviceLog>().isEmpty());
}

TEST_F(ViewControllerCommandsTest, FilterIsPresetKeptWindowWideAndCancelled) {
    vc_.filterData();
    auto* sheet = vc_.findChild<DataFilterViewController*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->startDate(), chart_fixture::baseTime());
    EXPECT_EQ(sheet->endDate(), chart_fixture::baseTime().addSecs(60));
    EXPECT_EQ(sheet->delegate(), &vc_);

    const QDateTime from = chart_fixture::baseTime(), to = from.addSecs(30);
    vc_.didFilter(sheet, from, to);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(vc_.fStartTime, from);
    EXPECT_EQ(vc_.fEndTime, to);

    vc_.cancelFilter();
    EXPECT_FALSE(vc_.fStartTime.has_value());
    EXPECT_FALSE(vc_.fEndTime.has_value());
}

TEST_F(ViewControllerCommandsTest, MissingHelpDocumentOpensNothing) {
    if (QFile::exists(QStringLiteral(":/help/帮助.pdf")) ||
        QFile::exists(QStringLiteral(":/help/help.pdf")))
        GTEST_SKIP() << "help documents are shipped";
    EXPECT_FALSE(vc_.help());
}
