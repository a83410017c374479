/*
 * Carries mail over SMTP. Connect opens the connection, reads the greeting and greets with EHLO or
 * HELO; when asked, it switches to STARTTLS and greets again. Each EHLO reply refreshes the
 * server-feature flags that later steps read. Send checks addresses and credentials, measures the
 * message for SIZE and 8BITMIME, and runs one transaction either command by command or pipelined.
 * It may write the next message's envelope behind the final "." and leave it in announced_ for the
 * next Send to match and read. Authenticate picks a mechanism from the announced schemes and keeps
 * the secret out of errors.
 */
#include "mail/smtpclient.h"

#include <algorithm>

#include "mail/base64.h"
#include "mail/mailerrors.h"
#include "mail/secretreply.h"

namespace rozsyl {

namespace {

// Builds, for example, "MAIL FROM:<a@b>", with no blank after the colon.
QByteArray Bracketed(const char* command, const QByteArray& address) {
    return QByteArray(command) + '<' + address + '>';
}

// The same test as CheckReply, for ReadEnvelopeReplies, which must note a refusal instead of
// raising at once.
bool Accepts(std::initializer_list<int> accepted, int code) {
    return accepted.size() == 0 ||
           std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

// Counts what the message writer produces, as RFC 1870 measures it.
class MeasuringSink : public ByteSink {
public:
    explicit MeasuringSink(bool dotStuffed) : dotStuffed_(dotStuffed) {}

    void Write(std::string_view bytes) override {
        for (char c : bytes) {
            // With dot-stuffing, every line that starts with "." carries a
            // dot the writer added.
            if (!(dotStuffed_ && lineStart_ && c == '.')) ++size_;
            if (static_cast<unsigned char>(c) > 127) eightBit_ = true;
            // lineStart_ starts true, so the very first byte counts as a line start.
            lineStart_ = c == '\n';
        }
    }
    qint64 Size() const { return size_; }
    bool EightBit() const { return eightBit_; }

private:
    bool dotStuffed_;
    qint64 size_ = 0;
    bool eightBit_ = false;
    bool lineStart_ = true;
};

}  // namespace

TEnvelope TEnvelope::Of(const TMailMessage& message) {
    TEnvelope envelope;
    envelope.From = message.From.Address;
    // Bcc addresses go only into the envelope. The order To, Cc, Bcc fixes the order of RCPT TO
    // and also what operator== compares.
    for (const TAddressList* list : {&message.Recipients, &message.CcList, &message.BccList}) {
        for (qsizetype i = 0; i < list->Count(); ++i)
            envelope.Recipients.append((*list)[i].Address);
    }
    return envelope;
}

namespace {

bool HasHighByte(const QByteArray& bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) > 127; });
}

}  // namespace

bool TEnvelope::NeedsSmtpUtf8() const {
    return HasHighByte(From) || std::any_of(Recipients.begin(), Recipients.end(), HasHighByte);
}

TSmtpClient::TSmtpClient() { SetPort(DefaultPort); }

void TSmtpClient::SetAuthType(TAuthType type) {
    authType_ = type;
    // Login needs the AUTH list of the EHLO reply, so any login turns EHLO on; SetUseEhlo(false)
    // turns login off in turn.
    if (type != TAuthType::authNone) useEhlo_ = true;
}

void TSmtpClient::SetUseEhlo(bool use) {
    useEhlo_ = use;
    if (!use) authType_ = TAuthType::authNone;
}

