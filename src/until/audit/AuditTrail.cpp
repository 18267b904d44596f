#include "until/audit/AuditTrail.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <mutex>
#include <utility>

#include "base/StringHelper.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"
#include "model/UserSign.h"
#include "model/WriteContext.h"
#include "until/audit/AuditAnchor.h"
#include "until/audit/Constants.h"

namespace {

constexpr int kOptSystemEvent = 1;  // "系统事件"
constexpr int kLogTypeUser = 0;

struct KeyedUse {
    qint64 entries = 0;
    qint64 accounts = 0;
    qint64 signatures = 0;
    bool history = false;  // the mode or the policy kept in the store
    bool any() const { return entries > 0 || accounts > 0 || signatures > 0 || history; }
};

template <class Source>
KeyedUse keyedUse(Source& source) {
    KeyedUse use;
    use.entries = source.template count<UserLog>().value_or(0);
    use.accounts = source.template count<SystemUser>().value_or(0);
    use.signatures = source.template count<UserSign>().value_or(0);
    const std::optional<Setting> mode =
        source.template findFirst<Setting>(QStringLiteral("name"), QStringLiteral("fda"));
    use.history = mode && mode->value == QStringLiteral("true");
    for (const char* name : {"trylogincount", "protecttime", "expiretime"}) {
        use.history = use.history || source.template findFirst<Setting>(QStringLiteral("name"),
                                                                        QString::fromLatin1(name));
    }
    return use;
}

// Where this run keeps the anchor (docs/AUDIT-ANCHOR.md).
enum class Home {
    Keyring,      // the keyring answered; the file holds only the marker
    File,         // no keyring answered when the anchor was first kept
    Unreachable,  // the keyring holds it but does not answer: an interim of this run's entries
};

struct State {
    std::mutex mutex;
    bool prepared = false;
    Home home = Home::Keyring;
    bool believed = false;       // an anchor was found and the trail is checked against it
    bool neverAnchored = false;  // nothing at all was found: no anchor, no marker
    bool keyringLost = false;    // the marker says keyring, the keyring holds none
    bool fileBeside = false;     // an anchor file beside the keyring's, set aside
    bool movedIn = false;        // the file's anchor moves into the keyring now
    std::optional<AuditInterim> interimFound;  // of earlier runs, taken in at the check
    AuditAnchorRecord record;
    AuditInterim interim;      // Unreachable: this run's entries
    bool interimOpen = false;  // Unreachable: its start is known
    bool anchored = false;     // the anchor describes the store: entries move it on
    bool markerKept = false;
    QString markerFinding;  // the finding the marker file holds
    // The writer thread's view: where the next entry must go.
    qint64 writtenCount = 0;
    QString writtenHead;
    // Found by entryWritten (the anchored count, and the place the entry took), recorded by
    // entryKept on the main thread.
    std::optional<std::pair<qint64, qint64>> runtimeFinding;
    // What the store showed of its use when first asked at this start, before the start's own
    // writes (the mode put back on, say) add to it.
    std::optional<KeyedUse> use;
    bool saving = false;
    bool dirty = false;
};

State& state() {
    static State instance;
    return instance;
}

// The anchor as this run keeps it: count and head of the keyring or file anchor, or of the
// interim while the keyring does not answer.
qint64& anchorCount(State& s) {
    return s.home == Home::Unreachable ? s.interim.count : s.record.count;
}
QString& anchorHead(State& s) {
    return s.home == Home::Unreachable ? s.interim.head : s.record.head;
}

// Keeps the anchor where this run keeps it. A keyring call may run a nested event loop, in which
// another entry's completion can arrive: that one only marks the anchor dirty, and the loop here
// keeps it.
void persist() {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.prepared) return;
        if (s.saving) {
            s.dirty = true;
            return;
        }
        s.saving = true;
    }
    for (;;) {
        Home home;
        AuditAnchorRecord record;
        AuditAnchorFile file;
        bool writeMarker = false;
        {
            std::lock_guard lock(s.mutex);
            s.dirty = false;
            home = s.home;
            record = s.record;
            if (home == Home::Unreachable) {
                file.keyringMarker = true;
                if (s.interimOpen) file.interim = s.interim;
            }
            // An interim still to be taken in stays in the file until the check has read it.
            writeMarker = (!s.markerKept || s.markerFinding != s.record.finding) && !s.interimFound;
            file.finding = s.record.finding;
        }
        bool kept = false;
        switch (home) {
            case Home::Keyring:
                // Never a file in its place: a failed write leaves entries after the anchored
                // count, which the next start takes in when they check under the key.
                // The marker's copy of the finding is written also when the keyring did not
                // take the anchor: it only shows the finding, at a start without the keyring.
                kept = AuditAnchor::saveToKeyring(record);
                if ((kept || !record.finding.isEmpty()) && writeMarker) {
                    AuditAnchorFile marker;
                    marker.keyringMarker = true;
                    marker.finding = record.finding;
                    if (AuditAnchor::saveFile(marker)) {
                        std::lock_guard lock(s.mutex);
                        s.markerKept = true;
                        s.markerFinding = record.finding;
                    }
                }
                break;
            case Home::File:
                file.anchor = record;
                AuditAnchor::saveFile(file);
                break;
            case Home::Unreachable:
                // The keyring's finding stays in the marker, and one found now joins it.
                if (file.interim) file.interim->finding = record.finding;
                AuditAnchor::saveFile(file);
                break;
        }
        std::lock_guard lock(s.mutex);
        if (!s.dirty) {
            s.saving = false;
            return;
        }
    }
}

