// The text rules: placeholders, both footers, the body and the addresses of a
// mailto: link, its length limit and the joined checked addresses.
#include <gtest/gtest.h>

#include <ostream>

#include "delivery/textrules.h"
#include "support/fakedeliveryui.h"

namespace rozsyl {
namespace {

// Tuesday 15 December 2026, 14:03:07, US English: "12/15/26" and "2:03:07 PM".
template <class Row>
std::string RowName(const ::testing::TestParamInfo<Row>& row) {
    // Each row's name is used unchanged as the test-name suffix, so every name in the rows below
    // is written with only letters, digits and underscores.
    return row.param.name;
}

// The environment fixes the clock, the locale and the version string, so the %date%, %time%,
// %rozsylver% and %rozsyl% rows below can expect exact text.
TextEnv FixedEnv() {
    TextEnv env(QStringLiteral("1.14.6"));
    // The lambda returns the same moment on every call, so two placeholders in one text cannot see
    // different times.
    env.Clock = [] { return QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7)); };
    // The locale decides the formats the rows expect: the short date with a two-digit year, and
    // 12-hour time with seconds and AM/PM.
    env.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return env;
}

struct PlaceholderRow {
    const char* name;
    const char* text;
    const char* email;
    const char* expected;
};
void PrintTo(const PlaceholderRow& row, std::ostream* out) { *out << row.name; }

class Placeholders : public ::testing::TestWithParam<PlaceholderRow> {};

// The order of replacement is shown by InsertedAddressIsSearchedLater: %email% is filled first,
// and any %date% inside the inserted address is then replaced by the later pass. Matching is
// case-sensitive, so %EMAIL% and %Date% stay.
TEST_P(Placeholders, AreReplacedInOrder) {
    const PlaceholderRow& row = GetParam();
    EXPECT_EQ(
        ReplacePlaceholders(QString::fromUtf8(row.text), QString::fromUtf8(row.email), FixedEnv()),
        QString::fromUtf8(row.expected));
}

// Only exact, complete placeholders change, so a lone percent sign or a truncated "%emai%" is
// kept. The address goes in untrimmed, with its blanks.
INSTANTIATE_TEST_SUITE_P(
    TextRules, Placeholders,
    ::testing::Values(
        PlaceholderRow{"EmailEveryOccurrence", "To %email%, yes %email%.", "a@b.cz",
                       "To a@b.cz, yes a@b.cz."},
        PlaceholderRow{"EmailUntrimmed", "[%email%]", " a@b.cz ", "[ a@b.cz ]"},
        PlaceholderRow{"OtherLetterCaseStays", "%EMAIL% %Email% %Date%", "a@b.cz",
                       "%EMAIL% %Email% %Date%"},
        PlaceholderRow{"DateShortFormat", "on %date%", "", "on 12/15/26"},
        PlaceholderRow{"TimeLongFormatWithSeconds", "at %time%", "", "at 2:03:07 PM"},
        PlaceholderRow{"VersionAndProgramName", "%rozsylver% / %rozsyl%", "",
                       "1.14.6 / Rozsyl v.1.14.6"},
        PlaceholderRow{"InsertedAddressIsSearchedLater", "%email%", "x%date%y", "x12/15/26y"},
        PlaceholderRow{"InsertedAddressVersionToo", "%email%", "%rozsyl%", "Rozsyl v.1.14.6"},
        PlaceholderRow{"PercentSignsStay", "100 % and %emai%", "a@b.cz", "100 % and %emai%"},
        PlaceholderRow{"CzechTextStays", "Příliš žluťoučký kůň %email%", "k@ů.cz",
                       "Příliš žluťoučký kůň k@ů.cz"}),
    RowName<PlaceholderRow>);

struct NamePlaceholderRow {
    const char* name;
    const char* text;
    const char* email;
    const char* recipientName;
    const char* expected;
};
void PrintTo(const NamePlaceholderRow& row, std::ostream* out) { *out << row.name; }

