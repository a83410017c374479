// Header folding at 78 columns and the header list's SetValue/GetValue.
#include <gtest/gtest.h>

#include "mail/headerlist.h"
#include "mail/mailerrors.h"
#include "writertestutil.h"

namespace rozsyl {
namespace {

// text may already contain CRLF folds. leadBytes tells FoldHeader which bytes open a two-byte
// pair, so a byte after a lead byte is never taken for a break point.
struct FoldCase {
    const char* name;
    QByteArray text;
    QList<QByteArray> lines;
    TLeadBytes leadBytes = TLeadBytes::None;
};

// Test names and failure messages show the row name.
void PrintTo(const FoldCase& row, std::ostream* os) { *os << row.name; }

class Folding : public ::testing::TestWithParam<FoldCase> {};

// The lines are compared as lists. A mismatch prints a line diff of both sides joined with CRLF,
// which is easier to read than two lists.
TEST_P(Folding, GivesTheseLines) {
    const QList<QByteArray> lines = FoldHeader(GetParam().text, GetParam().leadBytes);
    QByteArray got;
    for (const QByteArray& line : lines) got += line + "\r\n";
    QByteArray want;
    for (const QByteArray& line : GetParam().lines) want += line + "\r\n";
    EXPECT_EQ(lines, GetParam().lines) << test::LineDiff(want, got);
    // Every line must have some text, because an empty or all-blank line would end the header
    // early.
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.trimmed().isEmpty()) << "a blank header line ends the header";
    }
}

// 9 + 70 characters = 79: one over the width.
const QByteArray kSeventy(70, 'a');

// "X-Long: " plus 70 bytes is exactly 78 and stays; one more byte breaks at the only blank, after
// the colon. "Subject: " plus a 58-byte Q payload and 17 delimiter characters is 84, so "Subject:"
// stands alone. With 49 bytes it is 75 and fits. The CRLF tab before an encoded word is expected
// back as a blank. A blank inside quotes is never a break. A break may follow a comma with no
// blank. The Shift_JIS row's value after "X-Jp: " has no blank once pairs are read whole.
const FoldCase kFoldCases[] = {
    {"short-line-unchanged", "Subject: hello world", {"Subject: hello world"}},
    {"exactly-78-unchanged", "X-Long: " + QByteArray(70, 'b'), {"X-Long: " + QByteArray(70, 'b')}},
    {"broken-after-last-blank-before-column-78",
     "X-Mailer: Rozsyl 1.0.0.0 (www.rozsyl.example), a program that sends one message to many "
     "recipients",
     {"X-Mailer: Rozsyl 1.0.0.0 (www.rozsyl.example), a program that sends one",
      " message to many recipients"}},
    {"broken-at-comma",
     "To: " + QByteArray(40, 'x') + "@example.org," + QByteArray(30, 'y') + "@example.org",
     {"To: " + QByteArray(40, 'x') + "@example.org,", " " + QByteArray(30, 'y') + "@example.org"}},
    {"long-word-moves-whole-to-continuation",
     "Subject: =?ISO-8859-2?Q?" + kSeventy + "?=",
     {"Subject:", " =?ISO-8859-2?Q?" + kSeventy + "?="}},
    {"no-break-opportunity-never-shortened",
     "X-Token:" + QByteArray(100, 'z'),
     {"X-Token:" + QByteArray(100, 'z')}},
    {"no-break-inside-quotes",
     "X-Quoted: \"" + QByteArray(30, 'q') + " " + QByteArray(50, 'q') + "\" end",
     {"X-Quoted:", " \"" + QByteArray(30, 'q') + " " + QByteArray(50, 'q') + "\"", " end"}},
    {"seventy-nine-characters-broken",
     "X-Long: " + QByteArray(70, 'b') + "c",
     {"X-Long:", " " + QByteArray(70, 'b') + "c"}},
    {"plain-type-with-charset-two-lines",
     "Content-Type: text/plain;\r\n\tcharset=\"ISO-8859-2\"",
     {"Content-Type: text/plain;", "\tcharset=\"ISO-8859-2\""}},
    {"multipart-type-three-lines",
     "Content-Type: multipart/mixed; boundary=\"=_NextPart_rozsyl9k2mwq7xv4ntb8phd3\";\r\n"
     "\tcharset=\"ISO-8859-2\"",
     {"Content-Type: multipart/mixed;", " boundary=\"=_NextPart_rozsyl9k2mwq7xv4ntb8phd3\";",
      "\tcharset=\"ISO-8859-2\""}},
    {"existing-fold-kept",
     "X-Two: first part\r\n second part",
     {"X-Two: first part", " second part"}},
    {"encoded-words-after-crlf-tab-give-no-blank-line",
     "Subject: =?ISO-8859-1?Q?" + QByteArray(58, 'c') + "?=\r\n\t=?ISO-8859-1?Q?" +
         QByteArray(40, 'd') + "?=",
     {"Subject:", " =?ISO-8859-1?Q?" + QByteArray(58, 'c') + "?=",
      " =?ISO-8859-1?Q?" + QByteArray(40, 'd') + "?="}},
    {"second-encoded-word-after-a-short-first-line",
     "Subject: =?ISO-8859-1?Q?" + QByteArray(49, 'c') + "?=\r\n\t=?ISO-8859-1?Q?" +
         QByteArray(40, 'd') + "?=",
     {"Subject: =?ISO-8859-1?Q?" + QByteArray(49, 'c') + "?=",
      " =?ISO-8859-1?Q?" + QByteArray(40, 'd') + "?="}},
    {"trailing-blanks-removed", "X-Pad: value   ", {"X-Pad: value"}},
    {"shift-jis-pair-never-split",
     // 40 pairs of 0x82 0x20: read as single bytes, each 0x20 would be a blank.
     "X-Jp: " + QByteArray(40, 'k').replace("k", "\x82\x20") + "x",
     {"X-Jp:", " " + QByteArray(40, 'k').replace("k", "\x82\x20") + "x"},
     TLeadBytes::ShiftJis},
};

