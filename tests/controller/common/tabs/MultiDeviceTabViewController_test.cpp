/*
 * Checks which views MultiDeviceTabViewController keeps for a list of reads, and which actions it
 * offers for reads that are not live. Compliance mode is set through the "fda" settings key, which
 * each test writes before building its tab and removes at its end. Reads come from savedRead(),
 * which can attach one signature entry and one audit entry to a read. A last test checks that a
 * connected logger's tab holds a signature view only when compliance mode is on.
 */
#include "controller/common/tabs/MultiDeviceTabViewController.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QWidget>

#include "controller/common/history/DeviceDataBaseViewController.h"
#include "controller/common/tabs/DeviceTabViewController.h"
#include "controller/fda/DeviceLogController.h"
#include "controller/fda/SignDataController.h"
#include "devices/DeviceLabelModel.h"
#include "devices/UserLogModel.h"
#include "support/ChartTestDevice.h"

namespace {

// Flags add exactly one default DeviceLabelModel (signatures) or one UserLogModel (audit entries)
// to a two-reading fixture logger.
std::shared_ptr<ChartTestDevice> savedRead(bool signatures, bool auditEntries) {
    auto device = chart_fixture::logger(QStringLiteral("KIV-3"), false,
                                        chart_fixture::readings({20.0, 21.0}));
    if (signatures) device->setDeviceLabel({std::make_shared<DeviceLabelModel>()});
    if (auditEntries) device->setUserLog({std::make_shared<UserLogModel>()});
    return device;
}

}  // namespace

TEST(MultiDeviceTabViewController, DropsTheViewsThatDoNotApply) {
    struct Case {
        const char* name;
        bool importData;
        int loggers;
        bool compliance;
        bool firstHasSignatures;
        bool firstHasAuditEntries;
        bool keepsSignView;
        bool keepsLogView;
    };
    // For example, "signatures brought along stay" keeps the sign view with compliance off and two
    // reads because the first read carries signatures. With two plain reads and compliance on, the
    // sign view is dropped, and the log view is kept only for an archive whose read has audit
    // entries.
    const Case cases[] = {
        {"one saved read, compliance off", false, 1, false, false, false, false, false},
        {"one saved read, compliance on", false, 1, true, false, false, true, false},
        {"two saved reads, compliance on", false, 2, true, false, false, false, false},
        {"signatures brought along stay", false, 2, false, true, false, true, false},
        {"saved read never shows its audit entries", false, 1, true, false, true, true, false},
        {"archive with audit entries shows them", true, 1, false, false, true, false, true},
        {"archive without audit entries", true, 1, true, false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the tab is built, so each case runs under its own compliance setting.
        QSettings().setValue("fda", c.compliance);
        MultiDeviceTabViewController tab;
        // Both candidate views are added before the list is set and the view is loaded, and the
        // views that do not apply must be gone after loadViewIfNeeded().
        tab.addTab(new SignDataController, QStringLiteral("sign"));
        tab.addTab(new DeviceLogController, QStringLiteral("log"));
        tab.setIsImportData(c.importData);
        DeviceBaseTabViewController::DeviceList list{
            savedRead(c.firstHasSignatures, c.firstHasAuditEntries)};
        // Only the first read can carry signatures or audit entries; the others are plain.
        for (int i = 1; i < c.loggers; ++i) list.push_back(savedRead(false, false));
        tab.setDeviceList(list);
        tab.loadViewIfNeeded();

        bool sign = false, log = false;
        // inherits() matches by class name, so a subclass of either view would also count as kept.
        for (int i = 0; i < tab.count(); ++i) {
            sign = sign || tab.widget(i)->inherits("SignDataController");
            log = log || tab.widget(i)->inherits("DeviceLogController");
        }
        EXPECT_EQ(sign, c.keepsSignView);
        EXPECT_EQ(log, c.keepsLogView);
        // The data views got the whole list, once.
        for (DeviceDataBaseViewController* view : tab.dataViews())
            EXPECT_EQ(view->deviceList().size(), size_t(c.loggers));
    }
    // Removed so later tests do not start in whichever compliance mode the last case left.
    QSettings().remove("fda");
}

// With two saved reads, saving, mailing, reading, stopping and formatting are off while filter and
// export stay on. Dropping to one read turns mailing on.
TEST(MultiDeviceTabViewController, AnswersForReadsThatAreNotLive) {
    MultiDeviceTabViewController tab;
    tab.setDeviceList({savedRead(false, false), savedRead(false, false)});
    EXPECT_FALSE(tab.isSupportSave());
    EXPECT_TRUE(tab.isSupportFilter());
    EXPECT_TRUE(tab.isSupportExport());
    EXPECT_FALSE(tab.isSupportSendMail());
    EXPECT_FALSE(tab.isSupportReadData());
    EXPECT_FALSE(tab.isSupportStopLogging());
    EXPECT_FALSE(tab.isSupportFormat());
    tab.setDeviceList({savedRead(false, false)});
    EXPECT_TRUE(tab.isSupportSendMail());
}

TEST(MultiDeviceTabViewController, ConnectedLoggerTabShowsSignaturesOnlyInComplianceMode) {
    for (const bool compliance : {false, true}) {
        QSettings().setValue("fda", compliance);
        DeviceTabViewController tab(DeviceTabViewController::Kind::Usb);
        // One SignDataController child is expected with compliance on and none with it off,
        // counted right after construction.
        EXPECT_EQ(tab.findChildren<SignDataController*>().size(), compliance ? 1 : 0);
        tab.close();
    }
    QSettings().remove("fda");
}