QByteArray newKey() {
    QByteArray key(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()),
                                          key.size() / int(sizeof(quint32)));
    return key;
}

QString lastChain(const QList<UserLog>& rows) {
    return rows.isEmpty() ? QString() : rows.last().chain.value_or(QString());
}

// The entries a start without the keyring wrote (after `interim.from`, chained under its key, or
// under the keyring's key for entries of a later start made before its check) are re-chained
// under the keyring's key, once they are shown to extend the keyring's anchor. Answers how many,
// or nullopt when they do not extend it (nothing is changed then).
std::optional<qint64> takeInInterim(WriteContext& context, QList<UserLog>& rows,
                                    const AuditAnchorRecord& record, const AuditInterim& interim) {
    const qint64 from = interim.from;
    if (from > rows.size() || from < record.count) return std::nullopt;
    if ((from > 0 ? rows.at(from - 1).chain.value_or(QString()) : QString()) != interim.base)
        return std::nullopt;
    if (AuditChain::check(rows.mid(0, from), AuditChain::Anchor{record.count, record.head}))
        return std::nullopt;
    QString oldPrevious = interim.base;
    QString newPrevious = interim.base;
    QList<UserLog> rechained;
    for (qint64 i = from; i < rows.size(); ++i) {
        UserLog row = rows.at(i);
        const QString value = row.chain.value_or(QString());
        if (value.isEmpty() || (value != AuditChain::linkWith(oldPrevious, row, interim.key) &&
                                value != AuditChain::linkWith(oldPrevious, row, record.key)))
            return std::nullopt;
        oldPrevious = value;
        row.chain = AuditChain::linkWith(newPrevious, row, record.key);
        newPrevious = *row.chain;
        rechained.append(row);
    }
    for (const UserLog& row : rechained) {
        if (!context.update(row)) return std::nullopt;
    }
    for (qint64 i = from; i < rows.size(); ++i) rows[i] = rechained.at(i - from);
    return rechained.size();
}

// A trail's faults as one mark: the first fault, and how many rows fail and which. The same
// faults give the same mark at every start (new entries chain from the stored values); a row
// changed behind a fault found before changes it. `newest` is the last failing row.
struct FaultSet {
    QString mark;
    std::optional<AuditChain::Break> newest;
};

FaultSet faultSet(const QList<UserLog>& rows, qint64 from, const AuditChain::Break& first) {
    const QList<AuditChain::Break> all = AuditChain::faults(rows, from);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const AuditChain::Break& fault : all)
        hash.addData(QStringLiteral("%1:%2;").arg(int(fault.kind)).arg(fault.rowId).toLatin1());
    FaultSet set;
    set.mark = AuditChain::mark(first) + QStringLiteral("|%1|").arg(all.size()) +
               QString::fromLatin1(hash.result().toHex().left(16));
    if (!all.isEmpty()) set.newest = all.last();
    return set;
}

