// The send run without widgets: which delivery runs, what each recipient's
// outcome is, what stopped the run, and the boxes shown on the way.
#include "app/sendrun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <ostream>
#include <stdexcept>

#include "config/inifile.h"
#include "config/testenv.h"
#include "delivery/smtp.h"
#include "support/fakedeliveryui.h"

namespace rozsyl {
namespace {

// How a recording delivery treats the checked recipients, in order: "a"
// accepted, "r" refused with 550, "u" in doubt; it stops at the first that
// is not accepted. Then "!" throws, "W" throws the wrong-sender error, "F"
// returns false, "D" tells why it failed (with an escape sequence and a line
// break in the text) and returns false; otherwise the result is true when
// all were accepted.
struct RunRow {
    const char* name;
    SendMethod method;
    int rows;  // r0@x.cz ...; row 2 is unchecked
    const char* body;
    const char* script;
    const char* expectedCalls;  // the deliveries called
    SendStop stop;
    const char* counts;
    const char* boxKey;          // the one box's text key, "" for none
    const char* boxReason = "";  // the line after the key's text
};
// Prints only the row name, so failures name the table entry.
void PrintTo(const RunRow& row, std::ostream* out) { *out << row.name; }

// The fixture gives all three recorders one shared call log and one fake UI per test.
class SendRun : public ::testing::TestWithParam<RunRow> {
protected:
    // Each checked row consumes one script character, and the loop stops at the first one that is
    // not 'a'. With 4 rows and row 2 unchecked, "ar" accepts row 0 and refuses row 1, leaving row
    // 3 untouched; the call returns false because all became false.
    SendDelivery Recorder(const char* name, const QString& script) {
        return [this, name, script](const TMailList& list, const QString&, const QString&,
                                    const SendSettings&, DeliveryUi& ui) {
            calls_ += QLatin1String(name);
            int step = 0;
            bool all = true;
            for (int i = 0; i < list.Count() && all; ++i) {
                if (!list.Checked(i)) continue;
                // Once the script runs out, a checked row reads as 'F', which counts as not
                // accepted and ends the loop.
                const QChar c = step < script.size() ? script[step] : u'F';
                ++step;
                if (c == u'a') {
                    ui.RecipientAccepted(i);
                } else if (c == u'r') {
                    ui.RecipientRefused(i, 550, QStringLiteral("no such user"));
                    all = false;
                } else if (c == u'u') {
                    ui.RecipientUnknown(i, QStringLiteral("Connection closed"));
                    all = false;
                } else {
                    all = false;
                }
            }
            // The ending checks run after the loop, so "a!" first accepts row 0 and then throws.
            if (script.endsWith(u'!')) throw std::runtime_error("connection refused");
            if (script.endsWith(u'W')) throw EWrongSender();
            if (script.endsWith(u'F')) return false;
            if (script.endsWith(u'D')) {
                // The reason carries CR LF and an escape; the expected box line shows the line
                // break turned into a space and ESC into '?'.
                ui.DeliveryFailed(QStringLiteral("127.0.0.1:1: Connection refused\r\n\x1b[31m"));
                return false;
            }
            // Reached only for scripts not ending in '!', 'W', 'F' or 'D'; true only if the loop
            // ended without a refusal, doubt or exhausted script.
            return all;
        };
    }

