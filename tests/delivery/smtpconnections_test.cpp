// The SMTP delivery over several connections at once, against a server that
// takes several sessions: every recipient sent once, each connection its own
// session with its own login, the run stopping at a refusal on any of them,
// connections the server turns away left out.
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <memory>
#include <ostream>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "config/testenv.h"
#include "delivery/smtp.h"
#include "support/fakedeliveryui.h"
#include "support/scriptedserver.h"
#include "support/sessionserver.h"

namespace rozsyl {
namespace {

using Sessions = QList<SmtpSessionServer::Session>;

QString Address(int i) { return QStringLiteral("r%1@x.cz").arg(i); }

// How often each address arrived, over all sessions.
QMap<QByteArray, int> Deliveries(const Sessions& sessions) {
    // An address delivered on two connections counts 2, which is how duplicates show up, and an
    // address never delivered is absent rather than 0, so comparing with a map of 1s checks "each
    // once" and "nobody extra" at the same time.
    QMap<QByteArray, int> seen;
    for (const auto& session : sessions) {
        for (const QByteArray& address : session.delivered) ++seen[address];
    }
    return seen;
}

// A server taking at most `accept` sessions; with `login`, only after AUTH.
SmtpSessionServer::Options Taking(int accept, bool login = false) {
    // Only the session cap and the AUTH demand are set here; callers set endAfter, refuse and
    // putOff on the returned options before building the server.
    SmtpSessionServer::Options options;
    options.accept = accept;
    options.auth = login;
    return options;
}

// A session cap far above the connection counts used here, so that the server turns no connection
// away.
constexpr int kAny = 100;

class SmtpConnectionsTest : public ::testing::Test {
protected:
    // Both variables point into the temporary directory, so the run's ini and data files live
    // there; settings are read only inside Send, so each test writes its own keys before calling
    // it.
    void SetUp() override {
        // Stops the test when the temporary directory can't be made, since every path below is
        // built from it.
        ASSERT_TRUE(dir_.isValid());
        iniEnv_ = std::make_unique<testing::ScopedEnv>("ROZSYL_INI",
                                                       dir_.filePath(QStringLiteral("rozsyl.ini")));
        dataEnv_ = std::make_unique<testing::ScopedEnv>("XDG_DATA_HOME", dir_.path());
        ini_ = std::make_unique<TIniFile>(dir_.filePath(QStringLiteral("rozsyl.ini")));
        ini_->WriteString(keys::kServer, QStringLiteral("127.0.0.1"));
        ini_->WriteString(keys::kSender, QStringLiteral("sender@firma.cz"));
        ini_->WriteInteger(keys::kTimeout, 5);
        ini_->WriteString(keys::kPasswd, QStringLiteral("736563726574"));  // "secret"
        ini_->WriteString(keys::kLogin, QStringLiteral("user"));
        // Fixed clocks keep the generated headers the same on every run; the writer's clock is in
        // UTC and is shown with a fixed offset of 3600 seconds.
        env_.Writer.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
        env_.Writer.TimeZone = QTimeZone(3600);
        env_.Writer.HostName = "client.test";
        env_.Text.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(9, 5, 3)); };
        // Each reason the run gives for stopping is kept, and the tests expect none after a
        // success and exactly one after a failure.
        env_.OnFailure = [this](const QString& why) { failures_.append(why); };
        // The pauses of a run, short.
        env_.Loop.retryPauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                                 std::chrono::milliseconds(40)};
        env_.Loop.reconnectPauses = {std::chrono::milliseconds(10), std::chrono::milliseconds(20),
                                     std::chrono::milliseconds(40)};
    }

    // Start returns the port the server listens on, and writing it under kPort makes the delivery
    // connect to this server; call it before Send.
    void UseServer(SmtpSessionServer& server) { ini_->WriteInteger(keys::kPort, server.Start()); }

    // The body "Hi %email%" lets the tests check that every message names its own recipient (see
    // the "\nHi " check below).
    bool Send(const test::FakeMailList& list) {
        return Send_SMTP(list, QStringLiteral("Hi %email%"), QStringLiteral("Test"), false,
                         SmtpSettings::Read(TIniFile()), ui_, env_);
    }

    // The rows the delivery reported with `outcome` ("ok", "refused", ...),
    // each row as often as reported.
    QList<int> Rows(const QString& outcome) const {
        // Each outcome is read as "<row> <outcome> ...": "10 refused 550 5.1.1 no such user"
        // counts as row 10 under "refused"; value(1) keeps a one-word entry from being indexed out
        // of range.
        QList<int> rows;
        for (const QString& told : ui_.outcomes) {
            const QStringList words = told.split(u' ');
            if (words.value(1) == outcome) rows.append(words[0].toInt());
        }
        return rows;
    }

    // Declared first, so it is built before, and destroyed after, the members that use its paths,
    // since members are destroyed in reverse order.
    QTemporaryDir dir_;
    // Created in SetUp, once dir_ exists, which is why they are held by pointer.
    std::unique_ptr<testing::ScopedEnv> iniEnv_;
    std::unique_ptr<testing::ScopedEnv> dataEnv_;
    std::unique_ptr<TIniFile> ini_;
    SmtpSendEnv env_;
    test::FakeDeliveryUi ui_;
    QStringList failures_;
};

