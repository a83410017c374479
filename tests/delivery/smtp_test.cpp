// The SMTP delivery against the scripted server: one connection for every
// recipient, a refusal in the middle, POP before SMTP, the sender check,
// attachments and STARTTLS; and the encoded subject.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <ostream>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "config/testenv.h"
#include "delivery/smtp.h"
#include "i18n/strings.h"
#include "support/fakedeliveryui.h"
#include "support/quietport.h"
#include "support/scriptedserver.h"

namespace rozsyl {
namespace {

using Script = QList<QByteArray>;

// The exact text MailAgentText must return for version 1.14.6; MessageRows expects the same text
// folded into two X-Mailer lines at a blank.
const QByteArray kAgent =
    "Rozsyl ver. 1.14.6 [Rozsyl (www.rozsyl.example; podpora@rozsyl.example)]";

// Test data comes from ROZSYL_TEST_DATA when it is set and not empty, otherwise from the
// ROZSYL_SOURCE_TEST_DATA path built into the test, joined to the relative path with '/'. qgetenv
// returns an empty array for an unset variable, so both cases fall back to the built-in path.
QString TestData(const char* relative) {
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(relative);
}

// Monday 7 December 2020, 09:05:03 at UTC+1, host "client.test"; the
// placeholders see the same moment in US English.
SmtpSendEnv FixedEnv() {
    // Pins every input the writer would otherwise take from the machine, so each header line in
    // MessageRows can be written out literally.
    SmtpSendEnv env;
    // The UTC clock is one hour behind the 3600 s zone below, so the Date header shows the time as
    // 09:05:03 +0100.
    env.Writer.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
    env.Writer.TimeZone = QTimeZone(3600);
    env.Writer.Locale = QLocale(QLocale::Czech, QLocale::CzechRepublic);
    env.Writer.HostName = "client.test";
    // The fixed id becomes the Message-ID's local part, joined in MessageRows to the sender's
    // domain.
    env.Writer.UniqueId = [] { return QByteArray("kih3w0yr.2k9x7f1q0zb5"); };
    // The placeholders have their own clock and locale: %date% comes out in US English, as the
    // short date at the end of the body in ThreeRecipientsOverOneConnection shows.
    env.Text.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(9, 5, 3)); };
    env.Text.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    // The CA the client trusts; StartTlsBeforeAnythingElse gives its scripted server a certificate
    // and key from the same test data.
    env.TlsCaFile = TestData("tls/ca.pem");
    // The pauses of a run, short.
    env.Loop.retryPauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                            std::chrono::milliseconds(40)};
    env.Loop.reconnectPauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                                std::chrono::milliseconds(40)};
    return env;
}

// The encoded form of the subject every Send uses: an ISO-8859-2 Q encoded word in which the blank
// becomes an underscore and the comma and full stop are encoded, as the Subject rows at the end
// also require.
const QByteArray kSubject = "=?ISO-8859-2?Q?Nov=E1_zpr=E1va=2C_1=2E?=";

// The scripts compare the boundary literally, so the writer must produce exactly this string;
// otherwise every attachment test fails.
const QByteArray kBoundary = "=_NextPart_rozsyl9k2mwq7xv4ntb8phd3";

// What the server must see of one message. The lines are written out here,
// never produced by the message writer the delivery uses: `body` holds the
// text lines as they go on the wire (dot-stuffed, in ISO-8859-2, or already
// in quoted-printable).
struct Expected {
    // Matches the sender written into the settings file in SetUp.
    QByteArray from = "sender@firma.cz";
    QByteArray to;
    QByteArray subject;
    // Each entry becomes one "C: " row; the CR LF that ends every line on the wire is not part of
    // it.
    QList<QByteArray> body;
    // Full paths; the part headers take the file name from them and Base64Rows reads the content.
    QStringList attachments;
    // In a single-part message this adds a quoted-printable Content-Transfer-Encoding line; with
    // attachments the text part's own header says so instead.
    bool quotedPrintable = false;
    QByteArray charset = "ISO-8859-2";
    // Used only for single-part messages; with attachments MessageRows chooses 7bit or 8bit from
    // the body bytes itself.
    bool eightBit = false;      // declared "8bit"
    // Appended as it stands, so it carries its own leading blank, as in " SMTPUTF8".
    QByteArray mailParameters;  // after "MAIL FROM:<...>"
};

// A message in the default form: the fixed subject, ISO-8859-2 and no quoted-printable.
Expected Msg(const QByteArray& to, const QList<QByteArray>& body,
             const QStringList& attachments = {}) {
    Expected e;
    e.to = to;
    e.subject = kSubject;
    e.body = body;
    e.attachments = attachments;
    return e;
}

// Msg with the text marked quoted-printable; the body given must already be in that encoding, soft
// breaks included.
Expected QpMsg(const QByteArray& to, const QList<QByteArray>& body,
               const QStringList& attachments = {}) {
    Expected e = Msg(to, body, attachments);
    e.quotedPrintable = true;
    return e;
}

// An attachment's content as base64 lines of 76 characters (RFC 2045).
Script Base64Rows(const QString& file) {
    QFile f(file);
    // EXPECT rather than ASSERT, because gtest's ASSERT cannot return from a function that returns
    // a value; an unreadable file fails the test and yields no rows.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    const QByteArray content = f.readAll();
    Script rows;
    for (qsizetype i = 0; i < content.size(); i += 57)
        rows.append("C: " + content.mid(i, 57).toBase64());
    return rows;
}

Script MessageRows(const Expected& e) {
    // The header order the writer must keep: From, Subject and To, then the content headers, then
    // Date, Message-ID, X-Priority and X-Mailer, then the blank line.
    Script rows = {"C: From: " + e.from, "C: Subject: " + e.subject, "C: To: " + e.to};
    // Without attachments the message is a single part, with the charset on a continuation line
    // that starts with a tab; with neither encoding flag set, no Content-Transfer-Encoding line
    // appears at all.
    if (e.attachments.isEmpty()) {
        rows += {"C: Content-Type: text/plain;", "C: \tcharset=\"" + e.charset + "\"",
                 "C: MIME-Version: 1.0"};
        if (e.quotedPrintable) rows += "C: Content-Transfer-Encoding: quoted-printable";
        if (e.eightBit) rows += "C: Content-Transfer-Encoding: 8bit";
    } else {
        // The text part says what it is; the whole only what it is made of.
        rows += {"C: Content-Type: multipart/mixed; boundary=\"" + kBoundary + "\"",
                 "C: MIME-Version: 1.0"};
    }
    // The Date line follows FixedEnv's clock and zone; the Message-ID domain is whatever follows
    // the '@' of e.from, so a sender changed with From also changes it.
    rows += {"C: Date: Mon, 7 Dec 2020 09:05:03 +0100",
             "C: Message-ID: <kih3w0yr.2k9x7f1q0zb5@" + e.from.mid(e.from.indexOf('@') + 1) + ">",
             "C: X-Priority: 3",
             "C: X-Mailer: Rozsyl ver. 1.14.6 [Rozsyl (www.rozsyl.example;",
             "C:  podpora@rozsyl.example)]",
             "C: "};
    // Multipart only: the preamble line, a blank, the first boundary and the text part's own
    // headers.
    if (!e.attachments.isEmpty()) {
        // Scans the wire bytes for any at 128 or above: an ISO-8859-2 letter makes the text part
        // 8bit, pure ASCII 7bit. A quoted-printable body takes its own branch below whatever the
        // scan finds.
        bool eightBit = false;
        for (const QByteArray& line : e.body) {
            for (const char c : line) eightBit = eightBit || static_cast<unsigned char>(c) >= 128;
        }
        rows += {"C: This is a multi-part message in MIME format", "C: ", "C: --" + kBoundary,
                 "C: Content-Type: text/plain; charset=\"" + e.charset + "\""};
        if (e.quotedPrintable) {
            rows += "C: Content-Transfer-Encoding: quoted-printable";
        } else {
            rows += eightBit ? "C: Content-Transfer-Encoding: 8bit"
                             : "C: Content-Transfer-Encoding: 7bit";
        }
        // A blank line ends the text part's headers.
        rows += "C: ";
    }
    for (const QByteArray& line : e.body) rows.append("C: " + line);
    if (!e.attachments.isEmpty()) {
        for (const QString& file : e.attachments) {
            // Only the last path component, in UTF-8 and inside quotes, so a name with a blank
            // such as "dva soubor.txt" keeps it.
            const QByteArray name = QFileInfo(file).fileName().toUtf8();
            // Each part: a blank, the boundary, headers with name and filename on indented
            // continuation lines, a blank, the base64 rows and a closing blank.
            rows += {"C: ",
                     "C: --" + kBoundary,
                     "C: Content-Type: application/octet-stream;",
                     "C:         name=\"" + name + "\"",
                     "C: Content-Transfer-Encoding: base64",
                     "C: Content-Disposition: attachment;",
                     "C:         filename=\"" + name + "\"",
                     "C: "};
            rows += Base64Rows(file);
            rows += "C: ";
        }
        // After the last attachment the boundary closes with a trailing "--".
        rows += "C: --" + kBoundary + "--";
    }
    // The lone dot that ends DATA; MessageWithinTheSizeLimitGoesOut leaves it out of the SIZE it
    // computes.
    rows.append("C: .");
    return rows;
}

