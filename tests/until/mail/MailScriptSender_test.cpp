// The mail script runner against a real local SMTP server (aiosmtpd) and against a recording
// stand-in for the interpreter.
#include "until/mail/MailScriptSender.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace {

// How long a step may take before the test calls it a hang: never a guess at the machine's speed.
constexpr int kHangMs = 60'000;

// A one-process SMTP server: prints its port, then writes each accepted message as JSON
// (envelope recipients, headers, body and attachment names) into the folder it is given. It
// offers neither SSL nor STARTTLS, and refuses every recipient at refused.example.org.
constexpr char kServerScript[] = R"PY(
import asyncio, email, email.policy, json, os, sys
from aiosmtpd.smtp import SMTP

out = sys.argv[1]
count = 0

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.endswith("@refused.example.org"):
            return "550 5.1.1 no such mailbox"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        record = {
            "mail_from": envelope.mail_from,
            "rcpt": envelope.rcpt_tos,
            "subject": msg["Subject"],
            "from": msg["From"],
            "to": msg["To"],
            "body": body.get_content() if body else "",
            "attachments": [[p.get_filename(), len(p.get_content())] for p in msg.iter_attachments()],
        }
        path = os.path.join(out, "msg%d.json" % count)
        with open(path + ".part", "w") as f:
            json.dump(record, f)
        os.rename(path + ".part", path)
        return "250 OK"

async def main():
    loop = asyncio.get_running_loop()
    server = await loop.create_server(lambda: SMTP(Handler()), "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()

asyncio.run(main())
)PY";

