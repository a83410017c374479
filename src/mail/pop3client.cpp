/*
 * Logs a POP3 client in over the connection that the base client opens. ReadReply turns each
 * reply's status word into a code. Connect reads the greeting and switches to TLS with STLS when
 * asked. It then logs in with an APOP digest or with USER and PASS, and disconnects before passing
 * on any failure.
 */
#include "mail/pop3client.h"

#include <QCryptographicHash>

#include "mail/mailerrors.h"
#include "mail/secretreply.h"

namespace rozsyl {

namespace {

// Codes that ReadReply stores in ReplyCode and that CheckReply and SendCommand are given as the
// expected replies.
constexpr int Ok = 1;
constexpr int Err = 2;

}  // namespace

TPop3Client::TPop3Client() { SetPort(DefaultPort); }

void TPop3Client::ReadReply() {
    TMailClient::ReadReply();
    if (lastReply_.CodeText.compare("+OK", Qt::CaseInsensitive) == 0) {
        lastReply_.ReplyCode = Ok;
    } else if (lastReply_.CodeText.compare("-ERR", Qt::CaseInsensitive) == 0) {
        lastReply_.ReplyCode = Err;
    } else {
        throw EMailError(QByteArray("Unrecognized POP3 reply:\n\"" +
                                    EReplyError::JoinLines(lastReply_.Text) + '"')
                             .toStdString());
    }
}

void TPop3Client::Connect(int timeoutSeconds) {
    const QByteArray user = username_.toUtf8();
    const QByteArray password = password_.toUtf8();
    RefuseControlCharacters(user, "user name");
    RefuseControlCharacters(password, "password", false);

    OpenConnection(timeoutSeconds);
    try {
        ReadReply();
        CheckReply({Ok});
        // The greeting is kept before STLS because the APOP timestamp is taken from it after the
        // switch to TLS.
        const QByteArray greeting = lastReply_.Text.value(0);
        if (Tls() == TlsMode::StartTls) {
            SendCommand("STLS", Ok);
            StartTls();
        }
        if (apop_) {
            // RFC 1939, section 7: the digest of the greeting's timestamp and
            // the shared secret.
            const qsizetype open = greeting.indexOf('<');
            // With the greeting "+OK <12.34@host>", open is 4 and close is 15, so the hashed text
            // is "<12.34@host>" with both brackets.
            const qsizetype close = open < 0 ? -1 : greeting.indexOf('>', open);
            if (close < 0) {
                throw EMailError("The server does not support APOP (no timestamp).");
            }
            const QByteArray digest =
                QCryptographicHash::hash(greeting.mid(open, close - open + 1) + password,
                                         QCryptographicHash::Md5)
                    .toHex();
            SendCommand("APOP " + user + ' ' + digest, Ok);
        } else {
            SendCommand("USER " + user, Ok);
            try {
                SendCommand("PASS " + password, Ok);
            } catch (const EMailError&) {
                // A refusal that quotes the line keeps the password out.
                RethrowWithoutSecrets({password});
            }
        }
    } catch (...) {
        // Disconnect never raises, so the error that was caught is the one rethrown.
        Disconnect();
        throw;
    }
}

void TPop3Client::Disconnect() { QuitAndClose(); }

}  // namespace rozsyl
