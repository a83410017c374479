/*
 * Checks the text codec: DecodeText reads bytes as UTF-8 when they are valid UTF-8, dropping and
 * remembering one leading BOM, and otherwise as Windows-1250. EncodeText writes text back in the
 * remembered encoding and moves a Windows-1250 file to UTF-8 when a character is missing or when
 * the legacy bytes would read back as UTF-8. The single code page functions mark missing
 * characters, with '?' and a cleared ok flag for Windows-1250 and with '_' for ISO-8859-2. A final
 * check compares both tables with glibc's iconv over every BMP character.
 */
#include "platform/textcodec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <ios>
#include <string>

namespace rozsyl {
namespace {

// Copies by size, so every byte of the row is kept even where a C string would end.
QByteArray B(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
// Turns a UTF-16 literal into a QString, so rows can hold characters outside Latin-1.
QString S(const char16_t* s) { return QStringView(s).toString(); }

struct DecodeRow {
    const char* name;
    std::string bytes;
    const char16_t* text;
    TextEncoding encoding;
};

class DecodeTextTest : public testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeTextTest, DecodesAndTellsTheEncoding) {
    const DecodeRow& row = GetParam();
    const DecodedText decoded = DecodeText(B(row.bytes));
    EXPECT_EQ(decoded.text, S(row.text));
    EXPECT_EQ(decoded.encoding, row.encoding);
}

// Any invalid UTF-8 sends the whole input to Windows-1250: C0 80 is an overlong NUL, ED A0 80
// encodes a surrogate and a lone C3 ends mid-sequence. A valid BOM followed by an invalid byte is
// no exception, and the BOM's own three bytes then read as ď»ż. Only the first BOM is dropped; a
// second one stays in the text as U+FEFF.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeTextTest,
    testing::Values(
        DecodeRow{"empty_is_utf8", "", u"", TextEncoding::Utf8},
        DecodeRow{"ascii_is_utf8", "a;1;b\r\n", u"a;1;b\r\n", TextEncoding::Utf8},
        DecodeRow{"czech_utf8", "\xC5\x99\x65\xC5\xA1", u"řeš", TextEncoding::Utf8},
        DecodeRow{"bom_dropped_and_remembered", "\xEF\xBB\xBFok", u"ok", TextEncoding::Utf8Bom},
        DecodeRow{"second_bom_is_text", "\xEF\xBB\xBF\xEF\xBB\xBFok", u"\uFEFFok",
                  TextEncoding::Utf8Bom},
        DecodeRow{"cp1250_czech", "\xF8\x65\x9A", u"řeš", TextEncoding::Windows1250},
        DecodeRow{"overlong_nul_is_legacy", "\xC0\x80", u"Ŕ€", TextEncoding::Windows1250},
        DecodeRow{"encoded_surrogate_is_legacy", "\xED\xA0\x80", u"í\u00A0€",
                  TextEncoding::Windows1250},
        DecodeRow{"truncated_sequence_is_legacy", "ab\xC3", u"abĂ", TextEncoding::Windows1250},
        DecodeRow{"bom_with_invalid_rest_is_legacy", "\xEF\xBB\xBF\xE8", u"ď»żč",
                  TextEncoding::Windows1250},
        DecodeRow{"emoji_utf8", "\xF0\x9F\x98\x80", u"\U0001F600", TextEncoding::Utf8}),
    [](const testing::TestParamInfo<DecodeRow>& p) { return std::string(p.param.name); });

TEST(Windows1250, EveryByteComesBackUnchanged) {
    QByteArray all;
    // All 256 byte values, the five undefined ones included, must each become one character and
    // encode back to the same byte with ok set.
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = FromWindows1250(all);
    ASSERT_EQ(text.size(), 256);
    bool ok = false;
    EXPECT_EQ(ToWindows1250(text, &ok), all);
    EXPECT_TRUE(ok);
}

TEST(Windows1250, KnownCharacters) {
    EXPECT_EQ(FromWindows1250("\x80\x8A\x9A\x8E\x9E\xC8\xE8\xEC\xF8\xF9\xA0\xFF"),
              S(u"€ŠšŽžČčěřů\u00A0˙"));
    // The five bytes the code page leaves out read as the C1 controls.
    EXPECT_EQ(FromWindows1250("\x81\x83\x88\x90\x98"), S(u"\u0081\u0083\u0088\u0090\u0098"));
}

TEST(Windows1250, MissingCharacterIsReported) {
    bool ok = true;
    // A missing character becomes '?' and clears ok. The emoji, two UTF-16 units, still yields one
    // '?', and U+0080 is missing because byte 0x80 is the euro sign.
    EXPECT_EQ(ToWindows1250(S(u"a中b"), &ok), QByteArray("a?b"));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(ToWindows1250(S(u"\U0001F600"), &ok), QByteArray("?"));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(ToWindows1250(S(u"\u0080"), &ok), QByteArray("?"));
    EXPECT_FALSE(ok);
}

// One case: the text, the encoding handed in, the bytes expected and the encoding EncodeText
// leaves in its in-out argument.
struct EncodeRow {
    const char* name;
    const char16_t* text;
    TextEncoding in;
    std::string bytes;
    TextEncoding out;
};

class EncodeTextTest : public testing::TestWithParam<EncodeRow> {};

TEST_P(EncodeTextTest, EncodesWithoutLosingACharacter) {
    const EncodeRow& row = GetParam();
    // A copy, since EncodeText updates the encoding it is given.
    TextEncoding encoding = row.in;
    EXPECT_EQ(EncodeText(S(row.text), encoding), B(row.bytes));
    EXPECT_EQ(encoding, row.out);
}

// Ă©ric shows why legacy is dropped: in Windows-1250 it is C3 A9, which is valid UTF-8 for é, so
// DecodeText would read the file back as éric; writing UTF-8 keeps the text intact. Pure ASCII
// reads back the same either way, so it stays legacy.
INSTANTIATE_TEST_SUITE_P(
    Files, EncodeTextTest,
    testing::Values(
        EncodeRow{"utf8", u"řeš", TextEncoding::Utf8, "\xC5\x99\x65\xC5\xA1", TextEncoding::Utf8},
        EncodeRow{"utf8_bom_writes_the_mark_back", u"ok", TextEncoding::Utf8Bom, "\xEF\xBB\xBFok",
                  TextEncoding::Utf8Bom},
        EncodeRow{"legacy_stays_legacy", u"řeš€", TextEncoding::Windows1250, "\xF8\x65\x9A\x80",
                  TextEncoding::Windows1250},
        EncodeRow{"legacy_gaining_cjk_becomes_utf8", u"ř中", TextEncoding::Windows1250,
                  "\xC5\x99\xE4\xB8\xAD", TextEncoding::Utf8},
        EncodeRow{"empty_legacy", u"", TextEncoding::Windows1250, "", TextEncoding::Windows1250},
        // "ČŠ" is C8 8A in Windows-1250, which a reader takes for UTF-8 "Ȋ".
        EncodeRow{"legacy_bytes_that_read_as_utf8_become_utf8", u"ČŠ Hradec",
                  TextEncoding::Windows1250, "\xC4\x8C\xC5\xA0 Hradec", TextEncoding::Utf8},
        EncodeRow{"legacy_login_that_reads_as_utf8_becomes_utf8", u"Ă©ric",
                  TextEncoding::Windows1250, "\xC4\x82\xC2\xA9ric", TextEncoding::Utf8},
        EncodeRow{"legacy_ascii_stays_legacy", u"ascii;1;\r\n", TextEncoding::Windows1250,
                  "ascii;1;\r\n", TextEncoding::Windows1250}),
    [](const testing::TestParamInfo<EncodeRow>& p) { return std::string(p.param.name); });

// The first BOM is dropped and remembered, the second survives as U+FEFF, and encoding writes the
// remembered BOM before it, so the bytes come back unchanged.
TEST(TextCodec, Utf8FileComesBackByteForByte) {
    const QByteArray file(
        "\xEF\xBB\xBF\xEF\xBB\xBF"
        "a;1;\xC5\x99\r\n\xE4\xB8\xAD;0;\xF0\x9F\x98\x80\r\n");
    DecodedText decoded = DecodeText(file);
    EXPECT_EQ(EncodeText(decoded.text, decoded.encoding), file);
}

struct IsoRow {
    const char* name;
    const char16_t* text;
    std::string bytes;
};

class Iso88592Test : public testing::TestWithParam<IsoRow> {};

// Each missing character becomes one '_', a surrogate pair counting as one character and a lone
// surrogate getting its own.
TEST_P(Iso88592Test, ConvertsOrWritesUnderscore) {
    EXPECT_EQ(ToIso88592(S(GetParam().text)), B(GetParam().bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Mail, Iso88592Test,
    testing::Values(IsoRow{"ascii", u"Hello, world!\r\n", "Hello, world!\r\n"},
                    IsoRow{"czech", u"Příliš žluťoučký kůň",
                           "P\xF8\xED\x6C\x69\xB9 \xBE\x6C\x75\xBB\x6F\x75\xE8\x6B\xFD k\xF9\xF2"},
                    IsoRow{"upper_czech", u"ŠŤŽĚ", "\xA9\xAB\xAE\xCC"},
                    IsoRow{"euro_missing", u"5 €", "5 _"}, IsoRow{"quotes_missing", u"„a“", "_a_"},
                    IsoRow{"cjk_missing", u"a中b", "a_b"},
                    IsoRow{"surrogate_pair_is_one_character", u"\U0001F600!", "_!"},
                    IsoRow{"lone_surrogate", u"\xD800x", "_x"},
                    IsoRow{"c1_control_kept", u"\u0085", "\x85"},
                    IsoRow{"latin1_shared", u"\u00A0§°ÁÄ×ß÷", "\xA0\xA7\xB0\xC1\xC4\xD7\xDF\xF7"}),
    [](const testing::TestParamInfo<IsoRow>& p) { return std::string(p.param.name); });

// The byte glibc's iconv gives for one character, or -1 when the code page
// lacks it: an independent check of the project's own tables.
class Iconv {
public:
    // UTF-16LE input lets Byte hand a char16_t over as two bytes, low byte first; iconv_open
    // returns (iconv_t)-1 on failure, which valid() tests.
    explicit Iconv(const char* codePage) : cd_(iconv_open(codePage, "UTF-16LE")) {}
    ~Iconv() {
        if (valid()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    int Byte(char16_t ch) const;

private:
    iconv_t cd_;
};

// Converts one UTF-16 unit and returns the single byte produced, or -1.
int Iconv::Byte(char16_t ch) const {
    // Resets the converter's shift state, so nothing from the previous character carries over.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char in[2] = {static_cast<char>(ch & 0xFF), static_cast<char>(ch >> 8)};
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    // A conversion error or any output length other than one byte counts as a missing character.
    if (r == static_cast<size_t>(-1) || outPtr - out != 1) return -1;
    return static_cast<unsigned char>(out[0]);
}

TEST(CodePageTables, AgreeWithIconvForEveryBmpCharacter) {
    const Iconv isoTable("ISO-8859-2");
    const Iconv cp1250Table("CP1250");
    ASSERT_TRUE(isoTable.valid()) << "iconv lacks ISO-8859-2";
    ASSERT_TRUE(cp1250Table.valid()) << "iconv lacks CP1250";
    int isoCount = 0;
    int cp1250Count = 0;
    // Every non-surrogate BMP code unit is tried alone; ToIso88592 must always give exactly one
    // byte, the iconv byte when there is one and '_' otherwise.
    for (char32_t c = 0; c < 0x10000; ++c) {
        const char16_t ch = static_cast<char16_t>(c);
        if (QChar::isSurrogate(ch)) continue;
        const QStringView one(&ch, 1);

        const int iso = isoTable.Byte(ch);
        const QByteArray ours = ToIso88592(one);
        ASSERT_EQ(ours.size(), 1) << std::hex << int(c);
        if (iso >= 0) {
            ++isoCount;
            EXPECT_EQ(static_cast<unsigned char>(ours[0]), iso) << std::hex << int(c);
        } else {
            EXPECT_EQ(ours, QByteArray("_")) << std::hex << int(c);
        }

        bool ok = false;
        const QByteArray cp = ToWindows1250(one, &ok);
        // The five undefined bytes read as the C1 controls of the same number.
        const bool undefinedByte = c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98;
        const int expected = undefinedByte ? static_cast<int>(c) : cp1250Table.Byte(ch);
        if (expected >= 0) {
            ++cp1250Count;
            EXPECT_TRUE(ok) << std::hex << int(c);
            EXPECT_EQ(cp, QByteArray(1, static_cast<char>(expected))) << std::hex << int(c);
        } else {
            EXPECT_FALSE(ok) << std::hex << int(c);
        }
    }
    // Exactly 256 characters must map in each code page, as many as there are byte values.
    EXPECT_EQ(isoCount, 256);
    EXPECT_EQ(cp1250Count, 256);
}

}  // namespace
}  // namespace rozsyl
