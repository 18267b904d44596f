#include "model/SchemaMigrator.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtDebug>

#include "model/AuditChain.h"
#include "model/DeviceLabel.h"
#include "model/DeviceLog.h"
#include "model/EntityTable.h"
#include "model/Setting.h"
#include "model/SignLabel.h"
#include "model/SqlConnection.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"
#include "model/UserSign.h"
#include "model/WriteContext.h"

namespace {

// One step per layout version: kMigrations[n] takes a store at version n to version n + 1.
// Keep old steps as they are; a new layout adds a step and raises kCurrentVersion.
struct MigrationStep {
    const char* description;
    bool (*apply)(SqlConnection& connection, QString* error);
};

}  // namespace

struct SchemaMigrator::TableState {
    const EntityInfo* entity = nullptr;
    bool exists = false;
    QStringList missingColumns;
};

const QList<EntityInfo>& SchemaMigrator::entities() {
    static const QList<EntityInfo> all{
        EntityTraits<DeviceLog>::mapping().info(), EntityTraits<SystemUser>::mapping().info(),
        EntityTraits<UserLog>::mapping().info(),   EntityTraits<DeviceLabel>::mapping().info(),
        EntityTraits<SignLabel>::mapping().info(), EntityTraits<UserSign>::mapping().info(),
        EntityTraits<Setting>::mapping().info(),
    };
    return all;
}

