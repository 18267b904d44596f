/*
 * Keeps one quit hook and one restart hook in function-local statics. quit and restart call the
 * hook when one is set. Otherwise they leave the application's event loops, and restart first
 * launches a detached copy of the program.
 */
#include "controller/fda/ProgramLifecycle.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>

namespace {
Q_LOGGING_CATEGORY(lcLifecycle, "quillmere.lifecycle")

ProgramLifecycle::Hook& quitHook() {
    static ProgramLifecycle::Hook hook;
    return hook;
}
ProgramLifecycle::Hook& restartHook() {
    static ProgramLifecycle::Hook hook;
    return hook;
}
}  // namespace

void ProgramLifecycle::setQuitHook(Hook hook) {
    quitHook() = std::move(hook);
}

void ProgramLifecycle::setRestartHook(Hook hook) {
    restartHook() = std::move(hook);
}

void ProgramLifecycle::quit() {
    if (quitHook()) {
        // A set hook replaces the real quit entirely, and the event loop keeps running.
        quitHook()();
        return;
    }
    // exit() leaves every running event loop, a modal login window's included.
    QCoreApplication::exit(0);
}

void ProgramLifecycle::restart() {
    if (restartHook()) {
        restartHook()();
        return;
    }
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    // Drops the first argument, the program path, which setProgram already supplies.
    process.setArguments(QCoreApplication::arguments().mid(1));
    // The new copy waits for this one's single-instance lock instead of handing over to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUILLMERE_RESTARTED"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    const QString program = process.program();
    // The program still quits when the new copy fails to start; only the warning records it.
    if (!process.startDetached())
        qCWarning(lcLifecycle) << "could not start a new instance of" << program;
    QCoreApplication::exit(0);
}
