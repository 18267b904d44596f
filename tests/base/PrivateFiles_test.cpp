#include "base/PrivateFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 0777);
}
void writeWorldReadable(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
}
}  // namespace

// Files an earlier version left at 0644 become 0600 and their folders 0700; an absent store is
// created private; files that do not exist are not made.
TEST(PrivateFiles, DataAndSettingsBecomeOwnerOnly) {
    QTemporaryDir home;
    const QString data = home.filePath("data/Quillmere");
    const QString config = home.filePath("config/Quillmere");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
    const QString db = data + "/database.db";
    writeWorldReadable(db);
    writeWorldReadable(db + "-wal");
    ASSERT_TRUE(QDir().mkpath(config));
    const QString settings = config + "/Quillmere.conf";
    writeWorldReadable(settings);

    EXPECT_TRUE(PrivateFiles::secureApplicationFiles(db, settings));
    EXPECT_EQ(modeOf(data), 0700);
    EXPECT_EQ(modeOf(config), 0700);
    for (const QString& file : {db, db + "-wal", settings})
        EXPECT_EQ(modeOf(file), 0600) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(db + "-shm"));

    const QString fresh = home.filePath("new/place/database.db");
    EXPECT_TRUE(PrivateFiles::secureApplicationFiles(fresh, QString()));
    EXPECT_EQ(modeOf(fresh), 0600);
    EXPECT_EQ(modeOf(home.filePath("new/place")), 0700);

    // A settings file that is not there yet (its passwords live in the keyring) is made private
    // now, and a save through QSettings keeps it so.
    const QString later = home.filePath("later/Quillmere.conf");
    EXPECT_TRUE(PrivateFiles::secureApplicationFiles(QString(), later));
    {
        QSettings written(later, QSettings::IniFormat);
        written.setValue("theme", "x");
    }
    EXPECT_EQ(modeOf(later), 0600);
}
