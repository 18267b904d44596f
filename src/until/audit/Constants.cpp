#include "until/audit/Constants.h"

#include <QDateTime>
#include <QSettings>
#include <memory>

#include "base/AuditRecorder.h"
#include "base/StringHelper.h"
#include "model/AuditChain.h"
#include "model/Database.h"
#include "model/UserLog.h"
#include "until/audit/AuditTrail.h"

namespace {

// The audit operation types; the position is the stored `opttype`.
constexpr const char* kOperationNames[] = {
    translatable("所有操作"),     translatable("系统事件"),       translatable("新增用户"),
    translatable("编辑用户"),     translatable("锁定用户"),       translatable("解锁用户"),
    translatable("修改密码"),     translatable("登录"),           translatable("登出"),
    translatable("新增签注"),     translatable("编辑签注"),       translatable("修改用户签注"),
    translatable("删除签注"),     translatable("修改用户权限"),   translatable("修改安全策略"),
    translatable("修改系统设置"), translatable("配置记录仪参数"), translatable("读取数据"),
    translatable("保存数据"),     translatable("签名数据"),       translatable("导入数据"),
    translatable("删除记录"),     translatable("校准"),           translatable("修改安全邮箱"),
    translatable("快速重置"),     translatable("导出数据"),
};
static_assert(std::size(kOperationNames) == 26);

QList<UserLogOperation> makeOperations() {
    QList<UserLogOperation> operations;
    for (int i = 0; i < static_cast<int>(std::size(kOperationNames)); ++i) {
        operations.append({localizedString(kOperationNames[i]), i});
    }
    return operations;
}

}  // namespace

Constants& Constants::getInstance() {
    static Constants instance;
    return instance;
}

Constants::Constants() : loginid_(AuditRecorder::runId()), userLogOpt_(makeOperations()) {}

std::optional<SystemUser> Constants::currentUser() const {
    std::lock_guard lock(userMutex_);
    return currentUser_;
}

void Constants::setCurrentUser(std::optional<SystemUser> user) {
    std::lock_guard lock(userMutex_);
    currentUser_ = std::move(user);
}

bool Constants::isComplianceMode() {
    // One settings object for every caller: making one costs tens of microseconds, and audit
    // entries come in bursts. Settings objects of one process share their values, so a change
    // written through any other object is seen at once. Never deleted: it is only read, and may
    // be used by threads still running while the program ends.
    static std::mutex mutex;
    static QSettings* settings = nullptr;
    std::lock_guard lock(mutex);
    if (!settings) settings = new QSettings();
    return settings->value(QStringLiteral("fda")).toBool();
}

void Constants::addLog(int opttype, int type, const QString& detail) {
    Constants& constants = getInstance();
    const std::optional<SystemUser> user = constants.currentUser();
    constants.record(user ? user->username : std::nullopt, opttype, type, detail);
}

void Constants::addLog(const QString& username, int opttype, int type, const QString& detail) {
    getInstance().record(username, opttype, type, detail);
}

void Constants::record(const std::optional<QString>& username, int opttype, int type,
                       const QString& detail) {
    if (!isComplianceMode()) return;
    UserLog entry;
    entry.username = username;
    entry.opttype = static_cast<qint16>(opttype);
    entry.type = static_cast<qint16>(type);
    entry.detail = detail;
    entry.loginid = loginid_;
    // The entry is made now: its time is the time of the operation, not of the background save,
    // and it joins the writer's queue behind every entry made before it.
    std::lock_guard lock(auditMutex_);
    entry.createTime = QDateTime::currentDateTimeUtc();
    // The chain value is made on the writer thread, where the entries are stored one after
    // the other, so each links to the one stored just before it. The anchor outside the store
    // then follows (main thread).
    // There, too, the anchor's writer-side view checks that the entry extends the anchored
    // head (nothing deleted or inserted while the program runs).
    struct Stored {
        qint64 count = 0;
        QString chain;
    };
    auto stored = std::make_shared<Stored>();
    Database::sharedInstance().save(
        [entry, stored](WriteContext& context) mutable {
            const QString previous = AuditChain::lastValue(context);
            entry.chain = AuditChain::link(previous, entry);
            if (!context.insert(entry)) return false;
            stored->count = context.count<UserLog>().value_or(0);
            stored->chain = *entry.chain;
            AuditTrail::entryWritten(stored->count, previous, stored->chain);
            return true;
        },
        [stored](bool saved) {
            if (saved && stored->count > 0) AuditTrail::entryKept(stored->count, stored->chain);
        });
}
