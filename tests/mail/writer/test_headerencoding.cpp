// Encoded words, address formatting, the header charset, the date stamp and
// the Shift_JIS to ISO-2022-JP conversion.
#include <gtest/gtest.h>

#include <QStringDecoder>

#include "mail/headerencoding.h"
#include "mail/mailerrors.h"
#include "writertestutil.h"

namespace rozsyl {
namespace {

// Turns a row name into a gtest parameter name. Those allow only letters, digits and underscores,
// so each hyphen becomes an underscore: "q-one-word" becomes "q_one_word".
std::string RowName(const char* name) {
    std::string out = name;
    for (char& c : out) {
        if (c == '-') c = '_';
    }
    return out;
}

// One row of EncodeHeaderValue input and expected output. The encoding letter is 'Q', 'B' or '8'.
// Rows that leave the last three fields at their defaults encode with ISO-8859-1, the 8-bit
// transfer and no specials, so "Hello, world (test)" keeps its comma and parentheses.
struct EncodeCase {
    const char* name;
    QByteArray value;
    char encoding;
    QByteArray expected;
    std::string_view specials = {};
    THeaderTransfer transfer = THeaderTransfer::tr8bit;
    QByteArray charset = "ISO-8859-1";
};

// Test names and failure messages show the row name.
void PrintTo(const EncodeCase& row, std::ostream* os) { *os << row.name; }

class EncodedWords : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodedWords, Encode) {
    const EncodeCase& c = GetParam();
    const QByteArray got =
        EncodeHeaderValue(c.value, c.specials, c.encoding, c.transfer, c.charset);
    EXPECT_EQ(got, c.expected) << test::Visible(got);
    // No encoded word is longer than 75 characters.
    for (const QByteArray& piece : got.split('\n')) {
        for (const QByteArray& word : piece.trimmed().split(' ')) {
            if (word.startsWith("=?")) {
                EXPECT_LE(word.size(), 75) << word.constData();
            }
        }
    }
}

// Rows needing encoding expect one encoded word per run of adjacent words, with the blank inside a
// run written as "_". The blank before a plain word closes the run. CR and LF are no word
// separators, so "one\r\ntwo" becomes one word. Exactly 75: "ab", 18 three-character escapes and
// "cd" make 58 payload characters, plus 17 delimiter characters. With "abc" the payload would be
// 59, so the final "d" opens a second word after CRLF and tab. For B, 58 characters hold 14 groups
// of four (42 bytes), so 45 bytes need a second word.
const EncodeCase kEncodeCases[] = {
    {"printable-ascii-unchanged", "Hello, world (test)", 'Q', "Hello, world (test)"},
    {"empty-unchanged", "", 'Q', ""},
    {"callers-encoded-word-unchanged", "=?ISO-8859-2?Q?Pozv=E1nka_na_sch=F9zi?=", 'Q',
     "=?ISO-8859-2?Q?Pozv=E1nka_na_sch=F9zi?="},
    {"q-one-word", "Caf\xE9", 'Q', "=?ISO-8859-1?Q?Caf=E9?="},
    {"q-plain-words-stay-outside-the-run", "Le Caf\xE9 est ouvert", 'Q',
     "Le =?ISO-8859-1?Q?Caf=E9?= est ouvert"},
    {"q-adjacent-words-form-one-run", "a \xE9t\xE9 d\xE9j\xE0 vu", 'Q',
     "a =?ISO-8859-1?Q?=E9t=E9_d=E9j=E0?= vu"},
    {"q-run-at-end-takes-trailing-blanks", "x \xE9\xE9  ", 'Q', "x =?ISO-8859-1?Q?=E9=E9__?="},
    {"q-escapes-equals-question-underscore", "\xE9=?_", 'Q', "=?ISO-8859-1?Q?=E9=3D=3F=5F?="},
    {"q-tab-between-encoded-words-escaped", "\xE9\t\xE9", 'Q', "=?ISO-8859-1?Q?=E9=09=E9?="},
    {"q-control-byte-encoded", "bell\x07", 'Q', "=?ISO-8859-1?Q?bell=07?="},
    {"q-crlf-is-never-white-space", "one\r\ntwo three", 'Q', "=?ISO-8859-1?Q?one=0D=0Atwo?= three"},
    {"q-specials-encoded-when-asked", "Doe, John", 'Q', "=?ISO-8859-1?Q?Doe=2C?= John",
     kRfc822Specials},
    // 15 characters of "=?ISO-8859-1?Q?" and "?=" leave 58 per word: 19 escapes
    // (57 characters) fit, the 20th starts a new word.
    {"q-75-character-split", QByteArray(21, '\xE9'), 'Q',
     "=?ISO-8859-1?Q?" + QByteArray(19, 'x').replace("x", "=E9") +
         "?=\r\n\t=?ISO-8859-1?Q?=E9=E9?="},
    {"q-exactly-75-characters-one-word", "ab" + QByteArray(18, '\xE9') + "cd", 'Q',
     "=?ISO-8859-1?Q?ab" + QByteArray(18, 'x').replace("x", "=E9") + "cd?="},
    // One more character would make the word 76 characters long, so it
    // starts the next word.
    {"q-76th-character-starts-a-new-word", "abc" + QByteArray(18, '\xE9') + "cd", 'Q',
     "=?ISO-8859-1?Q?abc" + QByteArray(18, 'x').replace("x", "=E9") +
         "c?=\r\n\t=?ISO-8859-1?Q?d?="},
    {"b-one-word", "Caf\xE9", 'B', "=?ISO-8859-1?B?Q2Fm6Q==?="},
    {"b-plain-words-stay-outside", "Le Caf\xE9 ok", 'B', "Le =?ISO-8859-1?B?Q2Fm6Q==?= ok"},
    // 58 characters leave 14 groups of four (56); 45 bytes are 15 groups.
    {"b-75-character-split", QByteArray(45, '\xE9'), 'B',
     "=?ISO-8859-1?B?" + QByteArray(14, 'x').replace("x", "6enp") +
         "?=\r\n\t=?ISO-8859-1?B?6enp?="},
    {"b-gb2312-charset-named",
     "\xC4\xE3\xBA\xC3",
     'B',
     "=?GB2312?B?xOO6ww==?=",
     {},
     THeaderTransfer::tr8bit,
     "GB2312"},
    {"eight-bit-letter-unchanged", "Caf\xE9", '8', "Caf\xE9"},
    {"iso-2022-jp-converted-then-b",
     "\x82\xA0",
     'B',
     "=?ISO-2022-JP?B?GyRCJCIbKEI=?=",
     {},
     THeaderTransfer::trIso2022Jp,
     "ISO-2022-JP"},
};

// Rows are named through RowName. A failing row therefore shows as, for example,
// Words/EncodedWords.Encode/q_one_word.
INSTANTIATE_TEST_SUITE_P(Words, EncodedWords, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& row) { return RowName(row.param.name); });

