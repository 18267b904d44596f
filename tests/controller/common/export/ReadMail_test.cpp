// The main window's report mail: settings checks, the values each run gets, the attachments
// written and the result sheet.
#include "controller/common/export/ReadMail.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "support/WorkbookTestLoggers.h"
#include "until/widgets/ViewControllerHelper.h"

namespace {

// Records every message and answers from a list of outcomes (yes once it runs out).
class RecordingSender : public MailSending {
  public:
    std::vector<bool> answers;
    std::vector<MailMessage> sent;
    std::vector<bool> attachmentsExisted;
    // Whether each run was made off the calling thread (the window's stays live meanwhile).
    std::vector<bool> offCallingThread;
    bool send(const MailMessage& message) override {
        sent.push_back(message);
        offCallingThread.push_back(QThread::currentThread() != qApp->thread());
        bool all = true;
        for (const QString& path : message.attachments) all = all && QFile::exists(path);
        attachmentsExisted.push_back(all);
        const std::size_t i = sent.size() - 1;
        return i < answers.size() ? answers[i] : true;
    }
};

class ReadMailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ViewControllerHelper::setAlertPresenter(
            [this](const ViewControllerHelper::AlertRequest& request,
                   ViewControllerHelper::CompletionHandler respond) {
                alerts_.append(request.title + QStringLiteral(" / ") + request.message);
                kinds_.append(request.kind);
                if (QThread::currentThread() != qApp->thread()) alertOffCallingThread_ = true;
                if (respond) respond(ViewControllerHelper::FirstButtonReturn);
            });
        settings_ = std::make_unique<QSettings>(dir_.filePath(QStringLiteral("mail.ini")),
                                                QSettings::IniFormat);
        settings_->setValue("smtp", "smtp.example.com");
        settings_->setValue("mail", "cold.chain@example.com");
        settings_->setValue("password", "pw");
        settings_->setValue("theme", "Trip report");
        settings_->setValue("port", "0465");
        settings_->setValue("ssl", 1);
        settings_->setValue("pdf", 0);
        settings_->setValue("excel", 0);
        settings_->setValue("emailList", QStringList{"a@example.org", "b@example.org"});
    }
    void TearDown() override { ViewControllerHelper::setAlertPresenter({}); }

    ReadMail::Outcome run(RecordingSender& sender) {
        return ReadMail::didSendMail(nullptr, *device_, QString(), dir_.filePath("out"), sender,
                                     *settings_);
    }

    QTemporaryDir dir_;
    std::unique_ptr<QSettings> settings_;
    QStringList alerts_;
    QList<ViewControllerHelper::AlertKind> kinds_;
    bool alertOffCallingThread_ = false;
    std::shared_ptr<UsbWorkbookLogger> device_ = workbook_fixture::logger<UsbWorkbookLogger>();
};

}  // namespace

TEST_F(ReadMailTest, EachRecipientGetsOneRunAndTheResultListsThemInOrder) {
    RecordingSender sender;
    sender.answers = {false, true};  // the first recipient is unreachable
    const ReadMail::Outcome outcome = run(sender);

    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].recipient, QStringLiteral("a@example.org"));
    EXPECT_EQ(sender.sent[1].recipient, QStringLiteral("b@example.org"));
    const MailMessage& m = sender.sent[1];
    EXPECT_EQ(m.username, QStringLiteral("cold.chain"));
    EXPECT_EQ(m.host, QStringLiteral("smtp.example.com"));
    EXPECT_EQ(m.port, QStringLiteral("465"));  // leading zero dropped
    EXPECT_EQ(m.sender, QStringLiteral("cold.chain@example.com"));
    EXPECT_EQ(m.subject, QStringLiteral("Trip report"));
    EXPECT_EQ(m.body, QStringLiteral("Log Email"));
    EXPECT_TRUE(m.ssl);
    EXPECT_EQ(m.password, QStringLiteral("pw"));
    EXPECT_TRUE(m.attachments.isEmpty());  // "pdf" and "excel" 0: sent without attachment

    EXPECT_TRUE(outcome.ran);
    EXPECT_EQ(outcome.message,
              QStringLiteral("发送邮件到'a@example.org'失败;\n发送邮件到'b@example.org'成功;\n"));
    EXPECT_EQ(alerts_, QStringList{QStringLiteral("提示 / ") + outcome.message});
    // The runs are made on a worker; the result is shown on the calling thread.
    EXPECT_EQ(sender.offCallingThread, (std::vector<bool>{true, true}));
    EXPECT_FALSE(alertOffCallingThread_);
}