    // Letters of the deliveries that were called, in call order.
    QString calls_;
    test::FakeDeliveryUi ui_;
};

// The box text is the fake UI's string for boxKey plus an optional reason line; rows with an empty
// key expect no box at all.
TEST_P(SendRun, OutcomesStopAndBoxes) {
    const RunRow& row = GetParam();
    test::FakeMailList list;
    // Row 2 is the one unchecked row, so it must never appear among the recipients.
    for (int i = 0; i < row.rows; ++i) list.Add(QStringLiteral("r%1@x.cz").arg(i), i != 2);
    const QString script = QLatin1String(row.script);
    // Each recorder logs its own letter, so calls_ shows which delivery the chosen method reached.
    SendDeliveries deliveries{Recorder("o", script), Recorder("m", script), Recorder("s", script)};
    SendSettings settings;
    settings.method = row.method;

    const SendResult result =
        RunSend(list, QStringLiteral("S"), QLatin1String(row.body), settings, deliveries, ui_);

    EXPECT_EQ(calls_, QLatin1String(row.expectedCalls));
    EXPECT_EQ(result.stop, row.stop);
    // Counts always name sent, refused and not tried; "unknown" appears only when some outcome was
    // in doubt.
    EXPECT_EQ(result.CountsText(), QLatin1String(row.counts));
    QString boxText = ui_.LangString(QLatin1String(row.boxKey));
    if (*row.boxReason) boxText += u'\n' + QLatin1String(row.boxReason);
    const QStringList expectedBoxes = *row.boxKey ? QStringList{boxText} : QStringList{};
    EXPECT_EQ(ui_.BoxTexts(), expectedBoxes);
    // The recipients are the checked rows, in order.
    for (const RecipientResult& r : result.recipients) {
        EXPECT_NE(r.row, 2);
        EXPECT_EQ(r.address, QStringLiteral("r%1@x.cz").arg(r.row));
    }
    // The outcomes also reach the window's user interface.
    EXPECT_EQ(ui_.outcomes.size(), result.Total() - result.Count(RecipientOutcome::NotTried));
}

// In RefusedSecondStopsTheRun, 4 rows with row 2 unchecked give 3 checked ones; "ar" sends to r0
// and refuses r1, so r3 is not tried, and the box reason names r1 with code and reply. An empty
// list warns before any delivery runs. A double quote in the body stops the Oknem method with
// MailToCharError but not Mapi. WrongSender stops with no box, and None calls nothing and shows
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Engine, SendRun,
    ::testing::Values(
        RunRow{"AllAccepted", SendMethod::Smtp, 4, "B", "aaa", "s", SendStop::None,
               "3 sent, 0 refused, 0 not tried of 3", ""},
        RunRow{"RefusedSecondStopsTheRun", SendMethod::Smtp, 4, "B", "ar", "s", SendStop::Refused,
               "1 sent, 1 refused, 1 not tried of 3", "SMTPSendError", "r1@x.cz: 550 no such user"},
        RunRow{"ConnectionFailsBeforeTheFirst", SendMethod::Smtp, 4, "B", "F", "s",
               SendStop::Connection, "0 sent, 0 refused, 3 not tried of 3", "SMTPSendError"},
        RunRow{"DeliveryThrows", SendMethod::Smtp, 4, "B", "a!", "s", SendStop::Connection,
               "1 sent, 0 refused, 2 not tried of 3", "SMTPSendError"},
        RunRow{"ConnectionLostDuringAMessage", SendMethod::Smtp, 4, "B", "au", "s",
               SendStop::Connection, "1 sent, 0 refused, 1 not tried, 1 unknown of 3",
               "SMTPSendError", "r1@x.cz: Connection closed"},
        RunRow{"DeliverysReasonFollowsTheBoxText", SendMethod::Smtp, 4, "B", "D", "s",
               SendStop::Connection, "0 sent, 0 refused, 3 not tried of 3", "SMTPSendError",
               "127.0.0.1:1: Connection refused ?[31m"},
        RunRow{"WrongSenderShowsNoBoxOfItsOwn", SendMethod::Smtp, 4, "B", "W", "s",
               SendStop::WrongSender, "0 sent, 0 refused, 3 not tried of 3", ""},
        RunRow{"EmptyListWarnsAndCallsNothing", SendMethod::Smtp, 0, "B", "", "", SendStop::Input,
               "0 sent, 0 refused, 0 not tried of 0", "NoRecipients"},
        RunRow{"DoubleQuoteRefusedForWindows", SendMethod::Oknem, 4, "say \"hi\"", "aaa", "",
               SendStop::Input, "0 sent, 0 refused, 3 not tried of 3", "MailToCharError"},
        RunRow{"DoubleQuoteGoesByMapi", SendMethod::Mapi, 4, "say \"hi\"", "aaa", "m",
               SendStop::None, "3 sent, 0 refused, 0 not tried of 3", ""},
        RunRow{"WindowsFailureShowsItsBox", SendMethod::Oknem, 4, "B", "aF", "o",
               SendStop::Connection, "1 sent, 0 refused, 2 not tried of 3", "MailToSendError"},
        RunRow{"MapiRefusalShowsItsBox", SendMethod::Mapi, 4, "B", "r", "m", SendStop::Refused,
               "0 sent, 1 refused, 2 not tried of 3", "MapiSendError", "r0@x.cz: 550 no such user"},
        RunRow{"NoMethodSendsNothingQuietly", SendMethod::None, 4, "B", "aaa", "", SendStop::None,
               "0 sent, 0 refused, 3 not tried of 3", ""}),
    [](const ::testing::TestParamInfo<RunRow>& p) { return std::string(p.param.name); });

// A false return after a refusal still keeps that recipient's code and full reply text.
TEST(SendRunResult, RefusalKeepsTheServersCodeAndText) {
    test::FakeDeliveryUi ui;
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}};
    SendSettings settings;
    settings.method = SendMethod::Smtp;
    SendDeliveries deliveries;
    deliveries.smtp = [](const TMailList&, const QString&, const QString&, const SendSettings&,
                         DeliveryUi& u) {
        u.RecipientAccepted(0);
        u.RecipientRefused(1, 550, QStringLiteral("5.1.1 no such user"));
        return false;
    };
    const SendResult result = RunSend(list, QString(), QString(), settings, deliveries, ui);
    ASSERT_EQ(result.Total(), 2);
    EXPECT_EQ(result.recipients[0].outcome, RecipientOutcome::Accepted);
    EXPECT_EQ(result.recipients[1].outcome, RecipientOutcome::Refused);
    EXPECT_EQ(result.recipients[1].code, 550);
    EXPECT_EQ(result.recipients[1].reason, QStringLiteral("5.1.1 no such user"));
}

