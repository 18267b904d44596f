#pragma once

#include <QString>
#include <QStringList>

#include "until/mail/MailSending.h"

// The program's mail sender: runs the bundled mail script "simple-mailer.py" once per message
// and judges the run by its exit status (0 = handed to the server; a failure's status tells
// why, see resultOfExit).
//
// The script is copied out of the program's resources into a private temporary file for each
// run (an interpreter cannot read a Qt resource). It runs with an environment of exactly
// PYTHONPATH="" and PATH="/bin:/usr/bin:/usr/local/bin", gets its values as a list of separate
// arguments (never through a shell), and reads the password from its standard input, followed by
// "\n" and "Description"; the password never appears on its command line or in a log. The run
// blocks the calling thread until the script ends; its output goes to the program's own.
class MailScriptSender : public MailSending {
  public:
    static constexpr const char* kDefaultInterpreter = "/usr/bin/python3";
    static constexpr const char* kScriptResource = ":/simple-mailer.py";

    MailScriptSender() = default;

    // The interpreter to run (tests put a recording stand-in here).
    QString program() const { return program_; }
    void setProgram(const QString& program) { program_ = program; }
    // Milliseconds to wait for the script; -1 (the default) waits as long as it takes. A run that
    // outlives its time is ended and counts as not sent.
    int timeoutMs() const { return timeoutMs_; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    bool send(const MailMessage& message) override;
    MailResult deliver(const MailMessage& message) override;

    // What the script's exit status says: 0 sent, 2 no encryption offered, 3 refused by the
    // server, 4 server not reached, 5 encrypted connection failed; any other status a failure
    // without a reason.
    static MailResult resultOfExit(int status);

    // The script's arguments after its own path: user name, host, port, sender, recipient,
    // subject, body, "true"/"false", then one path per attachment. Never the password.
    static QStringList scriptArguments(const MailMessage& message);
    // What is written to the script's standard input.
    static QByteArray standardInput(const MailMessage& message);

  private:
    QString program_ = QString::fromLatin1(kDefaultInterpreter);
    int timeoutMs_ = -1;
};
