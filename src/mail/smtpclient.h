// SMTP client (RFC 5321): one connection per send, one mail transaction per
// message, "AUTH LOGIN" once per connection, STARTTLS (RFC 3207) or implicit
// TLS when asked for.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "mail/mailclient.h"

namespace rozsyl {

// How the client logs in: not at all; with the password (AUTH LOGIN, or
// AUTH PLAIN when the server offers PLAIN and not LOGIN); with an OAuth 2.0
// access token given as the password (AUTH XOAUTH2, else AUTH OAUTHBEARER).
enum class TAuthType { authNone, authLogin, authOAuth2 };

// What the envelope commands of one message carry: the sender for
// "MAIL FROM" and, in order, every To, Cc and Bcc address for "RCPT TO".
struct TEnvelope {
    QByteArray From;
    QList<QByteArray> Recipients;

    static TEnvelope Of(const TMailMessage& message);
    // An address holds a byte above 127 (a non-ASCII local part, or a domain
    // not converted to its ASCII form): "MAIL FROM" needs SMTPUTF8.
    bool NeedsSmtpUtf8() const;
    bool operator==(const TEnvelope&) const = default;
};

class TSmtpClient : public TMailClient {
public:
    static constexpr int DefaultPort = 25;

    TSmtpClient();

    // Any login turns UseEhlo on.
    TAuthType AuthType() const { return authType_; }
    void SetAuthType(TAuthType type);
    // Greet with "EHLO" first; turning it off sets AuthType to authNone.
    bool UseEhlo() const { return useEhlo_; }
    void SetUseEhlo(bool use);
    // The name sent with "EHLO"/"HELO"; empty: the local host name.
    QByteArray GreetingName() const { return greetingName_; }
    void SetGreetingName(const QByteArray& name) { greetingName_ = name; }
    // The text of every message's "X-Mailer" line; empty: no such line.
    QByteArray MailAgent() const { return mailAgent_; }
    void SetMailAgent(const QByteArray& agent) { mailAgent_ = agent; }
    // The credentials, sent in UTF-8; with authOAuth2 the password is the
    // access token.
    QString Username() const { return username_; }
    void SetUsername(const QString& name) { username_ = name; }
    QString Password() const { return password_; }
    void SetPassword(const QString& password) { password_ = password; }

    // Use PIPELINING (RFC 2920) when the server offers it: the commands of a
    // message go out together and their replies are read after them. On by
    // default.
    bool Pipelining() const { return pipelining_; }
    void SetPipelining(bool use) { pipelining_ = use; }
    // The server's "EHLO" reply listed PIPELINING; false after "HELO".
    bool PipeliningOffered() const { return pipeliningOffered_; }

    // SIZE (RFC 1870) was offered, and the limit it stated (0: none).
    bool SizeOffered() const { return sizeOffered_; }
    qint64 SizeLimit() const { return sizeLimit_; }
    // 8BITMIME (RFC 6152) was offered.
    bool EightBitMimeOffered() const { return eightBitMimeOffered_; }
    // SMTPUTF8 (RFC 6531) was offered: addresses may hold UTF-8.
    bool SmtpUtf8Offered() const { return smtpUtf8Offered_; }
    // STARTTLS was offered in the last "EHLO" reply (false once TLS is on).
    bool StartTlsOffered() const { return startTlsOffered_; }

    // The size of the message as it goes out between "DATA" and "." (RFC
    // 1870: CR LF counted, the dots added for transparency not), and whether
    // it holds bytes above 127.
    struct Measure {
        qint64 Size = 0;
        bool EightBit = false;
    };
    Measure MeasureMessage(const TMailMessage& message) const;

    // Sets what Send adds to every message (the "X-Mailer" line), so that a
    // message written elsewhere is the one Send would write.
    void StampMessage(TMailMessage& message) const;

    // The authentication schemes of the "EHLO" reply, upper case, no
    // duplicates; emptied at every connect.
    const QList<QByteArray>& AuthSchemes() const { return authSchemes_; }
    // Authentication was carried out on this connection.
    bool AuthDone() const { return authDone_; }