// One message without pipelining: RSET comes first, even before the first message, and each
// command waits for its reply. With auth, AUTH LOGIN and its two exchanges follow that RSET and
// come before MAIL FROM, so the login belongs to the first message's transaction and the later
// ones leave it out.
Script Transaction(const Expected& e, bool auth = false) {
    Script rows = {"C: RSET", "S: 250 ok"};
    if (auth)
        rows += {"C: AUTH LOGIN",       "S: 334 VXNlcm5hbWU6", "C: dXNlcg==",
                 "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",         "S: 235 ok"};
    rows += {"C: MAIL FROM:<" + e.from + ">" + e.mailParameters,
             "S: 250 ok",
             "C: RCPT TO:<" + e.to + ">",
             "S: 250 ok",
             "C: DATA",
             "S: 354 go on"};
    rows += MessageRows(e);
    // The reply to the final dot.
    rows += "S: 250 queued";
    return rows;
}

// The server offers AUTH LOGIN but not PIPELINING, so the client sends one command at a time; the
// EHLO name comes from FixedEnv.
const Script kGreeting = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
                          "S: 250 AUTH LOGIN"};

// Concatenates script pieces in the order given.
Script Join(std::initializer_list<Script> parts) {
    Script all;
    for (const Script& part : parts) all += part;
    return all;
}

// Each test with its own settings file; SMTP on the scripted server.
class SmtpDelivery : public ::testing::Test {
protected:
    // Each test gets its own temporary directory and settings file; ROZSYL_INI points at that file
    // and XDG_DATA_HOME at the directory for as long as the ScopedEnv objects live.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        iniPath_ = dir_.filePath(QStringLiteral("rozsyl.ini"));
        iniEnv_ = std::make_unique<testing::ScopedEnv>("ROZSYL_INI", iniPath_);
        dataEnv_ = std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", dir_.path());
        ini_ = std::make_unique<TIniFile>(iniPath_);
        // The baseline settings are a loopback server, the sender, a login and a limit of 5 s;
        // tests overwrite keys before they call Send, which reads the file afresh.
        ini_->WriteString(keys::kServer, QStringLiteral("127.0.0.1"));
        ini_->WriteString(keys::kSender, QStringLiteral("sender@firma.cz"));
        // The limit in seconds; SmtpTimeLimit lowers it to 1 and expects "within 1 second" in the
        // failure.
        ini_->WriteInteger(keys::kTimeout, 5);
        // The legacy stored form of "secret".
        ini_->WriteString(keys::kPasswd, QStringLiteral("736563726574"));
        // The login name the POP3 scripts expect after USER.
        ini_->WriteString(keys::kLogin, QStringLiteral("user"));
        env_ = FixedEnv();
        // Collects every failure reason the delivery reports; most tests expect none or exactly
        // one.
        env_.OnFailure = [this](const QString& why) { failures_.append(why); };
    }

    // Start returns the port the scripted server listens on, and it goes into the settings as the
    // SMTP port, so this must come before Send.
    void UseServer(ScriptedServer& server) { ini_->WriteInteger(keys::kPort, server.Start()); }

    // Reads the settings at each call, so keys written after UseServer still count. identifikace
    // true adds the footer lines seen in ThreeRecipientsOverOneConnection and
    // MessageOnTheWireLineByLine.
    bool Send(const test::FakeMailList& list, const QString& body, bool identifikace = false) {
        return Send_SMTP(list, body, QStringLiteral("Nová zpráva, 1."), identifikace,
                         SmtpSettings::Read(TIniFile()), ui_, env_);
    }

    // Writes a file into the test's directory and returns its path for the attachment tests.
    QString File(const char* name, const QByteArray& content) {
        const QString path = dir_.filePath(QLatin1String(name));
        testing::WriteBytes(path, content);
        return path;
    }

    // Members are destroyed in reverse order, so the settings file object goes first, the
    // environment variables come back next, and the directory is removed last.
    QTemporaryDir dir_;
    QString iniPath_;
    std::unique_ptr<testing::ScopedEnv> iniEnv_;
    std::unique_ptr<testing::ScopedEnv> dataEnv_;
    std::unique_ptr<TIniFile> ini_;
    // FixedEnv with the failure collector added in SetUp; every Send of the test uses it.
    SmtpSendEnv env_;
    // Records outcomes, highlights, progress, boxes and notices; some tests also preload it with
    // attachment files, dialog answers or a point at which to stop.
    test::FakeDeliveryUi ui_;
    QStringList failures_;
};

