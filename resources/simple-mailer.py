#!/usr/bin/python3
"""Sends one mail message through an SMTP server.

Usage: simple-mailer.py USER HOST PORT SENDER RECIPIENT SUBJECT BODY SSL [ATTACHMENT ...]

SSL is "true" for a TLS connection from the first byte (SMTPS); with "false" the connection is
upgraded with STARTTLS whenever the server offers it. Certificates are always verified.

The password is read from the first line of standard input so that it never shows on a command
line or in a process list; whatever follows that line is ignored. The exit status is 0 exactly
when the server accepted the message; a failure's status tells the program why:

  2  the server offers no encryption, so the password was not sent
  3  the server refused the login, the sender, a recipient or the message
  4  the server could not be reached (no such host, connection refused, no answer)
  5  the encrypted connection failed (certificate not trusted, no TLS on that port)
  1  anything else (arguments, attachments)
"""

import mimetypes
import os
import smtplib
import ssl
import sys
from email.message import EmailMessage
from email.utils import formatdate, make_msgid

# A server that stops answering must not hold the program's window for ever.
SERVER_TIMEOUT_SECONDS = 60


EXIT_OTHER = 1
EXIT_NO_ENCRYPTION = 2
EXIT_REFUSED = 3
EXIT_UNREACHABLE = 4
EXIT_TLS_FAILED = 5


def fail(text, status=EXIT_OTHER):
    # Errors name what went wrong, never the password.
    sys.stderr.write("simple-mailer: %s\n" % text)
    return status


def read_password():
    line = sys.stdin.buffer.readline()
    if line.endswith(b"\n"):
        line = line[:-1]
    if line.endswith(b"\r"):
        line = line[:-1]
    return line.decode("utf-8", errors="strict")


def build_message(sender, recipient, subject, body, attachments):
    message = EmailMessage()
    message["From"] = sender
    message["To"] = recipient
    message["Subject"] = subject
    message["Date"] = formatdate(localtime=True)
    domain = sender.rpartition("@")[2] or None
    message["Message-ID"] = make_msgid(domain=domain)
    message.set_content(body)
    for path in attachments:
        kind, encoding = mimetypes.guess_type(path)
        if kind is None or encoding is not None:
            kind = "application/octet-stream"
        maintype, subtype = kind.split("/", 1)
        with open(path, "rb") as handle:
            data = handle.read()
        message.add_attachment(data, maintype=maintype, subtype=subtype,
                               filename=os.path.basename(path))
    return message


def main(argv):
    if len(argv) < 9:
        return fail("expected USER HOST PORT SENDER RECIPIENT SUBJECT BODY SSL [ATTACHMENT ...]")
    user, host, port_text, sender, recipient, subject, body, ssl_flag = argv[1:9]
    attachments = argv[9:]
    try:
        password = read_password()
    except (OSError, UnicodeDecodeError) as error:
        return fail("cannot read the password: %s" % type(error).__name__)
    try:
        port = int(port_text)
    except ValueError:
        return fail("port is not a number: %r" % port_text)
    if not 0 < port < 65536:
        return fail("port out of range: %d" % port)

    try:
        message = build_message(sender, recipient, subject, body, attachments)
    except (OSError, ValueError, TypeError) as error:
        return fail("cannot build the message: %s" % error)

    context = ssl.create_default_context()
    try:
        if ssl_flag == "true":
            server = smtplib.SMTP_SSL(host, port, timeout=SERVER_TIMEOUT_SECONDS, context=context)
        else:
            server = smtplib.SMTP(host, port, timeout=SERVER_TIMEOUT_SECONDS)
        with server:
            server.ehlo()
            encrypted = ssl_flag == "true"
            if not encrypted and server.has_extn("starttls"):
                server.starttls(context=context)
                server.ehlo()
                encrypted = True
            if password and not encrypted:
                # A password sent in the clear can be read by anybody on the way.
                return fail("the server %s:%d offers no encryption (neither SSL nor STARTTLS); "
                            "the password is not sent over an unencrypted connection"
                            % (host, port), EXIT_NO_ENCRYPTION)
            if password and server.has_extn("auth"):
                server.login(user, password)
            refused = server.send_message(message, from_addr=sender, to_addrs=[recipient])
            if refused:
                return fail("recipient refused: %s" % ", ".join(refused), EXIT_REFUSED)
    # smtplib's errors carry the server's reply, never the password. The order matters: TLS
    # errors and smtplib's are kinds of OSError.
    except ssl.SSLError as error:
        return fail("encrypted connection failed: %s: %s" % (type(error).__name__, error),
                    EXIT_TLS_FAILED)
    except smtplib.SMTPServerDisconnected as error:
        return fail("the server closed the connection: %s" % error, EXIT_UNREACHABLE)
    except smtplib.SMTPException as error:
        return fail("the server refused: %s: %s" % (type(error).__name__, error), EXIT_REFUSED)
    except OSError as error:
        return fail("cannot reach %s:%d: %s: %s" % (host, port, type(error).__name__, error),
                    EXIT_UNREACHABLE)
    except ValueError as error:
        return fail("sending failed: %s" % error)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
