#include "model/AuditChain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <algorithm>
#include <mutex>

#include "base/AuditRecorder.h"
#include "base/StringHelper.h"
#include "model/Database.h"
#include "model/Setting.h"
#include "model/WriteContext.h"

namespace {

constexpr int kOptSystemEvent = 1;  // "系统事件"
constexpr int kLogTypeUser = 0;

std::mutex& keyMutex() {
    static std::mutex mutex;
    return mutex;
}

QByteArray& keyStorage() {
    static QByteArray key;
    return key;
}

// The upgrade's permission and what it did; set before and read after the store opens.
bool gUpgradeMaySeal = false;
AuditChain::UpgradeOutcome gUpgradeOutcome = AuditChain::UpgradeOutcome::NotRun;

// The rows only builds with the keyed chain write: the security policy kept in the store.
bool holdsKeyedOnlySettings(WriteContext& context) {
    for (const char* name : {"trylogincount", "protecttime", "expiretime"}) {
        if (context.findFirst<Setting>(QStringLiteral("name"), QString::fromLatin1(name)))
            return true;
    }
    return false;
}

// The entry's content as one byte string. A presence mark and the length keep absent, empty
// and run-together texts apart.
QByteArray content(const QString& previous, const UserLog& entry) {
    QByteArray out;
    const auto add = [&out](const std::optional<QString>& text) {
        if (!text) {
            out += "-;";
            return;
        }
        const QByteArray utf8 = text->toUtf8();
        out += QByteArray::number(utf8.size()) + ':' + utf8 + ';';
    };
    add(previous);
    add(entry.createTime
            ? std::optional<QString>(QString::number(entry.createTime->toMSecsSinceEpoch()))
            : std::nullopt);
    add(entry.username);
    add(QString::number(entry.opttype));
    add(QString::number(entry.type));
    add(entry.detail);
    add(entry.loginid);
    add(entry.logid);
    add(entry.opt);
    return out;
}

// The keyed chain value of an entry after `previous`.
QString keyedLink(const QString& previous, const UserLog& entry, const QByteArray& key) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(content(previous, entry), key, QCryptographicHash::Sha256)
            .toHex());
}

}  // namespace

void AuditChain::setKey(const QByteArray& key) {
    std::lock_guard lock(keyMutex());
    keyStorage() = key;
}

QByteArray AuditChain::key() {
    std::lock_guard lock(keyMutex());
    return keyStorage();
}

QString AuditChain::link(const QString& previous, const UserLog& entry) {
    return keyedLink(previous, entry, key());
}

QString AuditChain::linkWith(const QString& previous, const UserLog& entry,
                             const QByteArray& chainKey) {
    return keyedLink(previous, entry, chainKey);
}

QString AuditChain::legacyLink(const QString& previous, const UserLog& entry) {
    return QString::fromLatin1(
        QCryptographicHash::hash(content(previous, entry), QCryptographicHash::Sha256).toHex());
}

QString AuditChain::lastValue(WriteContext& context) {
    FetchRequest request = UserLog::fetchRequest();
    request.ascending = false;  // newest row first (store order)
    request.limit = 1;
    const QList<UserLog> last = context.fetch<UserLog>(request);
    return last.isEmpty() ? QString() : last.first().chain.value_or(QString());
}

std::optional<AuditChain::Break> AuditChain::check(const QList<UserLog>& rows,
                                                   const std::optional<Anchor>& anchor,
                                                   qint64 from) {
    const QByteArray chainKey = key();
    from = std::clamp<qint64>(from, 0, rows.size());
    QString previous = from > 0 ? rows.at(from - 1).chain.value_or(QString()) : QString();
    qint64 position = from;
    for (qint64 i = from; i < rows.size(); ++i) {
        const UserLog& row = rows.at(i);
        ++position;
        Break found;
        found.rowId = row.rowId;
        found.position = position;
        found.foundCount = rows.size();
        found.anchoredCount = anchor ? anchor->count : 0;
        if (!row.chain || row.chain->isEmpty()) {
            found.kind = Break::Kind::Unchained;
            return found;
        }
        const QString expected = keyedLink(previous, row, chainKey);
        if (*row.chain != expected) {
            found.kind = Break::Kind::Altered;
            return found;
        }
        previous = expected;
    }
    return cutAgainst(rows, anchor);
}

QList<AuditChain::Break> AuditChain::faults(const QList<UserLog>& rows, qint64 from) {
    const QByteArray chainKey = key();
    from = std::clamp<qint64>(from, 0, rows.size());
    QString stored = from > 0 ? rows.at(from - 1).chain.value_or(QString()) : QString();
    QList<Break> found;
    for (qint64 i = from; i < rows.size(); ++i) {
        const UserLog& row = rows.at(i);
        Break fault;
        fault.rowId = row.rowId;
        fault.position = i + 1;
        fault.foundCount = rows.size();
        if (!row.chain || row.chain->isEmpty()) {
            fault.kind = Break::Kind::Unchained;
            found.append(fault);
        } else if (*row.chain != keyedLink(stored, row, chainKey)) {
            fault.kind = Break::Kind::Altered;
            found.append(fault);
        }
        stored = row.chain.value_or(QString());
    }
    return found;
}

