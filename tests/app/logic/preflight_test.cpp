// The check of the checked addresses before a send, and the reader that
// turns a written message back into what the preview shows.
#include "app/preflight.h"

#include <gtest/gtest.h>

#include <QList>

#include <ostream>
#include <vector>

#include "app/dryrun.h"
#include "i18n/strings.h"
#include "mail/messagereader.h"

namespace rozsyl {
namespace {

// A minimal TMailList over two vectors. checked is padded with true up to the number of addresses,
// so omitted flags mean every row is checked.
class VectorList : public TMailList {
public:
    VectorList(std::vector<QString> addresses, std::vector<bool> checked = {})
        : addresses_(std::move(addresses)), checked_(std::move(checked)) {
        checked_.resize(addresses_.size(), true);
    }
    int Count() const override { return static_cast<int>(addresses_.size()); }
    // Indexes without bounds checks; callers must keep i below Count().
    QString Address(int i) const override { return addresses_[static_cast<size_t>(i)]; }
    bool Checked(int i) const override { return checked_[static_cast<size_t>(i)]; }

private:
    std::vector<QString> addresses_;
    std::vector<bool> checked_;
};

// One address after a good one ("a@example.org") and what the check finds
// in it; `firstRow` for a duplicate.
struct AddressRow {
    const char* name;
    const char16_t* address;
    bool faulty;
    // Ignored when faulty is false.
    AddressFault fault = AddressFault::Empty;
    int firstRow = -1;
};
// Prints only the row name, so a failing parameter shows which table entry it was.
void PrintTo(const AddressRow& row, std::ostream* out) { *out << row.name; }

class Preflight : public ::testing::TestWithParam<AddressRow> {};

// The tested address is row 1 behind a good row 0. A fault must be reported once, at row 1, with
// the address exactly as given (blanks included), and a duplicate must point to row 0.
TEST_P(Preflight, FindsTheFault) {
    const AddressRow& row = GetParam();
    const VectorList list({QStringLiteral("a@example.org"), QString::fromUtf16(row.address)});
    const QList<AddressProblem> problems = FindAddressProblems(list);
    if (!row.faulty) {
        EXPECT_TRUE(problems.isEmpty());
        return;
    }
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].row, 1);
    EXPECT_EQ(problems[0].address, QString::fromUtf16(row.address));
    EXPECT_EQ(problems[0].fault, row.fault);
    EXPECT_EQ(problems[0].firstRow, row.firstRow);
}

// Blanks around an address are no fault and are ignored when comparing. Space, tab or no-break
// space inside is Blank; C0 controls, DEL and C1 controls are Control; bracketed forms and
// trailing parameters are NotMailbox. Duplicates compare with the domain case-folded and the local
// part as written.
const AddressRow kAddressRows[] = {
    {"Good", u"b@example.org", false},
    {"BlanksAroundAreNoFault", u"  b@example.org\t", false},
    {"Czech", u"petr@příklad.cz", false},
    {"Empty", u"", true, AddressFault::Empty},
    {"OnlyBlanks", u"   ", true, AddressFault::Empty},
    {"NoAt", u"b.example.org", true, AddressFault::NoAt},
    {"BlankInside", u"b @example.org", true, AddressFault::Blank},
    {"TabInside", u"b\t@example.org", true, AddressFault::Blank},
    {"NoBreakSpaceInside", u"b\u00a0x@example.org", true, AddressFault::Blank},
    {"LineBreakInside", u"b@exa\nmple.org", true, AddressFault::Control},
    {"VerticalTabInside", u"b@exa\vmple.org", true, AddressFault::Control},
    {"DelInside", u"b@exa\u007fmple.org", true, AddressFault::Control},
    {"C1ControlInside", u"b@exa\u0085mple.org", true, AddressFault::Control},
    {"AngleBrackets", u"<b@example.org>", true, AddressFault::NotMailbox},
    {"Parameters", u"c@example.org>NOTIFY=NEVER", true, AddressFault::NotMailbox},
    {"Duplicate", u"a@example.org", true, AddressFault::Duplicate, 0},
    {"DuplicateWithBlanks", u" a@example.org ", true, AddressFault::Duplicate, 0},
    {"DuplicateDomainInOtherCase", u"a@EXAMPLE.org", true, AddressFault::Duplicate, 0},
    // Servers may tell letter case apart before the "@".
    {"LocalPartInOtherCaseIsAnother", u"A@example.org", false},
    {"SubdomainIsAnother", u"a@mail.example.org", false},
};