// The report is UTF-8 with a BOM and CR LF line ends, and unchecked rows are left out. A name
// starting with '=' gets a leading apostrophe, a field with a comma or quote is quoted with the
// quote doubled, an escape character becomes '?', and not-tried rows have empty code, reply and
// time.
TEST(SendRunResult, ReportListsEveryRecipientForASpreadsheet) {
    test::FakeDeliveryUi ui;
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true},
                            {QStringLiteral("skip@x.cz"), false},
                            {QStringLiteral("b@x.cz"), true},
                            {QStringLiteral("c@x.cz"), true}};
    SendSettings settings;
    settings.method = SendMethod::Smtp;
    SendDeliveries deliveries;
    deliveries.smtp = [](const TMailList&, const QString&, const QString&, const SendSettings&,
                         DeliveryUi& u) {
        u.RecipientAccepted(0);
        // A reply text with a comma, a quote and an escape sequence.
        u.RecipientRefused(2, 550, QStringLiteral("no \"b\", sorry\x1b[2J"));
        return false;
    };
    const SendResult result = RunSend(list, QString(), QString(), settings, deliveries, ui);
    const QByteArray csv = ReportCsv(result, [](int row) {
        return row == 0 ? QStringLiteral("Jana Nováková") : QStringLiteral("=1+1");
    });
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    // Header, three recipients and one empty piece, because the last line also ends in CR LF.
    ASSERT_EQ(lines.size(), 5) << csv.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("E-mail,Name,Outcome,Code,Reply,Time"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("a@x.cz,Jana Nováková,sent,,,20")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(
        QStringLiteral("b@x.cz,'=1+1,refused,550,\"no \"\"b\"\", sorry?[2J\",20")))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("c@x.cz,'=1+1,not tried,,,"));
    EXPECT_EQ(lines[4], QString());
}

struct SettingsRow {
    const char* name;
    const char* ini;
    SendMethod method;
    bool identifikace;
};
void PrintTo(const SettingsRow& row, std::ostream* out) { *out << row.name; }

class SendSettingsRead : public ::testing::TestWithParam<SettingsRow> {};

// The first enabled method wins: oknem over smtp, and mapi over smtp when oknem is off. No file at
// all gives Oknem with identifikace on.
TEST_P(SendSettingsRead, TakesTheFirstMethodOn) {
    const SettingsRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    testing::WriteBytes(path, row.ini);
    const SendSettings s = SendSettings::Read(TIniFile(path));
    EXPECT_EQ(s.method, row.method);
    EXPECT_EQ(s.identifikace, row.identifikace);
}

INSTANTIATE_TEST_SUITE_P(
    Engine, SendSettingsRead,
    ::testing::Values(
        SettingsRow{"NoFileSendsByWindows", "", SendMethod::Oknem, true},
        SettingsRow{"WindowsWinOverSmtp", "[Config]\noknem=1\nsmtp=1\n", SendMethod::Oknem, true},
        SettingsRow{"MapiWinsOverSmtp", "[Config]\noknem=0\nmapi=1\nsmtp=1\nidentifikace=0\n",
                    SendMethod::Mapi, false},
        SettingsRow{"SmtpAlone", "[Config]\noknem=0\nsmtp=1\n", SendMethod::Smtp, true},
        SettingsRow{"AllOff", "[Config]\noknem=0\nmapi=0\nsmtp=0\n", SendMethod::None, true}),
    [](const ::testing::TestParamInfo<SettingsRow>& p) { return std::string(p.param.name); });

