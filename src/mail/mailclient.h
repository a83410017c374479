// The common base of the SMTP and POP3 clients: commands and their replies
// over a line connection, and the message writer bound to that connection.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <initializer_list>

#include "mail/mailmessage.h"
#include "mail/messagewriter.h"
#include "mail/serverreply.h"
#include "platform/connection.h"

namespace rozsyl {

class TMailClient : public TTcpClient {
public:
    TMailClient();

    // The latest reply read on this connection.
    const TServerReply& LastReply() const { return lastReply_; }

    // How TLS is used: none (the plain dialogue), STARTTLS/STLS, or implicit.
    TlsMode Tls() const { return tlsMode_; }
    void SetTls(TlsMode mode) { tlsMode_ = mode; }

    // What the message writer takes from the system (clock, time zone,
    // locale) and the local host name; tests inject fixed values.
    const WriterEnv& Env() const { return env_; }
    void SetEnv(const WriterEnv& env) { env_ = env; }

    // Writes the command and CR LF, reads one reply into LastReply and checks
    // its code: an empty set accepts every code. Returns the code. Raises
    // EReplyError for a code not accepted and EConnectionError when the
    // connection fails.
    int SendCommand(QByteArrayView command, std::initializer_list<int> accepted = {});
    // The form with one code; -1 accepts every code.
    int SendCommand(QByteArrayView command, int accepted);

    // Reads one reply into LastReply. The reply as a whole must arrive within
    // the time limit and stay within ReplyLimits (EConnectionError TimedOut,
    // EMailError).
    virtual void ReadReply();
    // Checks LastReply against the accepted codes (empty: all).
    int CheckReply(std::initializer_list<int> accepted) const;

    // The message writer over this connection.
    void WriteMessage(const TMailMessage& message, bool headersOnly = false);
    void WriteHeader(const TMailMessage& message);
    void WriteBody(const TMailMessage& message);
    void WriteBodyLines(const TMailMessage& message);

protected:
    // Raises EMailError when `text` holds a byte below 32 or the byte 127: an
    // address, user name or password must never carry a line break (or any
    // other control) into a protocol line. `what` names the text; `showText`
    // puts it, its controls made visible, into the message (never for a
    // password).
    static void RefuseControlCharacters(QByteArrayView text, const char* what,
                                        bool showText = true);

    // Opens the connection, with the hand-shake at once for implicit TLS.
    void OpenConnection(int timeoutSeconds);

    // Says "QUIT" without waiting for the answer and closes the connection,
    // also when the server has already gone.
    void QuitAndClose();

    TServerReply lastReply_;

private:
    TlsMode tlsMode_ = TlsMode::None;
    WriterEnv env_;
};

}  // namespace rozsyl
