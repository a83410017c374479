// STARTTLS, STLS and implicit TLS against the scripted server with a private
// authority; a refused certificate; a STARTTLS that the server does not offer.
#include <gtest/gtest.h>

#include <ostream>

#include "dialogue.h"
#include "mail/pop3client.h"
#include "mail/smtpclient.h"

namespace rozsyl {
namespace {

using test::Outcome;

// One case of the dialogue test: which client runs, how it asks for TLS, which certificate and key
// pair the scripted server presents, the script the server follows, and the outcome the run must
// end with.
struct TlsRow {
    const char* name;
    // True runs the case through TPop3Client, false through TSmtpClient; the two branches of the
    // test configure their clients differently.
    bool pop3;
    TlsMode mode;
    // Only the base name is stored; the test adds ".pem" and ".key" to it to get the certificate
    // and key files.
    const char* identity;  // server.pem/.key or wronghost.pem/.key
    QList<QByteArray> script;
    Outcome expected;
    // The default member initializer lets every row leave the authority file out; only the last
    // two rows name another file, to test an authority file that cannot be used.
    const char* caFile = "ca.pem";  // in the TLS test data
};

// Rows print as their names in test listings.
void PrintTo(const TlsRow& row, std::ostream* out) { *out << row.name; }

// Builds the shared tail of a successful SMTP session after the greeting and EHLO: RSET, AUTH
// LOGIN with username and password, envelope, DATA, the message rows, the queued reply and QUIT.
// Both successful SMTP rows append it to their own opening, so a change in how the client sends a
// message is made here once.
QList<QByteArray> SmtpTransaction() {
    QList<QByteArray> rows = {"C: RSET",
                              "S: 250 ok",
                              "C: AUTH LOGIN",
                              "S: 334 VXNlcm5hbWU6",
                              "C: dXNlcg==",
                              "S: 334 UGFzc3dvcmQ6",
                              "C: c2VjcmV0",
                              "S: 235 ok",
                              "C: MAIL FROM:<sender@example.org>",
                              "S: 250 ok",
                              "C: RCPT TO:<rcpt@example.net>",
                              "S: 250 ok",
                              "C: DATA",
                              "S: 354 go on"};
    // The message rows go between the 354 reply to DATA and the final 250, as the body the client
    // sends.
    rows += test::MessageRows();
    rows += {"S: 250 queued", "C: QUIT"};
    return rows;
}

// The first list is taken by value, so an inline list from a row can be extended and returned
// without a named variable.
QList<QByteArray> Join(QList<QByteArray> a, const QList<QByteArray>& b) {
    a += b;
    return a;
}

class TlsDialogue : public ::testing::TestWithParam<TlsRow> {};

// The server is set up and started before the client is built, because the client needs the port
// that Start returns.
TEST_P(TlsDialogue, FollowsTheTranscript) {
    const TlsRow& row = GetParam();
    ScriptedServer server(row.script);
    const QByteArray identity(row.identity);
    server.SetTlsIdentity(test::TlsFile((identity + ".pem").constData()),
                          test::TlsFile((identity + ".key").constData()));
    const quint16 port = server.Start();

    Outcome outcome;
    bool connected = true;
    if (row.pop3) {
        TPop3Client client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.SetTimeout(1);
        client.SetTls(row.mode);
        client.SetTlsCaFile(test::TlsFile(row.caFile));
        client.SetUsername(QStringLiteral("user"));
        client.SetPassword(QStringLiteral("secret"));
        // Capture turns the way the block ends into an Outcome, which is compared with
        // row.expected once the client is done.
        outcome = test::Capture([&] {
            client.Connect();
            EXPECT_TRUE(client.TlsActive());
            client.Disconnect();
        });
        // Connected is read after the capture on success and on failure alike, and the check below
        // requires false in both cases.
        connected = client.Connected();
    } else {
        TSmtpClient client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.SetTimeout(1);
        client.SetTls(row.mode);
        client.SetTlsCaFile(test::TlsFile(row.caFile));
        client.SetEnv(test::ClientEnv());
        client.SetMailAgent("Rozsyl 1.0");
        client.SetAuthType(TAuthType::authLogin);
        client.SetUsername(QStringLiteral("user"));
        client.SetPassword(QStringLiteral("secret"));
        TMailMessage message;
        test::FillMessage(message);
        outcome = test::Capture([&] {
            client.Connect();
            EXPECT_TRUE(client.TlsActive());
            client.Send(message);
        });
        // Unlike the POP3 block, the SMTP block does not disconnect, so it is done here, and only
        // while the client still reports a connection.
        if (client.Connected()) client.Disconnect();
        connected = client.Connected();
    }
    EXPECT_FALSE(connected);
    test::ExpectOutcome(row.expected, outcome);
    // Finish reports whether the server's side of the dialogue went as scripted; the transcript is
    // printed only when it did not, to show where the two sides parted.
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// The not-offered and refused-EHLO rows expect only QUIT after EHLO, so the client must send no
// credentials over plain text. The injected-reply row has the server answer in plain text after
// agreeing to STARTTLS, and that must end as a TLS failure rather than be read as a reply. The
// generator names each test after its row, so row names must use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, TlsDialogue,
    ::testing::Values(
        TlsRow{"smtp_starttls_then_ehlo_again_and_schemes_anew", false, TlsMode::StartTls, "server",
               Join({"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250-STARTTLS",
                     "S: 250 AUTH PLAIN", "C: STARTTLS", "S: 220 go ahead", "TLS",
                     "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH LOGIN"},
                    SmtpTransaction()),
               Outcome::Ok()},
        TlsRow{"smtp_starttls_not_offered_sends_nothing_in_plain",
               false,
               TlsMode::StartTls,
               "server",
               {"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH LOGIN", "C: QUIT"},
               Outcome::Mail("The server does not offer STARTTLS")},
        TlsRow{"smtp_starttls_after_refused_ehlo_is_an_error",
               false,
               TlsMode::StartTls,
               "server",
               {"S: 220 hi", "C: EHLO client.test", "S: 500 what", "C: QUIT"},
               Outcome::Mail("The server does not offer STARTTLS")},
        TlsRow{"smtp_starttls_refused_by_the_server",
               false,
               TlsMode::StartTls,
               "server",
               {"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 STARTTLS", "C: STARTTLS",
                "S: 454 not now", "C: QUIT"},
               Outcome::Reply(454, "not now\r\n")},
        TlsRow{"smtp_starttls_with_certificate_for_another_host",
               false,
               TlsMode::StartTls,
               "wronghost",
               {"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 STARTTLS", "C: STARTTLS",
                "S: 220 go ahead", "TLS-REFUSED"},
               Outcome::Connection(ConnectionFailure::CertificateRejected)},
        TlsRow{"smtp_starttls_with_injected_plain_reply_is_refused",
               false,
               TlsMode::StartTls,
               "server",
               {"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 STARTTLS", "C: STARTTLS",
                "S: 220 go ahead", "S: 250 injected"},
               Outcome::Connection(ConnectionFailure::Tls)},
        TlsRow{"smtp_implicit_tls_from_the_first_byte", false, TlsMode::Implicit, "server",
               Join({"TLS", "S: 220 hi", "C: EHLO client.test", "S: 250 AUTH LOGIN"},
                    SmtpTransaction()),
               Outcome::Ok()},
        TlsRow{"smtp_implicit_tls_with_certificate_for_another_host",
               false,
               TlsMode::Implicit,
               "wronghost",
               {"TLS-REFUSED"},
               Outcome::Connection(ConnectionFailure::CertificateRejected)},
        TlsRow{"pop3_stls_then_login",
               true,
               TlsMode::StartTls,
               "server",
               {"S: +OK ready", "C: STLS", "S: +OK begin TLS", "TLS", "C: USER user", "S: +OK",
                "C: PASS secret", "S: +OK in", "C: QUIT"},
               Outcome::Ok()},
        TlsRow{"pop3_stls_refused",
               true,
               TlsMode::StartTls,
               "server",
               {"S: +OK ready", "C: STLS", "S: -ERR no TLS here", "C: QUIT"},
               Outcome::Reply(2, " no TLS here\r\n")},
        TlsRow{"pop3_implicit_tls",
               true,
               TlsMode::Implicit,
               "server",
               {"TLS", "S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret", "S: +OK in",
                "C: QUIT"},
               Outcome::Ok()},
        TlsRow{"pop3_stls_with_certificate_for_another_host",
               true,
               TlsMode::StartTls,
               "wronghost",
               {"S: +OK ready", "C: STLS", "S: +OK begin TLS", "TLS-REFUSED"},
               Outcome::Connection(ConnectionFailure::CertificateRejected)},
        // A file of trusted authorities that cannot be read is an error, never
        // a hand-shake that trusts only the system's authorities.
        TlsRow{"smtp_implicit_tls_with_unreadable_authority_file",
               false,
               TlsMode::Implicit,
               "server",
               {"TLS-REFUSED"},
               Outcome::Connection(ConnectionFailure::Tls),
               "no-such-ca.pem"},
        TlsRow{"pop3_stls_with_authority_file_that_is_no_certificate",
               true,
               TlsMode::StartTls,
               "server",
               {"S: +OK ready", "C: STLS", "S: +OK begin TLS", "TLS-REFUSED"},
               Outcome::Connection(ConnectionFailure::Tls),
               "server.key"}),
    [](const ::testing::TestParamInfo<TlsRow>& row) { return row.param.name; });

}  // namespace
}  // namespace rozsyl
