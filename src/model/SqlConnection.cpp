#include "model/SqlConnection.h"

#include <QSqlError>

namespace {
constexpr qsizetype kMaxCachedStatements = 256;
}  // namespace

SqlConnection::SqlConnection(QSqlDatabase database, bool cacheStatements)
    : database_(std::move(database)), cacheStatements_(cacheStatements) {}

SqlConnection::~SqlConnection() {
    finishStatements();
}

QSqlQuery* SqlConnection::run(const QString& sql, const QVariantList& values, QString* error) {
    std::shared_ptr<QSqlQuery> query;
    if (cacheStatements_) {
        auto it = statements_.find(sql);
        if (it != statements_.end()) query = it.value();
    }
    if (!query) {
        query = std::make_shared<QSqlQuery>(database_);
        query->setForwardOnly(true);
        if (!query->prepare(sql)) {
            if (error) *error = query->lastError().text();
            return nullptr;
        }
        if (cacheStatements_) {
            // The writer runs a handful of distinct statements; a save block building many
            // different fetches must not grow the cache without end.
            if (statements_.size() >= kMaxCachedStatements) statements_.clear();
            statements_.insert(sql, query);
        } else {
            uncached_ = query;
        }
    } else {
        query->finish();
    }
    for (qsizetype i = 0; i < values.size(); ++i) {
        query->bindValue(static_cast<int>(i), values.at(i));
    }
    if (!query->exec()) {
        if (error) *error = query->lastError().text();
        query->finish();
        return nullptr;
    }
    return query.get();
}

bool SqlConnection::execute(const QString& sql, const QVariantList& values, QString* error) {
    QSqlQuery* query = run(sql, values, error);
    if (!query) return false;
    query->finish();
    return true;
}

QString SqlConnection::scalarText(const QString& sql, QString* error) {
    QSqlQuery* query = run(sql, {}, error);
    if (!query) return {};
    QString text;
    if (query->next()) {
        text = query->value(0).toString();
        if (text.isNull()) text = QStringLiteral("");
    } else if (error) {
        *error = QStringLiteral("no result from: %1").arg(sql);
    }
    query->finish();
    return text;
}

void SqlConnection::finishStatements() {
    statements_.clear();
    uncached_.reset();
}