// The text of a fault not recorded before: the first one, or, when that one was recorded
// before, the newest failing row (changed behind it).
QString newFaultText(const AuditChain::Break& first, const FaultSet& set, const QString& before) {
    if (AuditChain::mark(first) != before.section(QLatin1Char('|'), 0, 0) || !set.newest)
        return AuditTrail::describe(first);
    return AuditTrail::describe(*set.newest);
}

// Whether a start without an anchor must hold the store's keyed use against it.
bool anchorExpected(const State& s) {
    return !s.believed && s.home != Home::Unreachable &&
           AuditChain::upgradeOutcome() != AuditChain::UpgradeOutcome::Sealed;
}

}  // namespace

void AuditTrail::prepare() {
    const AuditAnchor::Found found = AuditAnchor::load();
    State& s = state();
    bool keepNow = false;
    bool setAside = false;
    {
        std::lock_guard lock(s.mutex);
        s.prepared = true;
        s.home = Home::Keyring;
        s.believed = false;
        s.neverAnchored = false;
        s.keyringLost = false;
        s.fileBeside = false;
        s.movedIn = false;
        s.interimFound.reset();
        s.record = AuditAnchorRecord{};
        s.interim = AuditInterim{};
        s.interimOpen = false;
        s.anchored = false;
        s.markerKept = false;
        s.markerFinding.clear();
        s.runtimeFinding.reset();
        s.use.reset();
        switch (found.keyring) {
            case AuditAnchor::Keyring::Holds:
                // The only anchor believed; a whole anchor in the file beside it is a finding.
                s.record = *found.inKeyring;
                s.believed = true;
                s.fileBeside = found.file.anchor.has_value();
                setAside = s.fileBeside;
                if (found.file.keyringMarker) {
                    s.markerKept = true;
                    s.markerFinding = found.file.finding;
                    s.interimFound = found.file.interim;
                    // A finding the keyring could not take when it was made (it stopped
                    // answering during that run) is still shown.
                    if (s.record.finding.isEmpty()) s.record.finding = found.file.finding;
                }
                break;
            case AuditAnchor::Keyring::Empty:
                if (found.file.anchor) {
                    // Kept in the file while no keyring answered; the keyring takes it now.
                    s.record = *found.file.anchor;
                    s.believed = true;
                    s.movedIn = true;
                } else {
                    s.keyringLost = found.file.keyringMarker;
                    s.neverAnchored = !found.file.present;
                }
                keepNow = true;
                break;
            case AuditAnchor::Keyring::Unreachable:
                if (found.file.anchor) {
                    s.home = Home::File;
                    s.record = *found.file.anchor;
                    s.believed = true;
                } else if (found.file.keyringMarker) {
                    s.home = Home::Unreachable;
                    s.record.finding = found.file.finding;
                    if (found.file.interim) {
                        s.interim = *found.file.interim;
                        s.interimOpen = true;
                        if (!s.interim.finding.isEmpty()) s.record.finding = s.interim.finding;
                    } else {
                        s.interim.key = newKey();
                    }
                } else {
                    s.home = Home::File;
                    s.neverAnchored = !found.file.present;
                    keepNow = true;
                }
                break;
        }
        if (s.record.key.isEmpty()) s.record.key = newKey();
        AuditChain::setKey(s.home == Home::Unreachable ? s.interim.key : s.record.key);
        AuditChain::resetUpgradeOutcome();
        AuditChain::setUpgradeMaySeal(s.neverAnchored);
    }
    if (setAside) AuditAnchor::setFileAside();
    // A new key is kept at once: the entries chained with it must be checkable next time.
    if (keepNow) persist();
}

