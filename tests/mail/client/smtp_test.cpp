// SMTP dialogues against the scripted server: every row is a transcript that
// the client must follow line by line, and the way the dialogue ends.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "dialogue.h"
#include "mail/smtpclient.h"

namespace rozsyl {
namespace {

using test::Outcome;

// One SMTP dialogue case: the script the scripted server plays, the outcome the whole run must end
// with, and options that shape how the test body drives the client.
struct SmtpRow {
    const char* name;
    QList<QByteArray> script;
    Outcome expected;
    // The loop stops early once the client is no longer connected, so rows that end the connection
    // make fewer calls.
    int messages = 1;  // Send calls after Connect
    // Runs after the test body's defaults and before the envelope is taken, so changes to the
    // message reach both the commands and the message text.
    std::function<void(TSmtpClient&, TMailMessage&)> setup = nullptr;
    // Every Send but the last names the next message's envelope.
    bool announceNext = false;
    // Send every message even after a failure; the outcome is the first one.
    bool keepGoing = false;
};

// Rows print as their names in test listings.
void PrintTo(const SmtpRow& row, std::ostream* out) { *out << row.name; }

// EHLO succeeds and offers LOGIN and PLAIN but not PIPELINING, so each command waits for its
// reply. Rows that offer other extensions write their own greeting lines.
const QList<QByteArray> kGreeting = {"S: 220 mail.example ESMTP", "C: EHLO client.test",
                                     "S: 250-mail.example", "S: 250 AUTH LOGIN PLAIN"};
// AUTH LOGIN answers two 334 challenges with the encoded user name and password. It comes between
// the first RSET and the first MAIL FROM, and rows with two messages show it only once.
const QList<QByteArray> kAuth = {"C: AUTH LOGIN",       "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                                 "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",         "S: 235 ok"};
// One message's envelope sent a command at a time, up to the 354 that opens the message text.
const QList<QByteArray> kEnvelope = {"C: MAIL FROM:<sender@example.org>",
                                     "S: 250 ok",
                                     "C: RCPT TO:<rcpt@example.net>",
                                     "S: 250 ok",
                                     "C: DATA",
                                     "S: 354 go on"};
// Every message starts with RSET. A 502 reply to it is ignored and the envelope follows, while a
// 421 ends the message with that reply as the outcome.
const QList<QByteArray> kRset = {"C: RSET", "S: 250 ok"};
// No reply to QUIT is scripted, so the dialogue ends once it is sent.
const QList<QByteArray> kQuit = {"C: QUIT"};

// With PIPELINING offered, the client sends RSET, MAIL FROM, RCPT TO and DATA together and reads
// their replies afterwards. AUTH still goes alone before the group, and with the setting off the
// client keeps the one-by-one order.
const QList<QByteArray> kPipeGreeting = {"S: 220 mail.example ESMTP", "C: EHLO client.test",
                                         "S: 250-mail.example", "S: 250-PIPELINING",
                                         "S: 250 AUTH LOGIN PLAIN"};
// The commands of one message as they go out together, and their replies.
const QList<QByteArray> kGroup = {"C: RSET", "C: MAIL FROM:<sender@example.org>",
                                  "C: RCPT TO:<rcpt@example.net>", "C: DATA"};
// One reply for each command in kGroup, in the same order. Refusal rows replace one of them; e.g.
// a 452 to MAIL FROM ends the message, and the 503 replies that follow are read but do not become
// the outcome.
const QList<QByteArray> kGroupAccepted = {"S: 250 ok", "S: 250 ok", "S: 250 ok", "S: 354 go on"};

// Concatenates the parts in order, so a script reads like the dialogue from greeting to QUIT.
QList<QByteArray> Join(std::initializer_list<QList<QByteArray>> parts) {
    QList<QByteArray> all;
    for (const QList<QByteArray>& part : parts) all += part;
    return all;
}

// The message text followed by its acceptance; refusal rows use test::MessageRows and add their
// own reply after the final dot.
QList<QByteArray> Message() {
    QList<QByteArray> rows = test::MessageRows();
    rows.append("S: 250 queued");
    return rows;
}

// The message rows with another "To:" address.
QList<QByteArray> MessageTo(const QByteArray& address) {
    // Changes only the exact To row of the standard message and leaves its other headers and body
    // alone.
    QList<QByteArray> rows = test::MessageRows();
    for (QByteArray& row : rows)
        if (row == "C: To: rcpt@example.net") row = "C: To: " + address;
    return rows;
}

// AUTH LOGIN with user "user" and password "secret". It has the setup signature so rows can pass
// it directly.
void WithLogin(TSmtpClient& client, TMailMessage&) {
    client.SetAuthType(TAuthType::authLogin);
    client.SetUsername(QStringLiteral("user"));
    client.SetPassword(QStringLiteral("secret"));
}

// Token authentication with "tok" given as the password. The client picks XOAUTH2 when offered,
// otherwise OAUTHBEARER, and with neither it sends no AUTH at all.
void WithToken(TSmtpClient& client, TMailMessage&) {
    client.SetAuthType(TAuthType::authOAuth2);
    client.SetUsername(QStringLiteral("user"));
    client.SetPassword(QStringLiteral("tok"));
}

// Parameterized by SmtpRow; each row runs as its own named test.
class SmtpDialogue : public ::testing::TestWithParam<SmtpRow> {};

// Builds the client like the delivery does, fills the standard message, applies the row's setup
// and then runs one connect, the row's sends and a disconnect.
TEST_P(SmtpDialogue, FollowsTheTranscript) {
    const SmtpRow& row = GetParam();
    ScriptedServer server(row.script);
    TSmtpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Start());
    client.SetTimeout(1);
    // The fixed date, locale, host name and Message-ID make the EHLO, Date and Message-ID lines
    // match the script.
    client.SetEnv(test::ClientEnv());
    // Gives the X-Mailer header of the scripted message text.
    client.SetMailAgent("Rozsyl 1.0");
    TMailMessage message;
    test::FillMessage(message);
    if (row.setup) row.setup(client, message);

    // As the delivery does: connect, send, and disconnect when still connected.
    const TEnvelope envelope = TEnvelope::Of(message);
    // A failed Connect leaves the client disconnected, so the loop does not run and the Connect
    // error becomes the outcome.
    Outcome outcome = test::Capture([&] { client.Connect(); });
    // Checking Connected on each pass stops sending after a failure that closed the connection,
    // such as a 421 or the server closing, even when keepGoing is set.
    for (int i = 0; i < row.messages && client.Connected(); ++i) {
        // The last Send never announces a next envelope, since none follows.
        const bool last = i + 1 == row.messages;
        const Outcome sent = test::Capture(
            [&] { client.Send(message, row.announceNext && !last ? &envelope : nullptr); });
        // Only the first failure is kept: in the row where a pipelined RCPT gets 550 and DATA gets
        // 554, the second Send succeeds and the outcome stays 550.
        if (outcome.kind == Outcome::Success) outcome = sent;
        // Without keepGoing the first failure stops the run, and a client still connected is
        // disconnected below.
        if (outcome.kind != Outcome::Success && !row.keepGoing) break;
    }
    // Disconnects only a client still connected, as the delivery does; in every row the client
    // must end disconnected.
    if (client.Connected()) client.Disconnect();
    EXPECT_FALSE(client.Connected());
    test::ExpectOutcome(row.expected, outcome);
    // Finish must report true; otherwise the transcript is printed to show where the client left
    // the script.
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// The standard message is 286 bytes: SIZE 285 refuses it before RSET, SIZE 286 lets it go with
// SIZE=286, and a bare SIZE still makes the client state the size. A reply line of 7+16400 bytes
// fails as LineTooLong, and 66 lines of 1000 bytes plus their breaks pass 65536 only on the 66th.
// A reply that keeps trickling in still ends with TimedOut after one second.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, SmtpDialogue,
    ::testing::Values(
        SmtpRow{"plain_message_without_auth",
                Join({kGreeting, kRset, kEnvelope, Message(), kQuit}), Outcome::Ok()},
        SmtpRow{"auth_login_on_the_first_message_only",
                Join({kGreeting, kRset, kAuth, kEnvelope, Message(), kRset, kEnvelope, Message(),
                      kQuit}),
                Outcome::Ok(), 2, WithLogin},
        SmtpRow{"ehlo_refused_then_helo_and_no_auth",
                Join({{"S: 220 old", "C: EHLO client.test", "S: 500 what?",
                       "C: HELO client.test", "S: 250 hi"},
                      kRset, kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
        SmtpRow{"use_ehlo_off_greets_with_helo",
                Join({{"S: 220 hi", "C: HELO client.test", "S: 250 hi"}, kRset, kEnvelope,
                      Message(), kQuit}),
                Outcome::Ok(), 1,
                [](TSmtpClient& client, TMailMessage&) { client.SetUseEhlo(false); }},
        SmtpRow{"helo_refused_fails_the_connect",
                {"S: 220 hi", "C: EHLO client.test", "S: 502 no", "C: HELO client.test",
                 "S: 550 go away", "C: QUIT"},
                Outcome::Reply(550, "go away\r\n")},
        SmtpRow{"auth_plain_when_the_server_offers_plain_and_not_login",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                       "S: 250 AUTH PLAIN CRAM-MD5"},
                      kRset, {"C: AUTH PLAIN AHVzZXIAc2VjcmV0", "S: 235 ok"}, kEnvelope,
                      Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
        SmtpRow{"auth_only_cram_md5_gives_no_auth",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH CRAM-MD5"},
                      kRset, kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
        SmtpRow{"auth_plain_refused",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH PLAIN"},
                      kRset, {"C: AUTH PLAIN AHVzZXIAc2VjcmV0", "S: 535 no"}, kQuit}),
                Outcome::Reply(535, "no\r\n"), 1, WithLogin},
        SmtpRow{"token_goes_by_xoauth2_first",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                       "S: 250 AUTH LOGIN PLAIN OAUTHBEARER XOAUTH2"},
                      kRset,
                      {"C: AUTH XOAUTH2 dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB", "S: 235 ok"},
                      kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1, WithToken},
        SmtpRow{"token_goes_by_oauthbearer_with_the_user_escaped",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                       "S: 250 AUTH LOGIN OAUTHBEARER"},
                      kRset,
                      {"C: AUTH OAUTHBEARER bixhPXVzPTNEZXI9MkMsAWF1dGg9QmVhcmVyIHRvawEB",
                       "S: 235 ok"},
                      kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1,
                [](TSmtpClient& client, TMailMessage& message) {
                    // XOAUTH2 is not offered, so the token goes by OAUTHBEARER, and a user name
                    // holding "=" and "," has to be escaped inside it.
                    WithToken(client, message);
                    // Set after WithToken, so it replaces "user".
                    client.SetUsername(QStringLiteral("us=er,"));
                }},
        SmtpRow{"token_refused_by_xoauth2_ends_with_an_empty_line",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH XOAUTH2"},
                      kRset,
                      {"C: AUTH XOAUTH2 dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB",
                       "S: 334 eyJzdGF0dXMiOiI0MDEifQ==", "C: ", "S: 535 token expired"},
                      kQuit}),
                Outcome::Reply(535, "token expired\r\n"), 1, WithToken},
        SmtpRow{"token_refused_by_oauthbearer_ends_with_a_control_a",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                       "S: 250 AUTH OAUTHBEARER"},
                      kRset,
                      {"C: AUTH OAUTHBEARER bixhPXVzZXIsAWF1dGg9QmVhcmVyIHRvawEB",
                       "S: 334 eyJzdGF0dXMiOiI0MDEifQ==", "C: AQ==", "S: 535 no"},
                      kQuit}),
                Outcome::Reply(535, "no\r\n"), 1, WithToken},
        // A refusal quoting the line that carried the secret (or the secret
        // itself) keeps it out of the error text.
        SmtpRow{"plain_refusal_quoting_the_credentials_hides_them",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH PLAIN"},
                      kRset,
                      {"C: AUTH PLAIN AHVzZXIAc2VjcmV0",
                       "S: 501 cannot decode 'AHVzZXIAc2VjcmV0' for user (secret)"},
                      kQuit}),
                Outcome::Reply(501, "cannot decode '****' for user (****)\r\n"), 1, WithLogin},
        SmtpRow{"login_refusal_quoting_the_password_hides_it",
                Join({kGreeting, kRset,
                      {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                       "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0", "S: 535-bad password",
                       "S: 535 c2VjcmV0"},
                      kQuit}),
                Outcome::Reply(535, "bad password\r\n****\r\n"), 1, WithLogin},
        SmtpRow{"xoauth2_refusal_quoting_the_token_hides_it",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH XOAUTH2"},
                      kRset,
                      {"C: AUTH XOAUTH2 dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB",
                       "S: 334 eyJzdGF0dXMiOiI0MDEifQ==", "C: ",
                       "S: 535 refused: dXNlcj11c2VyAWF1dGg9QmVhcmVyIHRvawEB (tok)"},
                      kQuit}),
                Outcome::Reply(535, "refused: **** (****)\r\n"), 1, WithToken},
        SmtpRow{"token_without_a_token_mechanism_gives_no_auth",
                Join({kGreeting, kRset, kEnvelope, Message(), kQuit}), Outcome::Ok(), 1,
                WithToken},
        SmtpRow{"old_auth_equals_login_form_gives_auth",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 AUTH=LOGIN"},
                      kRset, kAuth, kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
        SmtpRow{"empty_user_name_is_an_empty_line",
                Join({kGreeting, kRset,
                      {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: ", "S: 334 UGFzc3dvcmQ6",
                       "C: c2VjcmV0", "S: 235 ok"},
                      kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1,
                [](TSmtpClient& client, TMailMessage& message) {
                    // An empty user name still goes out, as an empty line after the first 334
                    // challenge, and the login goes on to the password.
                    WithLogin(client, message);
                    client.SetUsername(QString());
                }},
        SmtpRow{"auth_refused_stops_the_message",
                Join({kGreeting, kRset,
                      {"C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                       "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0", "S: 535 bad credentials"},
                      kQuit}),
                Outcome::Reply(535, "bad credentials\r\n"), 1, WithLogin},
        SmtpRow{"multi_line_replies_with_empty_lines_between",
                Join({{"S: 220-mail.example", "S: ", "S: 220 ready", "C: EHLO client.test",
                       "S: 250-mail.example", "S: ", "S:    ", "S: 250-AUTH LOGIN", "S: ",
                       "S: 250 SIZE 1000"},
                      kRset, kAuth,
                      {"C: MAIL FROM:<sender@example.org> SIZE=286", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 250 ok", "C: DATA", "S: 354 go on"},
                      Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
        SmtpRow{"rset_502_is_ignored",
                Join({kGreeting, {"C: RSET", "S: 502 not implemented"}, kEnvelope, Message(),
                      kQuit}),
                Outcome::Ok()},
        SmtpRow{"rset_421_ends_the_message",
                Join({kGreeting, {"C: RSET", "S: 421 4.7.0 come back later"}, kQuit}),
                Outcome::Reply(421, "4.7.0 come back later\r\n")},
        SmtpRow{"pipelined_rset_421_ends_the_message",
                Join({kPipeGreeting, kGroup, {"S: 421 4.7.0 come back later", "CLOSE"}}),
                Outcome::Reply(421, "4.7.0 come back later\r\n")},
        SmtpRow{"rcpt_251_is_accepted",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 251 will forward", "C: DATA",
                       "S: 354 go on"},
                      Message(), kQuit}),
                Outcome::Ok()},
        SmtpRow{"rcpt_252_is_refused",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 252 cannot verify"},
                      kQuit}),
                Outcome::Reply(252, "cannot verify\r\n")},
        SmtpRow{"rcpt_550_is_refused",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 550-no such user", "S: 550 here"},
                      kQuit}),
                Outcome::Reply(550, "no such user\r\nhere\r\n")},
        SmtpRow{"mail_from_refused_stops_the_message",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 553 sender not allowed"},
                      kQuit}),
                Outcome::Reply(553, "sender not allowed\r\n")},
        SmtpRow{"data_refused_sends_no_message_text",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 250 ok", "C: DATA",
                       "S: 554 no valid recipients"},
                      kQuit}),
                Outcome::Reply(554, "no valid recipients\r\n")},
        SmtpRow{"message_refused_after_the_final_dot",
                Join({kGreeting, kRset, kEnvelope, test::MessageRows(), {"S: 554 spam"}, kQuit}),
                Outcome::Reply(554, "spam\r\n")},
        SmtpRow{"second_message_refused_after_the_first_went_through",
                Join({kGreeting, kRset, kEnvelope, Message(), kRset, kEnvelope,
                      test::MessageRows(), {"S: 550 5.7.1 rejected"}, kQuit}),
                Outcome::Reply(550, "5.7.1 rejected\r\n"), 2},
        SmtpRow{"cc_and_bcc_follow_the_recipients_in_the_envelope",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 250 ok",
                       "C: RCPT TO:<cc@example.net>", "S: 250 ok",
                       "C: RCPT TO:<bcc@example.net>", "S: 250 ok", "C: DATA", "S: 354 go on",
                       "C: From: sender@example.org", "C: Subject: =?ISO-8859-2?Q?Hi?=",
                       "C: To: rcpt@example.net", "C: Cc: cc@example.net",
                       "C: Content-Type: text/plain;", "C: \tcharset=\"ISO-8859-2\"",
                       "C: MIME-Version: 1.0", "C: Date: Mon, 7 Dec 2020 09:05:03 +0100",
                       "C: Message-ID: <kih3w0yr.2k9x7f1q0zb5@example.org>", "C: X-Priority: 3",
                       "C: X-Mailer: Rozsyl 1.0", "C: ", "C: Hello", "C: ..dot", "C: .",
                       "S: 250 queued"},
                      kQuit}),
                Outcome::Ok(), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    // Cc and Bcc each get a RCPT TO after the main recipient, in that order, but
                    // only Cc becomes a header, so the Bcc address never enters the message text.
                    message.CcList.Add("cc@example.net");
                    message.BccList.Add("bcc@example.net");
                }},
        SmtpRow{"greeting_refused_sends_quit",
                {"S: 554 no service", "C: QUIT"}, Outcome::Reply(554, "no service\r\n")},
        SmtpRow{"reply_line_over_16384_is_an_error",
                {"S: 220 " + QByteArray(16400, 'x')},
                Outcome::Connection(ConnectionFailure::LineTooLong)},
        SmtpRow{"pipelined_one_message",
                Join({kPipeGreeting, kGroup, kGroupAccepted, Message(), kQuit}), Outcome::Ok()},
        SmtpRow{"pipelined_next_envelope_goes_out_with_the_final_dot",
                Join({kPipeGreeting, kGroup, kGroupAccepted, test::MessageRows(), kGroup,
                      {"S: 250 queued"}, kGroupAccepted, test::MessageRows(), kGroup,
                      {"S: 250 queued"}, kGroupAccepted, Message(), kQuit}),
                Outcome::Ok(), 3, nullptr, true},
        SmtpRow{"pipelined_rcpt_550_and_data_554_is_the_refused_recipient",
                Join({kPipeGreeting, kGroup,
                      {"S: 250 ok", "S: 250 ok", "S: 550 no such user", "S: 554 no valid "
                                                                        "recipients"},
                      kGroup, kGroupAccepted, Message(), kQuit}),
                Outcome::Reply(550, "no such user\r\n"), 2, nullptr, false, true},
        SmtpRow{"pipelined_mail_452_ends_the_message",
                Join({kPipeGreeting, kGroup,
                      {"S: 250 ok", "S: 452 too many", "S: 503 need MAIL", "S: 503 need RCPT"},
                      kQuit}),
                Outcome::Reply(452, "too many\r\n")},
        SmtpRow{"pipelined_data_354_after_a_refusal_closes_the_connection",
                Join({kPipeGreeting, kGroup,
                      {"S: 250 ok", "S: 250 ok", "S: 550 no such user", "S: 354 go on"},
                      kQuit}),
                Outcome::Reply(550, "no such user\r\n")},
        SmtpRow{"pipelined_server_closing_after_the_rcpt_batch",
                Join({kPipeGreeting, kGroup, {"S: 250 ok", "S: 250 ok", "S: 250 ok", "CLOSE"}}),
                Outcome::Connection(ConnectionFailure::Closed)},
        SmtpRow{"pipelined_refusal_kept_when_the_server_then_closes",
                Join({kPipeGreeting, kGroup, {"S: 250 ok", "S: 250 ok", "S: 550 no", "CLOSE"}}),
                Outcome::Reply(550, "no\r\n")},
        SmtpRow{"pipelined_reply_split_across_reads",
                Join({kPipeGreeting, kGroup,
                      {"S: 250 ok", "S- 25", "PAUSE 100", "S- 0 o", "PAUSE 100", "S: k",
                       "S: 250 ok", "S: 354 go on"},
                      Message(), kQuit}),
                Outcome::Ok()},
        SmtpRow{"pipelined_slow_server",
                Join({kPipeGreeting, kGroup,
                      {"PAUSE 150", "S: 250 ok", "PAUSE 150", "S: 250 ok", "PAUSE 150",
                       "S: 250 ok", "PAUSE 150", "S: 354 go on"},
                      test::MessageRows(), {"PAUSE 150", "S: 250 queued"}, kQuit}),
                Outcome::Ok()},
        SmtpRow{"pipelined_refused_message_does_not_lose_the_next_envelope",
                Join({kPipeGreeting, kGroup, kGroupAccepted, test::MessageRows(), kGroup,
                      {"S: 554 spam"}, kGroupAccepted, Message(), kQuit}),
                Outcome::Reply(554, "spam\r\n"), 2, nullptr, true, true},
        SmtpRow{"pipelining_setting_off_keeps_the_one_by_one_dialogue",
                Join({kPipeGreeting, kRset, kEnvelope, Message(), kQuit}), Outcome::Ok(), 1,
                [](TSmtpClient& client, TMailMessage&) { client.SetPipelining(false); }},
        SmtpRow{"pipelined_auth_goes_alone_then_the_envelope_together",
                Join({kPipeGreeting, kRset, kAuth,
                      {"C: MAIL FROM:<sender@example.org>", "C: RCPT TO:<rcpt@example.net>",
                       "C: DATA", "S: 250 ok", "S: 250 ok", "S: 354 go on"},
                      test::MessageRows(), kGroup, {"S: 250 queued"}, kGroupAccepted, Message(),
                      kQuit}),
                Outcome::Ok(), 2, WithLogin, true},
        SmtpRow{"size_limit_refuses_the_message_before_any_command",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 SIZE 285"},
                      kQuit}),
                Outcome::Mail("The message is 286 bytes; the server accepts at most 285 bytes.")},
        SmtpRow{"size_at_the_limit_goes_out_with_its_size",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 SIZE 286",
                       "C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@example.org> SIZE=286",
                       "S: 250 ok", "C: RCPT TO:<rcpt@example.net>", "S: 250 ok", "C: DATA",
                       "S: 354 go on"},
                      Message(), kQuit}),
                Outcome::Ok()},
        SmtpRow{"size_without_a_limit_still_states_the_size",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 SIZE",
                       "C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@example.org> SIZE=286",
                       "S: 452 too big for now"},
                      kQuit}),
                Outcome::Reply(452, "too big for now\r\n")},
        SmtpRow{"eight_bit_text_declares_8bitmime",
                {"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 8BITMIME", "C: RSET",
                 "S: 250 ok", "C: MAIL FROM:<sender@example.org> BODY=8BITMIME", "S: 250 ok",
                 "C: RCPT TO:<rcpt@example.net>", "S: 250 ok", "C: DATA", "S: 354 go on",
                 "C: From: sender@example.org", "C: Subject: =?ISO-8859-2?Q?Hi?=",
                 "C: To: rcpt@example.net", "C: Content-Type: text/plain;",
                 "C: \tcharset=\"ISO-8859-2\"", "C: MIME-Version: 1.0",
                 "C: Date: Mon, 7 Dec 2020 09:05:03 +0100",
                 "C: Message-ID: <kih3w0yr.2k9x7f1q0zb5@example.org>", "C: X-Priority: 3",
                 "C: X-Mailer: Rozsyl 1.0", "C: ", "C: Dobr\xfd den",
                 "C: .", "S: 250 queued", "C: QUIT"},
                Outcome::Ok(), 1,
                [](TSmtpClient&, TMailMessage& message) { message.Body = {"Dobr\xfd den"}; }},
        SmtpRow{"seven_bit_text_declares_nothing",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 8BITMIME"}, kRset,
                      kEnvelope, Message(), kQuit}),
                Outcome::Ok()},
        SmtpRow{"non_ascii_local_part_goes_with_smtputf8_when_offered",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 SMTPUTF8"}, kRset,
                      {"C: MAIL FROM:<sender@example.org> SMTPUTF8", "S: 250 ok",
                       "C: RCPT TO:<ji\xc5\x99\xc3\xad@example.net>", "S: 250 ok", "C: DATA",
                       "S: 554 no valid recipients"},
                      kQuit}),
                Outcome::Reply(554, "no valid recipients\r\n"), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    // With SMTPUTF8 offered, a non-ASCII local part adds SMTPUTF8 to MAIL FROM
                    // even though the sender is ASCII, and the address goes out in UTF-8.
                    message.Recipients[0].Address = "ji\xc5\x99\xc3\xad@example.net";
                }},
        SmtpRow{"non_ascii_local_part_is_refused_without_smtputf8",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 8BITMIME"},
                      kQuit}),
                Outcome::Mail("server does not accept non-ASCII addresses (SMTPUTF8)"), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    // The same address without SMTPUTF8 offered fails before RSET, and only QUIT
                    // follows the greeting.
                    message.Recipients[0].Address = "ji\xc5\x99\xc3\xad@example.net";
                }},
        SmtpRow{"non_ascii_sender_is_refused_without_smtputf8",
                Join({kGreeting, kQuit}),
                Outcome::Mail("server does not accept non-ASCII addresses (SMTPUTF8)"), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    // A non-ASCII sender is refused the same way, before any command of the
                    // message.
                    message.From.Address = "p\xc5\x99\xc3\xadtel@example.org";
                }},
        SmtpRow{"ascii_form_of_an_international_domain_needs_no_smtputf8",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi", "S: 250 SMTPUTF8"}, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<jan@xn--hj-mia.example>", "S: 250 ok", "C: DATA",
                       "S: 554 no valid recipients"},
                      kQuit}),
                Outcome::Reply(554, "no valid recipients\r\n"), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    // A domain already in its ASCII form needs no SMTPUTF8 parameter, even when
                    // the server offers it.
                    message.Recipients[0].Address = "jan@xn--hj-mia.example";
                }},
        SmtpRow{"pipelined_smtputf8_travels_with_the_next_envelope",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-PIPELINING", "S: 250 SMTPUTF8",
                       "C: RSET", "C: MAIL FROM:<sender@example.org> SMTPUTF8",
                       "C: RCPT TO:<ji\xc5\x99\xc3\xad@example.net>", "C: DATA"},
                      kGroupAccepted, MessageTo("ji\xc5\x99\xc3\xad@example.net"),
                      {"C: RSET", "C: MAIL FROM:<sender@example.org> SMTPUTF8",
                       "C: RCPT TO:<ji\xc5\x99\xc3\xad@example.net>", "C: DATA",
                       "S: 250 queued"},
                      {"S: 250 ok", "S: 250 ok", "S: 550 no such user", "S: 554 no recipients"},
                      kQuit}),
                Outcome::Reply(550, "no such user\r\n"), 2,
                [](TSmtpClient&, TMailMessage& message) {
                    // The announced second envelope goes out right after the first message's final
                    // dot and still carries SMTPUTF8. Its recipient is refused, so the outcome is
                    // that 550 and not the 554 to DATA.
                    message.Recipients[0].Address = "ji\xc5\x99\xc3\xad@example.net";
                },
                true},
        SmtpRow{"pipelined_size_travels_with_the_next_envelope",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-PIPELINING", "S: 250 SIZE",
                       "C: RSET", "C: MAIL FROM:<sender@example.org> SIZE=286",
                       "C: RCPT TO:<rcpt@example.net>", "C: DATA"},
                      kGroupAccepted, test::MessageRows(),
                      {"C: RSET", "C: MAIL FROM:<sender@example.org> SIZE=286",
                       "C: RCPT TO:<rcpt@example.net>", "C: DATA", "S: 250 queued"},
                      kGroupAccepted, Message(), kQuit}),
                Outcome::Ok(), 2, nullptr, true},
        SmtpRow{"reply_of_endless_lines_is_cut_off",
                {"REPEAT 1001 220-more", "C: QUIT"},
                Outcome::Mail("The server's reply has more than 1000 lines.")},
        SmtpRow{"empty_lines_count_against_the_line_limit",
                {"REPEAT 1001 ", "C: QUIT"},
                Outcome::Mail("The server's reply has more than 1000 lines.")},
        SmtpRow{"reply_over_64_kib_is_cut_off",
                {"REPEAT 66 220-" + QByteArray(996, 'x'), "C: QUIT"},
                Outcome::Mail("The server's reply is longer than 65536 bytes.")},
        SmtpRow{"reply_trickling_in_ends_at_the_time_limit",
                {"S: 220 hi", "C: EHLO client.test", "DRIP 300 250 hello there"},
                Outcome{Outcome::ConnectionError, static_cast<int>(ConnectionFailure::TimedOut),
                        "The server's reply did not end within 1 seconds."}},
        SmtpRow{"server_closing_mid_reply_is_an_error",
                {"S: 220 hi", "C: EHLO client.test", "S: 250-first", "CLOSE"},
                Outcome::Connection(ConnectionFailure::Closed)},
        SmtpRow{"silent_server_hits_the_time_limit",
                {"S: 220 hi", "C: EHLO client.test", "SILENT"},
                Outcome::Connection(ConnectionFailure::TimedOut)},
        SmtpRow{"server_closing_mid_transaction_closes_the_client",
                Join({kGreeting, kRset, {"C: MAIL FROM:<sender@example.org>", "CLOSE"}}),
                Outcome::Connection(ConnectionFailure::Closed)},
        SmtpRow{"quit_to_a_server_that_has_gone_is_harmless",
                Join({kGreeting, kRset,
                      {"C: MAIL FROM:<sender@example.org>", "S: 250 ok",
                       "C: RCPT TO:<rcpt@example.net>", "S: 550 no", "CLOSE"}}),
                Outcome::Reply(550, "no\r\n")},
        SmtpRow{"control_character_in_recipient_is_refused_before_any_command",
                Join({kGreeting, kQuit}), Outcome::Mail("The recipient address holds a control"),
                1,
                [](TSmtpClient&, TMailMessage& message) {
                    // The address carries CR LF and a second RCPT TO, and it is refused before
                    // RSET.
                    message.Recipients[0].Address = "rcpt@example.net>\r\nRCPT TO:<evil@x";
                }},
        SmtpRow{"control_character_in_sender_is_refused",
                Join({kGreeting, kQuit}), Outcome::Mail("The sender address holds a control"), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    // A DEL byte at the end of the sender counts as a control character too.
                    message.From.Address = "sender@example.org\x7f";
                }},
        SmtpRow{"control_character_in_user_name_is_refused",
                Join({kGreeting, kQuit}), Outcome::Mail("The user name holds a control"), 1,
                [](TSmtpClient& client, TMailMessage& message) {
                    // A tab in the user name is refused before AUTH, even though LOGIN is offered.
                    WithLogin(client, message);
                    client.SetUsername(QStringLiteral("us\ter"));
                }},
        SmtpRow{"control_character_in_password_is_refused_without_showing_it",
                Join({kGreeting, kQuit}),
                Outcome::Mail("The password holds a control character (code 10) and cannot be "
                              "sent."),
                1,
                [](TSmtpClient& client, TMailMessage& message) {
                    // The error names the character's code, 10 for a line feed, but not the
                    // password.
                    WithLogin(client, message);
                    client.SetPassword(QStringLiteral("sec\nret"));
                }}),
    [](const ::testing::TestParamInfo<SmtpRow>& row) { return row.param.name; });

