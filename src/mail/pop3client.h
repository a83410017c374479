// POP3 client (RFC 1939) for the login that some servers want before they
// accept mail by SMTP: greeting, USER/PASS (or APOP), QUIT; STLS (RFC 2595)
// or implicit TLS when asked for.
#pragma once

#include <QString>

#include "mail/mailclient.h"

namespace rozsyl {

class TPop3Client : public TMailClient {
public:
    static constexpr int DefaultPort = 110;

    TPop3Client();

    QString Username() const { return username_; }
    void SetUsername(const QString& name) { username_ = name; }
    QString Password() const { return password_; }
    void SetPassword(const QString& password) { password_ = password; }
    // Log in with "APOP" instead of "USER"/"PASS"; off by default.
    bool APOP() const { return apop_; }
    void SetAPOP(bool apop) { apop_ = apop; }

    // Connects and logs in. The user name and password are checked for
    // control characters before the connection is opened (EMailError). On any
    // later failure the client disconnects and passes the error on.
    void Connect(int timeoutSeconds = -1);

    // "QUIT" without reading its reply, then close; never raises.
    void Disconnect() override;

    // Reads a reply and sets ReplyCode to 1 for "+OK" and 2 for "-ERR"; any
    // other status raises EMailError "Unrecognized POP3 reply:".
    void ReadReply() override;

private:
    QString username_;
    QString password_;
    bool apop_ = false;
};

}  // namespace rozsyl
