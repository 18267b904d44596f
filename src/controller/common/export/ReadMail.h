#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "until/mail/MailSending.h"

class Device;
class QSettings;
class QWidget;

// The mail settings of the system settings sheet, read through MailSettings (the one reader of
// the mail keys) with the server password. An absent key reads as the empty text or 0; a switch
// reads 1 whenever its stored value is not 0, as the settings window shows it.
struct ReportMailSettings {
    QString smtp;
    QString mail;  // sender address
    QString password;
    QString theme;  // subject
    QString port;   // the digits as typed
    int ssl = 0;
    int excel = 0;
    int pdf = 0;
    QStringList emailList;

    static ReportMailSettings load(const QSettings& settings);
};

// The main window's report mail: checks the mail settings, writes the logger's PDF report and/or
// workbook as attachments, mails them to every stored recipient one run at a time, and shows
// one message sheet with a line per recipient. The settings are checked and the result shown on
// the calling (main) thread; the attachments are written and the mail script run on a worker
// meanwhile, one run at a time, with the window live and a busy progress window over it.
class ReadMail {
  public:
    // The untranslated refusal of the first setting that is missing or malformed, in the order
    // host, sender, sender's form, password, recipients; nothing when the mail may go out.
    static std::optional<QString> checkSettings(const ReportMailSettings& settings);
    // Whole-match test of the sender address against the program's address pattern.
    static bool isValidSender(const QString& address);
    // The server login: the sender address up to, not including, its first "@".
    static QString usernameOf(const QString& sender);
    // The integer value of the port text printed in decimal ("0025" -> "25"; no digits -> "0").
    static QString portText(const QString& port);

    // One message per recipient is made from this: recipient left empty.
    static MailMessage messageTemplate(const ReportMailSettings& settings, const QString& body,
                                       const QStringList& attachments);

    // Runs one send per recipient, in list order, and returns the result text: one translated
    // "发送邮件到'%@'成功;\n" or "发送邮件到'%@'失败;\n" line per recipient, a failure with its
    // reason when the sender tells one (MailSending::resultLine).
    static QString mailToList(MailSending& sender, const MailMessage& base,
                              const QStringList& recipients);

    // What one report mail did, for callers and tests.
    struct Outcome {
        QString message;          // the text of the sheet shown (titled "提示")
        QStringList attachments;  // the files written and attached, in order
        bool ran = false;         // the settings passed and the recipients were mailed
    };

    // The report mail of `device`: reads the settings, writes "temp.pdf" ("pdf" 1) and
    // "temp.xlsx" ("excel" 1) with all the logger's readings and the chart picture `imgPath`
    // into `folder`, mails them and shows the outcome on `window`. `folder` holds only files of
    // the program's own (the attachments are overwritten by the next mail).
    static Outcome didSendMail(QWidget* window, const Device& device, const QString& imgPath,
                               const QString& folder, MailSending& sender,
                               const QSettings& settings);
    // The same with the program's settings and its mail sender (MailSending::defaultSender(), or
    // the bundled mail script when none is set).
    static Outcome didSendMail(QWidget* window, const Device& device, const QString& imgPath,
                               const QString& folder);
};