// A stop asked for during the second message ends the run after it, with
// QUIT, the others not tried.
TEST_F(SmtpDelivery, StopEndsTheRunAfterTheMessageUnderWay) {
    ScriptedServer server(Join({kGreeting,
                                Transaction(Msg("a@x.cz", {"Hi a@x.cz"})),
                                Transaction(Msg("b@x.cz", {"Hi b@x.cz"})),
                                {"C: QUIT"}}));
    UseServer(server);
    // The fake UI asks to stop after the second accepted message; the script then expects only
    // QUIT, with no RSET, so the last three recipients are never tried and Send still reports
    // success.
    ui_.stopAfterAccepted = 2;
    test::FakeMailList list;
    for (const char* address : {"a@x.cz", "b@x.cz", "c@x.cz", "d@x.cz", "e@x.cz"})
        list.Add(QString::fromLatin1(address));

    EXPECT_TRUE(Send(list, QStringLiteral("Hi %email%")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    // Recipients that were not tried get no outcome at all.
    EXPECT_EQ(ui_.outcomes, (QStringList{QStringLiteral("0 ok"), QStringLiteral("1 ok")}));
    EXPECT_EQ(ui_.highlights, (QList<int>{0, 1}));
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
}

TEST_F(SmtpDelivery, ThreeRecipientsOverOneConnection) {
    // ISO-8859-2 has the Czech letters and the section sign.
    const QList<QByteArray> footer = {"", "--", "Generated with Rozsyl.",
                                      "Info: www.rozsyl.example"};
    // The wire form of each body: CR LF line ends gone, the line starting with a dot stuffed to
    // two dots, placeholders filled in, then the footer.
    auto body = [&](const QByteArray& address) {
        return QList<QByteArray>{"Ahoj " + address + ",", "\xF8\xE1\x64\x65k za \xA7\x35.",
                                 "..tecka", "Rozsyl v.1.14.6 12/7/20"} +
               footer;
    };
    ScriptedServer server(Join({kGreeting,
                                Transaction(Msg("a@x.cz", body("a@x.cz"))),
                                Transaction(Msg("c@x.cz", body("c@x.cz"))),
                                Transaction(Msg("d@x.cz", body("d@x.cz"))),
                                {"C: QUIT"}}));
    UseServer(server);
    // The second row is unchecked, so only three messages go out and the highlights use the list
    // indexes 0, 2 and 3.
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true},
                            {QStringLiteral("b@x.cz"), false},
                            {QStringLiteral("c@x.cz"), true},
                            {QStringLiteral("d@x.cz"), true}};

    EXPECT_TRUE(Send(
        list, QStringLiteral("Ahoj %email%,\r\nřádek za §5.\r\n.tecka\r\n%rozsyl% %date%"), true));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(ui_.highlights, (QList<int>{0, 2, 3}));
    // Progress counts accepted messages against the three checked ones, starting from 0 before the
    // first.
    EXPECT_EQ(ui_.progress, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
    // The UI is given a chance to process events at least four times during a run of three
    // messages.
    EXPECT_GE(ui_.processEvents, 4);
    EXPECT_TRUE(failures_.isEmpty());
}

// The second recipient fails; no kPokracovat key is written, so the run stops there and whatever
// the server sees after the first message ends with QUIT.
struct StopRow {
    const char* name;
    QStringList addresses;
    Script afterFirst;  // what the server sees once the first message is in, to the end
    const char* failure;
    // Addresses the delivery rejects itself are listed in the fake UI's refusedAddresses; the
    // SMTPUTF8 row is refused without being listed there.
    bool addressRefused = false;  // refused by the delivery before the client saw it
    // What the delivery tells of the second recipient ("1 refused 550 ...").
    const char* outcome = "";
};
void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

class SmtpStops : public SmtpDelivery, public ::testing::WithParamInterface<StopRow> {};

// The first message goes through and the second ends the run: Send returns false, exactly one
// failure names the reason, and the outcomes list only rows 0 and 1.
TEST_P(SmtpStops, AtTheSecondRecipientKeepingTheFirst) {
    const StopRow& row = GetParam();
    ScriptedServer server(
        Join({kGreeting, Transaction(Msg("a@x.cz", {"Hi a@x.cz"})), row.afterFirst}));
    UseServer(server);
    test::FakeMailList list;
    for (const QString& address : row.addresses) list.Add(address);

    EXPECT_FALSE(Send(list, QStringLiteral("Hi %email%")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(ui_.highlights, QList<int>{0});
    // Only the first message counts as sent.
    const int total = static_cast<int>(row.addresses.size());
    // Progress stops at one message sent, even though the list holds more rows.
    EXPECT_EQ(ui_.progress, (QList<QPair<int, int>>{{0, total}, {1, total}}));
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QLatin1String(row.failure))) << failures_[0].toStdString();
    EXPECT_EQ(ui_.refusedAddresses.size(), row.addressRefused ? 1 : 0)
        << ui_.refusedAddresses.join(u'|').toStdString();
    // The first recipient accepted, the second refused or in doubt, the rest
    // not mentioned.
    ASSERT_EQ(ui_.outcomes.size(), 2) << ui_.outcomes.join(u'|').toStdString();
    EXPECT_EQ(ui_.outcomes[0], QStringLiteral("0 ok"));
    EXPECT_TRUE(ui_.outcomes[1].startsWith(QLatin1String(row.outcome)))
        << ui_.outcomes[1].toStdString();
}

// The three recipients most StopRows use.
const QStringList kABC = {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz"),
                          QStringLiteral("c@x.cz")};

// Refusals at MAIL FROM, RCPT TO, DATA and after the message text each end with QUIT. An address
// with a line break, a DEL, extra parameters or an overlong local part is refused before any
// command, with code 0 in the outcome, so its envelope never reaches the server. A connection
// closed after the text leaves row 1 in doubt, with the failure "closed".
INSTANTIATE_TEST_SUITE_P(
    Delivery, SmtpStops,
    ::testing::Values(
        StopRow{"RecipientRefused",
                kABC,
                {"C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@firma.cz>", "S: 250 ok",
                 "C: RCPT TO:<b@x.cz>", "S: 550 no such user", "C: QUIT"},
                "550 no such user",
                false,
                "1 refused 550 no such user"},
        StopRow{"SenderRefused",
                kABC,
                {"C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@firma.cz>",
                 "S: 553 5.7.1 sender not allowed", "C: QUIT"},
                "553 5.7.1 sender not allowed",
                false,
                "1 refused 553 5.7.1 sender not allowed"},
        StopRow{"DataRefused",
                kABC,
                {"C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@firma.cz>", "S: 250 ok",
                 "C: RCPT TO:<b@x.cz>", "S: 250 ok", "C: DATA", "S: 554 no valid recipients",
                 "C: QUIT"},
                "554 no valid recipients",
                false,
                "1 refused 554 no valid recipients"},
        StopRow{"MessageRefusedAfterItsText", kABC,
                Join({{"C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@firma.cz>", "S: 250 ok",
                       "C: RCPT TO:<b@x.cz>", "S: 250 ok", "C: DATA", "S: 354 go on"},
                      MessageRows(Msg("b@x.cz", {"Hi b@x.cz"})),
                      {"S: 554 spam", "C: QUIT"}}),
                "554 spam", false, "1 refused 554 spam"},
        StopRow{"AddressWithLineBreakRefusedBeforeAnyCommand",
                {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz\r\nRCPT TO:<e@x.cz>"),
                 QStringLiteral("c@x.cz")},
                {"C: QUIT"},
                "control character",
                true,
                "1 refused 0 "},
        StopRow{"AddressWithDeleteRefusedBeforeAnyCommand",
                {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz\x7f"), QStringLiteral("c@x.cz")},
                {"C: QUIT"},
                "control character",
                true,
                "1 refused 0 "},
        StopRow{"AddressWithParametersRefusedBeforeAnyCommand",
                {QStringLiteral("a@x.cz"), QStringLiteral("c@x.cz> NOTIFY=NEVER ORCPT=rfc822"),
                 QStringLiteral("c@x.cz")},
                {"C: QUIT"},
                "is not one e-mail address",
                true,
                "1 refused 0 "},
        StopRow{"AddressOf1100CharactersRefusedBeforeAnyCommand",
                {QStringLiteral("a@x.cz"), QString(1094, u'b') + QStringLiteral("@x.cz")},
                {"C: QUIT"},
                "is not one e-mail address",
                true,
                "1 refused 0 "},
        StopRow{"NonAsciiLocalPartRefusedWithoutSmtpUtf8",
                {QStringLiteral("a@x.cz"), QStringLiteral("jiří@x.cz"), QStringLiteral("c@x.cz")},
                {"C: QUIT"},
                "server does not accept non-ASCII addresses (SMTPUTF8)",
                false,
                "1 refused 0 server does not accept non-ASCII addresses (SMTPUTF8)"},
        StopRow{"ConnectionLostAfterTheMessageBeforeItsReply",
                {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz")},
                Join({{"C: RSET", "S: 250 ok", "C: MAIL FROM:<sender@firma.cz>", "S: 250 ok",
                       "C: RCPT TO:<b@x.cz>", "S: 250 ok", "C: DATA", "S: 354 go on"},
                      MessageRows(Msg("b@x.cz", {"Hi b@x.cz"})),
                      {"CLOSE"}}),
                "closed",
                false,
                "1 unknown"}),
    [](const ::testing::TestParamInfo<StopRow>& p) { return std::string(p.param.name); });

// overeni, SMTPauth, aPOP; whether the POP3 server is asked; whether AUTH
// LOGIN precedes the first message.
struct LoginRow {
    const char* name;
    // The master switch: without it neither login happens, whatever the other two flags say.
    bool overeni;
    bool smtpAuth;
    bool aPop;
};
void PrintTo(const LoginRow& row, std::ostream* out) { *out << row.name; }

class SmtpLogins : public SmtpDelivery, public ::testing::WithParamInterface<LoginRow> {};

// The POP3 login happens only with overeni and aPop, AUTH LOGIN only with overeni and smtpAuth;
// the rows turn one condition off at a time.
TEST_P(SmtpLogins, HappenOnlyWhenAsked) {
    const LoginRow& row = GetParam();
    const bool pop = row.overeni && row.aPop;
    const bool auth = row.overeni && row.smtpAuth;
    std::unique_ptr<ScriptedServer> popServer;
    if (pop) {
        popServer = std::make_unique<ScriptedServer>(Script{
            "S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret", "S: +OK in", "C: QUIT"});
        ini_->WriteInteger(keys::kPopPort, popServer->Start());
        ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
    } else {
        // Nobody listens here: a POP3 login would fail with its box.
        ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
        // Nothing listens on port 1 here, so a POP3 attempt that should not happen would show a
        // connection box, which the check on boxes below catches.
        ini_->WriteInteger(keys::kPopPort, 1);
    }
    ini_->WriteBool(keys::kOvereni, row.overeni);
    ini_->WriteBool(keys::kSmtpAuth, row.smtpAuth);
    ini_->WriteBool(keys::kAPop, row.aPop);
    // Only the first transaction carries AUTH LOGIN when auth is on.
    ScriptedServer server(Join({kGreeting,
                                Transaction(Msg("a@x.cz", {"Hi"}), auth),
                                Transaction(Msg("b@x.cz", {"Hi"})),
                                {"C: QUIT"}}));
    UseServer(server);
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}};

    EXPECT_TRUE(Send(list, QStringLiteral("Hi")));
    // Checked only when a POP3 server was started; Finish fails, with the transcript printed, when
    // the exchange did not follow the script.
    if (popServer) {
        EXPECT_TRUE(popServer->Finish()) << popServer->Transcript();
    }
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Delivery, SmtpLogins,
                         ::testing::Values(LoginRow{"NoLoginWithoutOvereni", false, true, true},
                                           LoginRow{"PopThenSmtpAuth", true, true, true},
                                           LoginRow{"PopBeforeSmtpOnly", true, false, true},
                                           LoginRow{"SmtpAuthOnly", true, true, false}),
                         [](const ::testing::TestParamInfo<LoginRow>& p) {
                             return std::string(p.param.name);
                         });

// A refused login is the connection's failure, not the first recipient's:
// nobody is refused, everybody is left not tried.
TEST_F(SmtpDelivery, RefusedLoginLeavesEveryRecipientNotTried) {
    // The server rejects AUTH with 535. Even with pokracovat the run ends with QUIT, nobody gets
    // an outcome, and the single failure starts with the server's reply.
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kSmtpAuth, true);
    ini_->WriteBool(keys::kPokracovat, true);
    ScriptedServer server(Join({kGreeting,
                                {"C: RSET", "S: 250 ok", "C: AUTH LOGIN", "S: 334 VXNlcm5hbWU6",
                                 "C: dXNlcg==", "S: 334 UGFzc3dvcmQ6", "C: c2VjcmV0",
                                 "S: 535 5.7.8 authentication failed", "C: QUIT"}}));
    UseServer(server);

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}},
                      QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(ui_.outcomes.isEmpty()) << ui_.outcomes.join(u'|').toStdString();
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].startsWith(QLatin1String("535 5.7.8"))) << failures_[0].toStdString();
}