// Each failed recipient's line says why when the runner can tell, with the same words for every
// kind of mail; a failure without a known reason keeps the plain line.
TEST(ReadMail, FailedLinesCarryTheReason) {
    class ReasonSender : public MailSending {
      public:
        std::vector<MailResult> results;
        std::size_t runs = 0;
        bool send(const MailMessage& message) override {
            return deliver(message) == MailResult::Sent;
        }
        MailResult deliver(const MailMessage&) override { return results.at(runs++); }
    } sender;
    sender.results = {MailResult::Unreachable, MailResult::Sent,   MailResult::NoEncryption,
                      MailResult::Refused,     MailResult::Failed, MailResult::EncryptionFailed,
                      MailResult::NotRun};
    const QString text = ReadMail::mailToList(
        sender, MailMessage(),
        {"a@x.org", "b@x.org", "c@x.org", "d@x.org", "e@x.org", "f@x.org", "g@x.org"});
    EXPECT_EQ(text, QStringLiteral(
                        "发送邮件到'a@x.org'失败:无法连接服务器;\n"
                        "发送邮件到'b@x.org'成功;\n"
                        "发送邮件到'c@x.org'失败:服务器未提供加密(SSL或STARTTLS),密码未发送;\n"
                        "发送邮件到'd@x.org'失败:服务器拒绝(登录、发件人、收件人或邮件);\n"
                        "发送邮件到'e@x.org'失败;\n"
                        "发送邮件到'f@x.org'失败:加密连接失败(证书不受信任或该端口不支持SSL);\n"
                        "发送邮件到'g@x.org'失败:邮件程序无法运行;\n"));
}

TEST_F(ReadMailTest, WritesAndAttachesTheReportsTheSettingsAskFor) {
    settings_->setValue("pdf", 1);
    settings_->setValue("excel", 1);
    settings_->setValue("emailList", QStringList{"a@example.org"});
    QDir(dir_.path()).mkdir("out");
    RecordingSender sender;
    const ReadMail::Outcome outcome = run(sender);

    const QStringList expected = {dir_.filePath("out/temp.pdf"), dir_.filePath("out/temp.xlsx")};
    EXPECT_EQ(outcome.attachments, expected);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].attachments, expected);
    EXPECT_TRUE(sender.attachmentsExisted[0]);
    EXPECT_GT(QFile(expected[0]).size(), 0);
    EXPECT_GT(QFile(expected[1]).size(), 0);

    // Only the excel report asked for: only the workbook goes.
    settings_->setValue("pdf", 0);
    RecordingSender second;
    EXPECT_EQ(run(second).attachments, QStringList{expected[1]});
}

TEST_F(ReadMailTest, SettingsRefusalsStopBeforeAnyRunInTheirOrder) {
    struct Case {
        const char* key;
        QVariant value;
        const char* refusal;
    };
    // Each case spoils one more setting, from the last check to the first, so the refusal shown
    // is always that of the newest spoiled setting: the checks run in this order reversed.
    const std::vector<Case> cases = {
        {"emailList", QStringList{}, "请添加收件人"},
        {"password", "", "发件人密码未设置"},
        {"mail", "cold.chain.example.com", "发件人邮箱格式不正确"},
        {"mail", "", "发件人邮箱未设置"},
        {"smtp", "", "SMTP未设置"},
    };
    for (const Case& c : cases) {
        settings_->setValue(c.key, c.value);
        alerts_.clear();
        RecordingSender sender;
        const ReadMail::Outcome outcome = run(sender);
        EXPECT_FALSE(outcome.ran) << c.refusal;
        EXPECT_TRUE(sender.sent.empty()) << c.refusal;
        // A failure titled with what failed, the refusal, then where to mend it.
        EXPECT_EQ(alerts_,
                  QStringList{QStringLiteral("发送邮件 / ") + QString::fromUtf8(c.refusal) +
                              QStringLiteral("\n请打开“系统设置”→“邮件设置”。")});
        EXPECT_EQ(kinds_.last(), ViewControllerHelper::AlertKind::Warning);
    }
}

TEST(ReadMail, SenderPatternAndValueConversions) {
    const std::vector<std::pair<QString, bool>> senders = {
        {"a@b.com", true},           {"first.last-x@mail-host.example.org", true},
        {"user_1@example.cn", true}, {"ab.com", false},
        {"a@@b.com", false},         {" a@b.com", false},
        {"a@b.com\n", false},        {".a@b.com", false},
        {"a@b.com,c@d.com", false},
    };
    for (const auto& [address, valid] : senders) {
        EXPECT_EQ(ReadMail::isValidSender(address), valid) << address.toStdString();
    }

    const std::vector<std::pair<QString, QString>> ports = {
        {"25", "25"}, {"0025", "25"}, {"465", "465"}, {"", "0"}, {"abc", "0"}, {"587x", "587"}};
    for (const auto& [port, text] : ports) {
        EXPECT_EQ(ReadMail::portText(port), text) << port.toStdString();
    }

    EXPECT_EQ(ReadMail::usernameOf("name@host@x"), QStringLiteral("name"));
    EXPECT_EQ(ReadMail::usernameOf("nohost"), QStringLiteral("nohost"));
}
