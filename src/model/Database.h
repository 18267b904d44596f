#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "model/EntityMapping.h"
#include "model/FetchRequest.h"
#include "model/ScratchBuffer.h"
#include "model/WriteContext.h"

class DatabaseWriter;

struct DatabaseOptions {
    // How long a statement waits for a lock held by another connection before failing.
    std::chrono::milliseconds busyTimeout{5000};
};

// The local database "database.db": saved reads, accounts, audit trail, signatures and their
// meanings, one table per entity (model/DeviceLog.h and its neighbours).
//
// Reads run on the calling thread, each thread through a read connection of its own. Writes
// are saves: a block run on the store's writer thread inside a transaction, in the order the
// saves were made, from any thread. A save reports whether it was stored: to a completion on
// the main thread, or as the answer of saveAndWait(). Nothing a save was accepted for is lost
// by close(), which waits for the queue to be written.
//
//   Database& db = Database::sharedInstance();
//   db.save([log](WriteContext& ctx) { return ctx.insert(log).has_value(); },
//           [](bool saved) { /* main thread */ });
//   QList<DeviceLog> list = db.fetch<DeviceLog>(
//       DeviceLog::fetchRequest().sorted("logTime", false).withoutBulky());
//   std::optional<QByteArray> data = db.fetchBlob<DeviceLog>(list.first().rowId, "data");
class Database {
  public:
    using SaveBlock = std::function<bool(WriteContext&)>;
    using Completion = std::function<void(bool saved)>;

    using Options = DatabaseOptions;

    // The application's store, at defaultPath() until opened elsewhere. Created once; closed by
    // close() at termination and, at the latest, when the application object is destroyed.
    static Database& sharedInstance();
    // "database.db" in the application's data folder (QStandardPaths::AppDataLocation).
    static QString defaultPath();

    Database();
    explicit Database(const QString& path, Options options = {});
    ~Database();  // close()s

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the store at path(), creating its folder and the file when they do not exist, and
    // migrates it to the current layout. A file that is not a database this program can open
    // or migrate is left exactly as it is: open() then answers false and lastError() says why.
    // True at once when already open.
    bool open();
    // Closes the store if it is open elsewhere, then opens the one at `path`.
    bool open(const QString& path);
    bool isOpen() const;
    QString path() const;
    QString lastError() const;

    // Refuses new saves, waits up to `wait` until every save already accepted is written, and
    // closes the store. False when the wait ran out (the remaining saves are still written,
    // in the background) or the store was not open.
    bool close(std::chrono::milliseconds wait = std::chrono::seconds(10));

    // Waits until every save accepted before the call is written (or has failed). For tests and
    // for callers that must see their asynchronous saves.
    bool flush(std::chrono::milliseconds wait = std::chrono::seconds(10));

    // ----- reads (calling thread) -----
    // They see every committed save. Inside a save block, read through its WriteContext
    // instead, which also sees the save's own changes.
    // Rows of T matching `request`; empty, with *ok false, on failure (store closed, unknown
    // attribute, SQL error; the reason goes to the diagnostics).
    template <class T>
    QList<T> fetch(const FetchRequest& request, bool* ok = nullptr) const {
        const auto& mapping = EntityTraits<T>::mapping();
        QList<StoredRow> rows;
        const bool success = selectRows(mapping.info(), request, &rows);
        if (ok) *ok = success;
        QList<T> result;
        result.reserve(rows.size());
        for (const StoredRow& row : rows) result.append(mapping.fromRow(row));
        return result;
    }

    // Every row; sorted by `sortBy` when given.
    template <class T>
    QList<T> fetchAll(const QString& sortBy = {}, bool ascending = true) const {
        return fetch<T>(FetchRequest().sorted(sortBy, ascending));
    }

    // Every row whose `attribute` equals `value`, optionally sorted.
    template <class T>
    QList<T> fetchWhere(const QString& attribute, const QVariant& value, const QString& sortBy = {},
                        bool ascending = true) const {
        return fetch<T>(FetchRequest().where(attribute, value).sorted(sortBy, ascending));
    }

