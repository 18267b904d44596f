#include "until/DesktopViewer.h"

#include <QProcess>
#include <QStandardPaths>

bool DesktopViewer::launcherFailed(int exitCode) {
    return exitCode >= 1 && exitCode <= 4;
}

void DesktopViewer::open(const QString& file, std::function<void()> failed,
                         const QString& launcher) {
    const QString program =
        launcher.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("xdg-open")) : launcher;
    if (program.isEmpty()) {
        if (failed) failed();
        return;
    }
    // The process object lives until the launcher ends and then deletes itself. It has no
    // parent on purpose: a QProcess that is destroyed kills its program, and a viewer that
    // xdg-open waits for must outlive this program's exit.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({file});
    // Nobody reads the viewer's output: a full pipe would stall it.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (failed && (status != QProcess::NormalExit || launcherFailed(exitCode)))
                             failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, failed](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         if (failed) failed();
                         process->deleteLater();
                     });
    process->start();
}
