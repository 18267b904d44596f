#include "controller/common/tabs/ToolbarRules.h"

#include <gtest/gtest.h>

#include "devices/LoggerModels.h"

namespace {

using Input = ToolbarRules::Input;
using State = ToolbarRules::State;

// A logger tab whose answers are all YES except those the case turns off.
Input loggerTab(const QString& name, bool serial = false, std::optional<int> status = {}) {
    Input in;
    in.hasTabItem = in.isLoggerTab = true;
    in.readData = in.save = in.filter = in.exportData = in.sendMail = in.stopLogging =
        in.shadowData = in.sign = in.format = true;
    in.rules = LoggerModels::rulesForDisplayName(name);
    in.isSerial = serial;
    in.deviceStatus = status;
    in.isLiveLogger = in.connected = in.configDecoded = true;
    return in;
}

}  // namespace

TEST(ToolbarRules, FollowsTheSelectedTab) {
    Input multi = loggerTab("KIV-1");
    multi.readData = multi.save = multi.stopLogging = multi.shadowData = multi.sendMail = false;
    multi.isLiveLogger = multi.connected = false;
    Input serialNoFormat = loggerTab("COM-T", true);
    serialNoFormat.format = false;
    Input usbNoFormatAnswer = loggerTab("KIV-1");
    usbNoFormatAnswer.format = false;  // not asked for USB models outside the named ones
    Input otherTab;
    otherTab.hasTabItem = true;
    // A serial model that cannot be reset: its tab's yes does not bring the command back.
    Input serialNever = loggerTab("COM-T", true);
    serialNever.rules.quickReset = ModelRules::QuickReset::never;
    // Serial ports wait to be asked again: Read data asks them whatever the tab; close still
    // follows the tab's own read.
    Input noTabPorts;
    noTabPorts.portsToProbeAgain = true;
    Input multiPorts = multi;
    multiPorts.portsToProbeAgain = true;

    struct Case {
        const char* name;
        Input input;
        bool format, close, read;
    };
    const std::vector<Case> cases{
        {"no tab", Input{}, false, false, false},
        {"tab without logger answers", otherTab, false, true, false},
        {"DavOn 3", loggerTab("DavOn 3"), false, false, true},
        {"DavOn 3WVX", loggerTab("DavOn 3WVX"), false, false, true},
        {"TinyUSB", loggerTab("TinyUSB"), false, false, true},
        {"other USB model", usbNoFormatAnswer, true, false, true},
        {"serial follows its tab (yes)", loggerTab("COM-T", true), true, false, true},
        {"serial follows its tab (no)", serialNoFormat, false, false, true},
        {"serial model that is never reset", serialNever, false, false, true},
        {"KIV-3 USB recording (7)", loggerTab("KIV-3", false, 7), false, false, true},
        {"KIV-3 USB stopped (9)", loggerTab("KIV-3", false, 9), true, false, true},
        {"Nerin-8+ serial recording (1)", loggerTab("Nerin-8+", true, 1), false, false, true},
        {"Nerin-8+ serial status 7", loggerTab("Nerin-8+", true, 7), true, false, true},
        // Saved and imported reads have no logger to reset.
        {"several-logger tab", multi, false, true, false},
        {"no tab, ports to ask again", noTabPorts, false, false, true},
        {"several-logger tab, ports to ask again", multiPorts, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State s = ToolbarRules::compute(c.input);
        EXPECT_EQ(s.format, c.format);
        EXPECT_EQ(s.close, c.close);
        EXPECT_EQ(s.readData, c.read);
    }
}

TEST(ToolbarRules, PassesTheTabAnswersThrough) {
    Input in = loggerTab("KIV-1");
    in.readData = false;
    in.sign = false;
    in.exportData = false;
    const State s = ToolbarRules::compute(in);
    EXPECT_FALSE(s.readData);
    EXPECT_FALSE(s.sign);
    EXPECT_FALSE(s.exportData);
    EXPECT_TRUE(s.save && s.filter && s.sendMail && s.stopLogging && s.shadowData);
    EXPECT_TRUE(s.close);

    // Answers of a tab item that is not a logger tab are ignored.
    in.isLoggerTab = false;
    State closeOnly;
    closeOnly.close = true;
    EXPECT_EQ(ToolbarRules::compute(in), closeOnly);
}

// Quick reset and stop logging reach the logger itself: never one that is gone, never with
// settings that were not read (a quick reset would write made-up ones), whatever the model's own
// rule says; the tooltip says why.
TEST(ToolbarRules, WritingCommandsNeedAConnectedLoggerWithReadSettings) {
    struct Case {
        const char* name;
        Input input;
        bool format, stop;
        QString reason;
    };
    const auto unread = [](Input in) {
        in.configDecoded = false;
        in.deviceStatus.reset();
        return in;
    };
    const auto unplugged = [](Input in) {
        in.connected = false;
        return in;
    };
    const QString gone = QStringLiteral("设备已断开连接");
    const QString notRead = QStringLiteral("无法读取记录仪的参数设置");
    const std::vector<Case> cases{
        {"serial logger, settings read", loggerTab("Nerin-2", true), true, true, {}},
        // No status reads as "not recording" for the models with a status rule.
        {"Nerin-34 with unread settings", unread(loggerTab("Nerin-34", true)), false, false,
         notRead},
        {"serial logger with unread settings", unread(loggerTab("Nerin-2", true)), false, false,
         notRead},
        {"USB logger unplugged", unplugged(loggerTab("KIV-1")), false, false, gone},
        {"KIV-3 USB stopped, unplugged", unplugged(loggerTab("KIV-3", false, 9)), false, false,
         gone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const State s = ToolbarRules::compute(c.input);
        EXPECT_EQ(s.format, c.format);
        EXPECT_EQ(s.stopLogging, c.stop);
        EXPECT_EQ(s.formatReason, c.reason);
        EXPECT_EQ(s.stopLoggingReason, c.reason);
    }
}