class NamePlaceholder : public ::testing::TestWithParam<NamePlaceholderRow> {};

// The rows fix the pass order as email, then name, then date. A %jmeno% carried in by the address
// gets the name, and a %date% carried in by the name gets the date. A %email% carried in by the
// name stays, because the email pass has already run.
TEST_P(NamePlaceholder, ComesAfterEmailAndBeforeDate) {
    const NamePlaceholderRow& row = GetParam();
    EXPECT_EQ(ReplacePlaceholders(QString::fromUtf8(row.text), QString::fromUtf8(row.email),
                                  QString::fromUtf8(row.recipientName), FixedEnv()),
              QString::fromUtf8(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    TextRules, NamePlaceholder,
    ::testing::Values(NamePlaceholderRow{"NameEveryOccurrence", "Dear %jmeno%, %jmeno%!", "a@b.cz",
                                         "Jana Nováková", "Dear Jana Nováková, Jana Nováková!"},
                      NamePlaceholderRow{"NoNameGivesEmpty", "Dear %jmeno%,", "a@b.cz", "",
                                         "Dear ,"},
                      NamePlaceholderRow{"AddressHoldingTheNamePlaceholderGetsTheName", "%email%",
                                         "%jmeno%", "Jana", "Jana"},
                      NamePlaceholderRow{"NameIsSearchedForTheDateLater", "%jmeno%", "", "x%date%y",
                                         "x12/15/26y"},
                      NamePlaceholderRow{"NameHoldingTheEmailPlaceholderKeepsIt", "%jmeno%",
                                         "a@b.cz", "%email%", "%email%"},
                      NamePlaceholderRow{"OtherLetterCaseStays", "%JMENO% %Jmeno%", "", "Jana",
                                         "%JMENO% %Jmeno%"}),
    RowName<NamePlaceholderRow>);

// The overload without a recipient name acts like an empty name: %jmeno% is removed and leaves
// nothing behind.
TEST(NamePlaceholder, WithoutANameBecomesEmpty) {
    EXPECT_EQ(
        ReplacePlaceholders(QStringLiteral("[%jmeno%]"), QStringLiteral("a@b.cz"), FixedEnv()),
        QStringLiteral("[]"));
}

struct UnsubscribeRow {
    const char* name;
    const char* address;
    const char* email;
    const char* expected;
};
void PrintTo(const UnsubscribeRow& row, std::ostream* out) { *out << row.name; }

class Unsubscribe : public ::testing::TestWithParam<UnsubscribeRow> {};

// UnsubscribeUrl fills %email% with the trimmed item and returns the percent-encoded address as
// bytes, ready for a header.
TEST_P(Unsubscribe, AddressIsFilledAndEncoded) {
    const UnsubscribeRow& row = GetParam();
    EXPECT_EQ(UnsubscribeUrl(QString::fromUtf8(row.address), QString::fromUtf8(row.email)),
              QByteArray(row.expected));
}

// The scheme sets the encoding of the address. Under https both '+' and '@' are encoded, giving
// %2B and %40. Under mailto the '@' stays and '+' becomes %2B. Non-ASCII letters are encoded as
// their UTF-8 bytes. Angle brackets, commas, quotes and spaces are encoded, so the value cannot
// end its header field early.
INSTANTIATE_TEST_SUITE_P(
    TextRules, Unsubscribe,
    ::testing::Values(
        UnsubscribeRow{"HttpsQueryEncodesTheWholeAddress",
                       "https://firma.example/odhlasit?e=%email%", "jana+novinky@example.org",
                       "https://firma.example/odhlasit?e=jana%2Bnovinky%40example.org"},
        UnsubscribeRow{"MailtoKeepsTheAtSign",
                       "mailto:odhlaseni@firma.example?subject=odhlasit%20%email%",
                       "jana+x@example.org",
                       "mailto:odhlaseni@firma.example?subject=odhlasit%20jana%2Bx@example.org"},
        UnsubscribeRow{"BlanksAroundTheAddressAndTheItemGo", "  https://f.example/u?e=%email% ",
                       " a@b.cz\t", "https://f.example/u?e=a%40b.cz"},
        UnsubscribeRow{"SchemeInCapitals", "HTTPS://f.example/u", "a@b.cz", "HTTPS://f.example/u"},
        UnsubscribeRow{"NoPlaceholderStaysAsItIs", "mailto:off@f.example", "a@b.cz",
                       "mailto:off@f.example"},
        UnsubscribeRow{"WhatMayNotStandInAngleBracketsIsEncoded",
                       "https://f.example/odhlášení?a=<b>,\"c d\"", "a@b.cz",
                       "https://f.example/odhl%C3%A1%C5%A1en%C3%AD?a=%3Cb%3E%2C%22c%20d%22"},
        UnsubscribeRow{"AddressWithAngleBracketsCannotCloseTheHeader",
                       "https://f.example/u?e=%email%", "a>b@c.cz",
                       "https://f.example/u?e=a%3Eb%40c.cz"}),
    RowName<UnsubscribeRow>);

// Only https and mailto pass. A bare scheme with nothing after it is refused too, and so are plain
// http and text with no scheme.
TEST(Unsubscribe, OtherSchemesAreRefused) {
    for (const char* address : {"http://f.example/u", "ftp://f.example", "f.example/u",
                                "mailto:", "https:", "javascript:x"})
        EXPECT_THROW(UnsubscribeUrl(QString::fromUtf8(address), QStringLiteral("a@b.cz")),
                     ETextError)
            << address;
}

// The prefix is 18 characters, so padding with kMaxUnsubscribeLength − 18 letters gives exactly
// the limit. The letters need no encoding, so the encoded size equals the typed size. One letter
// more throws.
TEST(Unsubscribe, TooLongIsRefused) {
    const QString fits =
        QStringLiteral("https://f.example/") + QString(kMaxUnsubscribeLength - 18, u'x');
    EXPECT_EQ(UnsubscribeUrl(fits, QString()).size(), kMaxUnsubscribeLength);
    EXPECT_THROW(UnsubscribeUrl(fits + u'x', QString()), ETextError);
}

// The scheme check ignores letter case, as it does in UnsubscribeUrl. A mailto address is never
// one-click.
TEST(Unsubscribe, OneClickOnlyForHttps) {
    EXPECT_TRUE(IsOneClickUnsubscribe("https://f.example/u"));
    EXPECT_TRUE(IsOneClickUnsubscribe("HTTPS://f.example/u"));
    EXPECT_FALSE(IsOneClickUnsubscribe("mailto:u@f.example"));
}

// Each control character becomes one blank, and then the blanks at both ends are trimmed. The CR
// and LF therefore leave two blanks in the middle, while the leading blank and the tab at the end
// go. An empty string stays empty.
TEST(PlainNameText, ControlsBecomeBlanksAndOuterBlanksGo) {
    EXPECT_EQ(PlainName(QStringLiteral(" Jana\r\nBcc: x@y.cz\t")),
              QStringLiteral("Jana  Bcc: x@y.cz"));
    EXPECT_EQ(PlainName(QString()), QString());
}

// The footer starts with CRLF so that it begins on a fresh line after the body. The "--" line
// separates it from the text.
TEST(Footer, PlainFormIsFourLinesAfterTheBody) {
    EXPECT_EQ(IdentificationFooter(),
              QStringLiteral("\r\n--\r\nGenerated with Rozsyl.\r\nInfo: www.rozsyl.example"));
}

// This is the same footer with each CRLF already written as %0D%0A, so it can be appended to an
// encoded link body without being encoded again.
TEST(Footer, LinkFormKeepsItsEscapes) {
    EXPECT_EQ(IdentificationFooterLink(),
              QStringLiteral("%0D%0A--%0D%0AGenerated with Rozsyl.%0D%0AInfo: www.rozsyl.example"));
}

struct UvarMailRow {
    const char* name;
    const char* body;
    bool footer;
    const char* email;
    const char* link;   // before the footer
    qsizetype counted;  // without the footer
};
void PrintTo(const UvarMailRow& row, std::ostream* out) { *out << row.name; }

class UvarMailTable : public ::testing::TestWithParam<UvarMailRow> {};

// UvarMail replaces placeholders and then encodes the text. Counted counts most characters as
// typed, but each control character as its three-character escape. The footer is added to Counted
// at its encoded size.
TEST_P(UvarMailTable, EncodesByRfc6068AndCountsAsTyped) {
    const UvarMailRow& row = GetParam();
    const TLinkText out =
        UvarMail(QString::fromUtf8(row.body), row.footer, QString::fromUtf8(row.email), FixedEnv());
    const QString footer = row.footer ? IdentificationFooterLink() : QString();
    EXPECT_EQ(out.Text, QString::fromUtf8(row.link) + footer);
    EXPECT_EQ(out.Counted, row.counted + footer.size());
}

// Worked counts: "a\r\nb" is 1+3+3+1 = 8, and "a\tb" is 1+3+1 = 5. "Řeř" counts 3 although its
// encoded form is 13 characters, and "x&y#z%41?+ " counts its 11 typed characters. In
// PlaceholderBeforeEncoding the count of 8 is the inserted address, not the 7 characters of
// "%email%".
INSTANTIATE_TEST_SUITE_P(
    TextRules, UvarMailTable,
    ::testing::Values(
        UvarMailRow{"TwoLines", "a\r\nb", false, "", "a%0D%0Ab", 8},
        UvarMailRow{"TwoLinesFooterFollowsDirectly", "a\r\nb", true, "", "a%0D%0Ab", 8},
        UvarMailRow{"Tab", "a\tb", false, "", "a%09b", 5},
        UvarMailRow{"AmpersandHashPercentQuestionPlus", "x&y#z%41?+ ", false, "",
                    "x%26y%23z%2541%3F%2B%20", 11},
        UvarMailRow{"CzechAsUtf8CountedOnce", "Řeř", false, "", "%C5%98e%C5%99", 3},
        UvarMailRow{"PlaceholderBeforeEncoding", "%email%", false, "a&b@c.cz", "a%26b%40c.cz", 8},
        UvarMailRow{"EmptyBodyWithFooter", "", true, "", "", 0}),
    RowName<UvarMailRow>);

QString Repeat(qsizetype n) { return QString(n, u'x'); }

// KontrolaDelky hands back the very object it was given, which the address comparison checks. Here
// 7 + 2048 = 2055 is still accepted.
TEST(KontrolaDelky, AcceptsTheLongestLink) {
    // 2055 characters in all.
    const QString link = QStringLiteral("mailto:") + Repeat(2048);
    EXPECT_EQ(&KontrolaDelky(link), &link);
}

// At 7 + 2049 = 2056 it throws EMailTo_ToLong, and the exception's what() text is fixed.
TEST(KontrolaDelky, RefusesOneCharacterMore) {
    const QString link = QStringLiteral("mailto:") + Repeat(2049);
    EXPECT_THROW(KontrolaDelky(link), EMailTo_ToLong);
    try {
        KontrolaDelky(link);
    } catch (const EMailTo_ToLong& e) {
        EXPECT_STREQ(e.what(), "Msg je prilis dlouha.");
    }
}

// CountedLength includes the "mailto:" prefix. With 2042 letters: 7 + 6 ("&body=") + 2042 = 2055,
// which fits. With 2043 letters the count is 2056, which throws, even though the encoded link is
// far longer in both cases.
TEST(KontrolaDelky, CountsTheLinkBeforePercentEncoding) {
    // 2041 Czech letters take 6 characters each when encoded, yet count once.
    TMailtoLink fits;
    fits.Literal(u"&body=").Body(UvarMail(QString(2042, u'ř'), false, {}, FixedEnv()));
    EXPECT_EQ(fits.CountedLength(), 2055);
    EXPECT_NO_THROW(KontrolaDelky(fits));
    TMailtoLink over;
    over.Literal(u"&body=").Body(UvarMail(QString(2043, u'ř'), false, {}, FixedEnv()));
    EXPECT_THROW(KontrolaDelky(over), EMailTo_ToLong);
}

// The counted column is the form the limit measures: addresses joined by "; " and the text
// unencoded.
struct LinkRow {
    const char* name;
    QStringList own;
    const char* field;  // "?bcc=", "?cc=", or "" for the To part
    QStringList recipients;
    bool separatorAfterEach;
    const char* link;
    const char* counted;  // the link as the limit counts it
};
void PrintTo(const LinkRow& row, std::ostream* out) { *out << row.name; }

class LinkLayouts : public ::testing::TestWithParam<LinkRow> {};

// The link joins addresses with commas, and the count joins them with "; ". A second Addresses
// call with no literal in between continues the same comma list, as the To-part row shows. The
// subject starts with '&' when a field literal has already opened the query, and with '?'
// otherwise.
TEST_P(LinkLayouts, JoinAddressesWithCommas) {
    const LinkRow& row = GetParam();
    TMailtoLink link;
    link.Addresses(row.own);
    if (*row.field) link.Literal(QString::fromUtf8(row.field));
    link.Addresses(row.recipients, row.separatorAfterEach);
    link.Literal(*row.field ? u"&Subject=" : u"?Subject=").Text(u"A & B");
    link.Literal(u"&body=").Body(UvarMail(QStringLiteral("x"), false, {}, FixedEnv()));
    EXPECT_EQ(link.Link(), QString::fromUtf8(row.link));
    EXPECT_EQ(link.CountedLength(), QString::fromUtf8(row.counted).size());
}

INSTANTIATE_TEST_SUITE_P(
    TextRules, LinkLayouts,
    ::testing::Values(LinkRow{"BlindCopyWithOwnAddress",
                              {QStringLiteral("me@x.cz")},
                              "?bcc=",
                              {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz")},
                              true,
                              "mailto:me@x.cz?bcc=a@x.cz,b@x.cz&Subject=A%20%26%20B&body=x",
                              "mailto:me@x.cz; ?bcc=a@x.cz; b@x.cz; &Subject=A & B&body=x"},
                      LinkRow{"BlindCopyWithoutOwnAddress",
                              {},
                              "?bcc=",
                              {QStringLiteral("a@x.cz")},
                              true,
                              "mailto:?bcc=a@x.cz&Subject=A%20%26%20B&body=x",
                              "mailto:?bcc=a@x.cz; &Subject=A & B&body=x"},
                      LinkRow{"ToPartOwnAddressThenRecipients",
                              {QStringLiteral("me@x.cz")},
                              "",
                              {QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz")},
                              true,
                              "mailto:me@x.cz,a@x.cz,b@x.cz?Subject=A%20%26%20B&body=x",
                              "mailto:me@x.cz; a@x.cz; b@x.cz; ?Subject=A & B&body=x"},
                      LinkRow{"CopyOneWindowPerRecipient",
                              {QStringLiteral("me@x.cz")},
                              "?cc=",
                              {QStringLiteral("a+tag@x.cz")},
                              false,
                              "mailto:me@x.cz?cc=a%2Btag@x.cz&Subject=A%20%26%20B&body=x",
                              "mailto:me@x.cz; ?cc=a+tag@x.cz&Subject=A & B&body=x"},
                      // "@" and ":" stay literal in an address, everything
                      // else outside the unreserved set is still encoded;
                      // the count is the address as typed.
                      LinkRow{"AddressKeepsAtAndColonLiteral",
                              {},
                              "?bcc=",
                              {QStringLiteral("\"a:b c\"@x.cz"), QStringLiteral("žena@[::1]")},
                              true,
                              "mailto:?bcc=%22a:b%20c%22@x.cz,%C5%BEena@%5B::1%5D"
                              "&Subject=A%20%26%20B&body=x",
                              "mailto:?bcc=\"a:b c\"@x.cz; žena@[::1]; &Subject=A & B&body=x"}),
    RowName<LinkRow>);

// The whole list is checked before anything is appended: after the throw the link is still just
// "mailto:", without even the valid first address.
TEST(LinkAddresses, ControlCharacterIsRefusedBeforeTheLink) {
    TMailtoLink link;
    EXPECT_THROW(link.Addresses({QStringLiteral("a@x.cz"), QStringLiteral("b@x.cz\r\nBcc: c")}),
                 EAddressError);
    EXPECT_EQ(link.Link(), QStringLiteral("mailto:"));
    try {
        RefuseControlCharacters(QStringLiteral("b@x.cz\nx"));
        ADD_FAILURE();
    } catch (const EAddressError& e) {
        // The message shows the offending control character escaped, here LF as \x0a, so it cannot
        // itself break the text it is shown in.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("b@x.cz\\x0ax"))) << e.what();
    }
}

struct AddressRow {
    const char* name;
    QString address;
    bool refused;
};
void PrintTo(const AddressRow& row, std::ostream* out) { *out << row.name; }

class AddressCharacters : public ::testing::TestWithParam<AddressRow> {};

TEST_P(AddressCharacters, ControlCharactersAndDeleteAreRefused) {
    if (GetParam().refused) {
        EXPECT_THROW(RefuseControlCharacters(GetParam().address), EAddressError);
    } else {
        EXPECT_NO_THROW(RefuseControlCharacters(GetParam().address));
    }
}

// The refused rows are the C0 controls (including tab and NUL) and DEL. A leading blank, a Czech
// letter, a tilde and a no-break space are not controls, so they pass.
INSTANTIATE_TEST_SUITE_P(
    TextRules, AddressCharacters,
    ::testing::Values(AddressRow{"LineFeed", QStringLiteral("a@x.cz\n"), true},
                      AddressRow{"Tab", QStringLiteral("a\t@x.cz"), true},
                      AddressRow{"Nul", QString(QChar(0)) + QStringLiteral("a@x.cz"), true},
                      AddressRow{"Delete", QStringLiteral("a@x.cz\x7f"), true},
                      AddressRow{"Tilde", QStringLiteral("a~b@x.cz"), false},
                      AddressRow{"BlankAndCzechLetter", QStringLiteral(" ř@x.cz"), false},
                      AddressRow{"NoBreakSpace", QStringLiteral("a\u00a0@x.cz"), false}),
    RowName<AddressRow>);

// Only checked entries are taken, each followed by "; ", so the text ends with a separator. The
// unchecked entry at index 2 is skipped, which gives highlights 0, 1 and 3. The optional list
// receives the bare addresses.
TEST(PripravAdresy, JoinsCheckedAddressesAndMovesTheHighlight) {
    test::FakeMailList list{{QStringLiteral("a"), true},
                            {QStringLiteral("b"), true},
                            {QStringLiteral("u"), false},
                            {QStringLiteral("c"), true}};
    test::FakeDeliveryUi ui;
    QStringList addresses;
    EXPECT_EQ(PripravAdresy(list, ui, &addresses), QStringLiteral("a; b; c; "));
    EXPECT_EQ(ui.highlights, (QList<int>{0, 1, 3}));
    EXPECT_EQ(addresses,
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

// With nothing checked the result is empty, with no separator, and nothing is highlighted. The
// address list argument may be left out.
TEST(PripravAdresy, NothingCheckedGivesEmptyText) {
    test::FakeMailList list{{QStringLiteral("a"), false}};
    test::FakeDeliveryUi ui;
    EXPECT_EQ(PripravAdresy(list, ui), QString());
    EXPECT_TRUE(ui.highlights.isEmpty());
}

}  // namespace
}  // namespace rozsyl

namespace rozsyl {
namespace {

// The text is held as UTF-16 literals, so an escape such as \x9b is one code unit, a C1 control.
struct PrintableRow {
    const char* name;
    const char16_t* text;
    const char16_t* expected;
};
void PrintTo(const PrintableRow& row, std::ostream* out) { *out << row.name; }

class Printable : public ::testing::TestWithParam<PrintableRow> {};

// Line breaks and tabs become blanks. A CRLF pair counts as one break, and a trailing CR leaves
// nothing. Every other control character, ESC, BEL, DEL and the C1 range included, becomes '?'.
TEST_P(Printable, LeavesNoControlCharacter) {
    const PrintableRow& row = GetParam();
    EXPECT_EQ(PrintableText(QString::fromUtf16(row.text)), QString::fromUtf16(row.expected));
}

// The escape-sequence row shows the ESC and BEL characters replaced, so a terminal cannot act on
// the text.
INSTANTIATE_TEST_SUITE_P(
    TextRules, Printable,
    ::testing::Values(
        PrintableRow{"PlainTextStays", u"550 5.1.1 Uživatel neexistuje",
                     u"550 5.1.1 Uživatel neexistuje"},
        PrintableRow{"LineBreaksBecomeBlanks", u"no such\r\nuser\nhere\r", u"no such user here"},
        PrintableRow{"EscapeSequenceIsDefused", u"\x1b]0;owned\x07\x1b[2Jok", u"?]0;owned??[2Jok"},
        PrintableRow{"DeleteAndC1Controls",
                     u"a\x7f"
                     u"b\x9b"
                     u"c",
                     u"a?b?c"},
        PrintableRow{"TabIsABlank", u"a\tb", u"a b"}),
    [](const ::testing::TestParamInfo<PrintableRow>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace rozsyl

namespace rozsyl {
namespace {

struct AceRow {
    const char* name;
    QString address;
    QString ascii;
    bool nonAsciiLocal;
};
void PrintTo(const AceRow& row, std::ostream* out) { *out << row.name; }

class InternationalAddress : public ::testing::TestWithParam<AceRow> {};

// The split comes at the last '@'. Only the domain after it is converted to its ASCII-compatible
// form, and the local part is returned unchanged. HasNonAsciiLocalPart looks at that local part
// alone.
TEST_P(InternationalAddress, DomainInAsciiFormLocalPartAsItIs) {
    const AceRow& row = GetParam();
    EXPECT_EQ(AsciiDomainAddress(row.address), row.ascii);
    EXPECT_EQ(HasNonAsciiLocalPart(row.address), row.nonAsciiLocal);
}

// With no '@' the whole string counts as the local part: it is not converted and, here, reports a
// non-ASCII local part. A quoted '@' inside the local part does not split it, because only the
// last one counts.
INSTANTIATE_TEST_SUITE_P(
    Addresses, InternationalAddress,
    ::testing::Values(AceRow{"AsciiStaysAsItIs", QStringLiteral("jan@firma.cz"),
                             QStringLiteral("jan@firma.cz"), false},
                      AceRow{"CzechDomain", QStringLiteral("jan@háj.cz"),
                             QStringLiteral("jan@xn--hj-mia.cz"), false},
                      AceRow{"GermanSubdomain", QStringLiteral("a@mail.bücher.example"),
                             QStringLiteral("a@mail.xn--bcher-kva.example"), false},
                      AceRow{"CzechLocalPartKeepsIt", QStringLiteral("jiří@háj.cz"),
                             QStringLiteral("jiří@xn--hj-mia.cz"), true},
                      AceRow{"LastAtSplits", QStringLiteral("\"a@b\"@háj.cz"),
                             QStringLiteral("\"a@b\"@xn--hj-mia.cz"), false},
                      AceRow{"NoAtIsAllLocalPart", QStringLiteral("háj"), QStringLiteral("háj"),
                             true}),
    [](const ::testing::TestParamInfo<AceRow>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace rozsyl