// One case of the spread test: how many connections, how many rows, which rows are unchecked, and
// whether login and pipelining are on.
struct SpreadRow {
    const char* name;
    int connections;
    int recipients;
    int uncheckEvery = 0;  // every n-th row unchecked; 0: none
    bool login = false;
    bool pipelining = true;
};
// Makes gtest print the case's name rather than the struct's raw bytes.
void PrintTo(const SpreadRow& row, std::ostream* out) { *out << row.name; }

class SmtpConnectionsSpread : public SmtpConnectionsTest,
                              public ::testing::WithParamInterface<SpreadRow> {};

TEST_P(SmtpConnectionsSpread, SendsEveryRecipientOnceOverEachSession) {
    const SpreadRow& row = GetParam();
    // The number of connections, which is also the number of sessions the server must see.
    ini_->WriteInteger(keys::kSpojeni, row.connections);
    ini_->WriteBool(keys::kPipelining, row.pipelining);
    if (row.login) {
        ini_->WriteBool(keys::kOvereni, true);
        ini_->WriteBool(keys::kSmtpAuth, true);
    }
    // The server demands AUTH only in the login cases, so a session without login would show up as
    // unauthenticated.
    SmtpSessionServer server(Taking(kAny, row.login));
    UseServer(server);
    test::FakeMailList list;
    QList<int> checked;
    for (int i = 0; i < row.recipients; ++i) {
        // Row i is left unchecked when i % n == 0: with n = 3 over 20 rows, rows 0, 3, ..., 18
        // (seven of them) are left out, leaving 13; with n = 1 every row is left out.
        const bool on = row.uncheckEvery == 0 || i % row.uncheckEvery != 0;
        list.Add(Address(i), on);
        if (on) checked.append(i);
    }
    const int total = static_cast<int>(checked.size());

    // The run counts as a success even when no row is checked.
    EXPECT_TRUE(Send(list));
    // Called after Send, so the sessions it returns are all finished.
    const Sessions sessions = server.Finish();

    // Every configured connection opens a session, even when there are fewer recipients than
    // connections, so some sessions deliver nothing.
    EXPECT_EQ(sessions.size(), row.connections);
    QMap<QByteArray, int> expected;
    for (int i : checked) expected[Address(i).toUtf8()] = 1;
    EXPECT_EQ(Deliveries(sessions), expected);
    for (const auto& session : sessions) {
        EXPECT_TRUE(session.quit);
        EXPECT_EQ(session.authenticated, row.login);
        // Each message carries its own recipient in the text too.
        ASSERT_EQ(session.messages.size(), session.delivered.size());
        for (qsizetype k = 0; k < session.messages.size(); ++k) {
            EXPECT_TRUE(session.messages[k].contains("To: " + session.delivered[k] + "\n"));
            EXPECT_TRUE(session.messages[k].contains("\nHi " + session.delivered[k] + "\n"))
                << session.messages[k].toStdString();
        }
    }
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
    EXPECT_TRUE(failures_.isEmpty()) << failures_.join(u'|').toStdString();
    // Every checked row accepted and highlighted once, the count going up by
    // one each time.
    QList<int> accepted = Rows(QStringLiteral("ok"));
    std::sort(accepted.begin(), accepted.end());
    // Sorted because connections run side by side, so the order of reports across sessions is not
    // fixed.
    EXPECT_EQ(accepted, checked);
    QList<int> highlights = ui_.highlights;
    std::sort(highlights.begin(), highlights.end());
    EXPECT_EQ(highlights, checked);
    // Progress starts at (0, total) and gains one pair per accepted recipient: 13 checked rows
    // give (0, 13) through (13, 13), 14 pairs; with no checked row there is just (0, 0).
    ASSERT_EQ(ui_.progress.size(), total + 1);
    for (int done = 0; done <= total; ++done) EXPECT_EQ(ui_.progress[done], qMakePair(done, total));
    // The run must let the UI process events while it works.
    EXPECT_GT(ui_.processEvents, 0);
}

