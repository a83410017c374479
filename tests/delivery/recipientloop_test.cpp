// The shared recipient loop without sockets: a fake delivery answers each
// attempt from a table, a fake clock stands in for the pauses, and the rows
// say in what order recipients are tried and how each one ends.
#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "delivery/recipientloop.h"
#include "support/fakedeliveryui.h"

namespace rozsyl {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One table row: how many list rows there are and which are unchecked, the loop settings, each
// row's scripted replies, and what must follow: the rows tried in order, the outcomes reported,
// every pause, and the run's verdict and failure text. The fields are filled by position in the
// rows below, so reordering them changes the meaning of every row.
struct LoopRow {
    const char* name;
    int rows = 4;
    // Indexes added as unchecked, which the loop must skip: unchecked {1, 2} of four rows gives
    // the order {0, 3}.
    QList<int> unchecked;
    RecipientLoopSettings settings;
    // Each row's replies, attempt by attempt; "ok" once they run out.
    // "550 ...", "450 ...": refused or put off; "421 ...": the server ends
    // the session; "unknown": the connection failed after the message.
    QMap<int, QStringList> replies;
    QList<int> order;      // the rows tried, in order
    QStringList outcomes;  // as FakeDeliveryUi records them
    // Every pause in the order it happens: those the loop asks of the wait callback and those Lost
    // returns, merged into one list.
    QList<milliseconds> waits;
    bool succeeded = true;
    // Expected Failure() text; empty when the run succeeds.
    const char* failure = "";
};
// gtest prints only the row's name in failure messages and test listings instead of the raw bytes
// of the struct.
void PrintTo(const LoopRow& row, std::ostream* out) { *out << row.name; }

// Builds settings from the two fields the rows vary; zaminutu is the pace, and
// PaceSpreadsTheStartsEvenly shows 30 giving gaps of 2 s between starts.
RecipientLoopSettings Go(bool pokracovat, int zaminutu = 0) {
    RecipientLoopSettings s;
    s.pokracovat = pokracovat;
    s.zaminutu = zaminutu;
    return s;
}

class Loop : public ::testing::TestWithParam<LoopRow> {};

TEST_P(Loop, TriesRowsInTurn) {
    const LoopRow& p = GetParam();
    test::FakeMailList list;
    for (int i = 0; i < p.rows; ++i)
        list.Add(QStringLiteral("r%1@x.cz").arg(i), !p.unchecked.contains(i));
    RecipientLoopEnv env;
    // The fake clock starts at the epoch and moves only when the wait callback advances it, so
    // paced gaps are measured against exactly the pauses the loop asked for.
    RecipientLoopEnv::Clock::time_point now{};
    env.now = [&now] { return now; };
    RecipientLoop loop(list, p.settings, env);
    QList<milliseconds> waits;
    // Stands in for sleeping: records the pause, moves the fake clock on by it and returns true,
    // meaning the pause ran to its end; LoopStop below returns false to play a stop during a
    // pause.
    const LoopWait wait = [&](milliseconds time) {
        waits.append(time);
        now += time;
        return true;
    };
    // A copy, because takeFirst consumes the replies and the row from GetParam is const.
    QMap<int, QStringList> replies = p.replies;
    QList<int> order;
    while (const std::optional<int> row = loop.Next(wait)) {
        order.append(*row);
        // ASSERT returns from the test body, so a loop that keeps handing out rows fails here
        // instead of running forever.
        ASSERT_LE(order.size(), 50) << "the loop does not end";
        const QString reply =
            replies[*row].isEmpty() ? QStringLiteral("ok") : replies[*row].takeFirst();
        // For "ok" and "unknown" this gives 0, which is why those two strings are matched first;
        // otherwise they would land in the refusal branch.
        const int code = reply.left(3).toInt();
        const QString text = reply.mid(4);
        bool goOn = true;
        if (reply == QLatin1String("ok")) {
            loop.Accepted(*row);
        } else if (reply == QLatin1String("unknown")) {
            loop.Unknown(*row, QStringLiteral("closed"));
            // The message may have arrived, so the row is only marked in doubt; Lost gets -1 and
            // hands no row back. Its pause is logged here rather than through the wait callback:
            // 30 s in MessageInDoubtIsNotSentAgain, where row 1 is not tried again.
            const auto pause = loop.Lost(-1, QStringLiteral("closed"));
            goOn = pause.has_value();
            if (pause) waits.append(*pause);
        } else if (code == 421) {
            // A 421 ends the session, and Lost gets the row so it is handed back:
            // ServerEndingTheSessionGivesTheRowBack tries row 1 twice even without pokracovat. The
            // fake clock is not advanced for this pause.
            const auto pause = loop.Lost(*row, reply);
            goOn = pause.has_value();
            if (pause) waits.append(*pause);
        } else if (code >= 400 && code < 500) {
            // PutOff returns whether the run goes on; without pokracovat a put-off counts as a
            // refusal and ends the run.
            goOn = loop.PutOff(*row, code, text, reply);
        } else {
            goOn = loop.Refused(*row, code, text, reply);
        }
        // A false result from any handler ends the run here and leaves the later rows untried.
        if (!goOn) break;
    }
    test::FakeDeliveryUi ui;
    // Report runs after the loop, so a row that was put off and later accepted is reported once,
    // as accepted.
    loop.Report(ui);
    EXPECT_EQ(order, p.order);
    EXPECT_EQ(ui.outcomes, p.outcomes) << ui.outcomes.join(u'|').toStdString();
    EXPECT_EQ(waits, p.waits);
    EXPECT_EQ(loop.Succeeded(), p.succeeded);
    EXPECT_EQ(loop.Failure(), QLatin1String(p.failure));
    // The count shown is that of the accepted rows.
    const int accepted = static_cast<int>(ui.outcomes.filter(QStringLiteral(" ok")).size());
    ASSERT_FALSE(ui.progress.isEmpty());
    // The last progress pair must be the number of accepted rows against Total(); in
    // CheckedRowsInListOrder two rows are accepted.
    EXPECT_EQ(ui.progress.last(), qMakePair(accepted, loop.Total()));
}

// The outcomes when all four rows are accepted at the first try.
const QStringList kAllOk = {QStringLiteral("0 ok"), QStringLiteral("1 ok"), QStringLiteral("2 ok"),
                            QStringLiteral("3 ok")};

// Put-offs wait 60, 120 and 240 s before the second, third and fourth tries, and the fourth
// put-off becomes a refusal. Lost sessions wait 30, 60 and 120 s, and the fourth ends the run with
// no outcome for the row. A pace of 30 a minute spaces four starts 2 s apart, three waits in all.
// The last lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Delivery, Loop,
    ::testing::Values(
        LoopRow{"CheckedRowsInListOrder",
                4,
                {1, 2},
                Go(false),
                {},
                {0, 3},
                {QStringLiteral("0 ok"), QStringLiteral("3 ok")},
                {},
                true,
                ""},
        LoopRow{"RefusalEndsTheRunWhenNotGoingOn",
                4,
                {},
                Go(false),
                {{1, {QStringLiteral("550 no such user")}}},
                {0, 1},
                {QStringLiteral("0 ok"), QStringLiteral("1 refused 550 no such user")},
                {},
                false,
                "550 no such user"},
        LoopRow{"RefusalIsRecordedAndTheRunGoesOn",
                4,
                {},
                Go(true),
                {{1, {QStringLiteral("550 no such user")}}},
                {0, 1, 2, 3},
                {QStringLiteral("0 ok"), QStringLiteral("1 refused 550 no such user"),
                 QStringLiteral("2 ok"), QStringLiteral("3 ok")},
                {},
                false,
                "550 no such user"},
        LoopRow{"PutOffWithoutGoingOnIsARefusal",
                4,
                {},
                Go(false),
                {{0, {QStringLiteral("450 greylisted")}}},
                {0},
                {QStringLiteral("0 refused 450 greylisted")},
                {},
                false,
                "450 greylisted"},
        LoopRow{"PutOffIsTriedAgainAfterTheOthers",
                4,
                {},
                Go(true),
                {{1, {QStringLiteral("450 greylisted")}}},
                {0, 1, 2, 3, 1},
                {QStringLiteral("0 ok"), QStringLiteral("2 ok"), QStringLiteral("3 ok"),
                 QStringLiteral("1 ok")},
                {seconds(60)},
                true,
                ""},
        LoopRow{"PutOffFourTimesIsRefusedAfterGrowingPauses",
                2,
                {},
                Go(true),
                {{0,
                  {QStringLiteral("450 a"), QStringLiteral("451 b"), QStringLiteral("452 c"),
                   QStringLiteral("453 d")}}},
                {0, 1, 0, 0, 0},
                {QStringLiteral("1 ok"), QStringLiteral("0 refused 453 d")},
                {seconds(60), seconds(120), seconds(240)},
                false,
                "453 d"},
        LoopRow{"ServerEndingTheSessionGivesTheRowBack",
                3,
                {},
                Go(false),
                {{1, {QStringLiteral("421 too many messages")}}},
                {0, 1, 1, 2},
                {QStringLiteral("0 ok"), QStringLiteral("1 ok"), QStringLiteral("2 ok")},
                {seconds(30)},
                true,
                ""},
        LoopRow{"FourthLostSessionEndsTheRun",
                2,
                {},
                Go(true),
                {{0,
                  {QStringLiteral("421 a"), QStringLiteral("421 b"), QStringLiteral("421 c"),
                   QStringLiteral("421 d")}}},
                {0, 0, 0, 0},
                {},
                {seconds(30), seconds(60), seconds(120)},
                false,
                "421 d"},
        LoopRow{"MessageInDoubtIsNotSentAgain",
                3,
                {},
                Go(false),
                {{1, {QStringLiteral("unknown")}}},
                {0, 1, 2},
                {QStringLiteral("0 ok"), QStringLiteral("1 unknown"), QStringLiteral("2 ok")},
                {seconds(30)},
                false,
                "closed"},
        LoopRow{"PaceSpreadsTheStartsEvenly",
                4,
                {},
                Go(false, 30),
                {},
                {0, 1, 2, 3},
                kAllOk,
                {seconds(2), seconds(2), seconds(2)},
                true,
                ""}),
    [](const ::testing::TestParamInfo<LoopRow>& p) { return std::string(p.param.name); });