TEST_F(SmtpDelivery, RefusedPopLoginShowsItsBoxAndNeverConnectsToSmtp) {
    // POP3 answers PASS with -ERR, and the delivery stops before any SMTP connection; SMTP on port
    // 1 would add its own box, so exactly one POP3 box shows that SMTP was never tried.
    ScriptedServer popServer(
        {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret", "S: -ERR wrong", "C: QUIT"});
    ini_->WriteInteger(keys::kPopPort, popServer.Start());
    ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kAPop, true);
    ini_->WriteInteger(keys::kPort, 1);  // an SMTP attempt would add its own box

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(popServer.Finish()) << popServer.Transcript();
    EXPECT_EQ(ui_.BoxTexts(), QStringList{ui_.LangString(QStringLiteral("POP3ConnectionError"))});
    ASSERT_EQ(ui_.boxes.size(), 1);
    EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(ui_.highlights.isEmpty());
}

TEST_F(SmtpDelivery, RefusedGreetingShowsTheConnectionBox) {
    // A 554 greeting is answered with QUIT, and the SMTP connection box is shown.
    ScriptedServer server({"S: 554 go away", "C: QUIT"});
    UseServer(server);

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_EQ(ui_.BoxTexts(), QStringList{ui_.LangString(QStringLiteral("SMTPConnectionError"))});
}

TEST_F(SmtpDelivery, UnreadablePasswordStopsBeforeAnyConnection) {
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kSmtpAuth, true);
    // A stored password in a form the code cannot read: the run fails with one reported failure
    // and no box, so the SMTP connect on port 1, which would show one, never happens.
    ini_->WriteString(keys::kPasswd, QStringLiteral("~1:bm90IHNlYWxlZCBoZXJl"));
    ini_->WriteInteger(keys::kPort, 1);

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(failures_.size(), 1);
}

struct SenderRow {
    const char* name;
    const char* sender;
    bool makers;
};
void PrintTo(const SenderRow& row, std::ostream* out) { *out << row.name; }

class SenderCheck : public ::testing::TestWithParam<SenderRow> {};

TEST_P(SenderCheck, RefusesOnlyTheMakersDomain) {
    // Matches the maker's domain only as the whole sender or after the '@', subdomains included;
    // the comparison is case-sensitive, as OtherLetterCase shows, and the domain in a local part
    // does not count.
    EXPECT_EQ(IsMakersSender(QString::fromUtf8(GetParam().sender)), GetParam().makers);
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, SenderCheck,
    ::testing::Values(SenderRow{"DomainAfterAt", "jan@rozsyl.example", true},
                      SenderRow{"SubdomainAfterAt", "jan@mail.rozsyl.example", true},
                      SenderRow{"DomainWithoutAt", "rozsyl.example", true},
                      SenderRow{"DomainOnlyInLocalPart", "rozsyl.example@firma.cz", false},
                      SenderRow{"OtherLetterCase", "jan@Rozsyl.Example", false},
                      SenderRow{"OtherDomain", "jan@firma.cz", false}),
    [](const ::testing::TestParamInfo<SenderRow>& p) { return std::string(p.param.name); });