class SmtpServer {
  public:
    bool start() {
        if (!dir_.isValid()) return false;
        const QString script = dir_.filePath(QStringLiteral("server.py"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(kServerScript);
        file.close();
        QDir(dir_.path()).mkdir(QStringLiteral("mail"));
        process_.start(QStringLiteral("/usr/bin/python3"), {script, mailFolder()});
        if (!process_.waitForStarted(kHangMs)) return false;
        // The server prints its port once it is listening (a busy machine may take long to
        // start Python; only a server that never answers fails here).
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(kHangMs)) return false;
        }
        port_ = process_.readLine().trimmed().toInt();
        return port_ > 0;
    }
    ~SmtpServer() {
        process_.kill();
        process_.waitForFinished(kHangMs);
    }
    int port() const { return port_; }
    QString mailFolder() const { return dir_.filePath(QStringLiteral("mail")); }
    QStringList received() const {
        return QDir(mailFolder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    }
    QJsonObject message(const QString& name) const {
        QFile file(QDir(mailFolder()).filePath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

  private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

MailMessage message(int port) {
    MailMessage m;
    m.username = QStringLiteral("sender");
    m.host = QStringLiteral("127.0.0.1");
    m.port = QString::number(port);
    m.sender = QStringLiteral("sender@example.com");
    m.recipient = QStringLiteral("qa@example.org");
    m.subject = QStringLiteral("冷链报告 Report");
    m.body = QStringLiteral("Log Email");
    m.password = QStringLiteral("s3cret");
    return m;
}

// A port nobody listens on: taken from the system, then released.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

}  // namespace

TEST(MailScriptSender, DeliversMessageWithAttachmentToLocalServer) {
    SmtpServer server;
    ASSERT_TRUE(server.start()) << "local SMTP server did not start";
    QTemporaryDir files;
    const QString pdf = files.filePath(QStringLiteral("temp.pdf"));
    QFile out(pdf);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QByteArray(1500, 'x'));
    out.close();

    MailMessage m = message(server.port());
    m.attachments = {pdf};
    m.password.clear();  // a server without encryption may take mail, never a password
    MailScriptSender sender;
    sender.setTimeoutMs(kHangMs);
    ASSERT_TRUE(sender.send(m));

    // The server has stored the message before it accepted it.
    const QStringList received = server.received();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject mail = server.message(received.first());
    EXPECT_EQ(mail[QStringLiteral("rcpt")].toArray(), QJsonArray{QStringLiteral("qa@example.org")});
    EXPECT_EQ(mail[QStringLiteral("mail_from")].toString(), QStringLiteral("sender@example.com"));
    EXPECT_EQ(mail[QStringLiteral("subject")].toString(), m.subject);
    EXPECT_EQ(mail[QStringLiteral("body")].toString().trimmed(), QStringLiteral("Log Email"));
    const QJsonArray attachments = mail[QStringLiteral("attachments")].toArray();
    ASSERT_EQ(attachments.size(), 1);
    EXPECT_EQ(attachments[0].toArray()[0].toString(), QStringLiteral("temp.pdf"));
    EXPECT_EQ(attachments[0].toArray()[1].toInt(), 1500);
}

// The local server offers neither SSL nor STARTTLS: a message that needs the password is not
// sent at all, so the password never crosses the connection in the clear.
TEST(MailScriptSender, PasswordIsNeverSentOverAnUnencryptedConnection) {
    SmtpServer server;
    ASSERT_TRUE(server.start()) << "local SMTP server did not start";
    MailScriptSender sender;
    sender.setTimeoutMs(kHangMs);
    EXPECT_EQ(sender.deliver(message(server.port())), MailResult::NoEncryption);
    EXPECT_TRUE(server.received().isEmpty());
}

// Every failure answers no, delivers nothing, and tells the reason the script could tell.
TEST(MailScriptSender, FailedRunsAnswerNoWithTheirReasonAndDeliverNothing) {
    SmtpServer server;
    ASSERT_TRUE(server.start());
    struct Case {
        const char* name;
        std::function<void(MailMessage&)> change;
        MailResult result;
    };
    // Without a password the plain server may take the mail; each case spoils one thing.
    const std::vector<Case> cases = {
        {"connection refused", [](MailMessage& m) { m.port = QString::number(closedPort()); },
         MailResult::Unreachable},
        {"recipient refused",
         [](MailMessage& m) { m.recipient = QStringLiteral("qa@refused.example.org"); },
         MailResult::Refused},
        {"TLS asked of a plain server", [](MailMessage& m) { m.ssl = true; },
         MailResult::EncryptionFailed},
        {"line break in the subject", [](MailMessage& m) { m.subject = "a\r\nBcc: x@evil.test"; },
         MailResult::Failed},
        {"attachment missing", [](MailMessage& m) { m.attachments = {"/nonexistent/temp.pdf"}; },
         MailResult::Failed},
        {"port not a number", [](MailMessage& m) { m.port = QStringLiteral("smtp"); },
         MailResult::Failed},
    };
    for (const Case& c : cases) {
        MailMessage m = message(server.port());
        m.password.clear();
        c.change(m);
        MailScriptSender sender;
        sender.setTimeoutMs(kHangMs);
        EXPECT_EQ(sender.deliver(m), c.result) << c.name;
        EXPECT_FALSE(sender.send(m)) << c.name;
    }
    EXPECT_TRUE(server.received().isEmpty());
}

TEST(MailScriptSender, MissingInterpreterAnswersNo) {
    MailScriptSender sender;
    sender.setProgram(QStringLiteral("/nonexistent/python3"));
    EXPECT_FALSE(sender.send(message(25)));
    EXPECT_EQ(sender.deliver(message(25)), MailResult::NotRun);
}

namespace {

// A stand-in interpreter that records its arguments, environment and standard input.
class RecordingInterpreter {
  public:
    explicit RecordingInterpreter(const QString& tail = QStringLiteral("exit 0")) {
        const QString path = dir_.filePath(QStringLiteral("python"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("#!/bin/sh\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1/args'\n"
                                  "env > '%1/env'\n"
                                  "cat \"$1\" > '%1/script'\n"
                                  "cat > '%1/stdin'\n")
                       .arg(dir_.path())
                       .toUtf8() +
                   tail.toUtf8() + "\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        path_ = path;
    }
    QString path() const { return path_; }
    QByteArray read(const char* name) const {
        QFile file(dir_.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

  private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace

TEST(MailScriptSender, PasswordGoesOnlyToStandardInputWithMinimalEnvironment) {
    RecordingInterpreter interpreter;
    qputenv("QUILLMERE_MAIL_TEST_MARKER", "leak");
    MailMessage m = message(587);
    m.attachments = {QStringLiteral("/tmp/a b.pdf"), QStringLiteral("/tmp/c.xlsx")};
    m.ssl = true;
    MailScriptSender sender;
    sender.setProgram(interpreter.path());
    sender.setTimeoutMs(kHangMs);
    EXPECT_TRUE(sender.send(m));
    qunsetenv("QUILLMERE_MAIL_TEST_MARKER");

    QStringList args = QString::fromUtf8(interpreter.read("args")).split(QLatin1Char('\n'));
    args.removeLast();  // after the last line feed
    ASSERT_EQ(args.size(), 11);
    const QString scriptPath = args.takeFirst();
    EXPECT_TRUE(scriptPath.endsWith(QStringLiteral(".py")));
    EXPECT_EQ(args,
              (QStringList{"sender", "127.0.0.1", "587", "sender@example.com", "qa@example.org",
                           m.subject, "Log Email", "true", "/tmp/a b.pdf", "/tmp/c.xlsx"}));
    for (const QString& arg : args) EXPECT_FALSE(arg.contains(m.password));

    EXPECT_EQ(interpreter.read("stdin"), QByteArray("s3cret\nDescription"));

    // The script given is the bundled one, and its private copy is gone after the run.
    QFile resource(QString::fromLatin1(MailScriptSender::kScriptResource));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_EQ(interpreter.read("script"), resource.readAll());
    EXPECT_FALSE(QFile::exists(scriptPath));

    const QString env = QString::fromUtf8(interpreter.read("env"));
    EXPECT_TRUE(env.contains(QStringLiteral("PATH=/bin:/usr/bin:/usr/local/bin\n")));
    EXPECT_TRUE(env.contains(QStringLiteral("PYTHONPATH=\n")));
    EXPECT_FALSE(env.contains(QStringLiteral("QUILLMERE_MAIL_TEST_MARKER")));
    EXPECT_FALSE(env.contains(QStringLiteral("HOME=")));
}

TEST(MailScriptSender, ExitStatusDecides) {
    {
        RecordingInterpreter interpreter(QStringLiteral("exit 3"));
        MailScriptSender sender;
        sender.setProgram(interpreter.path());
        EXPECT_FALSE(sender.send(message(25)));
        EXPECT_EQ(sender.deliver(message(25)), MailResult::Refused);
    }
    {
        RecordingInterpreter interpreter(QStringLiteral("exit 7"));
        MailScriptSender sender;
        sender.setProgram(interpreter.path());
        EXPECT_EQ(sender.deliver(message(25)), MailResult::Failed);
    }
    {
        // A script that outlives its time is ended and counts as not sent.
        RecordingInterpreter interpreter(QStringLiteral("exec sleep 30"));
        MailScriptSender sender;
        sender.setProgram(interpreter.path());
        sender.setTimeoutMs(300);
        EXPECT_FALSE(sender.send(message(25)));
    }
}