// A stop after an accepted row: Next and NextNow both return nothing, and a stop does not count as
// a failure, so Succeeded stays true.
TEST(LoopStop, GivesNoRowOnceAskedAndKeepsTheRunSucceeded) {
    test::FakeMailList list{{QStringLiteral("a@x.cz")}, {QStringLiteral("b@x.cz")}};
    RecipientLoop loop(list, Go(false));
    // This wait never blocks, so the test runs with no real pause.
    const LoopWait wait = [](milliseconds) { return true; };
    ASSERT_EQ(loop.Next(wait), 0);
    loop.Accepted(0);
    loop.RequestStop();
    EXPECT_EQ(loop.Next(wait), std::nullopt);
    EXPECT_EQ(loop.NextNow(), std::nullopt);
    EXPECT_TRUE(loop.Succeeded());
}

TEST(LoopStop, StopDuringAPauseLeavesTheRowNotTried) {
    test::FakeMailList list{{QStringLiteral("a@x.cz")}, {QStringLiteral("b@x.cz")}};
    // A pace of one a minute means the second Next must pause before it hands out row 1.
    RecipientLoop loop(list, Go(false, 1));
    ASSERT_EQ(loop.Next([](milliseconds) { return true; }), 0);
    loop.Accepted(0);
    // The pace makes the second wait; the user stops meanwhile.
    EXPECT_EQ(loop.Next([](milliseconds) { return false; }), std::nullopt);
    // The stop came during the pause, so row 1 was never handed out and Report lists only row 0.
    EXPECT_TRUE(loop.Ended());
    test::FakeDeliveryUi ui;
    loop.Report(ui);
    EXPECT_EQ(ui.outcomes, QStringList{QStringLiteral("0 ok")});
}