// "EightConnectionsThreeRecipients" has more connections than rows; in "NoCheckedRecipient",
// uncheckEvery 1 unchecks the only row.
INSTANTIATE_TEST_SUITE_P(Delivery, SmtpConnectionsSpread,
                         ::testing::Values(SpreadRow{"OneConnection", 1, 12},
                                           SpreadRow{"FourConnectionsFortyRecipients", 4, 40},
                                           SpreadRow{"EightConnectionsThreeRecipients", 8, 3},
                                           SpreadRow{"UncheckedRowsLeftOut", 3, 20, 3},
                                           SpreadRow{"LoginOnEveryConnection", 3, 15, 0, true},
                                           SpreadRow{"WithoutPipelining", 3, 15, 0, false, false},
                                           SpreadRow{"NoCheckedRecipient", 2, 1, 1}),
                         [](const ::testing::TestParamInfo<SpreadRow>& p) {
                             // The case's name becomes the test's name suffix, so names must be
                             // unique and use only letters, digits or underscores.
                             return std::string(p.param.name);
                         });

// Past refusals and within the server's limits, over one connection and
// over several: who gets the message (each once), who is refused, how many
// sessions the server saw.
struct LimitRow {
    // Fields follow the aggregate order the instances below use positionally: name, connections,
    // recipients, pokracovat, maxzprav, endAfter, refused, putOff, login, delivered, refusedRows,
    // sessions, result.
    const char* name;
    int connections = 1;
    int recipients = 5;
    // Written under kPokracovat; in the cases below, with it on the run goes past a refused row
    // yet Send still returns false.
    bool pokracovat = false;
    // Written under kMaxZprav; when above 0, no session may deliver more than this many.
    int maxzprav = 0;
    int endAfter = 0;       // the server's 421 after this many messages
    QList<int> refused;     // rows the server refuses (550)
    QMap<int, int> putOff;  // row -> how many 450 replies first
    bool login = false;
    QList<int> delivered;    // rows the server takes, in any order
    QList<int> refusedRows;  // rows told refused
    int sessions = 1;        // sessions the server saw; -1: at least `connections`
    bool result = true;
};
void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class SmtpLimits : public SmtpConnectionsTest, public ::testing::WithParamInterface<LimitRow> {};

