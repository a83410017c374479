// Quoted-printable text lines and the line length that calls for them.
#include <gtest/gtest.h>

#include <ostream>

#include "mail/quotedprintable.h"

namespace rozsyl {
namespace {

// One case: the name shown in test listings, an input line without its line break, and the output
// lines it must encode to, soft breaks included.
struct QpRow {
    const char* name;
    QByteArray line;
    QList<QByteArray> encoded;
};
// Lets gtest print a failing row by its name instead of the raw bytes of the struct.
void PrintTo(const QpRow& row, std::ostream* out) { *out << row.name; }

class QuotedPrintable : public ::testing::TestWithParam<QpRow> {};

TEST_P(QuotedPrintable, Lines) {
    EXPECT_EQ(QuotedPrintableLines(GetParam().line), GetParam().encoded);
}

// Seventy-five bytes is the most content one encoded line holds, since the soft-break '=' then
// makes it 76; the rows below sit just under, at and over that edge.
const QByteArray k75(75, 'a');

// In the escape rows, 72 bytes plus the three-byte =E9 end at 75 and fit, while 73 plus three
// would reach 76, so the line breaks before the escape and never inside it. In the mixed row, 70
// bytes plus =3D is 73, so =E9 moves to the next line. A blank before a soft break is no longer
// last on its line, so it stays as is.
INSTANTIATE_TEST_SUITE_P(
    Lines, QuotedPrintable,
    ::testing::Values(QpRow{"empty_line_stays_empty", "", {""}},
                      QpRow{"printable_stays", "Hello, world!", {"Hello, world!"}},
                      QpRow{"equals_sign_escaped", "a=b", {"a=3Db"}},
                      QpRow{"eight_bit_and_control_bytes_escaped", "\xE8\x01\x7F", {"=E8=01=7F"}},
                      QpRow{"inner_blank_and_tab_stay", "a b\tc", {"a b\tc"}},
                      QpRow{"trailing_blank_written_as_escape", "a b ", {"a b=20"}},
                      QpRow{"trailing_tab_written_as_escape", "a\t", {"a=09"}},
                      QpRow{"line_of_75_fits", k75, {k75}},
                      QpRow{"line_of_76_gets_a_soft_break", k75 + "b", {k75 + "=", "b"}},
                      QpRow{"escape_that_fits_exactly",
                            QByteArray(72, 'a') + "\xE9",
                            {QByteArray(72, 'a') + "=E9"}},
                      QpRow{"escape_is_never_split",
                            QByteArray(73, 'a') + "\xE9",
                            {QByteArray(73, 'a') + "=", "=E9"}},
                      QpRow{"plain_and_escaped_mixed_over_two_lines",
                            QByteArray(70, 'a') + "=\xE9 z ",
                            {QByteArray(70, 'a') + "=3D=", "=E9 z=20"}},
                      QpRow{"blank_before_a_soft_break_stays",
                            QByteArray(74, 'a') + " bc",
                            {QByteArray(74, 'a') + " =", "bc"}}),
    [](const ::testing::TestParamInfo<QpRow>& p) { return std::string(p.param.name); });

struct LimitRow {
    const char* name;
    qsizetype longest;
    bool over;
};
void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class LineLimit : public ::testing::TestWithParam<LimitRow> {};

// The longest line sits between a short line and an empty one, so the result must come from the
// longest line and not from the first or last.
TEST_P(LineLimit, CountsTheBytesOfTheLongestLine) {
    const QList<QByteArray> lines = {"short", QByteArray(GetParam().longest, 'x'), ""};
    EXPECT_EQ(HasOverlongLine(lines), GetParam().over);
}

// 998 bytes is the most a line may have; one byte more makes HasOverlongLine true.
INSTANTIATE_TEST_SUITE_P(Lines, LineLimit,
                         ::testing::Values(LimitRow{"line_of_998_bytes_fits", 998, false},
                                           LimitRow{"line_of_999_bytes_is_over", 999, true}),
                         [](const ::testing::TestParamInfo<LimitRow>& p) {
                             return std::string(p.param.name);
                         });

// Each line is encoded by itself: the empty line stays empty and the trailing blank of the last
// line becomes =20.
TEST(QuotedPrintableBody, EncodesEveryLineInOrder) {
    EXPECT_EQ(QuotedPrintableBody({"a=", "", "b "}), (QList<QByteArray>{"a=3D", "", "b=20"}));
}

}  // namespace
}  // namespace rozsyl
