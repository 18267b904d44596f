/*
 * Tests how SignatureList turns stored and archived signature records into display rows, and the
 * text of each cell. fromStore sorts stored labels by creation time, puts a missing time first and
 * keeps ties in storage order. It also marks each row by comparing its digest with the digest of
 * the read as stored now. fromArchive keeps the given order, skips null entries and marks every
 * row as imported. cellText maps a column name and a zero-based row index to text, and formats
 * times with a function the caller passes in.
 */
#include "controller/fda/SignatureList.h"

#include <gtest/gtest.h>

namespace {

// Every fixture falls on one fixed UTC day, so only the hour decides the order: at(8) < at(10) <
// at(12).
QDateTime at(int hour) {
    return QDateTime(QDate(2024, 5, 2), QTime(hour, 0), Qt::UTC);
}

// Only username, label and creation time are set and the digest keeps its default, which is how
// the check test gets a label signed without a digest.
DeviceLabel stored(const char* who, std::optional<QDateTime> when) {
    DeviceLabel label;
    label.username = QString(who);
    label.label = QStringLiteral("m");
    label.createTime = when;
    return label;
}

// Reduces rows to their usernames so an order can be compared as one list.
QStringList users(const QList<SignatureRow>& rows) {
    QStringList names;
    for (const SignatureRow& row : rows) names << row.username;
    return names;
}

// Passed to cellText as the time formatter, so the expected createTime text is the ISO form, e.g.
// 2024-05-02T09:00:00Z for at(9).
QString isoTime(const QDateTime& date) {
    return date.toString(Qt::ISODate);
}

}  // namespace

TEST(SignatureList, StoredSignaturesAreListedOldestFirst) {
    // Stored out of order; equal times keep the order they were stored in.
    const QList<SignatureRow> rows =
        SignatureList::fromStore({stored("c", at(12)), stored("a", at(8)), stored("b1", at(10)),
                                  stored("b2", at(10)), stored("none", std::nullopt)});
    // The row without a time comes first, then ascending hours; b1 and b2 share hour 10 and must
    // stay as stored, so the sort has to be stable.
    EXPECT_EQ(users(rows), (QStringList{"none", "a", "b1", "b2", "c"}));
}

TEST(SignatureList, ArchivedSignaturesKeepTheirStoredOrder) {
    std::vector<DeviceLabelModelPtr> archived;
    for (int hour : {12, 10, 8}) {
        auto model = std::make_shared<DeviceLabelModel>();
        model->username = QStringLiteral("u%1").arg(hour);
        model->createTime = at(hour);
        archived.push_back(model);
    }
    // The null pointer sits between u12 and u10; the result has three rows in input order (12, 10,
    // 8), not sorted by time.
    archived.insert(archived.begin() + 1, nullptr);  // a damaged entry is skipped
    EXPECT_EQ(users(SignatureList::fromArchive(archived)), (QStringList{"u12", "u10", "u8"}));
}

TEST(SignatureList, CellsByColumn) {
    const SignatureRow row{"op1", QString::fromUtf8("张三"), QString::fromUtf8("批准"), at(9),
                           SignatureRow::Check::Verified};
    struct Case {
        const char* column;
        int row;
        QString text;
    };
    // The xh column shows the row index plus one: index 0 gives "1", index 9 gives "10"; a column
    // name cellText does not know gives empty text.
    const Case cases[] = {
        {"xh", 0, "1"},
        {"xh", 9, "10"},
        {"username", 0, "op1"},
        {"name", 0, QString::fromUtf8("张三")},
        {"label", 0, QString::fromUtf8("批准")},
        {"createTime", 0, "2024-05-02T09:00:00Z"},
        {"unknown", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(SignatureList::cellText(row, c.row, c.column, &isoTime), c.text);
    }
    // A default row has no time, so its createTime cell is empty instead of a formatted time.
    EXPECT_EQ(SignatureList::cellText(SignatureRow{}, 0, "createTime", &isoTime), QString());
}

// A stored signature is checked against the read as stored now: same digest, changed read,
// read gone, signature of an earlier version without a digest; an archive's signatures are
// never shown as checked.
TEST(SignatureList, SignaturesAreCheckedAgainstTheirRead) {
    // Both the signed and the current digests come from SignatureList::digest, so equal inputs
    // give equal digests.
    const QString signedDigest = SignatureList::digest("readings as signed");
    DeviceLabel bound = stored("a", at(8));
    bound.digest = signedDigest;
    const DeviceLabel legacy = stored("b", at(9));
    using Check = SignatureRow::Check;
    const struct {
        const char* name;
        std::optional<QString> current;
        Check boundCheck;
    } cases[] = {
        {"unchanged", signedDigest, Check::Verified},
        {"readings changed", SignatureList::digest("readings as altered"), Check::Mismatch},
        {"read deleted", std::nullopt, Check::Mismatch},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is the digest of the read as it is now, and nullopt stands for a
        // deleted read; the bound label follows it, while the legacy label is NoDigest in every
        // case.
        const QList<SignatureRow> rows = SignatureList::fromStore({bound, legacy}, c.current);
        EXPECT_EQ(rows[0].check, c.boundCheck);
        EXPECT_EQ(rows[1].check, Check::NoDigest);
    }
    auto model = std::make_shared<DeviceLabelModel>();
    model->username = QStringLiteral("forger");
    const QList<SignatureRow> imported = SignatureList::fromArchive({model});
    // An archived row is Imported whatever it holds; this model carries only a username.
    EXPECT_EQ(imported[0].check, Check::Imported);
    EXPECT_EQ(SignatureList::cellText(imported[0], 0, "status", nullptr),
              QString::fromUtf8("已导入,未在此验证"));
    // An empty current digest also counts as a mismatch, and the status cell then shows the
    // mismatch text; the status column is read with no time formatter.
    EXPECT_EQ(SignatureList::cellText(SignatureList::fromStore({bound}, QString())[0], 0, "status",
                                      nullptr),
              QString::fromUtf8("数据与签名不符"));
}
