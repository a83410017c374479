// Filling message texts, and the text an error shows in the language in use.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "i18n/errortext.h"
#include "i18n/format.h"
#include "platform/texterror.h"

namespace rozsyl {
namespace {

// Each row is one case for FormatText: the format, the values to put in, and the text expected
// back, where a null expected means the call must throw EFormatError instead.
struct FillRow {
    const char* name;
    const char16_t* format;
    QStringList args;
    const char16_t* expected;  // null: the text does not fit
};
// GoogleTest calls this overload to show a parameter in failure output; printing only the name
// means the QStringList member needs no printer of its own.
void PrintTo(const FillRow& row, std::ostream* os) { *os << row.name; }

class Fill : public ::testing::TestWithParam<FillRow> {};

TEST_P(Fill, FillsOrRefuses) {
    const FillRow& row = GetParam();
    const QString format = QString::fromUtf16(row.format);
    // Returning right after the throw check keeps the null expected pointer away from
    // QString::fromUtf16 below.
    if (!row.expected) {
        EXPECT_THROW(FormatText(format, row.args), EFormatError);
        return;
    }
    EXPECT_EQ(FormatText(format, row.args), QString::fromUtf16(row.expected));
}

// The generator names each case after its row's name, so every name must be unique and a valid
// test identifier. The rows show the rules: values left over are ignored, while a placeholder
// without a value, or "%d" given a file name, is refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, Fill,
    ::testing::Values(
        FillRow{"string_and_number",
                u"%d v %s",
                {QStringLiteral("3"), QStringLiteral("a.txt")},
                u"3 v a.txt"},
        FillRow{"percent_sign", u"100%% %s", {QStringLiteral("x")}, u"100% x"},
        FillRow{"values_left_over_are_no_fault", u"jen text", {QStringLiteral("x")}, u"jen text"},
        FillRow{"placeholder_without_value", u"%s a %s", {QStringLiteral("x")}, nullptr},
        FillRow{"number_placeholder_given_a_name", u"%d", {QStringLiteral("a.txt")}, nullptr},
        FillRow{"no_values_at_all", u"Soubor %s", {}, nullptr}),
    [](const ::testing::TestParamInfo<FillRow>& p) { return std::string(p.param.name); });

// The one value "x" does not fit "%d", and the expected "[ v ]" shows both placeholders left empty
// rather than "x" moving on to "%s".
TEST(Filling, LenientFillingLeavesGaps) {
    EXPECT_EQ(FormatTextLeniently(QStringLiteral("[%d v %s]"), {QStringLiteral("x")}),
              QStringLiteral("[ v ]"));
}

// FAIL() inside the try reports a call that returned normally; the catch then checks that the
// refusal carries the key FormatMismatch, with the unfillable format itself as its only value.
TEST(Filling, RefusalNamesTheText) {
    try {
        FormatText(QStringLiteral("Soubor %s %s"), {QStringLiteral("a")});
        FAIL() << "no error";
    } catch (const EFormatError& e) {
        EXPECT_EQ(e.Key(), QStringLiteral("FormatMismatch"));
        EXPECT_EQ(e.Args(), QStringList{QStringLiteral("Soubor %s %s")});
        // Without a lookup, ErrorMessage fills the built-in Czech FormatMismatch text with the
        // error's values.
        EXPECT_EQ(ErrorMessage(e),
                  QStringLiteral("Text \"Soubor %s %s\" nelze vyplnit: jeho zástupné znaky "
                                 "neodpovídají údajům, které má ukázat."));
    }
}

// The error carries a key, the values for it, an English what() text, and a detail that the
// expectations show appended after the filled text in every language.
TEST(ErrorText, KeyedErrorReadsInTheLanguageInUse) {
    const ETextError error(QStringLiteral("ProgramExitStatus"),
                           {QStringLiteral("/usr/sbin/sendmail"), QStringLiteral("75")},
                           QStringLiteral("The program /usr/sbin/sendmail ended with status 75. "
                                          "queue full"),
                           QStringLiteral("queue full"));
    EXPECT_EQ(ErrorMessage(error),
              QStringLiteral("Program /usr/sbin/sendmail skončil se stavem 75. queue full"));
    // The lookup returns an empty string for any other key, so only ProgramExitStatus is
    // translated here.
    const TextLookup english = [](const QString& key) {
        return key == u"ProgramExitStatus" ? QStringLiteral("Program %s: status %s.") : QString();
    };
    EXPECT_EQ(ErrorMessage(error, english),
              QStringLiteral("Program /usr/sbin/sendmail: status 75. queue full"));
    // A language file without the key: the English message, not nothing.
    const TextLookup lacking = [](const QString&) { return QString(); };
    EXPECT_EQ(ErrorMessage(error, lacking), QString::fromUtf8(error.what()));
    // A translation that does not fit its values: the English message too.
    const TextLookup broken = [](const QString&) { return QStringLiteral("%s %s %s"); };
    // Three "%s" against two values cannot be filled, so ErrorMessage falls back to what() rather
    // than throwing.
    EXPECT_EQ(ErrorMessage(error, broken), QString::fromUtf8(error.what()));
}

TEST(ErrorText, OtherErrorsShowTheirOwnMessage) {
    // An exception without a key is shown by its what() text unchanged.
    EXPECT_EQ(ErrorMessage(std::runtime_error("disk full")), QStringLiteral("disk full"));
}

}  // namespace
}  // namespace rozsyl
