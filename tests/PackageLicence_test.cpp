// The licence the program states is one licence wherever it is stated: the README, the AppStream
// metainfo (SPDX) and the Debian package's machine-readable copyright file.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QString>

namespace {

QString read(const char* relative) {
    QFile file(QStringLiteral(QUILLMERE_SOURCE_DIR "/") + QLatin1String(relative));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

TEST(PackageLicence, CopyrightFileSaysWhatReadmeAndMetainfoSay) {
    const QString readme = read("README.md");
    const QString metainfo = read("desktop/org.quillmere.Quillmere.metainfo.xml");
    const QString copyright = read("desktop/debian/copyright");
    ASSERT_FALSE(readme.isEmpty());
    ASSERT_FALSE(metainfo.isEmpty());
    ASSERT_FALSE(copyright.isEmpty());

    EXPECT_TRUE(readme.contains(QStringLiteral("GPL-3.0-or-later")));
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<project_license>GPL-3.0-or-later<")));
    // Debian's short name for "version 3 or any later version" is GPL-3+, in the Files
    // paragraph and in the licence text's own paragraph alike.
    const QRegularExpression field(QStringLiteral("^License: *(\\S+)"),
                                   QRegularExpression::MultilineOption);
    int fields = 0;
    for (auto it = field.globalMatch(copyright); it.hasNext(); ++fields)
        EXPECT_EQ(it.next().captured(1), QStringLiteral("GPL-3+"));
    EXPECT_GE(fields, 1);
    EXPECT_TRUE(copyright.contains(QStringLiteral("either version 3 of the License, or")));
    EXPECT_TRUE(copyright.contains(QStringLiteral("(at your option) any later version.")));
    EXPECT_TRUE(copyright.contains(QStringLiteral("/usr/share/common-licenses/GPL-3")));
}