void TSmtpClient::Connect(int timeoutSeconds) {
    QByteArray name = greetingName_.isEmpty() ? Env().HostName : greetingName_;
    // The name is checked before connecting, so a bad name fails with no connection to close.
    RefuseControlCharacters(name, "greeting name");
    ClearServerFeatures();
    authDone_ = false;
    // Server features, login state and any announced envelope belong to the previous connection.
    announced_.reset();

    OpenConnection(timeoutSeconds);
    // Any failure after the connection opens closes it before the error is passed on.
    try {
        ReadReply();
        CheckReply({220});
        Greet();
        if (Tls() == TlsMode::StartTls) {
            // Stops here rather than send the login or the message in the clear.
            if (!startTlsOffered_) {
                throw EMailError(QStringLiteral(
                    "The server does not offer STARTTLS; the connection is not secured."));
            }
            SendCommand("STARTTLS", 220);
            StartTls();
            // RFC 3207, section 4.2: everything learnt before the hand-shake is
            // discarded and the greeting is repeated.
            ClearServerFeatures();
            // The EHLO after the hand-shake refills the feature flags and AUTH schemes from the
            // secured session.
            Greet();
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TSmtpClient::ClearServerFeatures() {
    authSchemes_.clear();
    startTlsOffered_ = false;
    pipeliningOffered_ = false;
    sizeOffered_ = false;
    sizeLimit_ = 0;
    eightBitMimeOffered_ = false;
    smtpUtf8Offered_ = false;
}

void TSmtpClient::Greet() {
    QByteArray name = greetingName_.isEmpty() ? Env().HostName : greetingName_;
    if (name.isEmpty()) name = "localhost";
    // STARTTLS needs the extensions of EHLO; without them it cannot be asked.
    const bool needEhlo = Tls() == TlsMode::StartTls && !TlsActive();
    if (useEhlo_ || needEhlo) {
        // A non-250 EHLO reply falls through to HELO unless STARTTLS depends on EHLO.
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
        // Keywords are compared in upper case, so "auth login" and "AUTH=LOGIN" both yield
        // schemes.
        const QByteArray line = text.toUpper();
        if (line.startsWith("AUTH ") || line.startsWith("AUTH=")) {
            // Turning "=" into a blank makes "=LOGIN PLAIN" split into "", "LOGIN" and "PLAIN";
            // the empty word is skipped.
            QByteArray rest = line.mid(4);
            rest.replace('=', ' ');
            for (const QByteArray& word : rest.split(' ')) {
                if (!word.isEmpty() && !authSchemes_.contains(word)) authSchemes_.append(word);
            }
        } else if (line == "STARTTLS" || line.startsWith("STARTTLS ")) {
            startTlsOffered_ = true;
        } else if (line == "PIPELINING" || line.startsWith("PIPELINING ")) {
            pipeliningOffered_ = true;
        } else if (line == "SIZE" || line.startsWith("SIZE ")) {
            sizeOffered_ = true;
            bool ok = false;
            const qint64 limit = line.mid(5).trimmed().toLongLong(&ok);
            // A bare or unparsable SIZE, or a SIZE of 0, leaves sizeOffered_ true with no limit,
            // so "SIZE=n" is still sent.
            sizeLimit_ = ok && limit > 0 ? limit : 0;
        } else if (line == "8BITMIME") {
            eightBitMimeOffered_ = true;
        } else if (line == "SMTPUTF8") {
            smtpUtf8Offered_ = true;
        }
    }
}

QByteArray TSmtpClient::Mechanism(TAuthType type) const {
    switch (type) {
        case TAuthType::authLogin:
            // LOGIN is preferred when both LOGIN and PLAIN are announced.
            if (authSchemes_.contains("LOGIN")) return "LOGIN";
            if (authSchemes_.contains("PLAIN")) return "PLAIN";
            return {};
        case TAuthType::authOAuth2:
            if (authSchemes_.contains("XOAUTH2")) return "XOAUTH2";
            if (authSchemes_.contains("OAUTHBEARER")) return "OAUTHBEARER";
            return {};
        case TAuthType::authNone:
            break;
    }
    return {};
}

bool TSmtpClient::CanAuthenticate(TAuthType type) const { return !Mechanism(type).isEmpty(); }

bool TSmtpClient::AuthPending() const {
    // With no fitting mechanism announced, AuthPending is false and Send goes on without logging
    // in.
    return authType_ != TAuthType::authNone && CanAuthenticate(authType_) && !authDone_;
}

bool TSmtpClient::Authenticate() {
    const QByteArray user = username_.toUtf8();
    const QByteArray password = password_.toUtf8();
    RefuseControlCharacters(user, "user name");
    RefuseControlCharacters(password, "password", false);
    const QByteArray mechanism = Mechanism(authType_);
    // What carries the secret on the wire; a server that quotes a line back
    // in its refusal must not put it into an error text.
    QList<QByteArray> secrets{password};
    const auto sendSecret = [&](const QByteArray& prefix, const QByteArray& response,
                                std::initializer_list<int> accepted) {
        const QByteArray encoded = TBase64Encoder::EncodeString(response);
        secrets << encoded;
        try {
            return SendCommand(prefix + encoded, accepted);
        } catch (const EMailError&) {
            RethrowWithoutSecrets(secrets);
        }
    };
    if (mechanism == "LOGIN") {
        SendCommand("AUTH LOGIN", 334);
        SendCommand(TBase64Encoder::EncodeString(user), 334);
        // The user-name step is sent directly; only the refusal of the password step is filtered.
        sendSecret({}, password, {235});
    } else if (mechanism == "PLAIN") {
        // RFC 4616: authorization identity (empty), user, password.
        sendSecret("AUTH PLAIN ", '\0' + user + '\0' + password, {235});
    } else if (mechanism == "XOAUTH2" || mechanism == "OAUTHBEARER") {
        QByteArray initial;
        if (mechanism == "XOAUTH2") {
            initial = "user=" + user +
                      "\x01"
                      "auth=Bearer " +
                      password + "\x01\x01";
        } else {
            // RFC 7628, section 3.1; "," and "=" of the user are escaped.
            QByteArray escaped = user;
            // "=" is escaped first; otherwise the "=" of "=2C" would be escaped again. "a,b"
            // becomes "a=2Cb".
            escaped.replace("=", "=3D").replace(",", "=2C");
            initial = "n,a=" + escaped +
                      ",\x01"
                      "auth=Bearer " +
                      password + "\x01\x01";
        }
        // A 334 here is the server's error challenge, not acceptance.
        if (sendSecret("AUTH " + mechanism + ' ', initial, {235, 334}) == 334) {
            // The server's error report; the client ends the exchange (an
            // empty line for XOAUTH2, a ^A for OAUTHBEARER) and gets the
            // refusal.
            try {
                SendCommand(mechanism == "XOAUTH2" ? QByteArray() : QByteArray("AQ=="), 235);
            } catch (const EMailError&) {
                RethrowWithoutSecrets(secrets);
            }
        }
    } else {
        // Reached when AuthType is authNone or no announced scheme fits it.
        throw EMailError(QStringLiteral("The server offers no login this client can use."));
    }
    // authDone_ is set only after a 235, so after a failed login the next Send's AuthPending tries
    // again.
    authDone_ = true;
    return true;
}

void TSmtpClient::Send(TMailMessage& message, const TEnvelope* next) {
    // Cleared first, so a failure at any step reports the message as not ended.
    messageEnded_ = false;
    // Everything that reaches a protocol line or a header is checked before
    // the first byte of the transaction goes out.
    const TEnvelope envelope = TEnvelope::Of(message);
    // The next envelope is checked now too, because its commands go out in this Send's final
    // write.
    for (const TEnvelope* e : {&envelope, next}) {
        if (e == nullptr) continue;
        RefuseControlCharacters(e->From, "sender address");
        for (const QByteArray& address : e->Recipients) {
            RefuseControlCharacters(address, "recipient address");
        }
    }
    RefuseControlCharacters(mailAgent_, "mail agent");
    if (envelope.NeedsSmtpUtf8() && !smtpUtf8Offered_) {
        // Commands announced behind the previous message have opened a transaction; closing the
        // connection drops it.
        if (announced_) Disconnect();
        throw EMailError(QStringLiteral("server does not accept non-ASCII addresses (SMTPUTF8)"));
    }
    // An envelope that would be refused is not announced behind this message.
    if (next != nullptr && next->NeedsSmtpUtf8() && !smtpUtf8Offered_) next = nullptr;
    if (AuthPending()) {
        RefuseControlCharacters(username_.toUtf8(), "user name");
        // These are checked before RSET because a login within this transaction would send them.
        RefuseControlCharacters(password_.toUtf8(), "password", false);
    }

    StampMessage(message);
    Measure measure;
    // Measuring writes the whole message once. It is skipped when neither extension uses the
    // result, leaving Size 0 and EightBit false.
    if (sizeOffered_ || eightBitMimeOffered_) measure = MeasureMessage(message);
    if (sizeLimit_ > 0 && measure.Size > sizeLimit_) {
        // Commands already sent for it would leave the server mid-transaction.
        if (announced_) Disconnect();
        throw EMailError(QStringLiteral("The message is %1 bytes; the server accepts at most %2 "
                                        "bytes.")
                             .arg(measure.Size)
                             .arg(sizeLimit_));
    }
    // The next message is taken to be as large as this one; they differ
    // only in their addresses.
    const QByteArray parameters = MailParameters(measure, envelope);

    // Three paths: the envelope was already sent and only its replies are pending; pipelined with
    // RSET in the same write; or RSET first, then a login if pending, then the envelope.
    if (announced_) {
        // The commands went out behind the previous message's ".".
        const TEnvelope announced = std::move(*announced_);
        announced_.reset();
        // operator== compares From and Recipients in order; any difference means the pending
        // commands belong to another message.
        if (announced != envelope) {
            Disconnect();
            throw EMailError(
                QStringLiteral("The message is not the one whose envelope was already sent; the "
                               "connection is closed."));
        }
        ReadEnvelopeReplies(envelope, true);
    } else if (Pipelined() && !AuthPending()) {
        WriteEnvelope(envelope, true, parameters);
        ReadEnvelopeReplies(envelope, true);
    } else {
        // Any reply to RSET will do, except the server ending the session.
        if (SendCommand("RSET") == 421) throw EReplyError(421, lastReply_.Text);
        if (AuthPending()) Authenticate();
        if (Pipelined()) {
            // withRset is false because RSET was already answered.
            WriteEnvelope(envelope, false, parameters);
            ReadEnvelopeReplies(envelope, false);
        } else {
            SendCommand(Bracketed("MAIL FROM:", envelope.From) + parameters, 250);
            for (const QByteArray& address : envelope.Recipients) {
                SendCommand(Bracketed("RCPT TO:", address), {250, 251});
            }
            SendCommand("DATA", 354);
        }
    }
    // On every path DATA has been answered with 354 by now, since each path raises otherwise.
    WriteMessage(message, false);
    WriteLn(".");
    messageEnded_ = true;
    // The next envelope's commands follow "." before its 250 is read, so one round trip carries
    // both.
    if (next != nullptr && Pipelined()) {
        WriteEnvelope(*next, true, MailParameters(measure, *next));
        announced_ = *next;
    }
    // The 250 for "." arrives ahead of the replies to the next envelope, which the next Send
    // reads.
    ReadReply();
    CheckReply({250});
}

void TSmtpClient::StampMessage(TMailMessage& message) const {
    // Overwrites any earlier X-Mailer value, so a message stamped elsewhere matches what Send
    // writes.
    message.ExtraHeaders.SetValue("X-Mailer", mailAgent_);
}

TSmtpClient::Measure TSmtpClient::MeasureMessage(const TMailMessage& message) const {
    MeasuringSink sink(message.DotStuffing);
    rozsyl::WriteMessage(message, sink, Env());
    // Runs the same writer the send uses, into a counting sink, so the counted bytes are those
    // that go out.
    return {sink.Size(), sink.EightBit()};
}

QByteArray TSmtpClient::MailParameters(const Measure& measure, const TEnvelope& envelope) const {
    QByteArray parameters;
    if (sizeOffered_) parameters += " SIZE=" + QByteArray::number(measure.Size);
    // BODY=8BITMIME is added only when the text holds a byte above 127.
    if (eightBitMimeOffered_ && measure.EightBit) parameters += " BODY=8BITMIME";
    if (smtpUtf8Offered_ && envelope.NeedsSmtpUtf8()) parameters += " SMTPUTF8";
    return parameters;
}

void TSmtpClient::WriteEnvelope(const TEnvelope& envelope, bool withRset,
                                const QByteArray& parameters) {
    if (withRset) WriteLn("RSET");
    const QByteArray from = Bracketed("MAIL FROM:", envelope.From) + parameters;
    WriteLn(std::string_view(from.constData(), static_cast<std::size_t>(from.size())));
    for (const QByteArray& address : envelope.Recipients) {
        const QByteArray rcpt = Bracketed("RCPT TO:", address);
        WriteLn(std::string_view(rcpt.constData(), static_cast<std::size_t>(rcpt.size())));
    }
    WriteLn("DATA");
}

void TSmtpClient::ReadEnvelopeReplies(const TEnvelope& envelope, bool withRset) {
    // Every reply is read, in order; the first refusal is the outcome.
    std::optional<EReplyError> refusal;
    auto judge = [&](std::initializer_list<int> accepted) {
        try {
            ReadReply();
        } catch (const EConnectionError&) {
            // When the connection fails after a refusal, the refusal is raised in its place.
            if (refusal) throw *refusal;
            throw;
        }
        // 421 ends the session whatever the command (RSET takes any other
        // code).
        if (!refusal && (!Accepts(accepted, lastReply_.ReplyCode) || lastReply_.ReplyCode == 421)) {
            refusal.emplace(lastReply_.ReplyCode, lastReply_.Text);
        }
    };
    if (withRset) judge({});
    judge({250});
    for (qsizetype i = 0; i < envelope.Recipients.size(); ++i) judge({250, 251});
    const bool refusedBefore = refusal.has_value();
    judge({354});
    // refusedBefore is taken before DATA is judged. A 354 after an earlier refusal means the
    // server waits for text; a refused DATA leaves nothing waiting.
    if (refusedBefore && lastReply_.ReplyCode == 354) {
        // The server waits for message text that must not come: only closing
        // the connection makes it drop the transaction.
        Disconnect();
    }
    // With no refusal the caller goes on to write the message text.
    if (refusal) throw *refusal;
}

void TSmtpClient::Disconnect() {
    QuitAndClose();
    // Login and any announced envelope do not carry over to a new connection.
    authDone_ = false;
    announced_.reset();
}

}  // namespace rozsyl
