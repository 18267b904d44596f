/*
 * Runs the bundled mail script once per message. extractScript copies the script from the
 * resources into a temporary file, and deliver starts the interpreter with that path and
 * scriptArguments. deliver then feeds standardInput, waits for the end, and maps the exit status
 * through resultOfExit. send only reduces deliver's result to true or false. Any failure before
 * the process starts leaves NotRun, while a crash or a timeout gives Failed.
 */
#include "until/mail/MailScriptSender.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryFile>
#include <QtGlobal>

namespace {

// Writes the bundled script to a file only this user can read; the file lives as long as the
// returned object.
std::unique_ptr<QTemporaryFile> extractScript() {
    QFile resource(QString::fromLatin1(MailScriptSender::kScriptResource));
    // Any failure answers null, and the unique_ptr then removes a partly written temporary file;
    // deliver reports NotRun.
    if (!resource.open(QIODevice::ReadOnly)) return nullptr;
    const QByteArray content = resource.readAll();
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() +
                                                 QStringLiteral("/simple-mailer-XXXXXX.py"));
    if (!file->open()) return nullptr;
    // Permissions are narrowed right after creation, before the script's content is written into
    // the file.
    file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write or a failed flush counts as failure, so the interpreter is never handed a
    // truncated script.
    if (file->write(content) != content.size() || !file->flush()) return nullptr;
    // The file is only closed, not removed. It is deleted when deliver's unique_ptr goes out of
    // scope, which is after the process has ended.
    file->close();
    return file;
}

}  // namespace

QStringList MailScriptSender::scriptArguments(const MailMessage& message) {
    QStringList arguments{
        message.username,  message.host,
        message.port,      message.sender,
        message.recipient, message.subject,
        message.body,      message.ssl ? QStringLiteral("true") : QStringLiteral("false")};
    // Each attachment is one more argument after the fixed eight, so the script tells them apart
    // by position alone.
    arguments += message.attachments;
    return arguments;
}

QByteArray MailScriptSender::standardInput(const MailMessage& message) {
    return message.password.toUtf8() + "\n" + QByteArrayLiteral("Description");
}

MailResult MailScriptSender::resultOfExit(int status) {
    switch (status) {
        case 0:
            return MailResult::Sent;
        case 2:
            return MailResult::NoEncryption;
        case 3:
            return MailResult::Refused;
        case 4:
            return MailResult::Unreachable;
        case 5:
            return MailResult::EncryptionFailed;
        default:
            return MailResult::Failed;
    }
}

bool MailScriptSender::send(const MailMessage& message) {
    return deliver(message) == MailResult::Sent;
}

MailResult MailScriptSender::deliver(const MailMessage& message) {
    qInfo("Trying to send email message");
    MailResult result = MailResult::NotRun;
    const std::unique_ptr<QTemporaryFile> script = extractScript();
    if (script) {
        QProcess process;
        QProcessEnvironment environment;
        // A fresh QProcessEnvironment is empty, so only these two variables reach the script and
        // nothing of the program's own environment is inherited.
        environment.insert(QStringLiteral("PYTHONPATH"), QString());
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/bin:/usr/bin:/usr/local/bin"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.setProgram(program_);
        process.setArguments(QStringList{script->fileName()} + scriptArguments(message));
        process.start();
        // Waits without limit for the start; if the interpreter cannot be started, result stays
        // NotRun.
        if (process.waitForStarted(-1)) {
            process.write(standardInput(message));
            // Closing the write channel gives the script end-of-file after the bytes written just
            // before.
            process.closeWriteChannel();
            if (process.waitForFinished(timeoutMs_)) {
                // A crash (CrashExit) gives Failed whatever exit code QProcess reports.
                result = process.exitStatus() == QProcess::NormalExit
                             ? resultOfExit(process.exitCode())
                             : MailResult::Failed;
            } else {
                // After a timeout the process is killed and waited for before the QProcess object
                // is destroyed.
                process.kill();
                process.waitForFinished(-1);
                result = MailResult::Failed;
            }
        }
    }
    qInfo(result == MailResult::Sent ? "Message successfully sent" : "Message not sent");
    return result;
}
