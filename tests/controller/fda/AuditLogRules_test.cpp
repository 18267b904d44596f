// The audit viewer's query (run against a real store) and what both audit lists show.
#include "controller/fda/AuditLogRules.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/DateHelper.h"
#include "devices/UserLogModel.h"
#include "model/Database.h"
#include "model/SystemUser.h"
#include "model/UserLog.h"

namespace {

// Every fixture time is placed on or next to this day.
const QDate kDay(2025, 3, 10);

// Takes an optional millisecond part, so an entry can sit inside a second, for example
// 23:59:59.500.
QDateTime at(const QDate& day, int h, int m, int s, int ms = 0) {
    return QDateTime(day, QTime(h, m, s, ms));
}

// Sets only the fields the query filters or orders on; a nullopt username gives an entry with no
// user at all.
UserLog entry(const char* detail, const QDateTime& time, qint16 type, qint16 opttype,
              std::optional<QString> username) {
    UserLog log;
    log.detail = QString::fromUtf8(detail);
    log.createTime = time;
    log.type = type;
    log.opttype = opttype;
    log.username = std::move(username);
    return log;
}

// Each test gets its own Database in a fresh temporary directory, not the shared instance, filled
// with the same seven rows.
class AuditLogQuery : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        db = std::make_unique<Database>(dir.filePath("database.db"));
        ASSERT_TRUE(db->open());
        const QString quoted = QStringLiteral("o'brien");
        // The rows sit at the bounds: midnight, exactly 23:59:59, 23:59:59.500, the last
        // millisecond of the day before, plus a quoted name and an entry with no user.
        const QList<UserLog> rows = {
            entry("day-start", at(kDay, 0, 0, 0), 0, 7, QStringLiteral("admin")),
            entry("noon-data", at(kDay, 12, 0, 0), 1, 17, QStringLiteral("admin")),
            entry("last-second", at(kDay, 23, 59, 59), 2, 1, QStringLiteral("System")),
            entry("within-last-second", at(kDay, 23, 59, 59, 500), 1, 17, quoted),
            entry("day-before", at(kDay.addDays(-1), 23, 59, 59, 999), 0, 7,
                  QStringLiteral("admin")),
            entry("quoted-user", at(kDay, 8, 0, 0), 1, 18, quoted),
            entry("nobody", at(kDay, 9, 0, 0), 0, 8, std::nullopt),
        };
        // Waits for each insert, so every row is visible to the query that follows.
        for (const UserLog& row : rows) ASSERT_TRUE(db->insertAndWait(row));
    }

    QStringList listed(const AuditLogFilter& filter) const {
        bool ok = false;
        // EXPECT is used here because gtest's ASSERT macros only work in functions that return
        // void.
        const QList<UserLog> rows = db->fetch<UserLog>(AuditLogRules::fetchRequest(filter), &ok);
        EXPECT_TRUE(ok);
        QStringList details;
        for (const UserLog& row : rows) details.append(row.detail.value_or(QString()));
        return details;
    }

    QTemporaryDir dir;
    std::unique_ptr<Database> db;
};

struct QueryCase {
    const char* name;
    std::function<void(AuditLogFilter&)> change;
    QStringList expected;  // newest first
};

TEST_F(AuditLogQuery, FiltersByRangeCategoryOperationAndUser) {
    // The default range ends at 23:59:59 of kDay, so "within-last-second" (at .500) and
    // "day-before" are left out of the whole-day result.
    const QStringList allOfDay = {"last-second", "noon-data", "nobody", "quoted-user", "day-start"};
    // From the cases below: check1 keeps type 0, check2 keeps type 1 and check3 keeps type 2. For
    // example, turning check2 off drops noon-data and quoted-user, the two type 1 rows of the day.
    const QList<QueryCase> cases = {
        {"the whole day, both ends included", [](AuditLogFilter&) {}, allOfDay},
        {"all three boxes off",
         [](AuditLogFilter& f) { f.check1 = f.check2 = f.check3 = false; },
         {}},
        {"data box off",
         [](AuditLogFilter& f) { f.check2 = false; },
         {"last-second", "nobody", "day-start"}},
        {"only loggers", [](AuditLogFilter& f) { f.check1 = f.check2 = false; }, {"last-second"}},
        {"only users",
         [](AuditLogFilter& f) { f.check2 = f.check3 = false; },
         {"nobody", "day-start"}},
        {"operation 0 is all operations", [](AuditLogFilter& f) { f.opttype = 0; }, allOfDay},
        {"one operation", [](AuditLogFilter& f) { f.opttype = 17; }, {"noon-data"}},
        {"an operation nobody wrote", [](AuditLogFilter& f) { f.opttype = 25; }, {}},
        {"a user name with a quote",
         [](AuditLogFilter& f) { f.username = "o'brien"; },
         {"quoted-user"}},
        {"the system's own entries",
         [](AuditLogFilter& f) { f.username = "System"; },
         {"last-second"}},
        {"a name that would rewrite a predicate",
         [](AuditLogFilter& f) { f.username = "x' or '1'='1"; },
         {}},
        {"user and operation together",
         [](AuditLogFilter& f) {
             // "day-before" is also admin with operation 7, but it lies outside the range, so only
             // "day-start" remains.
             f.username = "admin";
             f.opttype = 7;
         },
         {"day-start"}},
        {"start after end", [](AuditLogFilter& f) { std::swap(f.startTime, f.endTime); }, {}},
        {"a single second as the range",
         [](AuditLogFilter& f) { f.startTime = f.endTime = at(kDay, 12, 0, 0); },
         {"noon-data"}},
        {"picker fractions do not move the bounds",
         [](AuditLogFilter& f) {
             // The bounds are taken at whole seconds: noon-data at 12:00:00.000 is kept despite
             // the start at .700, and the entry at 23:59:59.500 is still left out despite the end
             // at .900.
             f.startTime = at(kDay, 12, 0, 0, 700);
             f.endTime = at(kDay, 23, 59, 59, 900);
         },
         {"last-second", "noon-data"}},
        {"the next day's first second takes the rest of the last second",
         [](AuditLogFilter& f) { f.endTime = at(kDay.addDays(1), 0, 0, 0); },
         {"within-last-second", "last-second", "noon-data", "nobody", "quoted-user", "day-start"}},
    };
    // Each case starts from a fresh filter with the default range, so no change leaks into the
    // next case.
    for (const QueryCase& c : cases) {
        AuditLogFilter filter;
        std::tie(filter.startTime, filter.endTime) = AuditLogRules::defaultRange(kDay);
        c.change(filter);
        EXPECT_EQ(listed(filter), c.expected) << c.name;
    }
}