INSTANTIATE_TEST_SUITE_P(Addresses, Preflight, ::testing::ValuesIn(kAddressRows),
                         [](const ::testing::TestParamInfo<AddressRow>& p) {
                             return std::string(p.param.name);
                         });

// 250 x's plus "@example.org" make 262 characters, and that length alone must make the address
// NotMailbox.
TEST(PreflightList, LongAddressIsNotAMailbox) {
    const VectorList list({QString(250, u'x') + QStringLiteral("@example.org")});
    const QList<AddressProblem> problems = FindAddressProblems(list);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].fault, AddressFault::NotMailbox);
}

TEST(PreflightList, UncheckedRowsAreNotCheckedNorCounted) {
    // The unchecked first row neither is a problem nor makes the third a
    // duplicate.
    const VectorList list(
        {QStringLiteral("bad"), QStringLiteral("a@example.org"), QStringLiteral("bad")},
        {false, true, false});
    // Both unchecked "bad" rows are skipped, so neither is a fault nor a duplicate of the other.
    EXPECT_TRUE(FindAddressProblems(list).isEmpty());
    const VectorList dup({QStringLiteral("a@example.org"), QStringLiteral("b@example.org"),
                          QStringLiteral("a@example.org")},
                         {false, true, true});
    EXPECT_TRUE(FindAddressProblems(dup).isEmpty());
}

TEST(PreflightList, ALongListPausesForTheWindowAndFindsTheSame) {
    // 20,000 rows, the last a duplicate of the first.
    std::vector<QString> addresses;
    // i % 19999 wraps to 0 at i = 19999, so rows 0 to 19998 are distinct and row 19999 repeats r0.
    for (int i = 0; i < 20000; ++i)
        addresses.push_back(QStringLiteral("r%1@example.org").arg(i % 19999));
    const VectorList list(std::move(addresses));
    int pauses = 0;
    // The callback must be called at least twice for a list of this size, and it must not change
    // what is found: the call without a callback gives the same single problem.
    const QList<AddressProblem> problems = FindAddressProblems(list, [&pauses] { ++pauses; });
    EXPECT_GE(pauses, 2);
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].row, 19999);
    EXPECT_EQ(problems[0].firstRow, 0);
    EXPECT_EQ(FindAddressProblems(list).size(), 1);
}

// The third address differs from the first only in domain case; both later rows name row 0 rather
// than the nearest earlier copy.
TEST(PreflightList, EveryDuplicateNamesTheFirstRow) {
    const VectorList list(
        {QStringLiteral("a@x.cz"), QStringLiteral("a@x.cz"), QStringLiteral("a@X.CZ")});
    const QList<AddressProblem> problems = FindAddressProblems(list);
    ASSERT_EQ(problems.size(), 2);
    EXPECT_EQ(problems[0].firstRow, 0);
    EXPECT_EQ(problems[1].firstRow, 0);
}

TEST(PreflightText, ShowsTheFirstTenAndCountsTheRest) {
    std::vector<QString> addresses;
    // Thirteen addresses without '@' give thirteen NoAt problems.
    for (int i = 0; i < 13; ++i) addresses.push_back(QStringLiteral("bad%1").arg(i));
    const VectorList list(addresses);
    const QList<AddressProblem> problems = FindAddressProblems(list);
    ASSERT_EQ(problems.size(), 13);
    const QString text =
        AddressProblemsText(problems, [](const QString& key) { return BuiltInString(key); });
    const QStringList lines = text.split(u'\n');
    // Ten problem lines plus one closing line that counts the remaining 3; the shown row numbers
    // are one-based.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0], QStringLiteral("Řádek 1: „bad0“: chybí „@“"));
    EXPECT_EQ(lines[9], QStringLiteral("Řádek 10: „bad9“: chybí „@“"));
    EXPECT_EQ(lines[10], QStringLiteral("… a dalších 3"));
}

TEST(PreflightText, DuplicateNamesItsLineAndControlsShowAsQuestionMarks) {
    const VectorList list(
        {QStringLiteral("a@x.cz"), QStringLiteral("a@x.cz"), QStringLiteral("b@x\u001b[31m.cz")});
    const QString text = AddressProblemsText(FindAddressProblems(list),
                                             [](const QString& key) { return BuiltInString(key); });
    EXPECT_EQ(text, QStringLiteral("Řádek 2: „a@x.cz“: stejná adresa už je na řádku 1\n"
                                   "Řádek 3: „b@x?[31m.cz“: řídicí znak uvnitř adresy"));
}

