#include "until/SecretSettings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "base/MemorySecretStore.h"

namespace {
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 0777);
}

// Whether the settings file on disk names `key` at all (the password must not linger there).
bool fileMentions(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().contains(text.toUtf8());
}

class SecretSettingsTest : public ::testing::Test {
  protected:
    QTemporaryDir dir_;
    QString path_ = dir_.filePath("config/Quillmere.conf");
    QSettings settings_{path_, QSettings::NativeFormat};
    MemorySecretStore store_;
};
}  // namespace

// With a running store the password lives there only: saved, read back, changed, cleared.
TEST_F(SecretSettingsTest, RoundTripThroughTheStoreLeavesTheFileClean) {
    EXPECT_TRUE(SecretSettings::write(store_, settings_, "password", "s3cret!"));
    EXPECT_EQ(store_.entries().value("password"), "s3cret!");
    EXPECT_EQ(SecretSettings::read(store_, settings_, "password"), "s3cret!");
    settings_.sync();
    EXPECT_FALSE(settings_.contains("password"));
    EXPECT_FALSE(fileMentions(path_, "s3cret!"));

    EXPECT_TRUE(SecretSettings::write(store_, settings_, "password", "n3w"));
    EXPECT_EQ(SecretSettings::read(store_, settings_, "password"), "n3w");
    EXPECT_FALSE(SecretSettings::write(store_, settings_, "password", QString()));
    EXPECT_FALSE(store_.entries().contains("password"));
    EXPECT_EQ(SecretSettings::read(store_, settings_, "password"), QString());
    EXPECT_FALSE(SecretSettings::usesFallback(store_));
}

// Without a store the settings file keeps the password, owner-only even when the file is new.
TEST_F(SecretSettingsTest, FallbackKeepsThePasswordInAPrivateFile) {
    store_.setAvailable(false);
    EXPECT_TRUE(SecretSettings::usesFallback(store_));
    EXPECT_FALSE(SecretSettings::write(store_, settings_, "security_password", "s3cret!"));
    EXPECT_EQ(SecretSettings::read(store_, settings_, "security_password"), "s3cret!");
    EXPECT_TRUE(fileMentions(path_, "s3cret!"));
    EXPECT_EQ(modeOf(path_), 0600);
    // A later rewrite of the file keeps its mode.
    settings_.setValue("theme", "Weekly report");
    settings_.sync();
    EXPECT_EQ(modeOf(path_), 0600);
    EXPECT_TRUE(store_.entries().isEmpty());
}

// Reading: the store's entry wins; a missing entry or a store that is down leaves the file's.
TEST_F(SecretSettingsTest, ReadsTheStoreFirstThenTheFile) {
    settings_.setValue("password", "from-file");
    EXPECT_EQ(SecretSettings::read(store_, settings_, "password"), "from-file");
    store_.write("password", "from-store");
    EXPECT_EQ(SecretSettings::read(store_, settings_, "password"), "from-store");
    store_.setAvailable(false);
    EXPECT_EQ(SecretSettings::read(store_, settings_, "password"), "from-file");
}

// A password left in the file by an earlier version (or while no store ran) moves into the store
// and leaves the file; other keys and other settings stay. Without a store nothing moves.
TEST_F(SecretSettingsTest, MovesPasswordsFromTheFileIntoARunningStore) {
    settings_.setValue("password", "old-report");
    settings_.setValue("security_password", "old-security");
    settings_.setValue("smtp", "smtp.example.com");
    settings_.sync();

    store_.setAvailable(false);
    SecretSettings::moveToStore(store_, settings_, {"password", "security_password"});
    EXPECT_EQ(settings_.value("password").toString(), "old-report");

    store_.setAvailable(true);
    store_.write("security_password", "stale");  // the file's value is the newer one
    SecretSettings::moveToStore(store_, settings_, {"password", "security_password"});
    EXPECT_EQ(store_.entries().value("password"), "old-report");
    EXPECT_EQ(store_.entries().value("security_password"), "old-security");
    settings_.sync();
    EXPECT_FALSE(settings_.contains("password"));
    EXPECT_FALSE(settings_.contains("security_password"));
    EXPECT_EQ(settings_.value("smtp").toString(), "smtp.example.com");
    EXPECT_FALSE(fileMentions(path_, "old-report"));
    EXPECT_FALSE(fileMentions(path_, "old-security"));

    // A second start finds nothing to move and keeps the store's entries.
    SecretSettings::moveToStore(store_, settings_, {"password", "security_password"});
    EXPECT_EQ(store_.entries().value("password"), "old-report");
}
