#include "devices/DeviceAccess.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

}  // namespace

// The hint names a rules file only where one exists: in force in a folder udev reads (whatever
// copy lies beside the program), else the first copy found, else none at all.
TEST(DeviceAccess, LocatesTheRulesWhereTheyAre) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString etc = root.filePath("etc/udev/rules.d");
    const QString lib = root.filePath("usr/lib/udev/rules.d");
    const QString name = QString::fromLatin1(DeviceAccess::kRulesFileName);
    const QString prefixCopy = root.filePath("opt/q/lib/udev/rules.d/") + name;
    const QString sourceCopy = root.filePath("src/udev/") + name;
    const QStringList dirs{etc, lib};
    const QStringList copies{prefixCopy, sourceCopy};

    auto rules = DeviceAccess::locateRules(dirs, copies);
    EXPECT_TRUE(rules.file.isEmpty());
    EXPECT_FALSE(rules.inForce);

    touch(sourceCopy);
    rules = DeviceAccess::locateRules(dirs, copies);
    EXPECT_EQ(rules.file, sourceCopy);
    EXPECT_FALSE(rules.inForce);

    touch(prefixCopy);
    EXPECT_EQ(DeviceAccess::locateRules(dirs, copies).file, prefixCopy);

    touch(lib + "/" + name);
    rules = DeviceAccess::locateRules(dirs, copies);
    EXPECT_EQ(rules.file, lib + "/" + name);
    EXPECT_TRUE(rules.inForce);

    // A folder of that name is no rules file.
    QDir().mkpath(etc + "/" + name);
    EXPECT_EQ(DeviceAccess::locateRules(dirs, copies).file, lib + "/" + name);
}

// Each hint names what exists and the step that helps: installing a copy, applying rules in force
// (never installing them again), or the package when no copy is there.
TEST(DeviceAccess, HintFitsWhereTheRulesAre) {
    const QString node = QStringLiteral("/dev/hidraw2");
    const QString copy = QStringLiteral("/usr/local/lib/udev/rules.d/70-quillmere.rules");
    const QString install = DeviceAccess::permissionHint(node, {copy, false});
    EXPECT_TRUE(install.contains(DeviceAccess::installCommand(copy))) << install.toStdString();

    const QString active = QStringLiteral("/usr/lib/udev/rules.d/70-quillmere.rules");
    const QString apply = DeviceAccess::permissionHint(node, {active, true});
    EXPECT_TRUE(apply.contains(DeviceAccess::applyCommand())) << apply.toStdString();
    EXPECT_TRUE(apply.contains(QLatin1String("log out"))) << apply.toStdString();
    EXPECT_FALSE(apply.contains(QLatin1String("install -m"))) << apply.toStdString();

    const QString none = DeviceAccess::permissionHint(node, {});
    EXPECT_TRUE(none.contains(node));
    EXPECT_FALSE(none.contains(QLatin1String("sudo"))) << none.toStdString();
}