// Several connections take rows at once: each row goes out once.
TEST(LoopThreads, EveryRowIsGivenOutOnce) {
    test::FakeMailList list;
    // Many rows make overlapping calls from the threads likely.
    constexpr int kRows = 2000;
    for (int i = 0; i < kRows; ++i) list.Add(QStringLiteral("r%1@x.cz").arg(i));
    RecipientLoop loop(list, Go(true));
    std::mutex mutex;
    QList<int> taken;
    std::vector<std::thread> threads;
    // Four threads share one loop and call it with no outside lock; each has its own wait lambda,
    // which never blocks.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            const LoopWait wait = [](milliseconds) { return true; };
            while (const std::optional<int> row = loop.Next(wait)) {
                loop.Accepted(*row);
                // Only taken needs the mutex; the calls on the loop above are what the test
                // exercises from all threads.
                const std::lock_guard lock(mutex);
                taken.append(*row);
            }
        });
    for (std::thread& thread : threads) thread.join();
    // The count shows that no row was lost; a set of the same size shows that none was handed out
    // twice.
    EXPECT_EQ(taken.size(), kRows);
    EXPECT_EQ(QSet<int>(taken.begin(), taken.end()).size(), kRows);
    EXPECT_TRUE(loop.Succeeded());
}

}  // namespace
}  // namespace rozsyl
