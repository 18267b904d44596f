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

// Sends one mail and waits for the outcome. The program's mail script runner implements it; the
// compliance windows take one so that tests can stand in for it.
class MailSending {
  public:
    virtual ~MailSending() = default;
    // True when the mail was handed to the server.
    virtual bool send(const MailMessage& message) = 0;

    // The sender the program uses (set once at start by whoever provides the runner); null until
    // one is set, and callers then send nothing.
    static std::shared_ptr<MailSending> defaultSender();
    static void setDefaultSender(std::shared_ptr<MailSending> sender);
};