TEST(AuditLogRules, DefaultRangeIsTheWholeLocalDay) {
    const auto [start, end] = AuditLogRules::defaultRange(kDay);
    // Compared after toLocalTime, so the check holds whatever time spec the returned values carry.
    EXPECT_EQ(start.toLocalTime(), at(kDay, 0, 0, 0));
    EXPECT_EQ(end.toLocalTime(), at(kDay, 23, 59, 59));
}

TEST(AuditLogRules, UserChoicesAreTheAccountsThenSystem) {
    SystemUser a, unnamed, b;
    a.username = QStringLiteral("zoe");
    b.username = QStringLiteral("adam");
    // The account without a username is skipped, the rest keep their given order (zoe before
    // adam), and "System" is always appended; an empty list yields "System" alone.
    EXPECT_EQ(AuditLogRules::userNames({a, unnamed, b}), (QStringList{"zoe", "adam", "System"}));
    EXPECT_EQ(AuditLogRules::userNames({}), QStringList{"System"});
}

TEST(AuditLogRules, CategoryImages) {
    // Type 1 maps to red and type 2 to blued; 0, 3, -1 and a missing type all map to blue.
    const std::pair<std::optional<int>, const char*> cases[] = {
        {0, "point-blue"}, {1, "point-red"},   {2, "point-blued"},
        {3, "point-blue"}, {-1, "point-blue"}, {std::nullopt, "point-blue"},
    };
    for (const auto& [type, image] : cases) {
        // The value -99 labels the case with no type in failure messages.
        EXPECT_EQ(AuditLogRules::imageName(type), QString(image)) << type.value_or(-99);
    }
}

TEST(AuditLogRules, OperationNamesByValue) {
    const QList<UserLogOperation> ops = Constants::getInstance().userLogOpt();
    // The table holds 26 operations, indexed by their values 0 to 25.
    ASSERT_EQ(ops.size(), 26);
    EXPECT_EQ(AuditLogRules::operationName(7, ops), ops[7].name);
    EXPECT_EQ(AuditLogRules::operationName(25, ops), ops[25].name);
    for (std::optional<int> missing : {std::optional<int>(26), std::optional<int>(-1),
                                       std::optional<int>(1000), std::optional<int>()}) {
        EXPECT_EQ(AuditLogRules::operationName(missing, ops), QString());
    }
    // A table not in value order is still searched by value.
    const QList<UserLogOperation> shuffled = {{"b", 5}, {"a", 0}};
    EXPECT_EQ(AuditLogRules::operationName(5, shuffled), QString("b"));
    EXPECT_EQ(AuditLogRules::operationName(1, shuffled), QString());
}

TEST(AuditLogRules, CellTexts) {
    const QList<UserLogOperation> ops = {{"none", 0}, {"login", 1}};
    const QString pattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    UserLogModel model;
    model.createTime = at(kDay, 7, 8, 9);
    model.username = QStringLiteral("admin");
    model.detail = QStringLiteral("details");
    model.opttype = 1;
    model.type = 2;
    const AuditRow row = AuditRow::fromModel(model);
    EXPECT_EQ(AuditLogRules::cellText(row, "createTime", ops, pattern),
              QString("2025-03-10 07:08:09"));
    EXPECT_EQ(AuditLogRules::cellText(row, "username", ops, pattern), QString("admin"));
    EXPECT_EQ(AuditLogRules::cellText(row, "detail", ops, pattern), QString("details"));
    EXPECT_EQ(AuditLogRules::cellText(row, "opttype", ops, pattern), QString("login"));
    // The type column has no text, and an unknown column id such as "logid" yields an empty
    // string.
    EXPECT_EQ(AuditLogRules::cellText(row, "type", ops, pattern), QString());
    EXPECT_EQ(AuditLogRules::cellText(row, "logid", ops, pattern), QString());

    // An entry an archive carried without some keys shows empty cells.
    const AuditRow empty = AuditRow::fromModel(UserLogModel());
    // A default-constructed model has none of its fields set, so each of these text columns is
    // empty.
    for (const char* id : {"createTime", "username", "detail", "opttype"}) {
        EXPECT_EQ(AuditLogRules::cellText(empty, id, ops, pattern), QString()) << id;
    }
}

}  // namespace
