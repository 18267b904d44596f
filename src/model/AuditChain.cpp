#include "model/AuditChain.h"

#include <QCryptographicHash>

#include "model/Database.h"
#include "model/WriteContext.h"

namespace {

void addText(QCryptographicHash& hash, const std::optional<QString>& text) {
    // A presence mark and the length keep absent, empty and run-together texts apart.
    if (!text) {
        hash.addData(QByteArrayView("-;"));
        return;
    }
    const QByteArray utf8 = text->toUtf8();
    hash.addData(QByteArray::number(utf8.size()) + ':');
    hash.addData(utf8);
    hash.addData(QByteArrayView(";"));
}

}  // namespace

QString AuditChain::link(const QString& previous, const UserLog& entry) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addText(hash, previous);
    addText(hash, entry.createTime ? std::optional<QString>(
                                         QString::number(entry.createTime->toMSecsSinceEpoch()))
                                   : std::nullopt);
    addText(hash, entry.username);
    addText(hash, QString::number(entry.opttype));
    addText(hash, QString::number(entry.type));
    addText(hash, entry.detail);
    addText(hash, entry.loginid);
    addText(hash, entry.logid);
    addText(hash, entry.opt);
    return QString::fromLatin1(hash.result().toHex());
}

QString AuditChain::lastValue(WriteContext& context) {
    FetchRequest request = UserLog::fetchRequest();
    request.ascending = false;  // newest row first (store order)
    request.limit = 1;
    const QList<UserLog> last = context.fetch<UserLog>(request);
    return last.isEmpty() ? QString() : last.first().chain.value_or(QString());
}

std::optional<qint64> AuditChain::firstBreak(const QList<UserLog>& rowsInStoreOrder) {
    QString previous;
    for (const UserLog& row : rowsInStoreOrder) {
        const QString expected = link(previous, row);
        if (row.chain.value_or(QString()) != expected) return row.rowId;
        previous = expected;
    }
    return std::nullopt;
}

std::optional<qint64> AuditChain::verify(const Database& database) {
    bool ok = false;
    const QList<UserLog> rows = database.fetch<UserLog>(UserLog::fetchRequest(), &ok);
    if (!ok) return std::nullopt;
    return firstBreak(rows);
}

bool AuditChain::sealUnchained(Database& database) {
    return database.saveAndWait([](WriteContext& context) {
        const QList<UserLog> rows = context.fetch<UserLog>(UserLog::fetchRequest());
        for (const UserLog& row : rows) {
            if (row.chain) return true;  // already chained: nothing is sealed again
        }
        QString previous;
        for (UserLog row : rows) {
            row.chain = link(previous, row);
            if (!context.update(row)) return false;
            previous = *row.chain;
        }
        return true;
    });
}