    // The first stored (oldest) row whose `attribute` equals `value`.
    template <class T>
    std::optional<T> findFirst(const QString& attribute, const QVariant& value) const {
        const QList<T> rows = fetch<T>(FetchRequest().where(attribute, value).limited(1));
        if (rows.isEmpty()) return std::nullopt;
        return rows.first();
    }

    template <class T>
    std::optional<qint64> count(const FetchRequest& request = {}) const {
        return countRows(EntityTraits<T>::mapping().info(), request);
    }

    // One blob of one row (DeviceLog "data" after a list fetch without bulky attributes);
    // nullopt when the row does not exist or on failure.
    template <class T>
    std::optional<QByteArray> fetchBlob(qint64 rowId, const QString& attribute) const {
        return readBytes(EntityTraits<T>::mapping().info(), rowId, attribute);
    }
    // The same read into `scratch`, for one large value after another: the answer shares the
    // buffer's block and keeps it from being reused while it lives (see ScratchBytes).
    template <class T>
    std::optional<ScratchBytes> fetchBlob(qint64 rowId, const QString& attribute,
                                          ScratchBuffer& scratch) const {
        return readBytes(EntityTraits<T>::mapping().info(), rowId, attribute, scratch);
    }

    // ----- writes (writer thread) -----
    // Queues `block` to run on the writer thread in a transaction of its own; it makes its
    // changes through the WriteContext and returns false to discard them. `completion` (may be
    // empty) runs on the main thread with true once the changes are committed, false when the
    // save failed or the store is not open.
    void save(SaveBlock block, Completion completion = {});
    // save() and wait for the answer. Must not be called from inside a save block.
    bool saveAndWait(SaveBlock block);

    template <class T>
    void insert(T row, Completion completion = {}) {
        save([row = std::move(row)](
                 WriteContext& context) { return context.insert(row).has_value(); },
             std::move(completion));
    }
    // The stored row id of the new row, nullopt when it was not stored.
    template <class T>
    std::optional<qint64> insertAndWait(T row) {
        std::optional<qint64> id;
        const bool saved = saveAndWait([&id, &row](WriteContext& context) {
            id = context.insert(row);
            return id.has_value();
        });
        return saved ? id : std::nullopt;
    }
    template <class T>
    void update(T row, Completion completion = {}) {
        save([row = std::move(row)](WriteContext& context) { return context.update(row); },
             std::move(completion));
    }
    template <class T>
    void remove(qint64 rowId, Completion completion = {}) {
        save(
            [rowId](WriteContext& context) {
                context.remove<T>(rowId);
                return true;
            },
            std::move(completion));
    }

  private:
    struct Connections;

    bool selectRows(const EntityInfo& entity, const FetchRequest& request,
                    QList<StoredRow>* rows) const;
    std::optional<qint64> countRows(const EntityInfo& entity, const FetchRequest& request) const;
    std::optional<QByteArray> readBytes(const EntityInfo& entity, qint64 rowId,
                                        const QString& attribute) const;
    std::optional<ScratchBytes> readBytes(const EntityInfo& entity, qint64 rowId,
                                          const QString& attribute, ScratchBuffer& scratch) const;
    // Runs `read` on this thread's read connection, recording its failure.
    template <class Result, class Read>
    std::optional<Result> readWith(const EntityInfo& entity, const QString& attribute,
                                   Read read) const;
    // This thread's read connection to the open store; null when the store is closed.
    std::unique_ptr<class SqlConnection> readConnection(QString* error) const;
    void setError(const QString& error) const;

    const quint64 instanceId_;
    const Options options_;
    mutable std::mutex mutex_;
    QString path_;
    mutable QString lastError_;
    std::shared_ptr<DatabaseWriter> writer_;
    quint64 generation_ = 0;  // changes at every open and close; names read connections
};