// With display empty, the address is expected bare, without angle brackets.
struct AddressCase {
    const char* name;
    QByteArray address;
    QByteArray display;
    QByteArray expected;
};

// Test names and failure messages show the row name.
void PrintTo(const AddressCase& row, std::ostream* os) { *os << row.name; }

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, Format) {
    TAddressItem item;
    item.Address = GetParam().address;
    item.Name = GetParam().display;
    EXPECT_EQ(FormatAddress(item, 'Q', THeaderTransfer::tr8bit, "ISO-8859-1"), GetParam().expected);
}

// An ASCII name is quoted, and any quote or backslash inside it is escaped with a backslash. A
// name with 8-bit bytes is instead Q-encoded with the RFC 822 specials, so its comma becomes =2C
// and no quotes are added.
const AddressCase kAddressCases[] = {
    {"bare-address-without-brackets", "jana@example.org", "", "jana@example.org"},
    {"ascii-name-quoted", "jana@example.org", "Jana Novak", "\"Jana Novak\" <jana@example.org>"},
    {"quote-and-backslash-escaped", "a@example.org", "A \"B\" \\C",
     "\"A \\\"B\\\" \\\\C\" <a@example.org>"},
    {"eight-bit-name-encoded-with-specials", "a@example.org", "Nov\xE1k, Jan",
     "=?ISO-8859-1?Q?Nov=E1k=2C?= Jan <a@example.org>"},
};