TEST_P(SmtpLimits, EveryRecipientAtMostOnce) {
    const LimitRow& row = GetParam();
    ini_->WriteInteger(keys::kSpojeni, row.connections);
    ini_->WriteBool(keys::kPokracovat, row.pokracovat);
    ini_->WriteInteger(keys::kMaxZprav, row.maxzprav);
    if (row.login) {
        ini_->WriteBool(keys::kOvereni, true);
        ini_->WriteBool(keys::kSmtpAuth, true);
    }
    SmtpSessionServer::Options options = Taking(kAny, row.login);
    options.endAfter = row.endAfter;
    // Refusals are keyed by the address bytes the server sees, each with the same 550 reply.
    for (int i : row.refused) options.refuse.insert(Address(i).toUtf8(), "550 5.1.1 no such user");
    for (auto it = row.putOff.begin(); it != row.putOff.end(); ++it)
        options.putOff.insert(Address(it.key()).toUtf8(), it.value());
    SmtpSessionServer server(options);
    UseServer(server);
    test::FakeMailList list;
    // Every row is added checked.
    for (int i = 0; i < row.recipients; ++i) list.Add(Address(i));

    EXPECT_EQ(Send(list), row.result);
    const Sessions sessions = server.Finish();

    // A value of -1 asks for strictly more sessions than connections, that is, at least one new
    // connection during the run.
    if (row.sessions >= 0) {
        EXPECT_EQ(sessions.size(), row.sessions);
    } else {
        EXPECT_GT(sessions.size(), row.connections);
    }
    QMap<QByteArray, int> expected;
    for (int i : row.delivered) expected[Address(i).toUtf8()] = 1;
    EXPECT_EQ(Deliveries(sessions), expected);
    for (const auto& session : sessions) {
        EXPECT_EQ(session.authenticated, row.login);
        if (row.maxzprav > 0) {
            EXPECT_LE(session.delivered.size(), row.maxzprav);
        }
    }
    QList<int> accepted = Rows(QStringLiteral("ok"));
    std::sort(accepted.begin(), accepted.end());
    QList<int> delivered = row.delivered;
    std::sort(delivered.begin(), delivered.end());
    EXPECT_EQ(accepted, delivered);
    QList<int> refused = Rows(QStringLiteral("refused"));
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, row.refusedRows);
    // None of these cases may leave a row with an unknown outcome.
    EXPECT_TRUE(Rows(QStringLiteral("unknown")).isEmpty());
    // The count shown is that of the accepted recipients.
    ASSERT_FALSE(ui_.progress.isEmpty());
    // The last progress pair is (delivered, all rows); "RefusalStopsTheRun" ends at (2, 5).
    EXPECT_EQ(ui_.progress.last(), qMakePair(static_cast<int>(delivered.size()), row.recipients));
    // One reason exactly when Send fails, none when it succeeds.
    EXPECT_EQ(failures_.size(), row.result ? 0 : 1) << failures_.join(u'|').toStdString();
}

// Rows 0 to n-1 without the excluded ones: Upto(5, {2}) gives {0, 1, 3, 4}.
QList<int> Upto(int n, QList<int> without = {}) {
    QList<int> rows;
    for (int i = 0; i < n; ++i)
        if (!without.contains(i)) rows.append(i);
    return rows;
}

