// The SMTP delivery over several connections at once, against a server that
// takes several sessions: every recipient sent once, each connection its own
// session with its own login, the run stopping at a refusal on any of them,
// connections the server turns away left out.
#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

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
    QMap<QByteArray, int> seen;
    for (const auto& session : sessions) {
        for (const QByteArray& address : session.delivered) ++seen[address];
    }
    return seen;
}

// A server taking at most `accept` sessions; with `login`, only after AUTH.
SmtpSessionServer::Options Taking(int accept, bool login = false) {
    SmtpSessionServer::Options options;
    options.accept = accept;
    options.auth = login;
    return options;
}

constexpr int kAny = 100;

class SmtpConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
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
        env_.Writer.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
        env_.Writer.TimeZone = QTimeZone(3600);
        env_.Writer.HostName = "client.test";
        env_.Text.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(9, 5, 3)); };
        env_.OnFailure = [this](const QString& why) { failures_.append(why); };
    }

    void UseServer(SmtpSessionServer& server) { ini_->WriteInteger(keys::kPort, server.Start()); }

    bool Send(const test::FakeMailList& list) {
        return Send_SMTP(list, QStringLiteral("Hi %email%"), QStringLiteral("Test"), false, ui_,
                         env_);
    }

    // The rows the delivery reported with `outcome` ("ok", "refused", ...),
    // each row as often as reported.
    QList<int> Rows(const QString& outcome) const {
        QList<int> rows;
        for (const QString& told : ui_.outcomes) {
            const QStringList words = told.split(u' ');
            if (words.value(1) == outcome) rows.append(words[0].toInt());
        }
        return rows;
    }

    QTemporaryDir dir_;
    std::unique_ptr<testing::ScopedEnv> iniEnv_;
    std::unique_ptr<testing::ScopedEnv> dataEnv_;
    std::unique_ptr<TIniFile> ini_;
    SmtpSendEnv env_;
    test::FakeDeliveryUi ui_;
    QStringList failures_;
};

struct SpreadRow {
    const char* name;
    int connections;
    int recipients;
    int uncheckEvery = 0;  // every n-th row unchecked; 0: none
    bool login = false;
    bool pipelining = true;
};
void PrintTo(const SpreadRow& row, std::ostream* out) { *out << row.name; }

class SmtpConnectionsSpread : public SmtpConnectionsTest,
                              public ::testing::WithParamInterface<SpreadRow> {};

TEST_P(SmtpConnectionsSpread, SendsEveryRecipientOnceOverEachSession) {
    const SpreadRow& row = GetParam();
    ini_->WriteInteger(keys::kSpojeni, row.connections);
    ini_->WriteBool(keys::kPipelining, row.pipelining);
    if (row.login) {
        ini_->WriteBool(keys::kOvereni, true);
        ini_->WriteBool(keys::kSmtpAuth, true);
    }
    SmtpSessionServer server(Taking(kAny, row.login));
    UseServer(server);
    test::FakeMailList list;
    QList<int> checked;
    for (int i = 0; i < row.recipients; ++i) {
        const bool on = row.uncheckEvery == 0 || i % row.uncheckEvery != 0;
        list.Add(Address(i), on);
        if (on) checked.append(i);
    }
    const int total = static_cast<int>(checked.size());

    EXPECT_TRUE(Send(list));
    const Sessions sessions = server.Finish();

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
    EXPECT_EQ(accepted, checked);
    QList<int> highlights = ui_.highlights;
    std::sort(highlights.begin(), highlights.end());
    EXPECT_EQ(highlights, checked);
    ASSERT_EQ(ui_.progress.size(), total + 1);
    for (int done = 0; done <= total; ++done) EXPECT_EQ(ui_.progress[done], qMakePair(done, total));
    EXPECT_GT(ui_.processEvents, 0);
}

INSTANTIATE_TEST_SUITE_P(Delivery, SmtpConnectionsSpread,
                         ::testing::Values(SpreadRow{"OneConnection", 1, 12},
                                           SpreadRow{"FourConnectionsFortyRecipients", 4, 40},
                                           SpreadRow{"EightConnectionsThreeRecipients", 8, 3},
                                           SpreadRow{"UncheckedRowsLeftOut", 3, 20, 3},
                                           SpreadRow{"LoginOnEveryConnection", 3, 15, 0, true},
                                           SpreadRow{"WithoutPipelining", 3, 15, 0, false, false},
                                           SpreadRow{"NoCheckedRecipient", 2, 1, 1}),
                         [](const ::testing::TestParamInfo<SpreadRow>& p) {
                             return std::string(p.param.name);
                         });

