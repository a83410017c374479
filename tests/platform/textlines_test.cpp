/*
 * Checks SplitTextLines on a table of texts. Each text goes in once as raw bytes and once as a
 * UTF-8 decoded QString, and both must give the same lines; each row's name becomes its test name.
 */
#include "platform/textlines.h"

#include <gtest/gtest.h>

namespace rozsyl {
namespace {

struct LinesRow {
    const char* name;
    const char* text;
    QList<QByteArray> lines;
};

class SplitTextLinesTest : public testing::TestWithParam<LinesRow> {};

// Characters and bytes split alike.
TEST_P(SplitTextLinesTest, SplitsAtEveryLineEnd) {
    const LinesRow& row = GetParam();
    EXPECT_EQ(SplitTextLines(QByteArrayView(row.text)), row.lines);
    QStringList expected;
    // The expected strings come from the same byte rows, so the QString overload must agree with
    // the byte overload line for line.
    for (const QByteArray& line : row.lines) expected << QString::fromUtf8(line);
    EXPECT_EQ(SplitTextLines(QString::fromUtf8(row.text)), expected);
}

// CR LF, a lone LF and a lone CR each end one line, LF followed by CR counts as two breaks, and a
// break at the very end opens no further line.
const LinesRow kLines[] = {
    {"EmptyTextHasNoLines", "", {}},
    {"LastLineWithoutBreakCounts", "a", {"a"}},
    {"FinalBreakOpensNoEmptyLine", "a\r\nb\r\n", {"a", "b"}},
    {"LoneLfEndsALine", "a\n\nb", {"a", "", "b"}},
    {"LoneCrEndsALine", "a\r\rb", {"a", "", "b"}},
    {"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
    {"OnlyABreakIsOneEmptyLine", "\r\n", {""}},
    {"NonAsciiKept", "p\xC5\x99\xC3\xADli\xC5\xA1\r\nx", {"p\xC5\x99\xC3\xADli\xC5\xA1", "x"}},
};

INSTANTIATE_TEST_SUITE_P(TextLines, SplitTextLinesTest, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LinesRow>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace rozsyl
