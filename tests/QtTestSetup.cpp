// Linked into every widget-test program, and run before main:
// - Qt's test-mode paths, so a test run directly (without ctest's own home) writes its settings,
//   database and cache under ~/.qttest and never into the user's real ~/.config or data folders;
// - passwords hashed at the least cost: tests store and check many of them (PasswordHasher_test
//   checks the program's own cost).
#include <QStandardPaths>
#include <QtGlobal>

#include "until/audit/PasswordHasher.h"

namespace {
void setUpTestProcess() {
    QStandardPaths::setTestModeEnabled(true);
    PasswordHasher::setCostForTests(PasswordHasher::Cost::Minimum);
}
}  // namespace

Q_CONSTRUCTOR_FUNCTION(setUpTestProcess)