// Some traced cases: in "RefusalStopsTheRun" row 2 is refused, so rows 0 and 1 are delivered and
// rows 3 and 4 are never tried; "ServerEndingTheSession..." gets 421 after 5 messages and a second
// session takes the other 3; "MaxzpravThreeOverTen" needs sessions of 3 + 3 + 3 + 1, four in all;
// in "PutOffTooOftenIsRefused" row 1 is put off nine times and ends up refused.
INSTANTIATE_TEST_SUITE_P(
    Delivery, SmtpLimits,
    ::testing::Values(
        LimitRow{"RefusalStopsTheRun", 1, 5, false, 0, 0, {2}, {}, false, {0, 1}, {2}, 1, false},
        LimitRow{"RefusalIsPassedWithPokracovat",
                 1,
                 5,
                 true,
                 0,
                 0,
                 {2},
                 {},
                 false,
                 Upto(5, {2}),
                 {2},
                 1,
                 false},
        LimitRow{"PutOffIsTriedAgainAfterTheOthers",
                 1,
                 5,
                 true,
                 0,
                 0,
                 {},
                 {{1, 2}},
                 false,
                 Upto(5),
                 {},
                 1,
                 true},
        LimitRow{"PutOffTooOftenIsRefused",
                 1,
                 3,
                 true,
                 0,
                 0,
                 {},
                 {{1, 9}},
                 false,
                 {0, 2},
                 {1},
                 1,
                 false},
        LimitRow{"ServerEndingTheSessionIsConnectedAgain",
                 1,
                 8,
                 false,
                 0,
                 5,
                 {},
                 {},
                 false,
                 Upto(8),
                 {},
                 2,
                 true},
        LimitRow{"MaxzpravThreeOverTen", 1, 10, false, 3, 0, {}, {}, false, Upto(10), {}, 4, true},
        LimitRow{"MaxzpravLogsInOnEveryConnection",
                 1,
                 7,
                 false,
                 3,
                 0,
                 {},
                 {},
                 true,
                 Upto(7),
                 {},
                 3,
                 true},
        LimitRow{"SeveralConnectionsPastARefusal",
                 3,
                 12,
                 true,
                 0,
                 0,
                 {5},
                 {},
                 false,
                 Upto(12, {5}),
                 {5},
                 3,
                 false},
        LimitRow{"SeveralConnectionsConnectedAgain",
                 2,
                 12,
                 false,
                 0,
                 4,
                 {},
                 {},
                 false,
                 Upto(12),
                 {},
                 -1,
                 true},
        LimitRow{
            "SeveralConnectionsMaxzprav", 2, 8, false, 2, 0, {}, {}, false, Upto(8), {}, -1, true}),
    [](const ::testing::TestParamInfo<LimitRow>& p) { return std::string(p.param.name); });

// A server that keeps turning the connection away: three new connections,
// then the run ends with the server's own 421 text as the reason, the
// recipient not yet accepted left not tried.
TEST_F(SmtpConnectionsTest, ReconnectsUsedUpEndTheRunWithTheServersReply) {
    // One session is allowed and it ends after one message, so row 0 is accepted, row 1 is never
    // reported, and every later connection is turned away.
    SmtpSessionServer::Options options = Taking(1);
    options.endAfter = 1;
    SmtpSessionServer server(options);
    UseServer(server);

    // The list is built from {address, checked} pairs.
    EXPECT_FALSE(Send({{Address(0), true}, {Address(1), true}}));
    // Only the turned-away count matters here, so the sessions are dropped.
    server.Finish();
    EXPECT_EQ(server.TurnedAway(), 3);
    EXPECT_EQ(ui_.outcomes, QStringList{QStringLiteral("0 ok")});
    ASSERT_EQ(failures_.size(), 1);
    // The reason is the server's own 421 reply, not a generic text.
    EXPECT_TRUE(failures_[0].startsWith(QLatin1String("421 too many connections")))
        << failures_[0].toStdString();
}

struct StopRow {
    const char* name;
    QByteArray refused;  // the address the server refuses, if any
    QString badItem;     // row 10 as it stands in the list, if not the usual
    const char* failure;
    const char* outcome;  // what row 10 is reported as
    // Whether the UI's list of refused addresses gets one entry.
    bool addressRefused = false;
};
void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

class SmtpConnectionsStop : public SmtpConnectionsTest,
                            public ::testing::WithParamInterface<StopRow> {};