// Schemes come from both the "AUTH name ..." form, matched without case, and the "AUTH=name" form.
// They are kept in upper case with duplicates dropped: LOGIN and PLAIN from the second line, only
// CRAM-MD5 added by the third, and nothing from the SIZE line.
TEST(SmtpClient, AuthSchemesOfBothFormsWithoutDuplicates) {
    TSmtpClient client;
    TServerReply reply;
    reply.Text = {"mail.example", "auth login plain", "AUTH=LOGIN CRAM-MD5", "SIZE 100"};
    client.CollectAuthSchemes(reply);
    EXPECT_EQ(client.AuthSchemes(), (QList<QByteArray>{"LOGIN", "PLAIN", "CRAM-MD5"}));
    EXPECT_TRUE(client.CanAuthenticate(TAuthType::authLogin));
    // authNone is never something the client authenticates with, whatever schemes were offered.
    EXPECT_FALSE(client.CanAuthenticate(TAuthType::authNone));
}

// The default port is 25. Choosing LOGIN turns EHLO back on, and turning EHLO off again resets the
// auth type to none, matching the HELO rows where no AUTH is sent.
TEST(SmtpClient, AuthTypeAndUseEhloKeepEachOtherConsistent) {
    TSmtpClient client;
    EXPECT_EQ(client.Port(), 25);
    client.SetUseEhlo(false);
    client.SetAuthType(TAuthType::authLogin);
    EXPECT_TRUE(client.UseEhlo());
    client.SetUseEhlo(false);
    EXPECT_EQ(client.AuthType(), TAuthType::authNone);
}

// Calls the client directly without Capture, so any error thrown fails the test.
TEST(SmtpClient, AuthDoneIsClearedByDisconnect) {
    ScriptedServer server(Join({kGreeting, kRset, kAuth, kEnvelope, Message(), kQuit}));
    TSmtpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Start());
    client.SetTimeout(1);
    client.SetEnv(test::ClientEnv());
    client.SetMailAgent("Rozsyl 1.0");
    TMailMessage message;
    test::FillMessage(message);
    WithLogin(client, message);
    client.Connect();
    client.Send(message);
    // After a send that authenticated, AuthDone is true and LastReply holds the reply to the final
    // dot: 250 with the text "queued".
    EXPECT_TRUE(client.AuthDone());
    EXPECT_EQ(client.LastReply().ReplyCode, 250);
    EXPECT_EQ(client.LastReply().Text, (QList<QByteArray>{"queued"}));
    client.Disconnect();
    // Disconnect clears AuthDone but keeps the schemes read from the last EHLO.
    EXPECT_FALSE(client.AuthDone());
    EXPECT_EQ(client.AuthSchemes(), (QList<QByteArray>{"LOGIN", "PLAIN"}));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

}  // namespace
}  // namespace rozsyl
