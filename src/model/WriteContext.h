#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"

class SqlConnection;

// The changes of one save, made on the store's writer thread inside that save's transaction.
// A save block (Database::save) receives one: what it inserts, updates and deletes becomes
// visible to other threads all together when the save commits, or not at all. Any failing
// statement marks the context failed, and the whole save is then discarded and reported as
// failed. Fetches through the context see the save's own changes.
class WriteContext {
  public:
    explicit WriteContext(SqlConnection& connection);

    WriteContext(const WriteContext&) = delete;
    WriteContext& operator=(const WriteContext&) = delete;

    // Stores a new row; returns its row id (row.rowId is ignored).
    template <class T>
    std::optional<qint64> insert(const T& row) {
        const auto& mapping = EntityTraits<T>::mapping();
        return insertRow(mapping.info(), mapping.toRow(row));
    }

    // Overwrites the stored row with id row.rowId. A row that no longer exists fails the save.
    template <class T>
    bool update(const T& row) {
        const auto& mapping = EntityTraits<T>::mapping();
        return updateRow(mapping.info(), mapping.toRow(row));
    }

    // Deletes the row with this id; false when there was none (which does not fail the save).
    template <class T>
    bool remove(qint64 rowId) {
        return removeRow(EntityTraits<T>::mapping().info(), rowId);
    }

    // Deletes every row matching all conditions; returns how many.
    template <class T>
    std::optional<qint64> removeWhere(const QList<FetchCondition>& conditions) {
        return removeRows(EntityTraits<T>::mapping().info(), conditions);
    }

    template <class T>
    QList<T> fetch(const FetchRequest& request) {
        const auto& mapping = EntityTraits<T>::mapping();
        QList<T> result;
        for (const StoredRow& row : selectRows(mapping.info(), request)) {
            result.append(mapping.fromRow(row));
        }
        return result;
    }

    template <class T>
    std::optional<T> findFirst(const QString& attribute, const QVariant& value) {
        const QList<T> rows = fetch<T>(FetchRequest().where(attribute, value).limited(1));
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }

    // How many rows match the request, the save's own changes included.
    template <class T>
    std::optional<qint64> count(const FetchRequest& request = {}) {
        return countRows(EntityTraits<T>::mapping().info(), request);
    }

    bool failed() const { return failed_; }
    const QString& error() const { return error_; }
    // Marks the save failed (a block may also just return false).
    void fail(const QString& reason);

  private:
    std::optional<qint64> insertRow(const EntityInfo& entity, const StoredRow& row);
    bool updateRow(const EntityInfo& entity, const StoredRow& row);
    bool removeRow(const EntityInfo& entity, qint64 rowId);
    std::optional<qint64> removeRows(const EntityInfo& entity,
                                     const QList<FetchCondition>& conditions);
    QList<StoredRow> selectRows(const EntityInfo& entity, const FetchRequest& request);
    std::optional<qint64> countRows(const EntityInfo& entity, const FetchRequest& request);

    SqlConnection& connection_;
    bool failed_ = false;
    QString error_;
};