// POP3 has no token login: with auth=oauth2 the command's output is the
// SMTP token and POP3 gets the stored password.
TEST_F(SmtpDelivery, PopBeforeSmtpLogsInWithTheStoredPasswordWhenSmtpUsesAToken) {
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kAPop, true);
    ini_->WriteBool(keys::kSmtpAuth, false);
    // auth=oauth2 with a command whose output is the token; smtpAuth is off, so the transaction
    // has no AUTH, while POP3 still sends the stored password after PASS.
    ini_->WriteString(keys::kAuth, QStringLiteral("oauth2"));
    ini_->WriteString(keys::kHesloCmd, QStringLiteral("/usr/bin/printf t0ken"));
    ScriptedServer popServer(
        {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret", "S: +OK in", "C: QUIT"});
    ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
    ini_->WriteInteger(keys::kPopPort, popServer.Start());
    ScriptedServer server(Join({kGreeting, Transaction(Msg("a@x.cz", {"Hi"})), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(popServer.Finish()) << popServer.Transcript();
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// Recipients and a sender with international addresses: the domain in its
// ASCII form everywhere, a non-ASCII local part only with SMTPUTF8.
struct IntlRow {
    const char* name;
    QString sender;
    QStringList addresses;
    // The server's lines up to its last EHLO reply; it decides whether PIPELINING and SMTPUTF8 are
    // offered.
    Script greeting;
    Script afterGreeting;
    bool ok;
    // Expected outcomes joined by "|"; empty when no recipient gets one.
    const char* outcomes;  // joined by "|"
};
void PrintTo(const IntlRow& row, std::ostream* out) { *out << row.name; }

class SmtpIntl : public SmtpDelivery, public ::testing::WithParamInterface<IntlRow> {};

// The sender comes from the row, and the scripted server plays the row's greeting and then the
// rest; Send's result and the joined outcomes must match the row.
TEST_P(SmtpIntl, SendsTheAsciiFormOrRefuses) {
    const IntlRow& row = GetParam();
    ini_->WriteString(keys::kSender, row.sender);
    ScriptedServer server(Join({row.greeting, row.afterGreeting}));
    UseServer(server);
    test::FakeMailList list;
    for (const QString& address : row.addresses) list.Add(address);

    EXPECT_EQ(Send(list, QStringLiteral("Hi")), row.ok);
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_EQ(ui_.outcomes.join(u'|'), QString::fromUtf8(row.outcomes));
}

// Takes Expected by value and returns the copy with another sender; the Message-ID domain in
// MessageRows follows the new sender.
Expected From(Expected e, const QByteArray& from) {
    e.from = from;
    return e;
}

// With PIPELINING the client sends RSET, MAIL FROM, RCPT TO and DATA together and reads the four
// replies afterwards.
const Script kPipelineGreeting = {"S: 220 mail.test ESMTP", "C: EHLO client.test",
                                  "S: 250-mail.test", "S: 250 PIPELINING"};
// Also offers SMTPUTF8, which allows a non-ASCII local part.
const Script kUtf8Greeting = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
                              "S: 250-PIPELINING", "S: 250 SMTPUTF8"};

// One message's commands as they go out together, and their replies.
Script Group(const QByteArray& from, const QByteArray& to, const QByteArray& parameters = {}) {
    // The four commands of one envelope as written together; parameters such as " SMTPUTF8" follow
    // MAIL FROM.
    return {"C: RSET", "C: MAIL FROM:<" + from + ">" + parameters, "C: RCPT TO:<" + to + ">",
            "C: DATA"};
}
// The replies to Group's four commands, in the same order.
const Script kAccepted = {"S: 250 ok", "S: 250 ok", "S: 250 ok", "S: 354 go on"};

// The domains go in their ASCII form in the envelope, in To and in the Message-ID. With pipelining
// the next envelope goes out before the client reads the previous "250 queued", so that reply
// follows it in the script. When the next address is refused locally nothing is pipelined, and the
// queued reply comes straight after the text, then QUIT. A non-ASCII sender without SMTPUTF8 ends
// the run right after the greeting, with no outcome.
INSTANTIATE_TEST_SUITE_P(
    Delivery, SmtpIntl,
    ::testing::Values(
        IntlRow{"RecipientDomainInAsciiForm",
                QStringLiteral("sender@firma.cz"),
                {QStringLiteral("jan@háj.cz")},
                kGreeting,
                Join({Transaction(Msg("jan@xn--hj-mia.cz", {"Hi"})), {"C: QUIT"}}),
                true,
                "0 ok"},
        IntlRow{"SenderDomainInAsciiForm",
                QStringLiteral("odesilatel@háj.cz"),
                {QStringLiteral("a@x.cz")},
                kGreeting,
                Join({Transaction(From(Msg("a@x.cz", {"Hi"}), "odesilatel@xn--hj-mia.cz")),
                      {"C: QUIT"}}),
                true,
                "0 ok"},
        IntlRow{"PipelinedNextEnvelopeInAsciiForm",
                QStringLiteral("sender@firma.cz"),
                {QStringLiteral("a@x.cz"), QStringLiteral("b@háj.cz")},
                kPipelineGreeting,
                Join({Group("sender@firma.cz", "a@x.cz"),
                      kAccepted,
                      MessageRows(Msg("a@x.cz", {"Hi"})),
                      Group("sender@firma.cz", "b@xn--hj-mia.cz"),
                      {"S: 250 queued"},
                      kAccepted,
                      MessageRows(Msg("b@xn--hj-mia.cz", {"Hi"})),
                      {"S: 250 queued", "C: QUIT"}}),
                true,
                "0 ok|1 ok"},
        IntlRow{"RefusedAddressIsNotAnnounced",
                QStringLiteral("sender@firma.cz"),
                {QStringLiteral("a@x.cz"), QStringLiteral("jiří@háj.cz")},
                kPipelineGreeting,
                Join({Group("sender@firma.cz", "a@x.cz"),
                      kAccepted,
                      MessageRows(Msg("a@x.cz", {"Hi"})),
                      {"S: 250 queued", "C: QUIT"}}),
                false,
                "0 ok|1 refused 0 server does not accept non-ASCII addresses (SMTPUTF8)"},
        IntlRow{"NonAsciiLocalPartWithSmtpUtf8",
                QStringLiteral("sender@firma.cz"),
                {QStringLiteral("a@x.cz"), QStringLiteral("jiří@háj.cz")},
                kUtf8Greeting,
                Join({Group("sender@firma.cz", "a@x.cz"),
                      kAccepted,
                      MessageRows(Msg("a@x.cz", {"Hi"})),
                      Group("sender@firma.cz", "ji\xc5\x99\xc3\xad@xn--hj-mia.cz", " SMTPUTF8"),
                      {"S: 250 queued"},
                      kAccepted,
                      MessageRows(Msg("ji\xc5\x99\xc3\xad@xn--hj-mia.cz", {"Hi"})),
                      {"S: 250 queued", "C: QUIT"}}),
                true,
                "0 ok|1 ok"},
        IntlRow{"NonAsciiSenderStopsBeforeTheFirstRecipient",
                QStringLiteral("jiří@háj.cz"),
                {QStringLiteral("a@x.cz")},
                kGreeting,
                {"C: QUIT"},
                false,
                ""}),
    [](const ::testing::TestParamInfo<IntlRow>& p) { return std::string(p.param.name); });

TEST_F(SmtpDelivery, MessageOverTheSizeLimitStopsBeforeTheFirstRecipient) {
    // 600 bytes of attachment become 800 base64 characters, so with the headers the message runs
    // to a four-digit size that exceeds the offered SIZE 500. The box states both numbers, nobody
    // is tried, and the single failure quotes the limit.
    const QString big = File("big.bin", QByteArray(600, 'x'));
    // attachmentFiles stand for files named on the command line, so no dialog is involved.
    ui_.attachmentFiles = {big};
    ScriptedServer server({"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
                           "S: 250 SIZE 500", "C: QUIT"});
    UseServer(server);

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}},
                      QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    ASSERT_EQ(ui_.boxes.size(), 1);
    EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(ui_.boxes[0].text.contains(QStringLiteral(" 500 ")))
        << ui_.boxes[0].text.toStdString();
    EXPECT_TRUE(
        ui_.boxes[0].text.contains(QRegularExpression(QStringLiteral("má 1\\d\\d\\d bajt"))))
        << ui_.boxes[0].text.toStdString();
    // Neither recipient was tried.
    EXPECT_TRUE(ui_.outcomes.isEmpty()) << ui_.outcomes.join(u'|').toStdString();
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("at most 500 bytes")))
        << failures_[0].toStdString();
}

