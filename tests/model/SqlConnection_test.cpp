#include "model/SqlConnection.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QTemporaryDir>
#include <atomic>

namespace {

// A writer-style connection (statements kept) to a fresh file of its own.
class SqlConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("test.sqlconnection.%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(dir_.filePath(QStringLiteral("store.db")));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    void TearDown() override {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase database() const { return QSqlDatabase::database(name_, false); }

    QTemporaryDir dir_;
    QString name_;
};

// Releasing memory lets go of the values last bound to kept statements (a saved read's archive
// would otherwise stay with the writer until its next save), and the connection goes on working
// with the same statements afterwards.
TEST_F(SqlConnectionTest, ReleasingMemoryDropsBoundValuesAndKeepsWorking) {
    SqlConnection connection(database(), true);
    QString error;
    ASSERT_TRUE(connection.execute(
        QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB)"), {}, &error))
        << error.toStdString();
    const QString insert = QStringLiteral("INSERT INTO t (b) VALUES (?)");

    QByteArray first(1 << 20, 'a');
    ASSERT_TRUE(connection.execute(insert, {first}, &error)) << error.toStdString();
    EXPECT_FALSE(first.isDetached()) << "the kept statement holds the bound archive";
    // What the writer weighs before releasing: the large values bound since the last release.
    EXPECT_EQ(connection.boundBytesSinceRelease(), first.size());
    connection.releaseMemory();
    EXPECT_TRUE(first.isDetached()) << "the bound archive is still held after the release";
    EXPECT_EQ(connection.boundBytesSinceRelease(), 0);

    const QByteArray second(1 << 20, 'b');
    ASSERT_TRUE(connection.execute(insert, {second}, &error)) << error.toStdString();
    connection.releaseMemory();
    connection.releaseMemory();  // twice in a row: nothing left to give back, no harm
    const QByteArray third(3, 'c');
    ASSERT_TRUE(connection.execute(insert, {third}, &error)) << error.toStdString();
    EXPECT_EQ(connection.boundBytesSinceRelease(), third.size());

    QSqlQuery* rows = connection.run(QStringLiteral("SELECT b FROM t ORDER BY id"), {}, &error);
    ASSERT_NE(rows, nullptr) << error.toStdString();
    QList<QByteArray> stored;
    while (rows->next()) stored.append(rows->value(0).toByteArray());
    rows->finish();
    EXPECT_EQ(stored, (QList<QByteArray>{first, second, third}));
    for (const qint64 id : {1, 2, 3}) {
        const auto blob = connection.readBlob(QStringLiteral("t"), QStringLiteral("b"), id);
        ASSERT_TRUE(blob.has_value());
        EXPECT_EQ(*blob, stored.at(id - 1));
    }
}

}  // namespace