TEST_P(SmtpConnectionsStop, EndsEverySessionAndSendsNobodyTwice) {
    const StopRow& row = GetParam();
    constexpr int kRecipients = 30;
    constexpr int kConnections = 3;
    constexpr int kStopRow = 10;
    ini_->WriteInteger(keys::kSpojeni, kConnections);
    // Plain options without Taking; only the refusal below, if any, is added.
    SmtpSessionServer::Options options;
    if (!row.refused.isEmpty()) options.refuse.insert(row.refused, "550 5.1.1 no such user");
    SmtpSessionServer server(options);
    UseServer(server);
    test::FakeMailList list;
    for (int i = 0; i < kRecipients; ++i)
        list.Add(i == kStopRow && !row.badItem.isEmpty() ? row.badItem : Address(i));

    EXPECT_FALSE(Send(list));
    const Sessions sessions = server.Finish();

    // All three connections opened a session and each ended with QUIT, even though the run stopped
    // early.
    EXPECT_EQ(sessions.size(), kConnections);
    for (const auto& session : sessions) EXPECT_TRUE(session.quit);
    // Nobody got a message twice, and what the server took is exactly what
    // the delivery reported as accepted.
    const QMap<QByteArray, int> delivered = Deliveries(sessions);
    for (auto it = delivered.begin(); it != delivered.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    QSet<QByteArray> accepted;
    for (int r : Rows(QStringLiteral("ok"))) accepted.insert(Address(r).toUtf8());
    // What the server took and the rows reported "ok" are compared as sets of addresses, built
    // from the map's keys.
    EXPECT_EQ(accepted, QSet<QByteArray>(delivered.keyBegin(), delivered.keyEnd()));
    // Each row reported at most once; the stopping row as refused.
    QSet<int> told;
    for (const QString& outcome : ui_.outcomes) {
        // The row is the first space-separated word of the outcome.
        const int r = outcome.section(u' ', 0, 0).toInt();
        EXPECT_FALSE(told.contains(r)) << outcome.toStdString();
        told.insert(r);
        if (r == kStopRow) {
            EXPECT_TRUE(outcome.startsWith(QLatin1String(row.outcome))) << outcome.toStdString();
        }
    }
    EXPECT_TRUE(told.contains(kStopRow));
    // Row 10 is the eleventh taken; when it stops the run, each connection
    // holds at most two more (the one under way and the one announced).
    EXPECT_LE(ui_.outcomes.size(), kStopRow + 1 + 2 * kConnections);
    // Progress ends at the number of recipients actually accepted.
    EXPECT_EQ(ui_.progress.last().first, accepted.size());
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QLatin1String(row.failure))) << failures_[0].toStdString();
    // Only the case with the line break in the address adds to this list.
    EXPECT_EQ(ui_.refusedAddresses.size(), row.addressRefused ? 1 : 0);
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
}

// In the second case the server refuses nobody, so the refusal of row 10, which carries CR LF and
// a second RCPT command, comes from the delivery itself.
INSTANTIATE_TEST_SUITE_P(Delivery, SmtpConnectionsStop,
                         ::testing::Values(StopRow{"RecipientRefused",
                                                   "r10@x.cz",
                                                   {},
                                                   "550 5.1.1 no such user",
                                                   "10 refused 550 5.1.1 no such user"},
                                           StopRow{"AddressWithLineBreakRefused",
                                                   {},
                                                   QStringLiteral("r10@x.cz\r\nRCPT TO:<e@x.cz>"),
                                                   "control character",
                                                   "10 refused 0 ",
                                                   true}),
                         [](const ::testing::TestParamInfo<StopRow>& p) {
                             return std::string(p.param.name);
                         });

// Four connections are asked for, but the server takes two: the other two are turned away and the
// ten rows go over the two sessions, each once, with no box and a full count.
TEST_F(SmtpConnectionsTest, ConnectionsTheServerTurnsAwayAreLeftOut) {
    ini_->WriteInteger(keys::kSpojeni, 4);
    SmtpSessionServer server(Taking(2));
    UseServer(server);
    test::FakeMailList list;
    for (int i = 0; i < 10; ++i) list.Add(Address(i));

    EXPECT_TRUE(Send(list));
    const Sessions sessions = server.Finish();

    EXPECT_EQ(sessions.size(), 2);
    EXPECT_EQ(server.TurnedAway(), 2);
    EXPECT_EQ(Deliveries(sessions).size(), 10);
    for (int count : Deliveries(sessions)) EXPECT_EQ(count, 1);
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(ui_.progress.last(), qMakePair(10, 10));
}

