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
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (!QProcess::startDetached(program, arguments))
        qCWarning(lcLifecycle) << "could not start a new instance of" << program;
    QCoreApplication::exit(0);
}
