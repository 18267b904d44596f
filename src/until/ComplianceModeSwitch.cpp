/*
 * Keeps compliance mode in two places, the settings file under the name "fda" and a Setting row of
 * the same name in the database, and reconciles them at start-up with the database winning. A
 * disagreement is written to the audit log, and the order of that entry relative to the file
 * change is chosen per direction.
 */
#include "until/ComplianceModeSwitch.h"

#include <QSettings>

#include "model/Database.h"
#include "model/Setting.h"
#include "until/Constants.h"
#include "until/StringHelper.h"

namespace {
const QString kName = QStringLiteral("fda");
constexpr int kOptSystemSetting = 15;
constexpr int kLogTypeUser = 0;
}  // namespace

std::optional<bool> ComplianceModeSwitch::storedMode() {
    const std::optional<Setting> row =
        Database::sharedInstance().findFirst<Setting>(QStringLiteral("name"), kName);
    // A missing row or a null value counts as no stored mode; any value other than "true" reads as
    // off.
    if (!row || !row->value) return std::nullopt;
    return *row->value == QLatin1String("true");
}

bool ComplianceModeSwitch::setStoredMode(bool on) {
    const QString value = on ? QStringLiteral("true") : QStringLiteral("false");
    // Updates the existing row or inserts a new one, waits for the save, and returns whether it
    // succeeded.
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

void ComplianceModeSwitch::reconcile() {
    const bool inFile = Constants::isComplianceMode();
    const std::optional<bool> inStore = storedMode();
    if (!inStore) {
        // A store that holds no mode takes the file's mode only when it is on; an off file leaves
        // the store empty.
        if (inFile) setStoredMode(true);
        return;
    }
    if (*inStore == inFile) return;
    const QString detail = StringHelper::format(
        localizedString("设置文件中的合规模式开关(%@)与数据库(%@)不一致,以数据库为准"),
        {inFile ? QStringLiteral("on") : QStringLiteral("off"),
         *inStore ? QStringLiteral("on") : QStringLiteral("off")});
    if (*inStore) {
        // The file is switched on before the entry is logged, so the entry is made with the mode
        // already on.
        QSettings().setValue(kName, true);
        Constants::addLog(QStringLiteral("System"), kOptSystemSetting, kLogTypeUser, detail);
    } else {
        // Recorded while the mode is still on, then switched off as the database says.
        Constants::addLog(QStringLiteral("System"), kOptSystemSetting, kLogTypeUser, detail);
        QSettings().remove(kName);
    }
}

void ComplianceModeSwitch::switchOn() {
    // Sets the file first, then the store, then logs the entry.
    QSettings().setValue(kName, true);
    setStoredMode(true);
    Constants::addLog(kOptSystemSetting, kLogTypeUser, localizedString("启用合规模式"));
}