INSTANTIATE_TEST_SUITE_P(Items, Addresses, ::testing::ValuesIn(kAddressCases),
                         [](const auto& row) { return RowName(row.param.name); });

// An empty list yields an empty string. Entries are joined by ", " in the order Add received them,
// and an entry added without a name stays bare.
TEST(Addresses, ListJoinedWithCommaBlankEmptyListEmpty) {
    TAddressList list;
    EXPECT_EQ(FormatAddressList(list, 'Q', THeaderTransfer::tr8bit, "ISO-8859-1"), "");
    list.Add("a@example.org");
    list.Add("b@example.org", "Bee");
    EXPECT_EQ(FormatAddressList(list, 'Q', THeaderTransfer::tr8bit, "ISO-8859-1"),
              "a@example.org, \"Bee\" <b@example.org>");
}

// Each bad value is tried first as the address and then as the display name beside a valid
// address, so both fields must refuse it. A tab is refused here, although EncodeHeaderValue writes
// a tab in a subject as =09.
TEST(Addresses, ControlCharactersRefused) {
    for (const QByteArray& bad :
         {QByteArray("a@example.org\r\nBcc: b@example.org"), QByteArray("a@example.org\n"),
          QByteArray("a\x7F@example.org"), QByteArray("a\t@example.org")}) {
        TAddressItem item;
        item.Address = bad;
        EXPECT_THROW(FormatAddress(item, 'Q', THeaderTransfer::tr8bit, "ISO-8859-1"), EMailError)
            << test::Visible(bad);
        item.Address = "ok@example.org";
        item.Name = bad;
        EXPECT_THROW(FormatAddress(item, 'Q', THeaderTransfer::tr8bit, "ISO-8859-1"), EMailError)
            << test::Visible(bad);
    }
}

struct CharsetCase {
    const char* name;
    QLocale locale;
    QByteArray charset;
    char encoding;
    THeaderTransfer transfer;
};

// Test names and failure messages show the row name.
void PrintTo(const CharsetCase& row, std::ostream* os) { *os << row.name; }

class HeaderCharset : public ::testing::TestWithParam<CharsetCase> {};

// ChooseHeaderCharset derives all three settings (charset, encoding letter and transfer) from the
// locale alone.
TEST_P(HeaderCharset, ChosenFromLanguage) {
    const THeaderCharset hc = ChooseHeaderCharset(GetParam().locale);
    EXPECT_EQ(hc.Charset, GetParam().charset);
    EXPECT_EQ(hc.Encoding, GetParam().encoding);
    EXPECT_EQ(hc.Transfer, GetParam().transfer);
}

// Czech, English and the C locale expect ISO-8859-1 with Q. Chinese, Korean and Japanese expect B
// with a national charset. Only Japanese expects the ISO-2022-JP transfer, which in
// EncodeHeaderValue converts the bytes before encoding them.
const CharsetCase kCharsetCases[] = {
    {"czech-latin1-q", QLocale(QLocale::Czech, QLocale::CzechRepublic), "ISO-8859-1", 'Q',
     THeaderTransfer::tr8bit},
    {"english-latin1-q", QLocale(QLocale::English, QLocale::UnitedStates), "ISO-8859-1", 'Q',
     THeaderTransfer::tr8bit},
    {"c-locale-latin1-q", QLocale::c(), "ISO-8859-1", 'Q', THeaderTransfer::tr8bit},
    {"chinese-prc-gb2312", QLocale(QLocale::Chinese, QLocale::China), "GB2312", 'B',
     THeaderTransfer::tr8bit},
    {"chinese-taiwan-big5", QLocale(QLocale::Chinese, QLocale::Taiwan), "Big5", 'B',
     THeaderTransfer::tr8bit},
    {"japanese-iso-2022-jp", QLocale(QLocale::Japanese, QLocale::Japan), "ISO-2022-JP", 'B',
     THeaderTransfer::trIso2022Jp},
    {"korean-euc-kr", QLocale(QLocale::Korean, QLocale::SouthKorea), "EUC-KR", 'B',
     THeaderTransfer::tr8bit},
};

INSTANTIATE_TEST_SUITE_P(Locales, HeaderCharset, ::testing::ValuesIn(kCharsetCases),
                         [](const auto& row) { return RowName(row.param.name); });