std::optional<AuditChain::Break> AuditTrail::checkAtStart(Database& database) {
    State& s = state();
    {
        std::lock_guard lock(s.mutex);
        if (!s.prepared) return std::nullopt;
    }
    std::optional<AuditChain::Break> fault;
    QStringList findings;
    QStringList notes;
    bool interimTried = false;
    const AuditChain::UpgradeOutcome upgrade = AuditChain::upgradeOutcome();
    const bool checked = database.saveAndWait([&](WriteContext& context) {
        QList<UserLog> rows = context.fetch<UserLog>(UserLog::fetchRequest());
        std::lock_guard lock(s.mutex);
        findings.clear();
        notes.clear();
        if (s.home == Home::Unreachable) {
            if (!s.interimOpen) {
                s.interim.from = rows.size();
                s.interim.base = lastChain(rows);
                s.interim.count = s.interim.from;
                s.interim.head = s.interim.base;
                s.interimOpen = true;
            }
            const qint64 from = std::min<qint64>(s.interim.from, rows.size());
            fault =
                AuditChain::check(rows, AuditChain::Anchor{s.interim.count, s.interim.head}, from);
            if (!fault && from > 0 &&
                rows.at(from - 1).chain.value_or(QString()) != s.interim.base) {
                // The entry the interim extends is not the one it was chained from.
                AuditChain::Break replaced;
                replaced.kind = AuditChain::Break::Kind::CutOff;
                replaced.rowId = rows.at(from - 1).rowId;
                replaced.position = from;
                replaced.anchoredCount = from;
                replaced.foundCount = rows.size();
                fault = replaced;
            }
            notes << localizedString(
                "密钥环无法访问,审计追踪的锚点无法读取:本次启动不校验此前的记录,"
                "本次运行的记录以临时"
                "密钥链接,密钥环恢复后接入");
        } else {
            if (s.believed && s.interimFound) {
                interimTried = true;
                const std::optional<qint64> taken =
                    takeInInterim(context, rows, s.record, *s.interimFound);
                if (taken) {
                    if (!s.interimFound->finding.isEmpty())
                        s.record.finding = s.interimFound->finding;
                    notes << StringHelper::format(
                        localizedString("密钥环无法访问期间写入的%@条记录已接入密钥环的锚点"),
                        {QString::number(*taken)});
                } else {
                    findings << localizedString(
                        "审计追踪校验失败:密钥环无法访问期间写入的记录不接在密钥环的锚点之后,"
                        "未被接纳");
                }
            }
            std::optional<AuditChain::Anchor> anchor;
            if (s.believed) anchor = AuditChain::Anchor{s.record.count, s.record.head};
            fault = AuditChain::check(rows, anchor);
            // Rows cut off behind a fault found before (the finding's own entry among them)
            // are a finding of their own.
            if (fault && fault->kind != AuditChain::Break::Kind::CutOff) {
                if (const auto cut = AuditChain::cutAgainst(rows, anchor))
                    findings << describe(*cut);
            }
            if (s.movedIn) notes << localizedString("审计追踪的锚点已从锚点文件移入密钥环");
            if (anchorExpected(s)) {
                if (!s.use) s.use = keyedUse(context);
                const KeyedUse use = *s.use;
                if (use.any()) {
                    QString text = StringHelper::format(
                        localizedString("审计追踪的锚点没有找到,但数据库显示曾在密钥校验下使用"
                                        "(审计记录%@条,账户%@个,签名%@个)"),
                        {QString::number(use.entries), QString::number(use.accounts),
                         QString::number(use.signatures)});
                    if (s.keyringLost)
                        text =
                            localizedString("密钥环中的锚点已被删除") + QStringLiteral(";") + text;
                    findings << text;
                }
            }
        }
        if (s.fileBeside)
            findings << StringHelper::format(
                localizedString("在密钥环的锚点之外发现了锚点文件,该文件未被采用,已移至%@"),
                {AuditAnchor::setAsidePath()});
        if (upgrade == AuditChain::UpgradeOutcome::RefusedAnchored ||
            upgrade == AuditChain::UpgradeOutcome::RefusedKeyedUse)
            findings << localizedString(
                "数据库的布局版本在程序外被改回旧版本;审计追踪未被重新封存");
        if (fault) {
            const qint64 from =
                s.home == Home::Unreachable ? std::min<qint64>(s.interim.from, rows.size()) : 0;
            const FaultSet set = faultSet(rows, from, *fault);
            if (set.mark != s.record.faultMark) {
                findings.prepend(newFaultText(*fault, set, s.record.faultMark));
                s.record.faultMark = set.mark;
            }
        }
        anchorCount(s) = rows.size();
        anchorHead(s) = lastChain(rows);
        s.writtenCount = rows.size();
        s.writtenHead = lastChain(rows);
        s.anchored = true;
        return true;
    });
    if (!checked) return std::nullopt;
    {
        std::lock_guard lock(s.mutex);
        if (!findings.isEmpty()) s.record.finding = findings.join(QStringLiteral(";"));
        if (interimTried) {
            // Read once: taken in, or a finding. The file holds the marker from now on.
            s.interimFound.reset();
            s.markerKept = false;
        }
        s.fileBeside = false;
        s.movedIn = false;
    }
    persist();
    // Written after the anchor follows the trail, so the entries move it on like any other.
    for (const QString& note : notes)
        Constants::addLog(QStringLiteral("System"), kOptSystemEvent, kLogTypeUser, note);
    if (!findings.isEmpty())
        Constants::addLog(QStringLiteral("System"), kOptSystemEvent, kLogTypeUser,
                          findings.join(QStringLiteral(";")));
    return fault;
}

