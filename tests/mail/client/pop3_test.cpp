// POP3 login dialogues against the scripted server.
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "dialogue.h"
#include "mail/pop3client.h"
#include "support/quietport.h"

namespace rozsyl {
namespace {

using test::Outcome;

// One POP3 dialogue case: the script the scripted server plays, with "S:" lines it sends and "C:"
// lines it expects from the client, the outcome the dialogue must end with, and an optional setup
// that changes the client.
struct Pop3Row {
    const char* name;
    QList<QByteArray> script;
    Outcome expected;
    // Runs after host, port, time limit, user name and password are set, so a row's setup can
    // override any of them, as the APOP row does with its own user and password.
    std::function<void(TPop3Client&)> setup = nullptr;
};

// Rows print as their names in test listings.
void PrintTo(const Pop3Row& row, std::ostream* out) { *out << row.name; }

class Pop3Dialogue : public ::testing::TestWithParam<Pop3Row> {};

// Configures the client and then runs one connect and one disconnect against the row's script.
TEST_P(Pop3Dialogue, FollowsTheTranscript) {
    const Pop3Row& row = GetParam();
    // The server is built on the row's script before the client exists, and Start gives the port
    // it listens on, which becomes the client's port.
    ScriptedServer server(row.script);
    TPop3Client client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Start());
    // One second, so the SILENT row ends with TimedOut quickly.
    client.SetTimeout(1);
    client.SetUsername(QStringLiteral("user"));
    client.SetPassword(QStringLiteral("secret"));
    if (row.setup) row.setup(client);

    // As the delivery does: connect, and at once disconnect.
    const Outcome outcome = test::Capture([&] {
        // When Connect throws, Disconnect is skipped and Capture records the error, yet the
        // refusal scripts still expect a QUIT after the refusal.
        client.Connect();
        client.Disconnect();
    });
    // Holds for every row, including those where Connect threw, so a failed login leaves the
    // client disconnected.
    EXPECT_FALSE(client.Connected());
    // For -ERR rows the expected text keeps the blank after the status and the trailing line
    // break, e.g. " too busy\r\n", and ExpectOutcome compares it as a prefix.
    test::ExpectOutcome(row.expected, outcome);
    // Finish must report true; otherwise the transcript is printed to show where the client left
    // the script.
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// A password the server quotes back, either in an -ERR text or in an unrecognized reply such as
// "502 unknown: PASS secret", comes out as "****". A greeting "OK" without "+" is not taken as
// success, and its error quotes an empty text. Each test is named after its row.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, Pop3Dialogue,
    ::testing::Values(Pop3Row{"user_and_pass",
                              {"S: +OK POP3 ready", "C: USER user", "S: +OK", "C: PASS secret",
                               "S: +ok logged in", "C: QUIT"},
                              Outcome::Ok()},
                      Pop3Row{"err_greeting_fails_with_code_2",
                              {"S: -ERR too busy", "C: QUIT"},
                              Outcome::Reply(2, " too busy\r\n")},
                      Pop3Row{"ok_greeting_without_plus_is_unrecognized",
                              {"S: OK", "C: QUIT"},
                              Outcome::Mail("Unrecognized POP3 reply:\n\"\r\n\"")},
                      Pop3Row{"password_refused",
                              {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret",
                               "S: -ERR invalid password", "C: QUIT"},
                              Outcome::Reply(2, " invalid password\r\n")},
                      Pop3Row{"password_quoted_in_the_refusal_is_hidden",
                              {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret",
                               "S: -ERR bad command 'PASS secret'", "C: QUIT"},
                              Outcome::Reply(2, " bad command 'PASS ****'\r\n")},
                      Pop3Row{
                          "password_quoted_in_an_unrecognized_reply_is_hidden",
                          {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret",
                           "S: 502 unknown: PASS secret", "C: QUIT"},
                          Outcome::Mail("Unrecognized POP3 reply:\n\"unknown: PASS ****\r\n\"")},
                      Pop3Row{"apop_digest_of_timestamp_and_secret",
                              {"S: +OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>",
                               "C: APOP mrose c4c9334bac560ecc979e58001b3e22fb",
                               "S: +OK maildrop has 1 message", "C: QUIT"},
                              Outcome::Ok(),
                              [](TPop3Client& client) {
                                  // APOP replaces USER and PASS with one line that carries the
                                  // user name and a digest of the greeting's bracketed timestamp
                                  // and the password. Without such a timestamp, the next row ends
                                  // in a mail error and no login line is sent.
                                  client.SetAPOP(true);
                                  client.SetUsername(QStringLiteral("mrose"));
                                  client.SetPassword(QStringLiteral("tanstaaf"));
                              }},
                      Pop3Row{"apop_without_timestamp_is_refused",
                              {"S: +OK POP3 server ready", "C: QUIT"},
                              Outcome::Mail("The server does not support APOP (no timestamp)."),
                              [](TPop3Client& client) { client.SetAPOP(true); }},
                      Pop3Row{"server_closing_mid_login",
                              {"S: +OK ready", "C: USER user", "CLOSE"},
                              Outcome::Connection(ConnectionFailure::Closed)},
                      Pop3Row{"silent_server_hits_the_time_limit",
                              {"SILENT"},
                              Outcome::Connection(ConnectionFailure::TimedOut)}),
    [](const ::testing::TestParamInfo<Pop3Row>& row) { return row.param.name; });

// A user name holding CR LF, which would put a second command on the wire, must be refused by
// Connect before any connection is made.
TEST(Pop3Client, ControlCharacterInCredentialsIsRefusedBeforeConnecting) {
    test::UnusedPort port;
    // Stops the test when no usable port was given.
    ASSERT_NE(port.Port(), 0);
    TPop3Client client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port.Port());
    client.SetUsername(QStringLiteral("user\r\nDELE 1"));
    const Outcome outcome = test::Capture([&] { client.Connect(); });
    test::ExpectOutcome(Outcome::Mail("The user name holds a control character"), outcome);
    // False shows the refusal came before the client opened a connection.
    EXPECT_FALSE(port.Knocked());
    EXPECT_FALSE(client.Connected());
    // APOP was never enabled, and the failed Connect leaves it off.
    EXPECT_FALSE(client.APOP());
}

}  // namespace
}  // namespace rozsyl