// utc is the instant to stamp. offsetSeconds is the zone offset, positive east of UTC. gmt asks
// for "GMT" in place of "+0000".
struct DateCase {
    const char* name;
    QDateTime utc;
    int offsetSeconds;
    QByteArray expected;
    bool gmt = false;
};

// Test names and failure messages show the row name.
void PrintTo(const DateCase& row, std::ostream* os) { *os << row.name; }

class DateStamp : public ::testing::TestWithParam<DateCase> {};

// The rows expect the UTC instant to be shifted by the offset before the weekday, date and time
// are formatted. The offset is then written as a sign followed by four digits.
TEST_P(DateStamp, Format) {
    EXPECT_EQ(FormatDateStamp(GetParam().utc, GetParam().offsetSeconds, GetParam().gmt),
              GetParam().expected);
}

// Building the instant in UTC keeps every row independent of the time zone of the machine running
// the test.
QDateTime Utc(int y, int mo, int d, int h, int mi, int s) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
}

// Examples: 14:07:08 UTC shifted by -18000 s gives 09:07:08 -0500. 02:59:59 on 1 Jan 2024 shifted
// by -12600 s gives Sunday 31 Dec 2023 23:29:59 -0330, so weekday, day, month and year all follow
// the shifted time. 19800 s is written +0530. The gmt flag takes effect only at a zero offset.
const DateCase kDateCases[] = {
    {"day-5-at-9-hours-minus-0500", Utc(2021, 3, 5, 14, 7, 8), -5 * 3600,
     "Fri, 5 Mar 2021 09:07:08 -0500"},
    {"utc-plus-0000", Utc(2021, 3, 5, 9, 0, 0), 0, "Fri, 5 Mar 2021 09:00:00 +0000"},
    {"plus-0100-example", Utc(2020, 12, 7, 8, 5, 3), 3600, "Mon, 7 Dec 2020 09:05:03 +0100"},
    {"half-hour-zone", Utc(2022, 1, 1, 0, 0, 0), 5 * 3600 + 1800, "Sat, 1 Jan 2022 05:30:00 +0530"},
    {"west-offset-crosses-year", Utc(2024, 1, 1, 2, 59, 59), -3 * 3600 - 1800,
     "Sun, 31 Dec 2023 23:29:59 -0330"},
    {"gmt-flag-at-zero", Utc(2021, 3, 5, 9, 0, 0), 0, "Fri, 5 Mar 2021 09:00:00 GMT", true},
    {"gmt-flag-ignored-off-zero", Utc(2021, 3, 5, 9, 0, 0), 3600, "Fri, 5 Mar 2021 10:00:00 +0100",
     true},
};

INSTANTIATE_TEST_SUITE_P(Stamps, DateStamp, ::testing::ValuesIn(kDateCases),
                         [](const auto& row) { return RowName(row.param.name); });

// LocalUtcOffset returns the zone's offset in seconds at the given instant. New York is 5 hours
// behind UTC in January and 4 in July because of daylight time. A default-constructed QTimeZone is
// invalid and must throw ETimeZoneError.
TEST(DateStamp, LocalOffsetFollowsDaylightTime) {
    const QTimeZone newYork("America/New_York");
    // Stops this test where the system has no zone data for this name, instead of failing the
    // offset checks.
    ASSERT_TRUE(newYork.isValid());
    EXPECT_EQ(LocalUtcOffset(Utc(2021, 1, 5, 14, 0, 0), newYork), -5 * 3600);
    EXPECT_EQ(LocalUtcOffset(Utc(2021, 7, 5, 14, 0, 0), newYork), -4 * 3600);
    EXPECT_THROW(LocalUtcOffset(Utc(2021, 7, 5, 14, 0, 0), QTimeZone()), ETimeZoneError);
}

struct JisCase {
    const char* name;
    QByteArray shiftJis;
    QByteArray expected;
};

// Test names and failure messages show the row name.
void PrintTo(const JisCase& row, std::ostream* os) { *os << row.name; }

class Iso2022Jp : public ::testing::TestWithParam<JisCase> {};