// Numbering starts at 1 and is zero-padded to four digits; larger numbers simply grow longer.
TEST(DryRunNames, FourDigitsFromOne) {
    EXPECT_EQ(DryRunFileName(1), QStringLiteral("0001.eml"));
    EXPECT_EQ(DryRunFileName(42), QStringLiteral("0042.eml"));
    EXPECT_EQ(DryRunFileName(12345), QStringLiteral("12345.eml"));
}

// Encoded header texts and what a reader shows of them.
struct HeaderRow {
    const char* name;
    const char* raw;
    const char16_t* shown;
};
void PrintTo(const HeaderRow& row, std::ostream* out) { *out << row.name; }

class ReaderHeader : public ::testing::TestWithParam<HeaderRow> {};

// Each raw header text must decode to exactly the shown string.
TEST_P(ReaderHeader, Decodes) {
    EXPECT_EQ(DecodeHeaderText(GetParam().raw), QString::fromUtf16(GetParam().shown));
}

// Q and B encoded words in different charsets decode. Whitespace between two adjacent encoded
// words is dropped, plain text after a word keeps its space, and a malformed start stays literal.
const HeaderRow kHeaderRows[] = {
    {"Plain", "Hello world", u"Hello world"},
    {"IsoQ", "=?ISO-8859-2?Q?P=F8=EDli=B9_=BEluou=E8k=FD?=", u"Příliš žluoučký"},
    {"Utf8B", "=?UTF-8?B?4oCeYeKAnCDigqw=?=", u"„a“ €"},
    {"AdjacentWordsJoin", "=?UTF-8?Q?a?= =?UTF-8?Q?b?=", u"ab"},
    {"WordThenPlain", "=?UTF-8?Q?=C5=99?= x", u"ř x"},
    {"NameAndAddress", "=?UTF-8?Q?Roze=C5=A1=C3=ADla=C4=8D?= <r@x.cz>", u"Rozešílač <r@x.cz>"},
    {"NotAWord", "=?broken", u"=?broken"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ReaderHeader, ::testing::ValuesIn(kHeaderRows),
                         [](const ::testing::TestParamInfo<HeaderRow>& p) {
                             return std::string(p.param.name);
                         });

// The quoted-printable soft break "=" at a line end joins two pieces into one line, and the line
// starting with a dot is kept as it stands. The base64 body "AAECAwQ=" is 8 characters with one
// padding sign, so it holds 5 bytes, the expected attachment size.
TEST(Reader, MultipartWithQuotedPrintableTextAndACzechAttachmentName) {
    const QByteArray message =
        "From: a@x.cz\r\n"
        "Subject: =?UTF-8?Q?=E2=82=AC?=\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed;\r\n boundary=\"BB\"\r\n"
        "\r\n"
        "--BB\r\n"
        "Content-Type: text/plain; charset=\"UTF-8\"\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Cena 5 =E2=82=AC, dlouh=C3=BD =\r\n"
        "=C5=99=C3=A1dek\r\n"
        ".te=C4=8Dka\r\n"
        "--BB\r\n"
        "Content-Type: application/octet-stream;\r\n name=\"=?UTF-8?B?xZnDrXplay5wZGY=?=\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment;\r\n filename*=UTF-8''%C5%99%C3%ADzek.pdf\r\n"
        "\r\n"
        "AAECAwQ=\r\n"
        "--BB--\r\n";
    const ReadMessage read = ReadMailMessage(message);
    EXPECT_EQ(read.Field("subject"), QStringLiteral("€"));
    // The line break before "--BB" belongs to the boundary, not to the text.
    EXPECT_EQ(read.text, QStringLiteral("Cena 5 €, dlouhý řádek\n.tečka"));
    ASSERT_EQ(read.attachments.size(), 1);
    EXPECT_EQ(read.attachments[0].name, QStringLiteral("řízek.pdf"));
    EXPECT_EQ(read.attachments[0].size, 5);
}

// An 8-bit body is converted by its declared charset, and the CR LF line end becomes "\n".
TEST(Reader, SinglePartInIso88592EightBit) {
    const QByteArray message =
        "Subject: x\r\n"
        "Content-Type: text/plain; charset=\"ISO-8859-2\"\r\n"
        "\r\n"
        "\xB9\xE8\xF8\r\n";
    EXPECT_EQ(ReadMailMessage(message).text, QStringLiteral("ščř\n"));
}

}  // namespace
}  // namespace rozsyl
