#include "until/FileDialogRules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "ViewController.h"

TEST(FileDialogRules, ProposedNamesStayInTheFolder) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"KIV-3_20261213", "KIV-3_20261213"},
        {"../../etc/passwd", "___etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {".hidden", "hidden"},
        {"trip..1", "trip_1"},
        {QString("x") + QChar(0x07) + "y", "x_y"},
        {"", "data"},
        {"...", "data"},
        {QString::fromUtf8("行程 1"), QString::fromUtf8("行程 1")},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(FileDialogRules::safeFileName(name), safe) << name.toStdString();
}

TEST(FileDialogRules, TypedExtensionChoosesTheFormat) {
    const QList<ReadExport::Format> formats = ReadExport::formats(1);
    struct Case {
        QString typed;
        int chosen;
        QString path;
        int tag;
    };
    const std::vector<Case> cases = {
        {"/d/typed.xlsx", 1, "/d/typed.xlsx", 0},  // workbook typed, PDF chosen
        {"/d/typed.XLSX", 1, "/d/typed.XLSX", 0},  // any case
        {"/d/typed", 1, "/d/typed.pdf", 1},        // no extension: the chosen format's
        {"/d/typed.pdf", 1, "/d/typed.pdf", 1},    // already right
        {"/d/trip.v2", 0, "/d/trip.v2.xlsx", 0},   // not a format's extension
        {"/d/typed.qvnd", 0, "/d/typed.qvnd", 2},  // the archive
    };
    for (const Case& c : cases) {
        const auto choice = ViewController::resolveExportPath(c.typed, c.chosen, formats);
        ASSERT_TRUE(choice.has_value()) << c.typed.toStdString();
        EXPECT_EQ(choice->path, c.path) << c.typed.toStdString();
        EXPECT_EQ(choice->tag, c.tag) << c.typed.toStdString();
    }
    // Several loggers offer only the workbook: a typed ".pdf" is kept as a name, not a format.
    const auto many = ViewController::resolveExportPath("/d/typed.pdf", 0, ReadExport::formats(2));
    ASSERT_TRUE(many.has_value());
    EXPECT_EQ(many->path, "/d/typed.pdf.xlsx");
    EXPECT_EQ(many->tag, 0);
}

TEST(FileDialogRules, EachKindRemembersItsFolderAndType) {
    QTemporaryDir a, b;
    FileDialogRules::rememberFolder("export", a.filePath("report.pdf"));
    FileDialogRules::rememberFolder("import", b.filePath("trip.qvnd"));
    FileDialogRules::rememberType("export", "xlsx");
    EXPECT_EQ(FileDialogRules::lastFolder("export"), QDir(a.path()).absolutePath());
    EXPECT_EQ(FileDialogRules::lastFolder("import"), QDir(b.path()).absolutePath());
    EXPECT_EQ(FileDialogRules::lastType("export"), "xlsx");
    EXPECT_EQ(FileDialogRules::lastType("import"), "");
    const QString gone = a.path();
    a.remove();  // a folder that no longer exists is not proposed
    EXPECT_NE(FileDialogRules::lastFolder("export"), gone);
    QSettings().remove("lastFolder");
    QSettings().remove("lastType");
}

// Before a dialog was ever used it starts in the documents folder, or in the home folder when
// there is none (a folder that does not exist would leave the dialog in the working directory,
// or offer "Documents" as the file name).
TEST(FileDialogRules, FirstFolderIsDocumentsOrHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QSettings().remove("lastFolder");

    EXPECT_EQ(QDir(FileDialogRules::startFolder()), QDir(home.path()));
    EXPECT_EQ(QDir(FileDialogRules::lastFolder("import")), QDir(home.path()));
    ASSERT_TRUE(QDir(home.path()).mkdir("Documents"));
    EXPECT_EQ(QDir(FileDialogRules::startFolder()), QDir(home.filePath("Documents")));
    EXPECT_EQ(QDir(FileDialogRules::lastFolder("export")), QDir(home.filePath("Documents")));

    qputenv("HOME", oldHome);
}

// A file dialog opens large enough for its columns on an ordinary screen, grows with a large one
// and never exceeds a small one.
TEST(FileDialogRules, PanelSizeFitsTheScreen) {
    const struct {
        QSize available, expected;
    } cases[] = {
        {{1280, 984}, {820, 590}},    // the usual laptop: the least that shows the columns
        {{1920, 1050}, {1152, 630}},  // 60 %
        {{3840, 2100}, {2304, 1260}}, {{800, 480}, {800, 480}},  // a small screen: all of it
        {{0, 0}, {820, 520}},                                    // no screen known
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileDialogRules::panelSize(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
    }
}
