#include "controller/common/export/ReadMail.h"

#include <QDir>
#include <QRegularExpression>
#include <QSettings>

#include "base/LocalizedStringManager.h"
#include "base/MemoryPolicy.h"
#include "base/StringHelper.h"
#include "devices/Device.h"
#include "until/BackgroundWork.h"
#include "until/mail/MailScriptSender.h"
#include "until/mail/MailSettings.h"
#include "until/reports/ExcelCreator.h"
#include "until/reports/PDFCreator.h"
#include "until/widgets/ViewControllerHelper.h"

ReportMailSettings ReportMailSettings::load(const QSettings& settings) {
    const MailSettingsValues values = MailSettings::load(settings);
    ReportMailSettings result;
    result.smtp = values.smtp;
    result.mail = values.mail;
    result.password = MailSettings::password(settings);
    result.theme = values.theme;
    result.port = values.port;
    result.ssl = values.ssl ? 1 : 0;
    result.excel = values.excel ? 1 : 0;
    result.pdf = values.pdf ? 1 : 0;
    result.emailList = values.emailList;
    return result;
}

bool ReadMail::isValidSender(const QString& address) {
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral(
            R"(^\w+((\-\w+)|(\.\w+))*@[A-Za-z0-9]+((\.|\-)[A-Za-z0-9]+)*.[A-Za-z0-9]+$)")),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(address).hasMatch();
}

std::optional<QString> ReadMail::checkSettings(const ReportMailSettings& settings) {
    if (settings.smtp.isEmpty()) return QString::fromUtf8(translatable("SMTP未设置"));
    if (settings.mail.isEmpty()) return QString::fromUtf8(translatable("发件人邮箱未设置"));
    if (!isValidSender(settings.mail))
        return QString::fromUtf8(translatable("发件人邮箱格式不正确"));
    if (settings.password.isEmpty()) return QString::fromUtf8(translatable("发件人密码未设置"));
    if (settings.emailList.isEmpty()) return QString::fromUtf8(translatable("请添加收件人"));
    return std::nullopt;
}

QString ReadMail::usernameOf(const QString& sender) {
    const qsizetype at = sender.indexOf(QLatin1Char('@'));
    return at < 0 ? sender : sender.left(at);
}

QString ReadMail::portText(const QString& port) {
    // The integer value of the leading digits, like a number read from the start of a text.
    static const QRegularExpression leading(QStringLiteral(R"(^\s*([+-]?\d+))"));
    const QRegularExpressionMatch match = leading.match(port);
    if (!match.hasMatch()) return QStringLiteral("0");
    bool ok = false;
    const qlonglong value = match.captured(1).toLongLong(&ok);
    return QString::number(ok ? value : 0);
}

MailMessage ReadMail::messageTemplate(const ReportMailSettings& settings, const QString& body,
                                      const QStringList& attachments) {
    MailMessage message;
    message.username = usernameOf(settings.mail);
    message.host = settings.smtp;
    message.port = portText(settings.port);
    message.sender = settings.mail;
    message.subject = settings.theme;
    message.body = body;
    message.ssl = settings.ssl == 1;
    message.attachments = attachments;
    message.password = settings.password;
    return message;
}

QString ReadMail::mailToList(MailSending& sender, const MailMessage& base,
                             const QStringList& recipients) {
    QString result;
    for (const QString& recipient : recipients) {
        MailMessage message = base;
        message.recipient = recipient;
        result += MailSending::resultLine(recipient, sender.deliver(message));
    }
    return result;
}

ReadMail::Outcome ReadMail::didSendMail(QWidget* window, const Device& device,
                                        const QString& imgPath, const QString& folder,
                                        MailSending& sender, const QSettings& settings) {
    Outcome outcome;
    const ReportMailSettings mail = ReportMailSettings::load(settings);
    if (const std::optional<QString> refusal = checkSettings(mail)) {
        // Say where the missing setting is made, with the labels the user sees on screen.
        outcome.message =
            localizedString(*refusal) + QLatin1Char('\n') +
            StringHelper::format(localizedString("请打开“%@”→“%@”。"),
                                 {localizedString("系统设置"), localizedString("邮件设置")});
        ViewControllerHelper::showWarning(window, localizedString("发送邮件"), outcome.message);
        return outcome;
    }

    // Writing the reports of a large read and running the mail script take seconds: they run
    // on a thread of their own while the window stays live (with a busy progress window), and
    // only the result is shown here.
    const bool zh = LocalizedStringManager::sharedInstance().languageZh();
    BackgroundWork::run(window, [&] {
        const QDir dir(folder);
        // The attachments print the whole read, straight from the logger's readings snapshot.
        const ReadingStorePtr readings = device.readings();
        const ReadingStore& list = *readings;
        if (mail.pdf == 1) {
            const QString path = dir.filePath(QStringLiteral("temp.pdf"));
            PDFCreator creator;
            creator.setLanguageZh(zh);
            // A report that could not be written is not attached: the mail never carries a
            // stale file of an earlier mail.
            if (creator.exportPDF(path, device, imgPath, list)) outcome.attachments << path;
        }
        if (mail.excel == 1) {
            const QString path = dir.filePath(QStringLiteral("temp.xlsx"));
            if (ExcelCreator().exportXls(path, device, imgPath, list)) outcome.attachments << path;
        }
        // The reports' memory goes back to the system before the mail goes out.
        MemoryPolicy::giveBackFreed();
        outcome.message = mailToList(
            sender, messageTemplate(mail, QStringLiteral("Log Email"), outcome.attachments),
            mail.emailList);
        return true;
    });
    outcome.ran = true;
    ViewControllerHelper::showAlert(window, localizedString("提示"), outcome.message);
    return outcome;
}

ReadMail::Outcome ReadMail::didSendMail(QWidget* window, const Device& device,
                                        const QString& imgPath, const QString& folder) {
    std::shared_ptr<MailSending> sender = MailSending::defaultSender();
    if (!sender) sender = std::make_shared<MailScriptSender>();
    const QSettings settings;
    return didSendMail(window, device, imgPath, folder, *sender, settings);
}