// A file without the keys gives every delivery the settings its struct
// starts with: a run set up in code is a run of an empty settings file.
TEST(DeliverySettingsRead, MissingKeysGiveTheDefaults) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing file must not throw; every setting keeps its struct default.
    const SendSettings s =
        SendSettings::Read(TIniFile(dir.filePath(QStringLiteral("missing.ini"))));
    EXPECT_TRUE(s.oknem == OknemSettings());
    EXPECT_TRUE(s.mapi == MapiSettings());
    EXPECT_TRUE(s.smtp == SmtpSettings());
    EXPECT_EQ(s.smtp.sender, QStringLiteral("jmeno@domena.example"));
    EXPECT_EQ(s.mapi.commands.Sendmail, QStringLiteral("/usr/sbin/sendmail -i --"));
    EXPECT_EQ(s.smtp.spojeni, 1);
}

TEST(DeliverySettingsRead, EveryKeyReachesItsDelivery) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    testing::WriteBytes(path,
                        "[oknem]\nokna=3\nskryta=0\nkomu=1\nadresa=0\nadresaE=ja@x.cz\n"
                        "[mapi]\nokno=1\npriloha=1\nsendmail=/bin/cat -u\ntimeout=5\n"
                        "[smtp]\nserver=mail.x.cz\nport=587\ntls=1\npipelining=0\ntimeout=30\n"
                        "spojeni=20\nsender=a@x.cz\nodesilateljmeno=Jana\nkomujmeno=1\n"
                        "odhlaseni=mailto:u@x.cz\npokracovat=1\nmaxzprav=5\nzaminutu=-3\n"
                        "priloha=1\novereni=1\nSMTPauth=1\naPOP=1\nlogin=jana\nauth=OAuth2\n"
                        "heslocmd=pass show x\npasswd=abc\nPOPserver=pop.x.cz\nPOPport=995\n"
                        "POPtls=2\n");
    const SendSettings s = SendSettings::Read(TIniFile(path));

    EXPECT_EQ(s.oknem.okna, 3);
    EXPECT_FALSE(s.oknem.skryta);
    EXPECT_TRUE(s.oknem.komu);
    EXPECT_FALSE(s.oknem.adresa);
    EXPECT_EQ(s.oknem.adresaE, QStringLiteral("ja@x.cz"));

    EXPECT_TRUE(s.mapi.okno);
    EXPECT_TRUE(s.mapi.priloha);
    EXPECT_EQ(s.mapi.commands.Sendmail, QStringLiteral("/bin/cat -u"));
    // Compose is not in the file, so it keeps its default.
    EXPECT_EQ(s.mapi.commands.Compose, QStringLiteral("xdg-email"));
    // timeout=5 in [mapi] ends up as 5000 milliseconds.
    EXPECT_EQ(s.mapi.commands.SubmitWaitMs, 5000);
    // komujmeno, odhlaseni and pokracovat are written under [smtp], yet they also reach the mapi
    // settings.
    EXPECT_TRUE(s.mapi.nameInTo);
    EXPECT_EQ(s.mapi.unsubscribe, QStringLiteral("mailto:u@x.cz"));
    EXPECT_TRUE(s.mapi.loop.pokracovat);

    const SmtpSettings& m = s.smtp;
    EXPECT_EQ(m.server, QStringLiteral("mail.x.cz"));
    EXPECT_EQ(m.port, 587);
    // tls=1 maps to StartTls, and POPtls=2 below maps to Implicit.
    EXPECT_EQ(m.tls, TlsMode::StartTls);
    EXPECT_FALSE(m.pipelining);
    EXPECT_EQ(m.timeout, 30);
    // Out of range values are brought into it.
    EXPECT_EQ(m.spojeni, 8);
    EXPECT_EQ(m.loop.zaminutu, 0);
    EXPECT_EQ(m.loop.maxzprav, 5);
    EXPECT_TRUE(m.loop.pokracovat);
    EXPECT_EQ(m.sender, QStringLiteral("a@x.cz"));
    EXPECT_EQ(m.fields.SenderName, QStringLiteral("Jana"));
    EXPECT_TRUE(m.fields.NameInTo);
    EXPECT_EQ(m.fields.Unsubscribe, QStringLiteral("mailto:u@x.cz"));
    EXPECT_TRUE(m.priloha);
    EXPECT_TRUE(m.overeni);
    EXPECT_TRUE(m.smtpAuth);
    EXPECT_TRUE(m.popFirst);
    EXPECT_EQ(m.login, QStringLiteral("jana"));
    // auth=OAuth2 turns on accessToken.
    EXPECT_TRUE(m.accessToken);
    EXPECT_EQ(m.passwordCommand, QStringLiteral("pass show x"));
    EXPECT_EQ(m.storedPassword, QStringLiteral("abc"));
    EXPECT_EQ(m.popServer, QStringLiteral("pop.x.cz"));
    EXPECT_EQ(m.popPort, 995);
    EXPECT_EQ(m.popTls, TlsMode::Implicit);
}

}  // namespace
}  // namespace rozsyl