// Same hyphen-to-underscore mapping as RowName in the encoding tests, so gtest accepts the
// parameter names.
INSTANTIATE_TEST_SUITE_P(Fold, Folding, ::testing::ValuesIn(kFoldCases),
                         [](const ::testing::TestParamInfo<FoldCase>& row) {
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

// New names are appended in order of setting. "X-Long: " plus 101 characters is 109, so it folds
// at its blank into two lines. Count and Lines count physical lines: three headers give four
// lines.
TEST(HeaderList, SetValueAppendsFoldsAndReplacesInPlace) {
    THeaderList list;
    list.SetValue("From", "a@example.org");
    list.SetValue("X-Long", QByteArray(50, 'x') + " " + QByteArray(50, 'y'));
    list.SetValue("To", "b@example.org");
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Lines()[1], "X-Long: " + QByteArray(50, 'x'));
    EXPECT_EQ(list.Lines()[2], " " + QByteArray(50, 'y'));

    // Replacement keeps the header's position, takes the new spelling of the name and drops the
    // old continuation line.
    list.SetValue("x-long", "short");  // names compare without regard to case
    EXPECT_EQ(list.Lines(),
              (QList<QByteArray>{"From: a@example.org", "x-long: short", "To: b@example.org"}));
}

// An empty value removes the header with all its continuation lines. For a name not in the list it
// changes nothing.
TEST(HeaderList, EmptyValueRemovesLineAndContinuations) {
    THeaderList list;
    list.SetValue("A", "1");
    list.SetValue("X-Long", QByteArray(50, 'x') + " " + QByteArray(50, 'y'));
    list.SetValue("B", "2");
    list.SetValue("X-LONG", "");
    EXPECT_EQ(list.Lines(), (QList<QByteArray>{"A: 1", "B: 2"}));
    list.SetValue("Missing", "");
    EXPECT_EQ(list.Count(), 2);
}

// GetValue finds the name regardless of case and joins continuations, turning each fold into one
// blank. An absent name gives an empty value.
TEST(HeaderList, GetValueJoinsContinuationsWithOneBlank) {
    THeaderList list;
    list.SetValue("Content-Type", "text/plain;\r\n\tcharset=\"ISO-8859-2\"");
    EXPECT_EQ(list.GetValue("content-type"), "text/plain; charset=\"ISO-8859-2\"");
    EXPECT_EQ(list.GetValue("Other"), "");
}

// A line break is accepted only as a fold: CRLF followed by a blank or tab. A bare CR or LF, CRLF
// before a non-blank, a trailing CRLF, and a name with a line break, a blank or no characters are
// all refused, leaving the list unchanged.
TEST(HeaderList, RefusesLineBreaksOutsideFolds) {
    THeaderList list;
    EXPECT_THROW(list.SetValue("X-A", "one\r\nTwo: 2"), EMailError);
    EXPECT_THROW(list.SetValue("X-A", "one\nTwo: 2"), EMailError);
    EXPECT_THROW(list.SetValue("X-A", "one\rTwo: 2"), EMailError);
    EXPECT_THROW(list.SetValue("X-A", "one\r\n"), EMailError);
    EXPECT_THROW(list.SetValue("X-A\r\nBcc", "x"), EMailError);
    EXPECT_THROW(list.SetValue("X A", "x"), EMailError);
    EXPECT_THROW(list.SetValue("", "x"), EMailError);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_NO_THROW(list.SetValue("X-A", "one\r\n two\r\n\tthree"));
    EXPECT_EQ(list.Lines(), (QList<QByteArray>{"X-A: one", " two", "\tthree"}));
}

}  // namespace
}  // namespace rozsyl
