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

struct SmtpRow {
    const char* name;
    QList<QByteArray> script;
    Outcome expected;
    int messages = 1;  // Send calls after Connect
    std::function<void(TSmtpClient&, TMailMessage&)> setup = nullptr;
};

// Rows print as their names in test listings.
void PrintTo(const SmtpRow& row, std::ostream* out) { *out << row.name; }

const QList<QByteArray> kGreeting = {"S: 220 mail.example ESMTP", "C: EHLO client.test",
                                     "S: 250-mail.example", "S: 250 AUTH LOGIN PLAIN"};
const QList<QByteArray> kAuth = {"C: AUTH LOGIN",       "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                                 "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",         "S: 235 ok"};
const QList<QByteArray> kEnvelope = {"C: MAIL FROM:<sender@example.org>",
                                     "S: 250 ok",
                                     "C: RCPT TO:<rcpt@example.net>",
                                     "S: 250 ok",
                                     "C: DATA",
                                     "S: 354 go on"};
const QList<QByteArray> kRset = {"C: RSET", "S: 250 ok"};
const QList<QByteArray> kQuit = {"C: QUIT"};

QList<QByteArray> Join(std::initializer_list<QList<QByteArray>> parts) {
    QList<QByteArray> all;
    for (const QList<QByteArray>& part : parts) all += part;
    return all;
}

QList<QByteArray> Message() {
    QList<QByteArray> rows = test::MessageRows();
    rows.append("S: 250 queued");
    return rows;
}

void WithLogin(TSmtpClient& client, TMailMessage&) {
    client.SetAuthType(TAuthType::authLogin);
    client.SetUsername(QStringLiteral("user"));
    client.SetPassword(QStringLiteral("secret"));
}

class SmtpDialogue : public ::testing::TestWithParam<SmtpRow> {};

TEST_P(SmtpDialogue, FollowsTheTranscript) {
    const SmtpRow& row = GetParam();
    ScriptedServer server(row.script);
    TSmtpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Start());
    client.SetTimeout(1);
    client.SetEnv(test::ClientEnv());
    client.SetMailAgent("Rozsyl 1.0");
    TMailMessage message;
    test::FillMessage(message);
    if (row.setup) row.setup(client, message);

    // As the delivery does: connect, send, and disconnect when still connected.
    const Outcome outcome = test::Capture([&] {
        client.Connect();
        for (int i = 0; i < row.messages; ++i) client.Send(message);
    });
    if (client.Connected()) client.Disconnect();
    EXPECT_FALSE(client.Connected());
    test::ExpectOutcome(row.expected, outcome);
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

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
        SmtpRow{"auth_only_plain_gives_no_auth",
                Join({{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                       "S: 250 AUTH PLAIN CRAM-MD5"},
                      kRset, kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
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
                      kRset, kAuth, kEnvelope, Message(), kQuit}),
                Outcome::Ok(), 1, WithLogin},
        SmtpRow{"rset_502_is_ignored",
                Join({kGreeting, {"C: RSET", "S: 502 not implemented"}, kEnvelope, Message(),
                      kQuit}),
                Outcome::Ok()},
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
                    message.CcList.Add("cc@example.net");
                    message.BccList.Add("bcc@example.net");
                }},
        SmtpRow{"greeting_refused_sends_quit",
                {"S: 554 no service", "C: QUIT"}, Outcome::Reply(554, "no service\r\n")},
        SmtpRow{"reply_line_over_16384_is_an_error",
                {"S: 220 " + QByteArray(16400, 'x')},
                Outcome::Connection(ConnectionFailure::LineTooLong)},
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
                    message.Recipients[0].Address = "rcpt@example.net>\r\nRCPT TO:<evil@x";
                }},
        SmtpRow{"control_character_in_sender_is_refused",
                Join({kGreeting, kQuit}), Outcome::Mail("The sender address holds a control"), 1,
                [](TSmtpClient&, TMailMessage& message) {
                    message.From.Address = "sender@example.org\x7f";
                }},
        SmtpRow{"control_character_in_user_name_is_refused",
                Join({kGreeting, kQuit}), Outcome::Mail("The user name holds a control"), 1,
                [](TSmtpClient& client, TMailMessage& message) {
                    WithLogin(client, message);
                    client.SetUsername(QStringLiteral("us\ter"));
                }},
        SmtpRow{"control_character_in_password_is_refused_without_showing_it",
                Join({kGreeting, kQuit}),
                Outcome::Mail("The password holds a control character (code 10) and cannot be "
                              "sent."),
                1,
                [](TSmtpClient& client, TMailMessage& message) {
                    WithLogin(client, message);
                    client.SetPassword(QStringLiteral("sec\nret"));
                }}),
    [](const ::testing::TestParamInfo<SmtpRow>& row) { return row.param.name; });

TEST(SmtpClient, AuthSchemesOfBothFormsWithoutDuplicates) {
    TSmtpClient client;
    TServerReply reply;
    reply.Text = {"mail.example", "auth login plain", "AUTH=LOGIN CRAM-MD5", "SIZE 100"};
    client.CollectAuthSchemes(reply);
    EXPECT_EQ(client.AuthSchemes(), (QList<QByteArray>{"LOGIN", "PLAIN", "CRAM-MD5"}));
    EXPECT_TRUE(client.CanAuthenticate(TAuthType::authLogin));
    EXPECT_FALSE(client.CanAuthenticate(TAuthType::authNone));
}

TEST(SmtpClient, AuthTypeAndUseEhloKeepEachOtherConsistent) {
    TSmtpClient client;
    EXPECT_EQ(client.Port(), 25);
    client.SetUseEhlo(false);
    client.SetAuthType(TAuthType::authLogin);
    EXPECT_TRUE(client.UseEhlo());
    client.SetUseEhlo(false);
    EXPECT_EQ(client.AuthType(), TAuthType::authNone);
}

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
    EXPECT_TRUE(client.AuthDone());
    EXPECT_EQ(client.LastReply().ReplyCode, 250);
    EXPECT_EQ(client.LastReply().Text, (QList<QByteArray>{"queued"}));
    client.Disconnect();
    EXPECT_FALSE(client.AuthDone());
    EXPECT_EQ(client.AuthSchemes(), (QList<QByteArray>{"LOGIN", "PLAIN"}));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

}  // namespace
}  // namespace rozsyl
