#include "model/AuditChain.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <mutex>

#include "model/Database.h"
#include "model/WriteContext.h"
#include "until/AuditRecorder.h"
#include "until/StringHelper.h"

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
                                                   const std::optional<Anchor>& anchor) {
    const QByteArray chainKey = key();
    QString previous;
    qint64 position = 0;
    for (const UserLog& row : rows) {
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
                                                    const std::optional<Anchor>& anchor) {
    bool ok = false;
    const QList<UserLog> rows = database.fetch<UserLog>(UserLog::fetchRequest(), &ok);
    if (!ok) return std::nullopt;
    return check(rows, anchor);
}

bool AuditChain::sealForUpgrade(WriteContext& context) {
    const QList<UserLog> rows = context.fetch<UserLog>(UserLog::fetchRequest());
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