TEST_F(SmtpDelivery, MessageWithinTheSizeLimitGoesOut) {
    // SIZE= counts the message as written between DATA and ".", CR LF included.
    const Script message = MessageRows(Msg("a@x.cz", {"Hi"}));
    qsizetype size = 0;
    // Each row loses its 3-character "C: " prefix and gains 2 for CR LF, and the bound i + 1 <
    // size skips the final "." row. The server offers a limit equal to this size, so a size equal
    // to the limit still goes out, with MAIL FROM carrying SIZE= and the same number.
    for (qsizetype i = 0; i + 1 < message.size(); ++i) size += message[i].size() - 3 + 2;
    ScriptedServer server(
        Join({{"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
               "S: 250 SIZE " + QByteArray::number(size), "C: RSET", "S: 250 ok",
               "C: MAIL FROM:<sender@firma.cz> SIZE=" + QByteArray::number(size), "S: 250 ok",
               "C: RCPT TO:<a@x.cz>", "S: 250 ok", "C: DATA", "S: 354 go on"},
              message,
              {"S: 250 queued", "C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
}

// overeni, SMTPauth, tls, the server's offer; the one warning told.
struct ClearRow {
    const char* name;
    bool smtpAuth;
    bool popFirst;
    // 0 in every row, so the password would cross the connection unencrypted.
    int tls;
    bool startTlsOffered;
    const char* notice;  // key of the warning, or "" for none
    bool authOffered = true;
};
void PrintTo(const ClearRow& row, std::ostream* out) { *out << row.name; }

class SmtpInClear : public SmtpDelivery, public ::testing::WithParamInterface<ClearRow> {};

// overeni is on in every row; the greeting offers STARTTLS as the row says, and at most one
// warning may be shown, matched through its built-in text.
TEST_P(SmtpInClear, WarnsOnceWhenThePasswordGoesReadable) {
    const ClearRow& row = GetParam();
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kSmtpAuth, row.smtpAuth);
    ini_->WriteBool(keys::kAPop, row.popFirst);
    ini_->WriteInteger(keys::kTls, row.tls);
    std::unique_ptr<ScriptedServer> popServer;
    if (row.popFirst) {
        popServer = std::make_unique<ScriptedServer>(Script{"S: +OK pop ready", "C: USER user",
                                                            "S: +OK", "C: PASS secret",
                                                            "S: +OK logged in", "C: QUIT"});
        ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
        ini_->WriteInteger(keys::kPopPort, popServer->Start());
    }
    Script greeting = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test"};
    if (row.startTlsOffered) greeting.append("S: 250-STARTTLS");
    // The last capability line is the one with "250 " rather than "250-"; without AUTH LOGIN the
    // client must not log in, so no password goes out and no warning appears.
    greeting.append(row.authOffered ? "S: 250 AUTH LOGIN" : "S: 250 8BITMIME");
    ScriptedServer server(Join({greeting,
                                Transaction(Msg("a@x.cz", {"Hi"}), row.smtpAuth && row.authOffered),
                                {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    if (popServer) {
        EXPECT_TRUE(popServer->Finish()) << popServer->Transcript();
    }
    const QStringList expected =
        *row.notice ? QStringList{BuiltInString(QString::fromLatin1(row.notice))} : QStringList();
    EXPECT_EQ(ui_.notices, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, SmtpInClear,
    ::testing::Values(
        ClearRow{"SmtpAuthWithoutTls", true, false, 0, false, "PasswordInClear"},
        ClearRow{"SmtpAuthWithStartTlsOffered", true, false, 0, true, "PasswordInClearStartTls"},
        ClearRow{"PopBeforeSmtpWithoutTls", false, true, 0, false, "PasswordInClear"},
        ClearRow{"NoLoginNoWarning", false, false, 0, true, ""},
        ClearRow{"ServerWithoutLoginGetsNoPassword", true, false, 0, true, "", false}),
    [](const ::testing::TestParamInfo<ClearRow>& p) { return std::string(p.param.name); });

TEST_F(SmtpDelivery, MakersSenderShowsTheBoxAndSendsNothing) {
    // A sender in the maker's domain makes Send throw EWrongSender after the greeting, with QUIT
    // sent and one error box shown, before any transaction.
    ini_->WriteString(keys::kSender, QStringLiteral("jan@rozsyl.example"));
    ScriptedServer server(Join({kGreeting, {"C: QUIT"}}));
    UseServer(server);

    EXPECT_THROW(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")), EWrongSender);
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    ASSERT_EQ(ui_.boxes.size(), 1);
    EXPECT_EQ(ui_.boxes[0].text, QStringLiteral("Chybný odesílatel!"));
    EXPECT_EQ(ui_.boxes[0].icon, BoxIcon::Error);
}

TEST_F(SmtpDelivery, CommandLineAttachmentsGoWithEveryMessageWithoutADialog) {
    // The literal holds a NUL, so its length, 11, is given explicitly; the CR LF and the dot
    // inside go out in base64, unaffected by dot-stuffing.
    const QString one = File("one.bin", QByteArray("\x00\x01\xFF"
                                                   "binary\r\n.",
                                                   11));
    const QString two = File("dva soubor.txt", "text\n");
    // Both files go with every message, and no dialog opens even with kSmtpPriloha on.
    ui_.attachmentFiles = {one, two};
    ini_->WriteBool(keys::kSmtpPriloha, true);
    ScriptedServer server(Join({kGreeting,
                                Transaction(Msg("a@x.cz", {"Hi"}, {one, two})),
                                Transaction(Msg("b@x.cz", {"Hi"}, {one, two})),
                                {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}},
                     QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_EQ(ui_.openDialogs, 0);
}

TEST_F(SmtpDelivery, MissingCommandLineAttachmentSendsNothing) {
    // A command-line attachment that does not exist: the client greets and sends only QUIT, and
    // the one failure names the file.
    ui_.attachmentFiles = {dir_.filePath(QStringLiteral("missing.pdf"))};
    ScriptedServer server(Join({kGreeting, {"C: QUIT"}}));
    UseServer(server);

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("missing.pdf")));
}

TEST_F(SmtpDelivery, CancelledAttachmentDialogSendsWithoutAttachments) {
    ini_->WriteBool(keys::kSmtpPriloha, true);
    // An empty name list plays a cancelled dialog; the message goes out without attachments, and
    // the filter the dialog got is checked below.
    ui_.openNameLists.enqueue({});  // cancelled
    ScriptedServer server(Join({kGreeting, Transaction(Msg("a@x.cz", {"Hi"})), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_EQ(ui_.openDialogs, 1);
    EXPECT_EQ(ui_.lastFilter, QStringLiteral("*.*|*.*"));
}

TEST_F(SmtpDelivery, ChosenAttachmentGoesWithTheMessage) {
    const QString one = File("one.txt", "jedna\n");
    // One chosen file is queued as the dialog's answer and goes with the message.
    ui_.openNames.enqueue(one);
    ini_->WriteBool(keys::kSmtpPriloha, true);
    ScriptedServer server(
        Join({kGreeting, Transaction(Msg("a@x.cz", {"Hi"}, {one})), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(SmtpDelivery, StartTlsBeforeAnythingElse) {
    // tls 1 asks for STARTTLS: after the server's 220 the "TLS" step runs the handshake, and the
    // client must send EHLO again before the transaction.
    ini_->WriteInteger(keys::kTls, 1);
    ScriptedServer server(Join(
        {{"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test", "S: 250 STARTTLS",
          "C: STARTTLS", "S: 220 go ahead", "TLS", "C: EHLO client.test", "S: 250 mail.test"},
         Transaction(Msg("a@x.cz", {"Hi"})),
         {"C: QUIT"}}));
    // The server's certificate and key from test data; the client checks them against the CA file
    // set in FixedEnv.
    server.SetTlsIdentity(TestData("tls/server.pem"), TestData("tls/server.key"));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(SmtpDelivery, NoCheckedRecipientStillConnects) {
    // With no checked recipient the client still greets and sends QUIT, and progress shows 0 of 0.
    ScriptedServer server(Join({kGreeting, {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), false}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_EQ(ui_.progress, (QList<QPair<int, int>>{{0, 0}}));
}

TEST_F(SmtpDelivery, MessageOnTheWireLineByLine) {
    // Every line the server must see, written out in full.
    ScriptedServer server({"S: 220 mail.test ESMTP",
                           "C: EHLO client.test",
                           "S: 250 mail.test",
                           "C: RSET",
                           "S: 250 ok",
                           "C: MAIL FROM:<sender@firma.cz>",
                           "S: 250 ok",
                           "C: RCPT TO:<a@x.cz>",
                           "S: 250 ok",
                           "C: DATA",
                           "S: 354 go on",
                           "C: From: sender@firma.cz",
                           "C: Subject: =?ISO-8859-2?Q?Nov=E1_zpr=E1va=2C_1=2E?=",
                           "C: To: a@x.cz",
                           "C: Content-Type: text/plain;",
                           "C: \tcharset=\"ISO-8859-2\"",
                           "C: MIME-Version: 1.0",
                           "C: Date: Mon, 7 Dec 2020 09:05:03 +0100",
                           "C: Message-ID: <kih3w0yr.2k9x7f1q0zb5@firma.cz>",
                           "C: X-Priority: 3",
                           "C: X-Mailer: Rozsyl ver. 1.14.6 [Rozsyl (www.rozsyl.example;",
                           "C:  podpora@rozsyl.example)]",
                           "C: ",
                           "C: Ahoj a@x.cz,",
                           "C: \xF8\xE1\x64\x65k za \xA7\x35.",
                           "C: ..tecka",
                           "C: ..",
                           "C:  .mezera",
                           "C: Rozsyl v.1.14.6",
                           "C: ",
                           "C: --",
                           "C: Generated with Rozsyl.",
                           "C: Info: www.rozsyl.example",
                           "C: .",
                           "S: 250 queued",
                           "C: QUIT"});
    UseServer(server);

    // "\n" line ends still go out as CR LF; a line holding only a dot goes out as two dots, "
    // .mezera" stays as it is because it starts with a blank, and identifikace adds the footer.
    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}},
                     QStringLiteral("Ahoj %email%,\nřádek za §5.\n.tecka\n.\n .mezera\n%rozsyl%"),
                     true));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'|').toStdString();
}

// A text line over 998 bytes sends that message's text in quoted-printable;
// every other message goes out as before.
QList<QByteArray> Repeated(const QByteArray& line, int times) {
    // The same line the given number of times, for the quoted-printable bodies below.
    QList<QByteArray> lines;
    for (int i = 0; i < times; ++i) lines.append(line);
    return lines;
}

// Blanks around an item are not part of the address; "%email%" still shows
// the item as it stands in the list.
TEST_F(SmtpDelivery, AddressIsTrimmedForTheEnvelopeAndTheHeader) {
    // The leading blank and the tab are trimmed for RCPT TO and To, while %email% keeps the raw
    // item, tab included.
    ScriptedServer server(
        Join({kGreeting, Transaction(Msg("petr@x.cz", {"Hi [ petr@x.cz\t]"})), {"C: QUIT"}}));
    UseServer(server);
    // Written after UseServer; Send reads the file later, so the trimmed sender is what MAIL FROM
    // shows.
    ini_->WriteString(keys::kSender, QStringLiteral(" sender@firma.cz "));

    EXPECT_TRUE(Send({{QStringLiteral(" petr@x.cz\t"), true}}, QStringLiteral("Hi [%email%]")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'|').toStdString();
}

TEST_F(SmtpDelivery, SenderWithANameIsRefusedBeforeAnyCommand) {
    // A display name in the sender setting: the client stops after EHLO with QUIT, and the failure
    // says the text is not one e-mail address.
    ScriptedServer server(
        {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250 mail.test", "C: QUIT"});
    UseServer(server);
    ini_->WriteString(keys::kSender, QStringLiteral("Rozesílač <rozesilac@firma.cz>"));

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("is not one e-mail address")))
        << failures_[0].toStdString();
}

// The header fields of the settings: the sender name, the recipient's name
// from the list in To (none when the row has none) and the unsubscribe
// address with the recipient's address in it.
TEST_F(SmtpDelivery, SenderNameRecipientNameAndUnsubscribeFromTheSettings) {
    ini_->WriteString(keys::kOdesilatelJmeno, QStringLiteral("Rozesílač"));
    ini_->WriteBool(keys::kKomuJmeno, true);
    ini_->WriteString(keys::kOdhlaseni, QStringLiteral("https://f.example/u?e=%email%"));
    // Patches the plain transaction: From gets the encoded sender name before the address, To the
    // row's own header, and the unsubscribe lines go above X-Mailer. indexOf must find these exact
    // rows for the replacement to work.
    const auto transaction = [](const QByteArray& to, const QByteArray& toHeader,
                                const QByteArray& text) {
        Script rows = Transaction(Msg(to, {text}));
        rows.replace(rows.indexOf("C: From: sender@firma.cz"),
                     "C: From: =?ISO-8859-2?Q?Rozes=EDla=E8?= <sender@firma.cz>");
        rows.replace(rows.indexOf("C: To: " + to), "C: To: " + toHeader);
        const qsizetype agent =
            rows.indexOf("C: X-Mailer: Rozsyl ver. 1.14.6 [Rozsyl (www.rozsyl.example;");
        // Both lines are inserted at the same index, so the second lands above the first:
        // List-Unsubscribe comes before List-Unsubscribe-Post, then X-Mailer.
        rows.insert(agent, "C: List-Unsubscribe-Post: List-Unsubscribe=One-Click");
        // The recipient's address fills %email% in the unsubscribe address, with '@'
        // percent-encoded as %40.
        rows.insert(agent, "C: List-Unsubscribe: <https://f.example/u?e=" +
                               QByteArray(to).replace("@", "%40") + ">");
        return rows;
    };
    // The second row has no name, so To keeps the bare address and %jmeno% becomes empty, leaving
    // "den, ." in the text.
    ScriptedServer server(Join({kGreeting,
                                transaction("a@x.cz", "Jana =?ISO-8859-2?Q?Nov=E1kov=E1?= <a@x.cz>",
                                            "Dobr\xFD den, Jana Nov\xE1kov\xE1."),
                                transaction("b@x.cz", "b@x.cz", "Dobr\xFD den, ."),
                                {"C: QUIT"}}));
    UseServer(server);
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true, QStringLiteral("Jana Nováková")},
                            {QStringLiteral("b@x.cz"), true}};

    EXPECT_TRUE(Send(list, QStringLiteral("Dobrý den, %jmeno%.")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'|').toStdString();
}

TEST_F(SmtpDelivery, WrongUnsubscribeAddressStopsBeforeConnecting) {
    // An unsubscribe address with an ftp scheme is rejected before connecting: the unused port is
    // never knocked on, and the failure quotes the address.
    ini_->WriteString(keys::kOdhlaseni, QStringLiteral("ftp://f.example/u"));
    const test::UnusedPort port;
    ASSERT_NE(port.Port(), 0);
    ini_->WriteInteger(keys::kPort, port.Port());
    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    EXPECT_FALSE(port.Knocked()) << "no connection for a mailing that cannot go out";
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("ftp://f.example/u")))
        << failures_[0].toStdString();
    EXPECT_TRUE(ui_.outcomes.isEmpty());
}

// A message whose text holds a character ISO-8859-2 lacks goes in UTF-8,
// subject and body; the decision is made for every message, since what the
// placeholders insert differs. Other messages stay in ISO-8859-2.
TEST_F(SmtpDelivery, TextThatIsoLacksGoesInUtf8ForThatMessageOnly) {
    // A UTF-8 address with a letter ISO-8859-2 lacks; only its own message switches charset.
    const QByteArray senor = "se\xC3\xB1or@x.cz";
    // The body in UTF-8 quoted-printable, still dot-stuffed, and the subject as a UTF-8 Q word.
    Expected utf8 = QpMsg(senor, {"Hi se=C3=B1or@x.cz, =C5=99ekl", "..konec"});
    utf8.charset = "UTF-8";
    utf8.subject = "=?UTF-8?Q?Nov=C3=A1_zpr=C3=A1va=2C_1=2E?=";
    // The address itself needs a server that takes UTF-8 addresses.
    utf8.mailParameters = " SMTPUTF8";
    // The server offers only SMTPUTF8; the first and third messages stay in ISO-8859-2, unencoded.
    ScriptedServer server(Join(
        {{"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test", "S: 250 SMTPUTF8"},
         Transaction(Msg("a@x.cz", {"Hi a@x.cz, \xF8\x65kl", "..konec"})),
         Transaction(utf8),
         Transaction(Msg("c@x.cz", {"Hi c@x.cz, \xF8\x65kl", "..konec"})),
         {"C: QUIT"}}));
    UseServer(server);
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true},
                            {QString::fromUtf8(senor), true},
                            {QStringLiteral("c@x.cz"), true}};

    EXPECT_TRUE(Send(list, QStringLiteral("Hi %email%, řekl\n.konec")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
    EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'|').toStdString();
}

TEST_F(SmtpDelivery, SubjectAndBodyBeyondIsoGoInUtf8) {
    // The body alone would fit ISO-8859-2; it goes in UTF-8 with the subject.
    Expected e = QpMsg("a@x.cz", {"Cena =C5=99=C3=A1dku a@x.cz"});
    e.charset = "UTF-8";
    e.subject = "=?UTF-8?Q?=E2=80=9EAhoj=E2=80=9C_=F0=9F=98=80?=";
    Expected f = QpMsg("b@x.cz", {"Cena 5 =E2=82=AC b@x.cz"});
    f.charset = "UTF-8";
    f.subject = e.subject;
    ScriptedServer server(Join({kGreeting, Transaction(e), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send_SMTP(test::FakeMailList{{QStringLiteral("a@x.cz"), true}},
                          QStringLiteral("Cena řádku %email%"), QStringLiteral("„Ahoj“ 😀"), false,
                          SmtpSettings::Read(TIniFile()), ui_, env_));
    EXPECT_TRUE(server.Finish()) << server.Transcript();

    // A second scripted server on a new port and a second Send; here the body also holds a
    // character ISO-8859-2 lacks.
    ScriptedServer second(Join({kGreeting, Transaction(f), {"C: QUIT"}}));
    UseServer(second);
    EXPECT_TRUE(Send_SMTP(test::FakeMailList{{QStringLiteral("b@x.cz"), true}},
                          QStringLiteral("Cena 5 € %email%"), QStringLiteral("„Ahoj“ 😀"), false,
                          SmtpSettings::Read(TIniFile()), ui_, env_));
    EXPECT_TRUE(second.Finish()) << second.Transcript();
}

// With a server that takes 8-bit text, UTF-8 goes as it is.
TEST_F(SmtpDelivery, Utf8TextGoesIn8BitWhenTheServerTakesIt) {
    // When the server offers 8BITMIME, UTF-8 text goes unencoded with Content-Transfer-Encoding
    // 8bit.
    Expected e = Msg("a@x.cz", {"Cena 5 \xE2\x82\xAC"});
    e.charset = "UTF-8";
    e.subject = "=?UTF-8?Q?Nov=C3=A1_zpr=C3=A1va=2C_1=2E?=";
    e.eightBit = true;
    Script transaction = Transaction(e);
    // BODY=8BITMIME is appended to the MAIL FROM row of the plain transaction.
    transaction.replace(transaction.indexOf("C: MAIL FROM:<" + e.from + ">"),
                        "C: MAIL FROM:<" + e.from + "> BODY=8BITMIME");
    const Script greeting = {"S: 220 mail.test ESMTP", "C: EHLO client.test", "S: 250-mail.test",
                             "S: 250 8BITMIME"};
    ScriptedServer server(Join({greeting, transaction, {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Cena 5 €")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(SmtpDelivery, LineOf998BytesGoesAsItIs) {
    // 998 bytes is the longest line that goes out unchanged.
    const QByteArray line(998, 'x');
    ScriptedServer server(Join({kGreeting, Transaction(Msg("a@x.cz", {line})), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QString::fromLatin1(line)));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(SmtpDelivery, LineOf999BytesGoesInQuotedPrintable) {
    // 998 letters and a blank: lines of 75 characters and the soft break, a
    // final blank written "=20"; a line starting with "." is still stuffed.
    const QList<QByteArray> qp = QList<QByteArray>{".." + QByteArray(74, 'x') + "="} +
                                 Repeated(QByteArray(75, 'x') + "=", 12) +
                                 QList<QByteArray>{QByteArray(23, 'x') + "=20", "=3D=E8"};
    ScriptedServer server(Join({kGreeting, Transaction(QpMsg("a@x.cz", qp)), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}},
                     QStringLiteral(".") + QString(997, u'x') + QStringLiteral(" \r\n=č")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(SmtpDelivery, OnlyTheMessageWhoseLineGrowsPastTheLimitChanges) {
    // "%email%" makes the line 996 bytes for a@x.cz and 999 for abcd@x.cz.
    const QByteArray tail(990, 'x');
    // The 999 bytes split as 75 (the address and 66 x), twelve times 75, and 24 x with no soft
    // break because the line ends there; "konec" stays as it is.
    const QList<QByteArray> qp = QList<QByteArray>{"abcd@x.cz" + QByteArray(66, 'x') + "="} +
                                 Repeated(QByteArray(75, 'x') + "=", 12) +
                                 QList<QByteArray>{QByteArray(24, 'x'), "konec"};
    // The first and third recipients' lines are 996 bytes, so their messages go out plain.
    ScriptedServer server(Join({kGreeting,
                                Transaction(Msg("a@x.cz", {"a@x.cz" + tail, "konec"})),
                                Transaction(QpMsg("abcd@x.cz", qp)),
                                Transaction(Msg("c@x.cz", {"c@x.cz" + tail, "konec"})),
                                {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(
        Send({{QStringLiteral("a@x.cz"), true},
              {QStringLiteral("abcd@x.cz"), true},
              {QStringLiteral("c@x.cz"), true}},
             QStringLiteral("%email%") + QString::fromLatin1(tail) + QStringLiteral("\r\nkonec")));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(SmtpDelivery, LongLineWithAnAttachmentIsQuotedPrintableInTheTextPart) {
    const QString file = File("one.txt", "jedna\n");
    ui_.attachmentFiles = {file};
    // 999 x split into 13 lines of 75 and one of 24; only the text part is quoted-printable, and
    // the attachment stays base64.
    const QList<QByteArray> qp =
        Repeated(QByteArray(75, 'x') + "=", 13) + QList<QByteArray>{QByteArray(24, 'x')};
    ScriptedServer server(Join({kGreeting, Transaction(QpMsg("a@x.cz", qp, {file})), {"C: QUIT"}}));
    UseServer(server);

    EXPECT_TRUE(Send({{QStringLiteral("a@x.cz"), true}}, QString(999, u'x')));
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// The time limit of the settings file at every wait: the connect, the
// greeting and a reply of the SMTP server, and the POP3 login before it.
enum class Silent { SmtpConnect, SmtpGreeting, SmtpReply, PopConnect, PopGreeting };

struct TimeLimitRow {
    const char* name;
    Silent where;
    const char* box;  // the key of the box shown, or nullptr for none
};
void PrintTo(const TimeLimitRow& row, std::ostream* out) { *out << row.name; }

class SmtpTimeLimit : public SmtpDelivery, public ::testing::WithParamInterface<TimeLimitRow> {};

// The limit drops to 1 s, and each case leaves one wait unanswered; every case must fail with the
// limit named, and none may reach SMTP after a POP3 failure.
TEST_P(SmtpTimeLimit, ComesFromTheSettings) {
    const TimeLimitRow& row = GetParam();
    ini_->WriteInteger(keys::kTimeout, 1);
    // A port whose connects are never answered; Full() must hold before the test relies on it.
    test::UnansweredPort unanswered;
    ASSERT_TRUE(unanswered.Full());
    test::UnusedPort unused;  // an SMTP server that must never be reached
    std::unique_ptr<ScriptedServer> server;
    const bool pop = row.where == Silent::PopConnect || row.where == Silent::PopGreeting;
    if (pop) {
        ini_->WriteBool(keys::kOvereni, true);
        ini_->WriteBool(keys::kAPop, true);
        ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
        // In the POP3 cases the SMTP port is the unused one, so Knocked() shows that the failed
        // POP3 login kept the delivery off SMTP.
        ini_->WriteInteger(keys::kPort, unused.Port());
    }
    switch (row.where) {
        case Silent::SmtpConnect:
            ini_->WriteInteger(keys::kPort, unanswered.Port());
            break;
        case Silent::SmtpGreeting:
            // "SILENT" makes the server accept the connection and never greet.
            server = std::make_unique<ScriptedServer>(Script{"SILENT"});
            UseServer(*server);
            break;
        case Silent::SmtpReply:
            // Greets, reads RSET and then says nothing; this case shows no box, only the failure.
            server = std::make_unique<ScriptedServer>(Join({kGreeting, {"C: RSET", "SILENT"}}));
            UseServer(*server);
            break;
        case Silent::PopConnect:
            ini_->WriteInteger(keys::kPopPort, unanswered.Port());
            break;
        case Silent::PopGreeting:
            server = std::make_unique<ScriptedServer>(Script{"SILENT"});
            ini_->WriteInteger(keys::kPopPort, server->Start());
            break;
    }

    EXPECT_FALSE(Send({{QStringLiteral("a@x.cz"), true}}, QStringLiteral("Hi")));
    // The server ends its play when the client gives up, or fails it.
    if (server) {
        EXPECT_TRUE(server->Finish()) << server->Transcript();
    }
    ASSERT_EQ(failures_.size(), 1);
    // The failure names the 1 s limit taken from the settings.
    EXPECT_TRUE(failures_[0].contains(QLatin1String("within 1 second")))
        << failures_[0].toStdString();
    EXPECT_EQ(ui_.BoxTexts(),
              row.box ? QStringList{ui_.LangString(QLatin1String(row.box))} : QStringList());
    EXPECT_FALSE(unused.Knocked());
    EXPECT_TRUE(ui_.highlights.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, SmtpTimeLimit,
    ::testing::Values(
        TimeLimitRow{"SmtpConnectNeverAnswered", Silent::SmtpConnect, "SMTPConnectionError"},
        TimeLimitRow{"SilentSmtpGreeting", Silent::SmtpGreeting, "SMTPConnectionError"},
        TimeLimitRow{"SilentSmtpReplyToACommand", Silent::SmtpReply, nullptr},
        TimeLimitRow{"Pop3ConnectNeverAnswered", Silent::PopConnect, "POP3ConnectionError"},
        TimeLimitRow{"SilentPop3Greeting", Silent::PopGreeting, "POP3ConnectionError"}),
    [](const ::testing::TestParamInfo<TimeLimitRow>& p) { return std::string(p.param.name); });

struct SubjectRow {
    const char* name;
    const char* subject;
    const char* encoded;
};
void PrintTo(const SubjectRow& row, std::ostream* out) { *out << row.name; }

class Subject : public ::testing::TestWithParam<SubjectRow> {};

TEST_P(Subject, IsEncodedWords) {
    // The Q encoded words are in ISO-8859-2: a blank becomes an underscore, specials, controls and
    // DEL become =XX, and other ASCII stays as it is. A character ISO-8859-2 lacks becomes an
    // encoded underscore. A long subject splits, even inside a word, into words of at most 75
    // characters joined by a blank; an empty subject still gives one empty word.
    EXPECT_EQ(EncodeSubject(QString::fromUtf8(GetParam().subject)), QByteArray(GetParam().encoded));
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, Subject,
    ::testing::Values(
        SubjectRow{"BlankIsUnderscore", "two words", "=?ISO-8859-2?Q?two_words?="},
        SubjectRow{"CommaAndFullStop", "a,b.", "=?ISO-8859-2?Q?a=2Cb=2E?="},
        SubjectRow{"AllSpecials", "\"(),./:;<=>?@[\\]_",
                   "=?ISO-8859-2?Q?=22=28=29=2C=2E=2F=3A=3B=3C=3D=3E=3F=40=5B=5C=5D=5F?="},
        SubjectRow{"CzechLettersAsIsoBytes", "Žluťoučký", "=?ISO-8859-2?Q?=AElu=BBou=E8k=FD?="},
        SubjectRow{"MissingCharacterIsEncodedUnderscore", "5€", "=?ISO-8859-2?Q?5=5F?="},
        SubjectRow{"ControlsAndDelete", "a\tb\x7f", "=?ISO-8859-2?Q?a=09b=7F?="},
        SubjectRow{"OtherAsciiStays", "A-Z+a!#$%&'*~", "=?ISO-8859-2?Q?A-Z+a!#$%&'*~?="},
        SubjectRow{"LongSubjectSplitsIntoWordsOf75",
                   "Velmi dlouhý předmět zprávy, který se do jednoho slova nevejde",
                   "=?ISO-8859-2?Q?Velmi_dlouh=FD_p=F8edm=ECt_zpr=E1vy=2C_kter=FD_se_do_jedno?= "
                   "=?ISO-8859-2?Q?ho_slova_nevejde?="},
        SubjectRow{"Empty", "",
                   "=?ISO-8859-2?Q?"
                   "?="}),
    [](const ::testing::TestParamInfo<SubjectRow>& p) { return std::string(p.param.name); });

TEST(MailAgent, NamesVersionAndMaker) {
    // Builds the agent text from the version string alone.
    EXPECT_EQ(MailAgentText(QStringLiteral("1.14.6")), kAgent);
}

}  // namespace
}  // namespace rozsyl
