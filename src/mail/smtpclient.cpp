#include "mail/smtpclient.h"

#include "mail/base64.h"
#include "mail/mailerrors.h"

namespace rozsyl {

namespace {

QByteArray Bracketed(const char* command, const QByteArray& address) {
    return QByteArray(command) + '<' + address + '>';
}

}  // namespace

TSmtpClient::TSmtpClient() { SetPort(DefaultPort); }

void TSmtpClient::SetAuthType(TAuthType type) {
    authType_ = type;
    if (type == TAuthType::authLogin) useEhlo_ = true;
}

void TSmtpClient::SetUseEhlo(bool use) {
    useEhlo_ = use;
    if (!use) authType_ = TAuthType::authNone;
}

void TSmtpClient::Connect(int timeoutSeconds) {
    QByteArray name = greetingName_.isEmpty() ? Env().HostName : greetingName_;
    RefuseControlCharacters(name, "greeting name");
    authSchemes_.clear();
    startTlsOffered_ = false;
    authDone_ = false;

    OpenConnection(timeoutSeconds);
    try {
        ReadReply();
        CheckReply({220});
        Greet();
        if (Tls() == TlsMode::StartTls) {
            if (!startTlsOffered_) {
                throw EMailError(QStringLiteral(
                    "The server does not offer STARTTLS; the connection is not secured."));
            }
            SendCommand("STARTTLS", 220);
            StartTls();
            // RFC 3207, section 4.2: everything learnt before the hand-shake is
            // discarded and the greeting is repeated.
            authSchemes_.clear();
            startTlsOffered_ = false;
            Greet();
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TSmtpClient::Greet() {
    QByteArray name = greetingName_.isEmpty() ? Env().HostName : greetingName_;
    if (name.isEmpty()) name = "localhost";
    // STARTTLS needs the extensions of EHLO; without them it cannot be asked.
    const bool needEhlo = Tls() == TlsMode::StartTls && !TlsActive();
    if (useEhlo_ || needEhlo) {
        if (SendCommand("EHLO " + name) == 250) {
            CollectAuthSchemes(lastReply_);
            return;
        }
        if (needEhlo) return;  // STARTTLS is not offered; Connect refuses
    }
    SendCommand("HELO " + name, 250);
}

void TSmtpClient::CollectAuthSchemes(const TServerReply& reply) {
    for (const QByteArray& text : reply.Text) {
        const QByteArray line = text.toUpper();
        if (line.startsWith("AUTH ") || line.startsWith("AUTH=")) {
            QByteArray rest = line.mid(4);
            rest.replace('=', ' ');
            for (const QByteArray& word : rest.split(' ')) {
                if (!word.isEmpty() && !authSchemes_.contains(word)) authSchemes_.append(word);
            }
        } else if (line == "STARTTLS" || line.startsWith("STARTTLS ")) {
            startTlsOffered_ = true;
        }
    }
}

bool TSmtpClient::CanAuthenticate(TAuthType type) const {
    return type == TAuthType::authLogin && authSchemes_.contains("LOGIN");
}

bool TSmtpClient::AuthPending() const {
    return authType_ != TAuthType::authNone && CanAuthenticate(authType_) && !authDone_;
}

bool TSmtpClient::Authenticate() {
    const QByteArray user = username_.toUtf8();
    const QByteArray password = password_.toUtf8();
    RefuseControlCharacters(user, "user name");
    RefuseControlCharacters(password, "password", false);
    SendCommand("AUTH LOGIN", 334);
    SendCommand(TBase64Encoder::EncodeString(user), 334);
    SendCommand(TBase64Encoder::EncodeString(password), 235);
    authDone_ = true;
    return true;
}

void TSmtpClient::Send(TMailMessage& message) {
    // Everything that reaches a protocol line or a header is checked before
    // the first byte of the transaction goes out.
    RefuseControlCharacters(message.From.Address, "sender address");
    for (const TAddressList* list : {&message.Recipients, &message.CcList, &message.BccList}) {
        for (qsizetype i = 0; i < list->Count(); ++i) {
            RefuseControlCharacters((*list)[i].Address, "recipient address");
        }
    }
    RefuseControlCharacters(mailAgent_, "mail agent");
    if (AuthPending()) {
        RefuseControlCharacters(username_.toUtf8(), "user name");
        RefuseControlCharacters(password_.toUtf8(), "password", false);
    }

    SendCommand("RSET");
    if (AuthPending()) Authenticate();
    SendCommand(Bracketed("MAIL FROM:", message.From.Address), 250);
    for (const TAddressList* list : {&message.Recipients, &message.CcList, &message.BccList}) {
        for (qsizetype i = 0; i < list->Count(); ++i) {
            SendCommand(Bracketed("RCPT TO:", (*list)[i].Address), {250, 251});
        }
    }
    SendCommand("DATA", 354);
    message.ExtraHeaders.SetValue("X-Mailer", mailAgent_);
    WriteMessage(message, false);
    SendCommand(".", 250);
}

void TSmtpClient::Disconnect() {
    QuitAndClose();
    authDone_ = false;
}

}  // namespace rozsyl