    // Connects and greets; `timeoutSeconds` > 0 replaces Timeout() for the
    // connect. With TLS mode StartTls the server must announce STARTTLS, or
    // EMailError is raised: nothing goes out in plain text then. On any
    // failure the client disconnects and passes the error on.
    void Connect(int timeoutSeconds = -1);

    // One mail transaction: RSET, AUTH LOGIN when needed and not yet done,
    // ("MAIL FROM" carries "SIZE=n" when the server offers SIZE,
    // "BODY=8BITMIME" for 8-bit text when it offers 8BITMIME and "SMTPUTF8"
    // when an address of the envelope holds a byte above 127; a message over
    // the server's SIZE limit, or with such an address when the server does
    // not offer SMTPUTF8, is refused with EMailError before anything of it is
    // written),
    // MAIL FROM, RCPT TO for every recipient, Cc and Bcc address, DATA, the
    // message, ".". Sets the message's "X-Mailer" line. Every address, the
    // mail agent and the credentials are checked for control characters
    // before anything is written (EMailError). A failure leaves the
    // connection as it is.
    //
    // With pipelining, RSET, MAIL FROM, RCPT TO and DATA are written together
    // and their replies read in order afterwards (never with AUTH); the first
    // refusal among them is what the message fails with, and nothing of the
    // message is written. When the server accepts DATA although a command
    // before it was refused, the connection is closed: it would otherwise
    // take whatever comes next as message text. `next`, when given, is the
    // envelope of the message that follows: its commands go out right after
    // this message's "." in the same write, and their replies are read by the
    // next Send, which must be for that envelope (EMailError otherwise, after
    // closing the connection).
    void Send(TMailMessage& message, const TEnvelope* next = nullptr);

    // The last Send wrote its message's final "." (the server may have the
    // message even when its reply never came).
    bool MessageEnded() const { return messageEnded_; }

    // Logs in with the mechanism Mechanism() picks; true when done. A server
    // that answers a token with 334 (its error report) gets the empty reply
    // the mechanism asks for, and the refusal that follows is raised.
    bool Authenticate();
    // True when Mechanism(type) names one.
    bool CanAuthenticate(TAuthType type) const;
    // The mechanism used for `type` with the announced schemes: for
    // authLogin "LOGIN", else "PLAIN"; for authOAuth2 "XOAUTH2", else
    // "OAUTHBEARER"; empty when none fits.
    QByteArray Mechanism(TAuthType type) const;

    // "QUIT" without reading its reply, then close; never raises.
    void Disconnect() override;

    // Adds the scheme words of every "AUTH " and "AUTH=" line of an "EHLO"
    // reply to AuthSchemes.
    void CollectAuthSchemes(const TServerReply& reply);

private:
    void Greet();
    bool AuthPending() const;
    bool Pipelined() const { return pipelining_ && pipeliningOffered_; }
    void ClearServerFeatures();
    void WriteEnvelope(const TEnvelope& envelope, bool withRset, const QByteArray& parameters);
    QByteArray MailParameters(const Measure& measure, const TEnvelope& envelope) const;
    void ReadEnvelopeReplies(const TEnvelope& envelope, bool withRset);

    TAuthType authType_ = TAuthType::authNone;
    bool useEhlo_ = true;
    QByteArray greetingName_;
    QByteArray mailAgent_;
    QString username_;
    QString password_;
    QList<QByteArray> authSchemes_;
    bool startTlsOffered_ = false;
    bool pipelining_ = true;
    bool pipeliningOffered_ = false;
    bool sizeOffered_ = false;
    qint64 sizeLimit_ = 0;
    bool eightBitMimeOffered_ = false;
    bool smtpUtf8Offered_ = false;
    bool authDone_ = false;
    bool messageEnded_ = false;
    // The envelope written after the previous message, replies not yet read.
    std::optional<TEnvelope> announced_;
};

}  // namespace rozsyl