struct StopRow {
    const char* name;
    QByteArray refused;  // the address the server refuses, if any
    QString badItem;     // row 10 as it stands in the list, if not the usual
    const char* failure;
    const char* outcome;  // what row 10 is reported as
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
    SmtpSessionServer::Options options;
    if (!row.refused.isEmpty()) options.refuse.insert(row.refused, "550 5.1.1 no such user");
    SmtpSessionServer server(options);
    UseServer(server);
    test::FakeMailList list;
    for (int i = 0; i < kRecipients; ++i)
        list.Add(i == kStopRow && !row.badItem.isEmpty() ? row.badItem : Address(i));

    EXPECT_FALSE(Send(list));
    const Sessions sessions = server.Finish();

    EXPECT_EQ(sessions.size(), kConnections);
    for (const auto& session : sessions) EXPECT_TRUE(session.quit);
    // Nobody got a message twice, and what the server took is exactly what
    // the delivery reported as accepted.
    const QMap<QByteArray, int> delivered = Deliveries(sessions);
    for (auto it = delivered.begin(); it != delivered.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    QSet<QByteArray> accepted;
    for (int r : Rows(QStringLiteral("ok"))) accepted.insert(Address(r).toUtf8());
    EXPECT_EQ(accepted, QSet<QByteArray>(delivered.keyBegin(), delivered.keyEnd()));
    // Each row reported at most once; the stopping row as refused.
    QSet<int> told;
    for (const QString& outcome : ui_.outcomes) {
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
    EXPECT_EQ(ui_.progress.last().first, accepted.size());
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QLatin1String(row.failure))) << failures_[0].toStdString();
    EXPECT_EQ(ui_.refusedAddresses.size(), row.addressRefused ? 1 : 0);
    EXPECT_TRUE(ui_.boxes.isEmpty()) << ui_.BoxTexts().join(u'|').toStdString();
}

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

TEST_F(SmtpConnectionsTest, NoConnectionShowsTheConnectionBox) {
    ini_->WriteInteger(keys::kSpojeni, 3);
    SmtpSessionServer server(Taking(0));
    UseServer(server);

    EXPECT_FALSE(Send({{Address(0), true}, {Address(1), true}}));
    server.Finish();

    EXPECT_EQ(server.TurnedAway(), 3);
    EXPECT_EQ(ui_.BoxTexts(), QStringList{ui_.LangString(QStringLiteral("SMTPConnectionError"))});
    EXPECT_TRUE(ui_.outcomes.isEmpty());
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QLatin1String("too many connections")))
        << failures_[0].toStdString();
}

TEST_F(SmtpConnectionsTest, PopLoginOnceBeforeEveryConnection) {
    ScriptedServer pop(
        {"S: +OK ready", "C: USER user", "S: +OK", "C: PASS secret", "S: +OK in", "C: QUIT"});
    ini_->WriteInteger(keys::kPopPort, pop.Start());
    ini_->WriteString(keys::kPopServer, QStringLiteral("127.0.0.1"));
    ini_->WriteBool(keys::kOvereni, true);
    ini_->WriteBool(keys::kAPop, true);
    ini_->WriteBool(keys::kSmtpAuth, true);
    ini_->WriteInteger(keys::kSpojeni, 3);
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

TEST_F(SmtpConnectionsTest, MakersSenderEndsEveryConnectionUnused) {
    ini_->WriteString(keys::kSender, QStringLiteral("jan@rozsyl.example"));
    ini_->WriteInteger(keys::kSpojeni, 3);
    SmtpSessionServer server(Taking(kAny));
    UseServer(server);

    EXPECT_THROW(Send({{Address(0), true}}), EWrongSender);
    const Sessions sessions = server.Finish();

    EXPECT_EQ(sessions.size(), 3);
    for (const auto& session : sessions) {
        EXPECT_TRUE(session.quit);
        EXPECT_TRUE(session.recipients.isEmpty());
    }
    EXPECT_EQ(ui_.BoxTexts(), QStringList{QStringLiteral("Chybný odesílatel!")});
}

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
    EXPECT_EQ(ui_.openDialogs, 0);
}

}  // namespace
}  // namespace rozsyl