// No connection is taken, so all three are turned away: one connection-error box, no row reported,
// and one reason that names the server's refusal.
TEST_F(SmtpConnectionsTest, NoConnectionShowsTheConnectionBox) {
    ini_->WriteInteger(keys::kSpojeni, 3);
    SmtpSessionServer server(Taking(0));
    UseServer(server);

    EXPECT_FALSE(Send({{Address(0), true}, {Address(1), true}}));
    server.Finish();

    EXPECT_EQ(server.TurnedAway(), 3);
    // Exactly one box, whose text comes from the "SMTPConnectionError" language entry.
    EXPECT_EQ(ui_.BoxTexts(), QStringList{ui_.LangString(QStringLiteral("SMTPConnectionError"))});
    EXPECT_TRUE(ui_.outcomes.isEmpty());
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QLatin1String("too many connections")))
        << failures_[0].toStdString();
}

TEST_F(SmtpConnectionsTest, PopLoginOnceBeforeEveryConnection) {
    // The POP script holds a single USER/PASS login followed by QUIT; Finish returning true means
    // the client followed it.
    ScriptedServer pop(
        {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret", "S: +OK in", "C: QUIT"});
    ini_->WriteInteger(keys::kPopPort, pop.Start());
    ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kAPop, true);
    ini_->WriteBool(keys::kSmtpAuth, true);
    ini_->WriteInteger(keys::kSpojeni, 3);
    // The SMTP server demands AUTH, and each of the three sessions must have passed it.
    SmtpSessionServer server(Taking(kAny, true));
    UseServer(server);
    test::FakeMailList list;
    for (int i = 0; i < 6; ++i) list.Add(Address(i));

    EXPECT_TRUE(Send(list));
    EXPECT_TRUE(pop.Finish()) << pop.Transcript();
    const Sessions sessions = server.Finish();
    EXPECT_EQ(sessions.size(), 3);
    for (const auto& session : sessions) EXPECT_TRUE(session.authenticated);
    EXPECT_EQ(Deliveries(sessions).size(), 6);
}

// With a sender address the delivery rejects, Send throws EWrongSender after the connections are
// opened; all three end with QUIT and never name a recipient.
TEST_F(SmtpConnectionsTest, MakersSenderEndsEveryConnectionUnused) {
    ini_->WriteString(keys::kSender, QStringLiteral("jan@rozsyl.example"));
    ini_->WriteInteger(keys::kSpojeni, 3);
    SmtpSessionServer server(Taking(kAny));
    UseServer(server);

    // The exception leaves Send; it is not turned into a false return.
    EXPECT_THROW(Send({{Address(0), true}}), EWrongSender);
    const Sessions sessions = server.Finish();

    EXPECT_EQ(sessions.size(), 3);
    for (const auto& session : sessions) {
        EXPECT_TRUE(session.quit);
        EXPECT_TRUE(session.recipients.isEmpty());
    }
    EXPECT_EQ(ui_.BoxTexts(), QStringList{QStringLiteral("Chybný odesílatel!")});
}

// The file is offered through the UI's attachment list, and every message on both connections must
// carry its file name and its content.
TEST_F(SmtpConnectionsTest, AttachmentGoesWithTheMessageOfEveryConnection) {
    const QString file = dir_.filePath(QStringLiteral("one.txt"));
    testing::WriteBytes(file, "jedna\n");
    ui_.attachmentFiles = {file};
    ini_->WriteInteger(keys::kSpojeni, 2);
    SmtpSessionServer server(Taking(kAny));
    UseServer(server);
    test::FakeMailList list;
    for (int i = 0; i < 4; ++i) list.Add(Address(i));

    EXPECT_TRUE(Send(list));
    const Sessions sessions = server.Finish();
    EXPECT_EQ(Deliveries(sessions).size(), 4);
    for (const auto& session : sessions) {
        for (const QByteArray& text : session.messages) {
            EXPECT_TRUE(text.contains("filename=\"one.txt\"")) << text.toStdString();
            EXPECT_TRUE(text.contains("amVkbmEK")) << text.toStdString();
        }
    }
    // Picking the attachment opens no file dialog.
    EXPECT_EQ(ui_.openDialogs, 0);
}

}  // namespace
}  // namespace rozsyl