TEST_P(Iso2022Jp, Convert) {
    const QByteArray got = ToIso2022Jp(GetParam().shiftJis);
    EXPECT_EQ(got, GetParam().expected) << test::Visible(got);
}

// The rows expect ASCII to pass with no escapes. Each two-byte run opens with ESC $ B and returns
// to ASCII with ESC ( B before any ASCII byte and at the end. Half-width katakana become
// full-width and merge with a following voiced or semi-voiced mark when a combined form exists;
// otherwise the mark stays a separate character. Bytes that form no valid character are dropped.
// With a bad trail byte the whole pair goes, so even its 0x20 leaves no blank.
const JisCase kJisCases[] = {
    {"ascii-copied", "plain text", "plain text"},
    {"hiragana-a-enters-and-leaves-two-byte-mode", "\x82\xA0", "\x1B$B$\"\x1B(B"},
    {"kanji-then-ascii",
     "\x93\xFA\x96\x7B"
     "x",
     "\x1B$BF|K\\\x1B(Bx"},
    {"upper-rows-e0", "\xE0\x40", "\x1B$B_!\x1B(B"},
    {"half-width-ka-to-full-width", "\xB6", "\x1B$B%+\x1B(B"},
    {"half-width-ka-voiced-becomes-ga", "\xB6\xDE", "\x1B$B%,\x1B(B"},
    {"half-width-ha-semi-voiced-becomes-pa", "\xCA\xDF", "\x1B$B%Q\x1B(B"},
    {"half-width-u-voiced-becomes-vu", "\xB3\xDE", "\x1B$B%t\x1B(B"},
    {"half-width-a-keeps-separate-voiced-mark", "\xB1\xDE", "\x1B$B%\"!+\x1B(B"},
    {"user-defined-area-dropped",
     "a\xF0\x40"
     "b",
     "ab"},
    {"bad-trail-byte-gives-nothing", "\x82\x20", ""},
    {"lead-byte-at-end-gives-nothing", "a\x82", "a"},
    {"undefined-single-bytes-dropped", "\x80\xA0\xFD\xFE\xFF", ""},
};

INSTANTIATE_TEST_SUITE_P(Bytes, Iso2022Jp, ::testing::ValuesIn(kJisCases),
                         [](const auto& row) { return RowName(row.param.name); });

// UTF-8 encoded words: short enough, never a character cut in two, and the
// decoded words give the text back.
struct Utf8WordsCase {
    // words is the number of encoded words Utf8EncodedWords must return; it is zero for empty
    // text.
    const char* name;
    const char* text;  // UTF-8
    char encoding;
    int words;
};

class Utf8Words : public ::testing::TestWithParam<Utf8WordsCase> {};

// Reverses Q encoding for the check: "_" becomes a blank and "=XY" becomes the one byte given by
// hex XY. An "=" without two characters after it is copied unchanged.
QByteArray DecodeQ(QByteArrayView payload) {
    QByteArray out;
    for (qsizetype i = 0; i < payload.size(); ++i) {
        if (payload[i] == '_') {
            out += ' ';
        } else if (payload[i] == '=' && i + 2 < payload.size()) {
            out += QByteArray::fromHex(payload.sliced(i + 1, 2).toByteArray());
            i += 2;
        } else {
            out += payload[i];
        }
    }
    return out;
}

// Each word is checked for length, delimiters and a payload with no blank or "?". It is then
// decoded on its own. Its parts joined must give back the whole text.
TEST_P(Utf8Words, DecodeToTheTextWithoutSplittingACharacter) {
    const QString text = QString::fromUtf8(GetParam().text);
    const QList<QByteArray> words = Utf8EncodedWords(text, GetParam().encoding);
    EXPECT_EQ(words.size(), GetParam().words);
    const QByteArray open = GetParam().encoding == 'Q' ? "=?UTF-8?Q?" : "=?UTF-8?B?";
    QString joined;
    for (const QByteArray& word : words) {
        EXPECT_LE(word.size(), 75) << word.data();
        ASSERT_TRUE(word.startsWith(open) && word.endsWith("?=")) << word.data();
        const QByteArray payload = word.sliced(open.size(), word.size() - open.size() - 2);
        EXPECT_FALSE(payload.contains(' ') || payload.contains('?')) << word.data();
        const QByteArray bytes =
            GetParam().encoding == 'Q' ? DecodeQ(payload) : QByteArray::fromBase64(payload);
        // A new decoder per word matters. A decoder kept across words would join a character cut
        // between two words and report no error.
        QStringDecoder decoder(QStringConverter::Utf8);
        const QString part = decoder.decode(bytes);
        EXPECT_FALSE(decoder.hasError()) << "a character split in " << word.data();
        joined += part;
    }
    EXPECT_EQ(joined, text);
}

