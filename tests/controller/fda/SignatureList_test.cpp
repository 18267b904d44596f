#include "controller/fda/SignatureList.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int hour) {
    return QDateTime(QDate(2024, 5, 2), QTime(hour, 0), Qt::UTC);
}

DeviceLabel stored(const char* who, std::optional<QDateTime> when) {
    DeviceLabel label;
    label.username = QString(who);
    label.label = QStringLiteral("m");
    label.createTime = when;
    return label;
}

QStringList users(const QList<SignatureRow>& rows) {
    QStringList names;
    for (const SignatureRow& row : rows) names << row.username;
    return names;
}

QString isoTime(const QDateTime& date) {
    return date.toString(Qt::ISODate);
}

}  // namespace

TEST(SignatureList, StoredSignaturesAreListedOldestFirst) {
    // Stored out of order; equal times keep the order they were stored in.
    const QList<SignatureRow> rows =
        SignatureList::fromStore({stored("c", at(12)), stored("a", at(8)), stored("b1", at(10)),
                                  stored("b2", at(10)), stored("none", std::nullopt)});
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
    archived.insert(archived.begin() + 1, nullptr);  // a damaged entry is skipped
    EXPECT_EQ(users(SignatureList::fromArchive(archived)), (QStringList{"u12", "u10", "u8"}));
}

TEST(SignatureList, CellsByColumn) {
    const SignatureRow row{"op1", QString::fromUtf8("张三"), QString::fromUtf8("批准"), at(9)};
    struct Case {
        const char* column;
        int row;
        QString text;
    };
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
    EXPECT_EQ(SignatureList::cellText(SignatureRow{}, 0, "createTime", &isoTime), QString());
}
