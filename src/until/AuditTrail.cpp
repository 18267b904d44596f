/*
 * Holds the audit anchor for the running program in one mutex-guarded state and keeps it in step
 * with the UserLog trail. prepare() loads the anchor or makes a fresh chain key and hands the key
 * to AuditChain; checkAtStart() then checks the whole trail against the loaded anchor and marks
 * the state anchored. After that, entryStored() and followTrail() advance the count and head.
 * Every change is written out through persist(), which saves outside the lock; forget() clears the
 * state and the key without writing.
 */
#include "until/AuditTrail.h"

#include <QRandomGenerator>
#include <mutex>

#include "model/Database.h"
#include "model/UserLog.h"
#include "until/AuditAnchor.h"
#include "until/Constants.h"
#include "until/StringHelper.h"

namespace {

constexpr int kOptSystemEvent = 1;  // "系统事件"
constexpr int kLogTypeUser = 0;

struct State {
    std::mutex mutex;
    bool prepared = false;
    bool loadedAtStart = false;  // an anchor was there when the run began
    bool anchored = false;       // the anchor's count and head describe this store
    AuditAnchorRecord record;
    // saving: a persist() call is writing; dirty: the record changed meanwhile and must be written
    // again.
    bool saving = false;
    bool dirty = false;
};

State& state() {
    static State instance;
    return instance;
}

// Keeps the anchor. A keyring call may run a nested event loop, in which another entry's
// completion can arrive: that one only marks the anchor dirty, and the loop here keeps it.
void persist() {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (s.saving) {
            s.dirty = true;
            return;
        }
        s.saving = true;
    }
    // Each pass saves a snapshot taken under the lock and clears dirty first, so a change arriving
    // during save() sets it again and causes one more pass with the newer record.
    for (;;) {
        AuditAnchorRecord copy;
        {
            std::lock_guard lock(s.mutex);
            s.dirty = false;
            copy = s.record;
        }
        AuditAnchor::save(copy);
        std::lock_guard lock(s.mutex);
        if (!s.dirty) {
            s.saving = false;
            return;
        }
    }
}

QByteArray newKey() {
    QByteArray key(32, Qt::Uninitialized);
    // Fills the 32 bytes as eight 32-bit words from the system random source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()),
                                          key.size() / int(sizeof(quint32)));
    return key;
}

}  // namespace

void AuditTrail::prepare() {
    const std::optional<AuditAnchorRecord> loaded = AuditAnchor::load();
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // With no anchor found, the run starts with a new chain key and an empty record;
        // loadedAtStart stays false, and checkAtStart() adds a suffix about it to any fault it
        // finds.
        s.loadedAtStart = loaded.has_value();
        s.anchored = false;
        if (loaded) {
            s.record = *loaded;
        } else {
            s.record = AuditAnchorRecord{};
            s.record.key = newKey();
        }
        s.prepared = true;
        AuditChain::setKey(s.record.key);
    }
    // A new key is kept at once: the entries chained with it must be checkable next time.
    if (!loaded) persist();
}

std::optional<AuditChain::Break> AuditTrail::checkAtStart(Database& database) {
    State& s = state();
    bool ok = false;
    const QList<UserLog> rows = database.fetch<UserLog>(UserLog::fetchRequest(), &ok);
    // A failed fetch, like an unprepared state below, returns no fault and leaves the anchor
    // unchanged.
    if (!ok) return std::nullopt;
    std::optional<AuditChain::Anchor> anchor;
    bool loadedAtStart = false;
    QString recorded;
    {
        std::lock_guard lock(s.mutex);
        if (!s.prepared) return std::nullopt;
        loadedAtStart = s.loadedAtStart;
        // Without an anchor loaded at start, check() gets no count or head to compare the trail
        // with.
        if (loadedAtStart) anchor = AuditChain::Anchor{s.record.count, s.record.head};
        recorded = s.record.finding;
    }
    const std::optional<AuditChain::Break> fault = AuditChain::check(rows, anchor);
    // The same fault found again (at the next start, say) is not recorded twice.
    QString finding;
    bool isNew = false;
    if (fault) {
        const QString base = describe(*fault);
        // Compared by prefix because a stored finding may carry the missing-anchor suffix: a
        // recorded base plus suffix still matches base, so the fault is not counted as new.
        isNew = !recorded.startsWith(base);
        finding = base;
        if (!loadedAtStart) finding += localizedString(";审计追踪的锚点(密钥环或锚点文件)没有找到");
    }
    {
        std::lock_guard lock(s.mutex);
        if (isNew) s.record.finding = finding;
        // The anchor follows the trail as found, fault or not, so later checks measure from this
        // state.
        s.record.count = rows.size();
        s.record.head = rows.isEmpty() ? QString() : rows.last().chain.value_or(QString());
        s.anchored = true;
    }
    persist();
    // Written after the anchor follows the trail, so the entry moves it on like any other.
    if (isNew) Constants::addLog(QStringLiteral("System"), kOptSystemEvent, kLogTypeUser, finding);
    return fault;
}

void AuditTrail::entryStored(qint64 count, const QString& chain) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        // Entries stored before checkAtStart() anchors the record leave it untouched.
        if (!s.prepared || !s.anchored) return;
        s.record.count = count;
        s.record.head = chain;
    }
    persist();
}