// long-emojis-q: each four-byte emoji takes 12 Q characters, 84 in all. 58 payload characters hold
// four emoji (48), so the words hold four and three. long-czech-b is 55 bytes, more than the 42
// one B word holds, hence two words. "a?=b_c" checks that "?", "=" and "_" are escaped.
const Utf8WordsCase kUtf8WordsCases[] = {
    {"empty", "", 'Q', 0},
    {"czech-quotes-q", "„Dobrý den“ – 5 €", 'Q', 1},
    {"emoji-b", "Ahoj \xF0\x9F\x98\x80 sv\xC4\x9Bte", 'B', 1},
    {"long-emojis-q",
     "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98"
     "\x80"
     "\xF0\x9F\x98\x80",
     'Q', 2},
    {"long-czech-b",
     "\xC5\x99\xC3\xADjen \xC5\x99\xC3\xADjen \xC5\x99\xC3\xADjen \xC5\x99\xC3\xADjen "
     "\xC5\x99\xC3\xADjen \xC5\x99\xC3\xADjen \xC5\x99\xC3\xADjen",
     'B', 2},
    {"question-mark-and-equals-q", "a?=b_c", 'Q', 1},
};

INSTANTIATE_TEST_SUITE_P(Texts, Utf8Words, ::testing::ValuesIn(kUtf8WordsCases),
                         [](const auto& row) { return RowName(row.param.name); });

// A raw UTF-8 header value (a display name, a raw subject) is encoded in
// words that never end inside a character, whatever the encoding letter.
TEST(Utf8HeaderValue, WordsNeverSplitACharacter) {
    // 30 repetitions of a two-byte and a four-byte character give 180 bytes with no blank. That is
    // one run, too long for a single word in either encoding.
    QByteArray value;
    for (int i = 0; i < 30; ++i) value += "\xC5\x99\xF0\x9F\x98\x80";
    for (const char encoding : {'Q', 'B'}) {
        const QByteArray out =
            EncodeHeaderValue(value, kRfc822Specials, encoding, THeaderTransfer::tr8bit, "UTF-8");
        const QByteArray open = encoding == 'Q' ? "=?UTF-8?Q?" : "=?UTF-8?B?";
        // Splitting at line feeds and trimming each piece removes the CRLF and the tab between
        // folded words.
        const QList<QByteArray> words = out.split('\n');
        EXPECT_GT(words.size(), 1) << out.data();
        QString joined;
        // The word is taken by value so that trimmed() can be assigned back to it.
        for (QByteArray word : words) {
            word = word.trimmed();
            ASSERT_TRUE(word.startsWith(open) && word.endsWith("?=")) << word.data();
            const QByteArray payload = word.sliced(open.size(), word.size() - open.size() - 2);
            const QByteArray bytes =
                encoding == 'Q' ? DecodeQ(payload) : QByteArray::fromBase64(payload);
            QStringDecoder decoder(QStringConverter::Utf8);
            joined += decoder.decode(bytes);
            EXPECT_FALSE(decoder.hasError()) << "a character split in " << word.data();
        }
        EXPECT_EQ(joined, QString::fromUtf8(value));
    }
}

// Only the word with multibyte characters is encoded, each such character as its two escaped
// bytes; "Jana" and the blank before the encoded word stay plain.
TEST(Utf8HeaderValue, PlainWordsStayPlain) {
    EXPECT_EQ(EncodeHeaderValue("Jana Nov\xC3\xA1kov\xC3\xA1", kRfc822Specials, 'Q',
                                THeaderTransfer::tr8bit, "UTF-8"),
              "Jana =?UTF-8?Q?Nov=C3=A1kov=C3=A1?=");
}

}  // namespace
}  // namespace rozsyl