bool SchemaMigrator::looksLikeStore(const QString& path, QString* error) {
    const QFileInfo info(path);
    if (!info.exists()) return true;
    if (!info.isFile()) {
        if (error) *error = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    if (info.size() == 0) return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    static const QByteArray kHeader("SQLite format 3\0", 16);
    const QByteArray start = file.read(100);
    if (start.size() < 100 || !start.startsWith(kHeader)) {
        if (error) *error = QStringLiteral("%1 is not a database file").arg(path);
        return false;
    }
    return true;
}

bool SchemaMigrator::inspect(SqlConnection& connection, QList<TableState>* states, QString* error) {
    static const QRegularExpression kWithoutRowId(QStringLiteral("WITHOUT\\s+ROWID"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (const EntityInfo& entity : entities()) {
        TableState state;
        state.entity = &entity;
        QSqlQuery* query = connection.run(
            QStringLiteral("SELECT type, sql FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                           "AND type IN ('table', 'view')"),
            {entity.name}, error);
        if (!query) return false;
        QString type;
        QString sql;
        if (query->next()) {
            type = query->value(0).toString();
            sql = query->value(1).toString();
        }
        query->finish();
        if (!type.isEmpty()) {
            const bool plainTable =
                type == QLatin1String("table") &&
                !sql.trimmed().startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive) &&
                !kWithoutRowId.match(sql).hasMatch();
            if (!plainTable) {
                if (error) {
                    *error = QStringLiteral(
                                 "the store holds a %1 named %2 that cannot be used as "
                                 "its table")
                                 .arg(type, entity.name);
                }
                return false;
            }
            state.exists = true;
            query = connection.run(
                QStringLiteral("PRAGMA table_info(") + EntityTable::quoted(entity.name) + ")", {},
                error);
            if (!query) return false;
            QStringList present;
            while (query->next()) present.append(query->value(1).toString().toLower());
            query->finish();
            for (const AttributeInfo& attribute : entity.attributes) {
                if (!present.contains(attribute.name.toLower())) {
                    state.missingColumns.append(attribute.name);
                }
            }
        }
        states->append(state);
    }
    return true;
}

bool SchemaMigrator::completeTables(SqlConnection& connection, QString* error) {
    QList<TableState> states;
    if (!inspect(connection, &states, error)) return false;
    for (const TableState& state : states) {
        const EntityInfo& entity = *state.entity;
        if (!state.exists) {
            if (!connection.execute(EntityTable::createTableStatement(entity), {}, error)) {
                return false;
            }
            continue;
        }
        for (const QString& column : state.missingColumns) {
            const AttributeInfo& attribute = entity.attributes.at(entity.indexOf(column));
            if (!connection.execute(EntityTable::addColumnStatement(entity, attribute), {},
                                    error)) {
                return false;
            }
        }
    }
    for (const EntityInfo& entity : entities()) {
        for (const QString& statement : EntityTable::createIndexStatements(entity)) {
            if (!connection.execute(statement, {}, error)) return false;
        }
    }
    return true;
}

bool SchemaMigrator::adoptUnversionedStore(SqlConnection& connection, QString* error) {
    // Version 0 is a store without a layout version: a new file, or one written before the
    // layout was versioned. Its rows are kept; absent tables and columns are added (a column
    // added later reads as absent, which is what an unset attribute is).
    return completeTables(connection, error);
}

bool SchemaMigrator::sealAuditTrail(SqlConnection& connection, QString* error) {
    // The audit trail becomes keyed: what was written before is sealed now, once, with an entry
    // that says so. After this step a row without a value is never sealed again.
    if (!completeTables(connection, error)) return false;
    WriteContext context(connection);
    if (!AuditChain::sealForUpgrade(context)) {
        if (error) *error = context.error();
        return false;
    }
    return true;
}

bool SchemaMigrator::migrate(SqlConnection& connection, QString* error) {
    static const MigrationStep kMigrations[] = {
        {"adopt an unversioned store", &SchemaMigrator::adoptUnversionedStore},
        {"seal the audit trail with the keyed chain", &SchemaMigrator::sealAuditTrail},
    };
    static_assert(std::size(kMigrations) == kCurrentVersion,
                  "one migration step per layout version");

    // Reading the version is the first access: a file SQLite cannot read fails here, unchanged.
    QString versionText = connection.scalarText(QStringLiteral("PRAGMA user_version"), error);
    if (versionText.isNull()) return false;
    const int version = versionText.toInt();
    if (version > kCurrentVersion) {
        if (error) {
            *error = QStringLiteral(
                         "the store was written by a newer version of the program "
                         "(layout %1; this one knows up to %2)")
                         .arg(version)
                         .arg(kCurrentVersion);
        }
        return false;
    }
    if (version < 0) {
        if (error)
            *error = QStringLiteral("the store has an invalid layout version %1").arg(version);
        return false;
    }

    // Refuse before writing anything when an entity's name is taken by something that cannot
    // become its table.
    QList<TableState> states;
    if (!inspect(connection, &states, error)) return false;
    bool upToDate = version == kCurrentVersion;
    for (const TableState& state : states) {
        if (!state.exists || !state.missingColumns.isEmpty()) upToDate = false;
    }

    if (!upToDate) {
        // A new store gets larger pages: a saved read's archive (megabytes) is a chain of
        // overflow pages that a read follows one page at a time, so 8 times fewer pages make
        // opening reads cheaper, while a small save (an audit entry) still writes few bytes to
        // the journal. The setting takes only on a store that holds nothing yet; an existing
        // store keeps the page size it was made with and reads as before.
        if (version == 0) {
            constexpr int kNewStorePageSize = 32768;
            QString ignored;  // a store that cannot take it simply keeps its size
            connection.execute(QStringLiteral("PRAGMA page_size = %1").arg(kNewStorePageSize), {},
                               &ignored);
        }
        if (!connection.execute(QStringLiteral("BEGIN IMMEDIATE"), {}, error)) return false;
        bool ok = true;
        for (int step = version; ok && step < kCurrentVersion; ++step) {
            ok = kMigrations[step].apply(connection, error);
            if (!ok && error) {
                *error = QStringLiteral("%1 (migration from layout %2: %3)")
                             .arg(*error)
                             .arg(step)
                             .arg(QString::fromLatin1(kMigrations[step].description));
            }
        }
        // Repairs a store at the current version that lacks a table or column.
        ok = ok && completeTables(connection, error);
        ok = ok && connection.execute(
                       QStringLiteral("PRAGMA user_version = %1").arg(kCurrentVersion), {}, error);
        ok = ok && connection.execute(QStringLiteral("COMMIT"), {}, error);
        if (!ok) {
            QString ignored;
            connection.execute(QStringLiteral("ROLLBACK"), {}, &ignored);
            return false;
        }
    } else {
        // Indexes added by a later build of the same layout.
        for (const EntityInfo& entity : entities()) {
            for (const QString& statement : EntityTable::createIndexStatements(entity)) {
                if (!connection.execute(statement, {}, error)) return false;
            }
        }
    }

    const QString mode = connection.scalarText(QStringLiteral("PRAGMA journal_mode = WAL"), error);
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        qWarning() << "database: the write-ahead journal is not available, journal mode" << mode;
    }
    // Every committed save is on disk before it is reported as saved.
    connection.execute(QStringLiteral("PRAGMA synchronous = FULL"), {}, error);
    return true;
}