void AuditTrail::entryWritten(qint64 count, const QString& previous, const QString& chain) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.prepared) return;
    if (s.home == Home::Unreachable && !s.interimOpen) {
        // The first entry of a run without the keyring, before the check: the interim starts
        // at the entry it was chained from.
        s.interim.from = count - 1;
        s.interim.base = previous;
        s.interim.count = count - 1;
        s.interim.head = previous;
        s.interimOpen = true;
    }
    if (!s.anchored) return;  // the check at start takes it in
    if ((count != s.writtenCount + 1 || previous != s.writtenHead) && !s.runtimeFinding)
        s.runtimeFinding = std::make_pair(s.writtenCount, count);
    s.writtenCount = count;
    s.writtenHead = chain;
}

void AuditTrail::entryKept(qint64 count, const QString& chain) {
    State& s = state();
    QString finding;
    {
        std::lock_guard lock(s.mutex);
        if (!s.prepared || !s.anchored) return;
        if (s.runtimeFinding) {
            finding = StringHelper::format(
                localizedString("审计追踪校验失败:程序运行时,锚点记有%@条记录,新记录却存为第%@条"
                                "或不接在锚定的记录之后;记录在程序外被删除、插入或修改"),
                {QString::number(s.runtimeFinding->first),
                 QString::number(s.runtimeFinding->second)});
        }
        s.runtimeFinding.reset();
        // After rows were cut under the running program, the anchor follows the trail as it
        // now is (the finding is recorded): later cuts are measured from here.
        if (count > anchorCount(s) || !finding.isEmpty()) {
            anchorCount(s) = count;
            anchorHead(s) = chain;
        }
    }
    if (!finding.isEmpty()) {
        // What the trail shows now is part of the same finding: the next start does not record
        // it again.
        const std::optional<AuditChain::Break> fault = verify(Database::sharedInstance());
        bool ok = false;
        const QList<UserLog> rows =
            Database::sharedInstance().fetch<UserLog>(UserLog::fetchRequest(), &ok);
        std::lock_guard lock(s.mutex);
        if (fault && ok) {
            const qint64 from =
                s.home == Home::Unreachable ? std::min<qint64>(s.interim.from, rows.size()) : 0;
            const FaultSet set = faultSet(rows, from, *fault);
            finding += QStringLiteral(";") + describe(*fault);
            s.record.faultMark = set.mark;
        }
        s.record.finding = finding;
    }
    persist();
    if (!finding.isEmpty())
        Constants::addLog(QStringLiteral("System"), kOptSystemEvent, kLogTypeUser, finding);
}

void AuditTrail::followTrail(const Database& database) {
    State& s = state();
    std::optional<AuditChain::Anchor> anchor;
    qint64 from = 0;
    {
        std::lock_guard lock(s.mutex);
        if (!s.prepared || !s.anchored) return;
        anchor = AuditChain::Anchor{anchorCount(s), anchorHead(s)};
        if (s.home == Home::Unreachable) from = s.interim.from;
    }
    bool ok = false;
    const QList<UserLog> rows = database.fetch<UserLog>(UserLog::fetchRequest(), &ok);
    if (!ok || rows.size() <= anchor->count || AuditChain::check(rows, anchor, from)) return;
    {
        std::lock_guard lock(s.mutex);
        anchorCount(s) = rows.size();
        anchorHead(s) = lastChain(rows);
    }
    persist();
}

