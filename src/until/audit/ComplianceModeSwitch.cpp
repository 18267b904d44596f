#include "until/audit/ComplianceModeSwitch.h"

#include <QSettings>

#include "base/StringHelper.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "model/UserLog.h"
#include "until/audit/AuditTrail.h"
#include "until/audit/Constants.h"

namespace {
const QString kName = QStringLiteral("fda");
constexpr int kOptSystemSetting = 15;
constexpr int kLogTypeUser = 0;

QString onOff(const std::optional<bool>& value) {
    if (!value) return QStringLiteral("-");
    return *value ? QStringLiteral("on") : QStringLiteral("off");
}
}  // namespace

std::optional<bool> ComplianceModeSwitch::storedMode() {
    const std::optional<Setting> row =
        Database::sharedInstance().findFirst<Setting>(QStringLiteral("name"), kName);
    if (!row || !row->value) return std::nullopt;
    return *row->value == QLatin1String("true");
}

bool ComplianceModeSwitch::setStoredMode(bool on) {
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    return Database::sharedInstance().saveAndWait([value](WriteContext& context) {
        std::optional<Setting> row = context.findFirst<Setting>(QStringLiteral("name"), kName);
        if (row) {
            row->value = value;
            return context.update(*row);
        }
        Setting setting;
        setting.name = kName;
        setting.value = value;
        return context.insert(setting).has_value();
    });
}

ComplianceModeSwitch::Finding ComplianceModeSwitch::reconcile() {
    const bool inFile = Constants::isComplianceMode();
    const std::optional<bool> inStore = storedMode();
    const std::optional<bool> inAnchor = AuditTrail::anchoredComplianceMode();
    // Entries are only ever written in compliance mode, which the program never switches off:
    // a trail that holds any says the mode was on, also when the anchor is gone.
    const bool trailHeld = Database::sharedInstance().count<UserLog>().value_or(0) > 0;
    // Accounts, signatures or a compliance history in a store whose anchor is gone (deleted
    // together with the trail, say) say the same.
    const bool usedWithoutAnchor = AuditTrail::keyedUseWithoutAnchor(Database::sharedInstance());
    const bool on = inFile || inStore.value_or(false) || inAnchor.value_or(false) || trailHeld ||
                    usedWithoutAnchor;
    if (!on) return Finding::None;

    Finding finding = Finding::None;
    QString detail;
    if ((inAnchor.value_or(false) || trailHeld || usedWithoutAnchor) &&
        !(inFile && inStore.value_or(false))) {
        finding = Finding::SwitchedOffOutside;
        detail = StringHelper::format(
            localizedString("合规模式在程序外被关闭(设置文件:%@,数据库:%@,锚点:%@);合规模式已恢复,"
                            "须由管理员登录"),
            {onOff(inFile), onOff(inStore), onOff(inAnchor)});
    } else if (inStore && *inStore != inFile) {
        finding = Finding::Disagreement;
        detail = StringHelper::format(
            localizedString("设置文件中的合规模式开关(%@)与数据库(%@)不一致,合规模式保持开启"),
            {onOff(inFile), onOff(inStore)});
    }
    // On in every place first, so the entry below is recorded.
    if (!inFile) QSettings().setValue(kName, true);
    if (!inStore.value_or(false)) setStoredMode(true);
    AuditTrail::setAnchoredComplianceMode(true);
    if (!detail.isEmpty()) AuditTrail::recordFinding(kOptSystemSetting, detail);
    return finding;
}

void ComplianceModeSwitch::switchOn() {
    QSettings().setValue(kName, true);
    setStoredMode(true);
    AuditTrail::setAnchoredComplianceMode(true);
    Constants::addLog(kOptSystemSetting, kLogTypeUser, localizedString("启用合规模式"));
}
