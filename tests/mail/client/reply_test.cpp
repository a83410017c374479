// Reply reading and judging: a table of tiny inputs, each named for the rule
// it shows.
#include <gtest/gtest.h>

#include <ostream>

#include <QByteArray>
#include <QList>

#include "mail/mailerrors.h"
#include "mail/serverreply.h"
#include "platform/connection.h"

namespace rozsyl {
namespace {

// One ReadReply case: the lines a connection would give, the parsed code, the code as text, the
// text lines, and how many input lines must remain after the reply ends.
struct ReplyRow {
    const char* name;
    QList<QByteArray> lines;  // what the connection gives
    int code;
    // The leading word of the first line as read, even when it is not decimal, e.g. "+OK" or
    // "-ERR".
    QByteArray codeText;
    QList<QByteArray> text;
    // Shows that ReadReply stops at the end of the reply and leaves the following line unread,
    // e.g. 1 when a "next" line follows.
    int linesLeft;  // lines not consumed by the reply
};

// Rows print as their names in test listings.
void PrintTo(const ReplyRow& row, std::ostream* out) { *out << row.name; }

class ReadReplyTable : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(ReadReplyTable, ReadsTheReplyAndNoMore) {
    const ReplyRow& row = GetParam();
    QList<QByteArray> lines = row.lines;
    // The source hands out the row's lines one at a time, and ReadReply pulls from it until the
    // reply ends.
    const TServerReply reply = ReadReply([&lines]() -> QByteArray {
        // Running out of lines acts like the server closing, so a row whose reply never ended
        // would fail with EConnectionError.
        if (lines.isEmpty()) {
            throw EConnectionError(ConnectionFailure::Closed,
                                   QStringLiteral("Connection closed by the server."));
        }
        return lines.takeFirst();
    });
    EXPECT_EQ(reply.ReplyCode, row.code);
    EXPECT_EQ(reply.CodeText, row.codeText);
    EXPECT_EQ(reply.Text, row.text);
    EXPECT_EQ(lines.size(), row.linesLeft);
}

// A line ends the reply when it starts with the first line's code, compared without case, followed
// by a blank, or when it is too short to hold a code. So "25" ends a reply with an empty text line
// and leaves "250 never", while "251 other" is only a text line. A code that is not decimal gives
// 0, and CodeText keeps the word.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReadReplyTable,
    ::testing::Values(
        ReplyRow{"single_line", {"250 ok", "next"}, 250, "250", {"ok"}, 1},
        ReplyRow{"code_alone", {"354"}, 354, "354", {""}, 0},
        ReplyRow{"multi_line_ends_at_code_and_space",
                 {"250-first", "250-second", "250 last", "next"},
                 250,
                 "250",
                 {"first", "second", "last"},
                 1},
        ReplyRow{"empty_and_blank_lines_are_skipped",
                 {"", "  \t", "250-first", "", " ", "250-AUTH LOGIN", "", "250 last"},
                 250,
                 "250",
                 {"first", "AUTH LOGIN", "last"},
                 0},
        ReplyRow{"lines_are_trimmed", {"  220 hello there \t"}, 220, "220", {"hello there"}, 0},
        ReplyRow{"short_line_ends_a_multi_line_reply",
                 {"250-first", "25", "250 never"},
                 250,
                 "250",
                 {"first", ""},
                 1},
        ReplyRow{"end_marker_compared_without_case",
                 {"abc-first", "ABC last"},
                 0,
                 "abc",
                 {"first", "last"},
                 0},
        ReplyRow{"other_code_does_not_end_it",
                 {"250-first", "251 other", "250 last"},
                 250,
                 "250",
                 {"first", "other", "last"},
                 0},
        ReplyRow{"non_decimal_code_is_zero", {"+OK ready"}, 0, "+OK", {"ready"}, 0},
        ReplyRow{
            "pop3_err_keeps_the_blank_after_the_status", {"-ERR busy"}, 0, "-ERR", {" busy"}, 0}),
    [](const ::testing::TestParamInfo<ReplyRow>& row) { return row.param.name; });

// A connection error raised while a multi-line reply is still open reaches the caller as
// EConnectionError and is not turned into a reply.
TEST(ReadReply, ConnectionErrorsPassThrough) {
    int calls = 0;
    EXPECT_THROW(ReadReply([&calls]() -> QByteArray {
                     // The first call gives a continued reply line, so ReadReply must ask again,
                     // and the second call throws.
                     if (++calls == 1) return "250-first";
                     throw EConnectionError(ConnectionFailure::Closed,
                                            QStringLiteral("Connection closed by the server."));
                 }),
                 EConnectionError);
}

// One limits case: input lines, the limits passed to ReadReply, and the exact error text expected,
// or nullptr when the reply must be read.
struct LimitRow {
    const char* name;
    QList<QByteArray> lines;
    // Line limit first, then byte limit, as the error texts of the rows show.
    ReplyLimits limits;
    const char* error;  // nullptr: the reply is read
};

void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class ReplyLimitTable : public ::testing::TestWithParam<LimitRow> {};

TEST_P(ReplyLimitTable, RefusesWhatIsOverTheLimits) {
    const LimitRow& row = GetParam();
    QList<QByteArray> lines = row.lines;
    const LineSource source = [&lines]() -> QByteArray {
        if (lines.isEmpty()) {
            throw EConnectionError(ConnectionFailure::Closed,
                                   QStringLiteral("Connection closed by the server."));
        }
        return lines.takeFirst();
    };
    // Rows without an error only check that no limit is hit; parsing is covered by the table
    // above.
    if (row.error == nullptr) {
        EXPECT_NO_THROW(ReadReply(source, row.limits));
        return;
    }
    try {
        ReadReply(source, row.limits);
        // Reached only when ReadReply returned, which for an error row means a limit was not
        // enforced.
        FAIL() << "the reply was read";
    } catch (const EMailError& e) {
        // The whole text must match, so the number in the message must come from the limits passed
        // in.
        EXPECT_STREQ(e.what(), row.error);
    }
}

// Bytes count each line plus two for its break: "250-abcd" is 8+2=10 and "250 xyz" is 7+2=9, 19 in
// all, exactly the limit, while "250 xyzw" makes it 20 and fails. Empty lines count toward the
// line limit too, so three empty lines and "250 ok" make 4, which is over 3.
INSTANTIATE_TEST_SUITE_P(
    Limits, ReplyLimitTable,
    ::testing::Values(
        LimitRow{"lines_up_to_the_limit", {"250-a", "250-b", "250 c"}, {3, 100}, nullptr},
        LimitRow{"one_line_too_many",
                 {"250-a", "250-b", "250-c", "250 d"},
                 {3, 100},
                 "The server's reply has more than 3 lines."},
        LimitRow{"empty_lines_count",
                 {"", "", "", "250 ok"},
                 {3, 100},
                 "The server's reply has more than 3 lines."},
        // Each line counts with two bytes for its line break.
        LimitRow{"bytes_up_to_the_limit", {"250-abcd", "250 xyz"}, {10, 19}, nullptr},
        LimitRow{"one_byte_too_many",
                 {"250-abcd", "250 xyzw"},
                 {10, 19},
                 "The server's reply is longer than 19 bytes."}),
    [](const ::testing::TestParamInfo<LimitRow>& row) { return row.param.name; });

// CheckReply returns the reply code when it is among the allowed codes, and an empty list allows
// every code.
TEST(CheckReply, AcceptsListedCodesOrAnyWhenEmpty) {
    TServerReply reply;
    reply.ReplyCode = 251;
    reply.Text = {"forwarding"};
    EXPECT_EQ(CheckReply(reply, {250, 251}), 251);
    EXPECT_EQ(CheckReply(reply, {}), 251);
}

// A refused reply throws EReplyError with the reply code, a text of every server line followed by
// CR LF, and the server lines kept as they were.
TEST(CheckReply, RefusalCarriesCodeAndServerLines) {
    TServerReply reply;
    reply.ReplyCode = 550;
    reply.Text = {"no such user", "really"};
    try {
        CheckReply(reply, {250});
        FAIL() << "550 accepted";
    } catch (const EReplyError& e) {
        EXPECT_EQ(e.Code(), 550);
        EXPECT_STREQ(e.what(), "no such user\r\nreally\r\n");
        EXPECT_EQ(e.ServerLines(), reply.Text);
    }
}

}  // namespace
}  // namespace rozsyl
