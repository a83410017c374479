// Delivery over SMTP: one connection to the configured server, or as many as
// the settings ask for at once (after a POP3 login when asked), one message
// per checked recipient, each addressed to that recipient alone, in
// ISO-8859-2.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

#include "config/settingskeys.h"
#include "delivery/deliveryui.h"
#include "delivery/recipientloop.h"
#include "delivery/smtpmessages.h"
#include "delivery/textrules.h"
#include "mail/messagewriter.h"
#include "platform/connection.h"

namespace rozsyl {

class TIniFile;

// What the SMTP delivery takes from the settings file (section smtp), read
// once by the caller before the send. The defaults are those of a file
// without the keys.
struct SmtpSettings {
    QString server{keys::kServer.def};
    int port = keys::kPort.def;
    TlsMode tls = TlsMode::None;
    bool pipelining = keys::kPipelining.def;
    // Seconds for the connect and each reply; 0 or less: the connection's
    // own default.
    int timeout = keys::kTimeout.def;
    // Connections at once, within the range the settings dialog offers.
    int spojeni = keys::kSpojeni.def;
    QString sender{keys::kSender.def};
    // Sender name, name in To, the unsubscribe address.
    SmtpHeaderFields fields;
    // Going on past a refusal, messages per connection, messages per minute.
    RecipientLoopSettings loop;
    // Ask for attachments when the command line names none.
    bool priloha = keys::kSmtpPriloha.def;

    // A login at all (overeni), and which: AUTH, POP3 before SMTP.
    bool overeni = keys::kOvereni.def;
    bool smtpAuth = keys::kSmtpAuth.def;
    bool popFirst = keys::kAPop.def;
    QString login{keys::kLogin.def};
    // AUTH with an access token instead of the password.
    bool accessToken = false;
    // The command whose output is the password or token; empty: the stored
    // password.
    QString passwordCommand;
    // The stored password as the settings file holds it (never in the
    // clear); decoded only when a login needs it.
    QString storedPassword;
    QString popServer{keys::kPopServer.def};
    int popPort = keys::kPopPort.def;
    TlsMode popTls = TlsMode::None;

    static SmtpSettings Read(const TIniFile& ini);
    bool operator==(const SmtpSettings&) const = default;
};

// The sender address lies in the maker's own mail domain, which no mailing
// may use. The box "Chybný odesílatel!" has been shown and nothing was sent;
// the caller ends the program.
class EWrongSender : public std::runtime_error {
public:
    EWrongSender() : std::runtime_error("Chybný odesílatel!") {}
};

// What a send takes from the system; tests inject fixed values.
struct SmtpSendEnv {
    // Clock, time zone, locale and host name of the message writer and the
    // greeting.
    WriterEnv Writer;
    // Clock and locale of the placeholders; the version is set by Send_SMTP
    // from the user interface when empty.
    TextEnv Text;
    // An extra file of trusted authorities for TLS, beside the system's.
    QString TlsCaFile;
    // The pauses before trying a put-off recipient again and before a new
    // connection, and the clock of the pace.
    RecipientLoopEnv Loop;
    // Told why the delivery failed (the server's reply, the connection
    // failure, the refused address, ...), once, before Send_SMTP returns false.
    std::function<void(const QString&)> OnFailure;
    // When set, nothing is sent and no connection or login is made: every
    // checked row's message is handed here instead, as the server would get
    // it between "DATA" and the final ".", with CR LF line ends but without
    // the dots added for transparency. With no server to offer 8BITMIME,
    // UTF-8 text is in quoted-printable.
    std::function<void(int row, const QByteArray& message)> DryRun;
};

// The subject as an encoded word of RFC 2047: "=?ISO-8859-2?Q?", the text in
// ISO-8859-2 with the bytes 0-31 and 127-255 and the characters
// "(),./:;<=>?@[\]_ and the double quote as "=XX", a blank as "_", and "?=".
// A subject too long for one word of 75 characters continues in further
// words, each separated from the one before by a blank.
QByteArray EncodeSubject(const QString& subject);

// The "X-Mailer" text: "Rozsyl ver. ", the version, " [", the maker's name,
// " (", the maker's web host, "; ", the maker's support address, ")]".
QByteArray MailAgentText(const QString& programVersion);

// True when `sender` lies in the maker's mail domain: it contains the domain
// (letter case counts) and has no "@" or its first "@" before the domain.
bool IsMakersSender(const QString& sender);

// Sends `body` (its lines, each ended by CR LF, then the footer when
// `identifikace` is on) under `subject` to every checked recipient of
// `mailList`, one message each, with `settings`. Shows POP3ConnectionError
// or SMTPConnectionError when the POP3 login or the SMTP connection fails,
// and moves the highlight (Popojed), reports Progress(done, total) and lets
// the window repaint after each recipient. Attachments come from the command
// line (ui.CmdLineAttachmentFiles) or, with priloha set, from
// ui.OpenFileNames.
//
// With several connections (smtp/spojeni), every recipient is still sent to
// once and everything the interface hears comes on the calling thread; a
// connection that cannot be made is left out while another one is up.
//
// Returns true when every checked recipient's message was accepted; false
// at the first failure, messages already sent staying sent. Raises only
// EWrongSender. The connection is closed on every path.
bool Send_SMTP(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, const SmtpSettings& settings, DeliveryUi& ui,
               const SmtpSendEnv& env = SmtpSendEnv());

}  // namespace rozsyl