void AuditTrail::followTrail(const Database& database) {
    std::optional<AuditChain::Anchor> anchor;
    {
        std::lock_guard lock(state().mutex);
        if (!state().prepared || !state().anchored) return;
        anchor = AuditChain::Anchor{state().record.count, state().record.head};
    }
    bool ok = false;
    const QList<UserLog> rows = database.fetch<UserLog>(UserLog::fetchRequest(), &ok);
    // Advances only when the trail grew past the anchored count and still checks against the
    // anchor; for example, an anchor of 10 with 12 chained rows moves the count to 12, while 10
    // rows or a break change nothing.
    if (!ok || rows.size() <= anchor->count || AuditChain::check(rows, anchor)) return;
    {
        std::lock_guard lock(state().mutex);
        state().record.count = rows.size();
        state().record.head = rows.last().chain.value_or(QString());
    }
    persist();
}

std::optional<AuditChain::Break> AuditTrail::verify(const Database& database) {
    std::optional<AuditChain::Anchor> anchor;
    {
        std::lock_guard lock(state().mutex);
        // Before anchoring, verification runs with no anchor.
        if (state().anchored)
            anchor = AuditChain::Anchor{state().record.count, state().record.head};
    }
    return AuditChain::verify(database, anchor);
}

QString AuditTrail::describe(const AuditChain::Break& fault) {
    using Kind = AuditChain::Break::Kind;
    switch (fault.kind) {
        case Kind::Altered:
            return StringHelper::format(
                localizedString("审计追踪校验失败:第%@条记录(编号%@)的校验值不符,该记录或它之前的"
                                "记录在程序外被修改、插入、删除或重新计算"),
                {QString::number(fault.position), QString::number(fault.rowId)});
        case Kind::Unchained:
            return StringHelper::format(
                localizedString("审计追踪校验失败:第%@条记录(编号%@)没有校验值,校验值在程序外被"
                                "清除或记录在程序外写入"),
                {QString::number(fault.position), QString::number(fault.rowId)});
        case Kind::CutOff:
            // A CutOff with fewer rows than anchored reports deletion after a position; otherwise
            // it reports that the trail no longer matches the anchor.
            if (fault.foundCount < fault.anchoredCount)
                return StringHelper::format(
                    localizedString("审计追踪校验失败:锚点记有%@条记录,数据库中的记录自第%@条之后"
                                    "被删除(现存%@条)"),
                    {QString::number(fault.anchoredCount), QString::number(fault.position),
                     QString::number(fault.foundCount)});
            return StringHelper::format(
                localizedString("审计追踪校验失败:第%@条记录(编号%@)与数据库外的锚点不符,追踪在"
                                "程序外被替换或重新封存"),
                {QString::number(fault.position), QString::number(fault.rowId)});
    }
    return {};
}

QString AuditTrail::recordedFinding() {
    std::lock_guard lock(state().mutex);
    return state().record.finding;
}

QString AuditTrail::headLine(const Database& database) {
    if (!Constants::isComplianceMode()) return {};
    FetchRequest request = UserLog::fetchRequest();
    // Newest first with limit 1 fetches only the last entry; the total comes from a separate
    // count.
    request.ascending = false;
    request.limit = 1;
    bool ok = false;
    const QList<UserLog> last = database.fetch<UserLog>(request, &ok);
    const std::optional<qint64> count = database.count<UserLog>();
    if (!ok || !count) return {};
    // An empty trail, or a last entry without a chain value, shows "-".
    const QString head = last.isEmpty() ? QStringLiteral("-") : last.first().chain.value_or("-");
    return StringHelper::format(localizedString("审计追踪链头:%@(共%@条记录)"),
                                {head, QString::number(*count)});
}

std::optional<UserLog> AuditTrail::headEntry(const Database& database) {
    const QString line = headLine(database);
    if (line.isEmpty()) return std::nullopt;
    UserLog entry;
    // The entry is built here and returned without being stored; its detail is the head line.
    entry.createTime = QDateTime::currentDateTimeUtc();
    entry.username = QStringLiteral("System");
    entry.opttype = kOptSystemEvent;
    entry.type = kLogTypeUser;
    entry.detail = line;
    return entry;
}

std::optional<bool> AuditTrail::anchoredComplianceMode() {
    std::lock_guard lock(state().mutex);
    // Only an anchor loaded at start says anything about compliance mode; a fresh record's default
    // of false is not reported.
    if (!state().prepared || !state().loadedAtStart) return std::nullopt;
    return state().record.complianceMode;
}

void AuditTrail::setAnchoredComplianceMode(bool on) {
    {
        std::lock_guard lock(state().mutex);
        // An unchanged setting returns before persist(), sparing a keyring write.
        if (!state().prepared || state().record.complianceMode == on) return;
        state().record.complianceMode = on;
    }
    persist();
}

void AuditTrail::forget() {
    std::lock_guard lock(state().mutex);
    State& s = state();
    s.prepared = false;
    s.loadedAtStart = false;
    s.anchored = false;
    s.record = AuditAnchorRecord{};
    // Clears the chain key too; the kept anchor itself is not touched, since nothing is persisted
    // here.
    AuditChain::setKey({});
}