std::optional<AuditChain::Break> AuditChain::cutAgainst(const QList<UserLog>& rows,
                                                        const std::optional<Anchor>& anchor) {
    if (!anchor || anchor->count <= 0) return std::nullopt;
    // Rows may follow the anchored one (written after the anchor was last moved on; they are
    // chained like the rest), but the anchored row must be there, as it was.
    const qint64 count = rows.size();
    if (count >= anchor->count && rows.at(anchor->count - 1).chain == anchor->head) {
        return std::nullopt;
    }
    Break cut;
    cut.kind = Break::Kind::CutOff;
    cut.anchoredCount = anchor->count;
    cut.foundCount = count;
    const qint64 left = std::min(count, anchor->count);
    cut.position = left;
    cut.rowId = left > 0 ? rows.at(left - 1).rowId : 0;
    return cut;
}

std::optional<AuditChain::Break> AuditChain::verify(const Database& database,
                                                    const std::optional<Anchor>& anchor,
                                                    qint64 from) {
    bool ok = false;
    const QList<UserLog> rows = database.fetch<UserLog>(UserLog::fetchRequest(), &ok);
    if (!ok) return std::nullopt;
    return check(rows, anchor, from);
}

QString AuditChain::mark(const Break& fault) {
    // A cut names the counts (the anchor then follows the trail, so it is not found again); a
    // bad row names its place and id, which stay while the trail grows behind it.
    switch (fault.kind) {
        case Break::Kind::Altered:
            return QStringLiteral("altered:%1:%2").arg(fault.position).arg(fault.rowId);
        case Break::Kind::Unchained:
            return QStringLiteral("unchained:%1:%2").arg(fault.position).arg(fault.rowId);
        case Break::Kind::CutOff:
            return QStringLiteral("cut:%1:%2:%3")
                .arg(fault.anchoredCount)
                .arg(fault.foundCount)
                .arg(fault.rowId);
    }
    return {};
}

void AuditChain::setUpgradeMaySeal(bool allowed) {
    std::lock_guard lock(keyMutex());
    gUpgradeMaySeal = allowed;
}

AuditChain::UpgradeOutcome AuditChain::upgradeOutcome() {
    std::lock_guard lock(keyMutex());
    return gUpgradeOutcome;
}

void AuditChain::resetUpgradeOutcome() {
    std::lock_guard lock(keyMutex());
    gUpgradeOutcome = UpgradeOutcome::NotRun;
}

bool AuditChain::sealForUpgrade(WriteContext& context) {
    const QList<UserLog> rows = context.fetch<UserLog>(UserLog::fetchRequest());
    const auto outcome = [](UpgradeOutcome value) {
        std::lock_guard lock(keyMutex());
        gUpgradeOutcome = value;
    };
    bool maySeal = false;
    {
        std::lock_guard lock(keyMutex());
        maySeal = gUpgradeMaySeal;
    }
    if (rows.isEmpty() && !maySeal) {
        // Nothing to seal and nothing to pass off (a new store beside an anchor): the check
        // against the anchor says whether entries are missing.
        outcome(UpgradeOutcome::NothingToSeal);
        return true;
    }
    // A store this installation anchored was written under the keyed chain: its layout was set
    // back, and sealing it would pass off whatever was done to it as the earlier entries.
    if (!maySeal) {
        outcome(UpgradeOutcome::RefusedAnchored);
        return true;
    }
    // Without an anchor, the store itself may show it: values that do not follow the old
    // unkeyed rule from their predecessor's stored value (rows without a value are from before
    // any chain), or settings rows that only keyed builds write.
    QString stored;
    bool keyedValues = false;
    for (const UserLog& row : rows) {
        if (row.chain && !row.chain->isEmpty() && *row.chain != legacyLink(stored, row))
            keyedValues = true;
        stored = row.chain.value_or(QString());
    }
    if (keyedValues || holdsKeyedOnlySettings(context)) {
        outcome(UpgradeOutcome::RefusedKeyedUse);
        return true;
    }
    outcome(UpgradeOutcome::Sealed);
    if (rows.isEmpty()) return true;  // nothing was written before the chain
    // Earlier builds chained without a key; say whether those values still held, for the
    // record, before they are replaced.
    qint64 legacyBreak = 0;
    QString legacy;
    qint64 position = 0;
    for (const UserLog& row : rows) {
        ++position;
        legacy = legacyLink(legacy, row);
        if (row.chain != legacy) {
            legacyBreak = position;
            break;
        }
    }
    QString previous;
    for (UserLog row : rows) {
        row.chain = link(previous, row);
        if (!context.update(row)) return false;
        previous = *row.chain;
    }
    QString detail =
        StringHelper::format(localizedString("审计追踪升级为密钥校验:此前的%@条记录已封存"),
                             {QString::number(rows.size())});
    if (legacyBreak > 0) {
        detail += StringHelper::format(localizedString(";封存前,第%@条起的记录没有有效校验值"),
                                       {QString::number(legacyBreak)});
    }
    UserLog sealed;
    sealed.username = QStringLiteral("System");
    sealed.opttype = kOptSystemEvent;
    sealed.type = kLogTypeUser;
    sealed.detail = detail;
    sealed.loginid = AuditRecorder::runId();
    sealed.createTime = QDateTime::currentDateTimeUtc();
    sealed.chain = link(previous, sealed);
    return context.insert(sealed).has_value() && !context.failed();
}
