#include "base/RegularFileReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class RegularFileReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir dir_;
};

TEST_F(RegularFileReaderTest, ReadsARegularFileUpToTheLimit) {
    QString error;
    EXPECT_EQ(RegularFileReader::read(write("empty", {}), 8, &error), QByteArray());
    EXPECT_EQ(RegularFileReader::read(write("exact", "12345678"), 8, &error), "12345678");
    // A symbolic link to a regular file is that file.
    ASSERT_TRUE(QFile::link(dir_.filePath("exact"), dir_.filePath("link")));
    EXPECT_EQ(RegularFileReader::read(dir_.filePath("link"), 8, &error), "12345678");
    EXPECT_TRUE(error.isEmpty());

    EXPECT_FALSE(RegularFileReader::read(write("long", "123456789"), 8, &error));
    EXPECT_TRUE(error.contains("more than the 8 bytes")) << error.toStdString();
}

// What is not a regular file is refused at once, with the reason: a FIFO without a writer would
// block the reader forever, /dev/zero would be read until memory runs out.
TEST_F(RegularFileReaderTest, RefusesWhatIsNotARegularFileWithoutBlocking) {
    const QString fifo = dir_.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir_.filePath("zero");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {fifo, "a FIFO"},
        {zero, "a character device"},
        {dir_.path(), "a directory"},
        {dir_.filePath("missing"), "cannot open"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(RegularFileReader::read(c.path, 1024, &error)) << c.reason;
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
}

}  // namespace
