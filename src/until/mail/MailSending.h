#pragma once

#include <QString>
#include <QStringList>
#include <memory>

// One mail for the mail script runner: what the script is given as arguments, and the server
// password, which goes to the script's standard input only (never on its command line, never
// to a log).
struct MailMessage {
    QString username;  // user name for the SMTP server
    QString host;      // SMTP host
    QString port;      // port as decimal text
    QString sender;
    QString recipient;  // one address
    QString subject;
    QString body;
    bool ssl = false;
    QStringList attachments;  // file paths
    QString password;
};

// How one mail run ended: sent, or why not, as far as the runner can tell.
enum class MailResult {
    Sent,
    NoEncryption,      // the server offers neither SSL nor STARTTLS: the password was kept back
    Refused,           // the server refused the login, the sender, a recipient or the message
    Unreachable,       // no such host, connection refused, no answer
    EncryptionFailed,  // certificate not trusted, or no TLS where SSL was asked for
    NotRun,            // the mail script could not be run at all
    Failed,            // not sent, for a reason the runner does not tell
};

// Sends one mail and waits for the outcome. The program's mail script runner implements it; the
// compliance windows take one so that tests can stand in for it.
class MailSending {
  public:
    virtual ~MailSending() = default;
    // True when the mail was handed to the server.
    virtual bool send(const MailMessage& message) = 0;
    // The same, with the reason of a failure; a runner that cannot tell answers Failed.
    virtual MailResult deliver(const MailMessage& message) {
        return send(message) ? MailResult::Sent : MailResult::Failed;
    }

    // The untranslated reason of a failed run; empty for Sent and Failed.
    static QString failureReason(MailResult result);
    // One line of the report and test mails' result text, translated, with its line feed:
    // "发送邮件到'%@'成功;" or "发送邮件到'%@'失败;", or with the reason when there is one.
    static QString resultLine(const QString& recipient, MailResult result);

    // The sender the program uses (set once at start by whoever provides the runner); null until
    // one is set, and callers then send nothing.
    static std::shared_ptr<MailSending> defaultSender();
    static void setDefaultSender(std::shared_ptr<MailSending> sender);
};