std::optional<AuditChain::Break> AuditTrail::verify(const Database& database) {
    State& s = state();
    std::optional<AuditChain::Anchor> anchor;
    qint64 from = 0;
    {
        std::lock_guard lock(s.mutex);
        if (s.anchored) anchor = AuditChain::Anchor{anchorCount(s), anchorHead(s)};
        if (s.home == Home::Unreachable) from = s.interimOpen ? s.interim.from : -1;
    }
    if (from < 0) return std::nullopt;  // nothing of this run to check yet
    return AuditChain::verify(database, anchor, from);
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

QString AuditTrail::notice() {
    std::lock_guard lock(state().mutex);
    if (!state().prepared || state().home != Home::Unreachable) return {};
    return localizedString(
        "密钥环无法访问,审计追踪的锚点无法读取:本次启动不校验此前的记录,本次运行的记录以临时"
        "密钥链接,密钥环恢复后接入");
}

void AuditTrail::recordFinding(int opttype, const QString& text) {
    {
        std::lock_guard lock(state().mutex);
        if (state().prepared) state().record.finding = text;
    }
    persist();
    Constants::addLog(QStringLiteral("System"), opttype, kLogTypeUser, text);
}

bool AuditTrail::keyedUseWithoutAnchor(const Database& database) {
    {
        std::lock_guard lock(state().mutex);
        // Where the keyring does not answer, the mode it keeps is out of reach too.
        if (!state().prepared || (!anchorExpected(state()) && state().home != Home::Unreachable))
            return false;
        if (state().use) return state().use->any();
    }
    const KeyedUse use = keyedUse(database);
    std::lock_guard lock(state().mutex);
    if (!state().use) state().use = use;
    return state().use->any();
}

QString AuditTrail::headLine(const Database& database) {
    if (!Constants::isComplianceMode()) return {};
    FetchRequest request = UserLog::fetchRequest();
    request.ascending = false;
    request.limit = 1;
    bool ok = false;
    const QList<UserLog> last = database.fetch<UserLog>(request, &ok);
    const std::optional<qint64> count = database.count<UserLog>();
    if (!ok || !count) return {};
    const QString head = last.isEmpty() ? QStringLiteral("-") : last.first().chain.value_or("-");
    return StringHelper::format(localizedString("审计追踪链头:%@(共%@条记录)"),
                                {head, QString::number(*count)});
}

std::optional<UserLog> AuditTrail::headEntry(const Database& database) {
    const QString line = headLine(database);
    if (line.isEmpty()) return std::nullopt;
    UserLog entry;
    // Dated as the newest entry it names: the same trail gives the same line, whenever a
    // report or an archive is made from it.
    FetchRequest request = UserLog::fetchRequest();
    request.ascending = false;
    request.limit = 1;
    const QList<UserLog> last = database.fetch<UserLog>(request);
    entry.createTime = last.isEmpty() || !last.first().createTime ? QDateTime::currentDateTimeUtc()
                                                                  : *last.first().createTime;
    entry.username = QStringLiteral("System");
    entry.opttype = kOptSystemEvent;
    entry.type = kLogTypeUser;
    entry.detail = line;
    return entry;
}

std::optional<bool> AuditTrail::anchoredComplianceMode() {
    std::lock_guard lock(state().mutex);
    if (!state().prepared || !state().believed) return std::nullopt;
    return state().record.complianceMode;
}

void AuditTrail::setAnchoredComplianceMode(bool on) {
    {
        std::lock_guard lock(state().mutex);
        if (!state().prepared || state().record.complianceMode == on) return;
        state().record.complianceMode = on;
    }
    persist();
}

void AuditTrail::forget() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.prepared = false;
    s.believed = false;
    s.anchored = false;
    s.interimFound.reset();
    s.interimOpen = false;
    s.runtimeFinding.reset();
    s.record = AuditAnchorRecord{};
    AuditChain::setKey({});
}
