/*
 * Checks the mailing-list file format against a table of MailingRow cases. Each row's bytes go
 * through ParseMailingFile and must give the expected recipients. SerializeMailingFile then writes
 * them back with the detected encoding, and the result must match the expected bytes and reload to
 * the same list. Further tests cover which encoding a file is detected as, byte-exact round trips
 * through WriteMailingFile and ReadMailingFile, and the switch to UTF-8 when a list gains
 * characters Windows-1250 lacks. They also cover lists that are refused before any write,
 * SaveFileAtomically keeping the old file and its permissions when a write fails, and the
 * subject-then-body split of message files.
 */
#include "app/mailingfile.h"

#include "support/filesizelimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>

namespace rozsyl {

// Compares all three fields, so EXPECT_EQ on recipient vectors fails on any difference in address,
// name or flag; it lives in namespace rozsyl so argument-dependent lookup finds it for Recipient.
bool operator==(const Recipient& a, const Recipient& b) {
    return a.address == b.address && a.name == b.name && a.checked == b.checked;
}

// GoogleTest calls this when an expectation fails, so a mismatched recipient prints as {"address",
// "name", checked} or {..., clear} rather than as raw bytes.
void PrintTo(const Recipient& r, std::ostream* os) {
    *os << "{\"" << r.address.toStdString() << "\", \"" << r.name.toStdString() << "\", "
        << (r.checked ? "checked" : "clear") << "}";
}

namespace {

// Copies exactly s.size() bytes, so the row's file bytes reach the parser unchanged; an empty
// string gives an empty array.
QByteArray B(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
// Turns a UTF-16 literal into a QString, so expected names can be written with their own
// characters rather than as bytes.
QString S(const char16_t* s) { return QStringView(s).toString(); }
Recipient R(const char16_t* address, const char16_t* name, bool checked) {
    return Recipient{S(address), S(name), checked};
}

// Returns an empty array when the file cannot be opened, so a comparison against non-empty
// expected content fails instead of aborting the test.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// ASSERT_* in a void helper only returns from the helper: a failed open or short write stops here,
// but the calling test carries on and fails on its own checks.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// One mailing file: its bytes, the list it loads as (nothing when it must
// fail to load), and what a save of that list writes (the same bytes when
// not given).
struct MailingRow {
    // Becomes the generated test name through the lambda passed to INSTANTIATE_TEST_SUITE_P, so it
    // may hold only letters, digits and underscores.
    const char* name;
    std::string file;
    std::optional<std::vector<Recipient>> list;
    // Defaulted, so rows that must round-trip byte for byte need only three fields.
    std::optional<std::string> saved = std::nullopt;
};

class MailingFileTest : public testing::TestWithParam<MailingRow> {};

// A loadable row runs three checks in order: parse and compare, serialize with the loaded encoding
// and compare, then reparse the saved bytes. The encoding goes in as a separate non-const variable
// so the test can check afterwards that the save left it as loaded.
TEST_P(MailingFileTest, LoadsAndSaves) {
    const MailingRow& row = GetParam();
    // Rows without a list only check that parsing throws; nothing is serialized for them.
    if (!row.list) {
        EXPECT_THROW(ParseMailingFile(B(row.file)), EMailingFileError);
        return;
    }
    const MailingFile loaded = ParseMailingFile(B(row.file));
    EXPECT_EQ(loaded.recipients, *row.list);
    TextEncoding encoding = loaded.encoding;
    const QByteArray saved = SerializeMailingFile(loaded.recipients, encoding);
    // value_or falls back to the file bytes, so a row such as two_recipients_round_trip demands a
    // byte-exact round trip.
    EXPECT_EQ(saved, B(row.saved.value_or(row.file)));
    EXPECT_EQ(encoding, loaded.encoding);
    // What was saved loads as the same list.
    EXPECT_EQ(ParseMailingFile(saved).recipients, *row.list);
}

using L = std::vector<Recipient>;

// The rows pin the line format address;flag;name. A line without ';' keeps the whole line as the
// address, takes the flag from its first character and the name from its third on: "abcdef" loads
// as address abcdef, checked, name cdef, and "0abc" loads as unchecked with name bc. Empty lines
// are errors anywhere, a lone CR stays inside its line, Ctrl+Z ends the file, and LF-only or
// unterminated lines are saved with CR LF. A BOM is kept, while BOM bytes followed by non-UTF-8
// bytes make the whole file Windows-1250.
INSTANTIATE_TEST_SUITE_P(
    Rows, MailingFileTest,
    testing::Values(
        MailingRow{"two_recipients_round_trip", "A;1;N\r\nB;0;\r\n",
                   L{R(u"A", u"N", true), R(u"B", u"", false)}},
        MailingRow{"any_flag_but_0_checks", "A;x;N\r\n", L{R(u"A", u"N", true)}, "A;1;N\r\n"},
        MailingRow{"name_keeps_later_semicolons", "A;1;N;M\r\n", L{R(u"A", u"N;M", true)}},
        MailingRow{"word_without_semicolon", "abcdef\r\n", L{R(u"abcdef", u"cdef", true)},
                   "abcdef;1;cdef\r\n"},
        MailingRow{"word_starting_with_0_is_clear", "0abc\r\n", L{R(u"0abc", u"bc", false)},
                   "0abc;0;bc\r\n"},
        MailingRow{"one_character_word", "x\r\n", L{R(u"x", u"", true)}, "x;1;\r\n"},
        MailingRow{"line_ending_after_semicolon_checks", "A;\r\n", L{R(u"A", u"", true)},
                   "A;1;\r\n"},
        MailingRow{"line_ending_after_flag", "A;0\r\n", L{R(u"A", u"", false)}, "A;0;\r\n"},
        MailingRow{"separator_after_flag_is_any_character", "A;1xN\r\n", L{R(u"A", u"N", true)},
                   "A;1;N\r\n"},
        MailingRow{"empty_address", ";0;N\r\n", L{R(u"", u"N", false)}},
        MailingRow{"address_with_brackets", "u@[10.0.0.1];1;Jan [X]\r\n",
                   L{R(u"u@[10.0.0.1]", u"Jan [X]", true)}},
        MailingRow{"trailing_empty_line_is_an_error", "A;1;N\r\n\r\n", std::nullopt},
        MailingRow{"empty_line_inside_is_an_error", "A;1;N\r\n\r\nB;0;\r\n", std::nullopt},
        MailingRow{"lf_only_empty_line_is_an_error", "A;1;N\n\n", std::nullopt},
        MailingRow{"only_a_line_break_is_an_error", "\r\n", std::nullopt},
        MailingRow{"cr_inside_a_line_belongs_to_it", "A;1;N\rX\r\n", L{R(u"A", u"N\rX", true)}},
        MailingRow{"cr_before_cr_lf_ends_the_name", "A;1;N\r\r\n", L{R(u"A", u"N\r", true)}},
        MailingRow{"lone_cr_line_is_not_empty", "\r\nA;1;N\r\n", std::nullopt},
        MailingRow{"cr_alone_is_a_line", "\r", L{R(u"\r", u"", true)}, "\r;1;\r\n"},
        MailingRow{"ctrl_z_ends_the_file",
                   "A;1;N\r\n\x1A"
                   "B;0;\r\n",
                   L{R(u"A", u"N", true)}, "A;1;N\r\n"},
        MailingRow{"ctrl_z_ends_a_line", "A;1;N\x1AZZ", L{R(u"A", u"N", true)}, "A;1;N\r\n"},
        MailingRow{"ctrl_z_hides_an_empty_line", "A;1;N\r\n\x1A\r\n\r\n", L{R(u"A", u"N", true)},
                   "A;1;N\r\n"},
        MailingRow{"lf_only", "A;1;N\nB;0;\n", L{R(u"A", u"N", true), R(u"B", u"", false)},
                   "A;1;N\r\nB;0;\r\n"},
        MailingRow{"last_line_without_line_end", "A;1;N\r\nB;0;M",
                   L{R(u"A", u"N", true), R(u"B", u"M", false)}, "A;1;N\r\nB;0;M\r\n"},
        MailingRow{"empty_file", "", L{}}, MailingRow{"only_ctrl_z", "\x1A", L{}, ""},
        MailingRow{"utf8_czech", "jan@p.cz;1;Jan Nov\xC3\xA1k\r\n",
                   L{R(u"jan@p.cz", u"Jan Novák", true)}},
        MailingRow{"utf8_bom_kept",
                   "\xEF\xBB\xBF"
                   "a@b;0;\xC5\x99\r\n",
                   L{R(u"a@b", u"ř", false)}},
        MailingRow{"utf8_name_starting_with_bom_character", "a@b;1;\xEF\xBB\xBFx\r\n",
                   L{R(u"a@b", u"\uFEFFx", true)}},
        MailingRow{"legacy_czech", "jan@p.cz;1;Jan Nov\xE1k \x9A\xE8\r\n",
                   L{R(u"jan@p.cz", u"Jan Novák šč", true)}},
        MailingRow{"legacy_after_bom_like_bytes",
                   "\xEF\xBB\xBF"
                   "a;1;\xE8\r\n",
                   L{R(u"ď»ża", u"č", true)}}),
    [](const testing::TestParamInfo<MailingRow>& p) { return std::string(p.param.name); });

// Three outcomes are expected: ASCII-only text counts as Utf8, a leading BOM gives Utf8Bom, and
// any byte sequence that is not valid UTF-8 gives Windows1250.
TEST(MailingFile, EncodingOfTheFileIsKept) {
    EXPECT_EQ(ParseMailingFile("a;1;b\r\n").encoding, TextEncoding::Utf8);
    EXPECT_EQ(ParseMailingFile("\xEF\xBB\xBF"
                               "a;1;b\r\n")
                  .encoding,
              TextEncoding::Utf8Bom);
    EXPECT_EQ(ParseMailingFile("a;1;\xE8\r\n").encoding, TextEncoding::Windows1250);
    // Only the text before Ctrl+Z tells the encoding.
    EXPECT_EQ(ParseMailingFile("a;1;b\r\n\x1A\xE8").encoding, TextEncoding::Utf8);
}

// If the legacy decode and encode were not inverse for every high byte, the final byte comparison
// would fail, because all 128 of them appear somewhere in the file.
TEST(MailingFile, LegacyFileComesBackByteForByte) {
    // Every byte a line can hold, in names and addresses.
    QByteArray file;
    QByteArray high;
    // high holds the 128 bytes 0x80 to 0xFF in order.
    for (int b = 0x80; b < 0x100; ++b) high.append(static_cast<char>(b));
    // The first 64 high bytes go into the first address and all 128 into its name; the other 64 go
    // into the second address.
    file += "a" + high.left(64) + ";1;" + high + "\r\n";
    file += "b" + high.mid(64) + ";0;\t tab \x01\x7F\r\n";
    // A third line whose decoded text is known lets recipients[2] be checked against fixed
    // characters.
    file += QByteArray("\xC8\xE8\xEC;1;\xDA\xF9\xF8\r\n");
    const MailingFile loaded = ParseMailingFile(file);
    // ASSERT rather than EXPECT, because the indexing and the save below rely on the encoding and
    // the count.
    ASSERT_EQ(loaded.encoding, TextEncoding::Windows1250);
    ASSERT_EQ(loaded.recipients.size(), 3u);
    EXPECT_EQ(loaded.recipients[2], R(u"Ččě", u"Úůř", true));

    // The directory and everything in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    TextEncoding encoding = loaded.encoding;
    WriteMailingFile(path, loaded.recipients, encoding);
    EXPECT_EQ(ReadAll(path), file);
    // A list that still fits the legacy encoding keeps it through the save.
    EXPECT_EQ(encoding, TextEncoding::Windows1250);
}

// UTF-8 text with three- and four-byte sequences must come back unchanged through a real file, so
// the save may not add a BOM to a file that had none.
TEST(MailingFile, Utf8FileComesBackByteForByte) {
    const QByteArray file(
        "\xE4\xB8\xAD@example.cz;1;\xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80\r\n"
        "jan@p.cz;0;P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1 \xE2\x82\xAC\r\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    WriteAll(path, file);
    MailingFile loaded = ReadMailingFile(path);
    EXPECT_EQ(loaded.encoding, TextEncoding::Utf8);
    WriteMailingFile(path, loaded.recipients, loaded.encoding);
    EXPECT_EQ(ReadAll(path), file);
}

TEST(MailingFile, LegacyListGainingACharacterCp1250LacksIsSavedAsUtf8) {
    MailingFile loaded = ParseMailingFile("jan@p.cz;1;Nov\xE1k \x80\r\n");
    ASSERT_EQ(loaded.encoding, TextEncoding::Windows1250);
    EXPECT_EQ(loaded.recipients[0].name, S(u"Novák €"));
    // Adding a name the legacy encoding cannot hold forces the next save to UTF-8.
    loaded.recipients.push_back(R(u"li@p.cn", u"李", false));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    // loaded.encoding is passed itself, so the switch to Utf8 shows up in it after the call.
    WriteMailingFile(path, loaded.recipients, loaded.encoding);
    EXPECT_EQ(loaded.encoding, TextEncoding::Utf8);
    // The old recipient is rewritten in UTF-8 too: the whole file changes encoding, not just the
    // new line.
    EXPECT_EQ(ReadAll(path),
              QByteArray("jan@p.cz;1;Nov\xC3\xA1k \xE2\x82\xAC\r\nli@p.cn;0;\xE6\x9D\x8E\r\n"));
    // Reading the file back shows that it decodes to the edited list.
    const MailingFile again = ReadMailingFile(path);
    EXPECT_EQ(again.recipients, loaded.recipients);
}

struct RefusedRow {
    const char* name;
    Recipient recipient;
};

class RefusedRecipientTest : public testing::TestWithParam<RefusedRow> {};

// The refused recipient follows a valid one, so the error must come from checking the whole list
// before any byte is written; the old content must remain byte for byte.
TEST_P(RefusedRecipientTest, IsRefusedBeforeAnythingIsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    WriteAll(path, "old;1;list\r\n");
    TextEncoding encoding = TextEncoding::Utf8;
    const L list{R(u"ok@p.cz", u"", true), GetParam().recipient};
    EXPECT_THROW(WriteMailingFile(path, list, encoding), EMailingFileError);
    EXPECT_EQ(ReadAll(path), QByteArray("old;1;list\r\n"));
}

// A semicolon would split an address, a line feed would start a new line and Ctrl+Z would end the
// file on the next load. A semicolon is refused only in the address, since later semicolons belong
// to the name.
INSTANTIATE_TEST_SUITE_P(
    Rows, RefusedRecipientTest,
    testing::Values(RefusedRow{"semicolon_in_address", R(u"a;b@p.cz", u"N", true)},
                    RefusedRow{"line_feed_in_address", R(u"a\nb@p.cz", u"N", true)},
                    RefusedRow{"line_feed_in_name", R(u"a@p.cz", u"N\nM", true)},
                    RefusedRow{"ctrl_z_in_name", R(u"a@p.cz", u"N\x1AM", true)}),
    [](const testing::TestParamInfo<RefusedRow>& p) { return std::string(p.param.name); });

// The old content is longer than the new, so leftover old bytes would show in the comparison.
// Listing hidden files too shows that no temporary file is left beside the target.
TEST(SaveFileAtomically, ReplacesTheFileAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    WriteAll(path, "old content that is longer than the new\r\n");
    SaveFileAtomically(path, "new\r\n");
    EXPECT_EQ(ReadAll(path), QByteArray("new\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("list.txt")});
}

// ReadUser and WriteUser are masked out because Qt reports them for the current user alongside the
// owner bits; only the owner and group bits must match.
TEST(SaveFileAtomically, KeepsThePermissionsOfTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    WriteAll(path, "old\r\n");
    const auto permissions =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, permissions));
    SaveFileAtomically(path, "new\r\n");
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              permissions);
}

// A regular file used as a directory makes the save fail. The error text must contain the full
// target path, and the file in the way must stay unchanged.
TEST(SaveFileAtomically, PathUnderAFileFailsNamingTheFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString parent = dir.filePath(QStringLiteral("plain.txt"));
    WriteAll(parent, "I am a file\r\n");
    const QString path = parent + QStringLiteral("/list.txt");
    try {
        SaveFileAtomically(path, "new\r\n");
        // Reached only when nothing is thrown; an exception of another type escapes the catch and
        // fails the test.
        FAIL() << "the save should have failed";
    } catch (const EFileWriteError& e) {
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadAll(parent), QByteArray("I am a file\r\n"));
}

struct FullDiskRow {
    const char* name;
    int recipients;  // each line is about 32 bytes
};

class FullDiskTest : public testing::TestWithParam<FullDiskRow> {};

// A write that fails part way, as on a full disk: a list larger than Qt's
// write buffer fails in write(), a small one only when the buffer is flushed
// at the end. Either way the old file stays exactly as it was.
TEST_P(FullDiskTest, FailedWriteLeavesTheOldFileExactlyAsItWas) {
    // Two old lines stand in for existing data that a partial write must not damage.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    const QByteArray old("old;1;list\r\nsecond;0;\r\n");
    WriteAll(path, old);

    L list;
    for (int i = 0; i < GetParam().recipients; ++i)
        list.push_back(R(u"someone@example.cz", u"Some Name", true));
    // Windows1250 going in and coming out unchanged shows that a failed write does not touch the
    // caller's encoding.
    TextEncoding encoding = TextEncoding::Windows1250;
    {
        // While limit is alive and set() has succeeded, the save is expected to fail with
        // EFileWriteError; the braces end its scope before the old file is read back.
        test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.set());
        EXPECT_THROW(WriteMailingFile(path, list, encoding), EFileWriteError);
    }
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("list.txt")});
    EXPECT_EQ(encoding, TextEncoding::Windows1250);
}

// At about 32 bytes a line, 20000 recipients come to roughly 640 KB and 4 recipients to roughly
// 128 bytes; both exceed the 64-byte limit, but only the small one fits in the write buffer.
INSTANTIATE_TEST_SUITE_P(Rows, FullDiskTest,
                         testing::Values(FullDiskRow{"larger_than_the_write_buffer", 20000},
                                         FullDiskRow{"fails_only_at_the_final_flush", 4}),
                         [](const testing::TestParamInfo<FullDiskRow>& p) {
                             return std::string(p.param.name);
                         });

TEST(MailingFile, MissingFileCannotBeRead) {
    EXPECT_THROW(ReadMailingFile(QStringLiteral("/nonexistent/folder/list.txt")),
                 EMailingFileError);
}

// Any character other than '0' reads as checked, a space included; writing gives only '1' or '0'.
TEST(FlagCharacters, IntToBoolAndBoolToStrInt) {
    EXPECT_FALSE(IntToBool(u'0'));
    EXPECT_TRUE(IntToBool(u'1'));
    EXPECT_TRUE(IntToBool(u'x'));
    EXPECT_TRUE(IntToBool(u' '));
    EXPECT_EQ(BoolToStrInt(true), u'1');
    EXPECT_EQ(BoolToStrInt(false), u'0');
}

struct MessageRow {
    const char* name;
    std::string file;
    const char16_t* subject;
    std::vector<const char16_t*> body;
};

class MessageFileTest : public testing::TestWithParam<MessageRow> {};

// The first line becomes the subject and the rest become body lines; the whole body list is
// compared, so both count and order matter.
TEST_P(MessageFileTest, SubjectThenBodyLines) {
    const MessageRow& row = GetParam();
    const MessageFile message = ParseMessageFile(B(row.file));
    EXPECT_EQ(message.subject, S(row.subject));
    QStringList body;
    for (const char16_t* line : row.body) body.append(S(line));
    EXPECT_EQ(message.body, body);
}

// A final line ending adds no empty body line, but empty lines before it are kept:
// "S\r\n\r\nL2\r\n\r\n" gives the body "", "L2", "". A lone CR stays in its line, Ctrl+Z ends the
// file, and a BOM is dropped here rather than remembered.
INSTANTIATE_TEST_SUITE_P(
    Rows, MessageFileTest,
    testing::Values(
        MessageRow{"empty_file", "", u"", {}},
        MessageRow{"subject_only", "Hello\r\n", u"Hello", {}},
        MessageRow{"subject_without_line_end", "Hello", u"Hello", {}},
        MessageRow{"body_lines_in_order", "S\r\nL1\r\nL2\r\n", u"S", {u"L1", u"L2"}},
        MessageRow{"empty_body_lines_kept", "S\r\n\r\nL2\r\n\r\n", u"S", {u"", u"L2", u""}},
        MessageRow{"empty_subject", "\r\nL1", u"", {u"L1"}},
        MessageRow{"lf_only", "S\nL1\nL2", u"S", {u"L1", u"L2"}},
        MessageRow{"lone_cr_stays_in_line", "S\rT\r\nL\r1\r\n", u"S\rT", {u"L\r1"}},
        MessageRow{"ctrl_z_ends_the_file", "S\r\nL1\r\n\x1AL2\r\n", u"S", {u"L1"}},
        MessageRow{"utf8", "P\xC5\x99\xC3\xAD\x6C\x69\xC5\xA1\r\n\xC4\x8D\r\n", u"Příliš", {u"č"}},
        MessageRow{"legacy", "P\xF8\xED\x6C\x69\x9A\r\n\xE8\r\n", u"Příliš", {u"č"}},
        MessageRow{"bom_dropped", "\xEF\xBB\xBFS\r\nL\r\n", u"S", {u"L"}}),
    [](const testing::TestParamInfo<MessageRow>& p) { return std::string(p.param.name); });

// Legacy files whose Windows-1250 bytes, once saved, would be valid UTF-8:
// a save writes them as UTF-8, so the next load gives the same list.
QString TestData(const char* name) {
    // ROZSYL_TEST_DATA overrides the data folder; when it is unset or empty, the build-time
    // ROZSYL_SOURCE_TEST_DATA is used.
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    // The folder is decoded as local 8-bit, like an environment value, and the name as UTF-8.
    return QString::fromLocal8Bit(folder) + u'/' + QString::fromUtf8(name);
}

struct LegacySaveRow {
    const char* name;
    const char* file;
    std::size_t dropFirst;  // recipients removed before the save
};

class LegacySaveTest : public testing::TestWithParam<LegacySaveRow> {};

// Erasing dropFirst recipients before the save lets a row remove the one name that needed legacy
// bytes. The save must then write UTF-8, and rereading must give the same recipients in Utf8.
TEST_P(LegacySaveTest, NextLoadGivesTheSameList) {
    const LegacySaveRow& row = GetParam();
    MailingFile loaded = ReadMailingFile(TestData(row.file));
    ASSERT_EQ(loaded.encoding, TextEncoding::Windows1250);
    loaded.recipients.erase(loaded.recipients.begin(),
                            loaded.recipients.begin() + static_cast<std::ptrdiff_t>(row.dropFirst));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    TextEncoding encoding = loaded.encoding;
    WriteMailingFile(path, loaded.recipients, encoding);
    EXPECT_EQ(encoding, TextEncoding::Utf8);
    const MailingFile again = ReadMailingFile(path);
    EXPECT_EQ(again.recipients, loaded.recipients);
    EXPECT_EQ(again.encoding, TextEncoding::Utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LegacySaveTest,
    testing::Values(
        // The flag byte E1 was the file's only byte that is not UTF-8.
        LegacySaveRow{"flag_byte_was_the_only_legacy_byte", "mailing/legacy-save-reads-as-utf8.txt",
                      0},
        // Without "Petr Novák", "ČŠ Hradec" is C8 8A..., valid UTF-8 "Ȋ Hradec".
        LegacySaveRow{"removing_the_only_legacy_name", "mailing/legacy-two-recipients.txt", 1}),
    [](const testing::TestParamInfo<LegacySaveRow>& p) { return std::string(p.param.name); });

// With both recipients kept, the list still needs Windows-1250, and serializing reproduces the
// source file exactly.
TEST(LegacySave, ListThatStillNeedsLegacyBytesStaysLegacy) {
    const QString source = TestData("mailing/legacy-two-recipients.txt");
    const MailingFile loaded = ReadMailingFile(source);
    TextEncoding encoding = loaded.encoding;
    EXPECT_EQ(SerializeMailingFile(loaded.recipients, encoding), ReadAll(source));
    EXPECT_EQ(encoding, TextEncoding::Windows1250);
}

// A missing message file throws the same EMailingFileError type as a missing mailing file.
TEST(MessageFile, MissingFileCannotBeRead) {
    EXPECT_THROW(ReadMessageFile(QStringLiteral("/nonexistent/folder/message.txt")),
                 EMailingFileError);
}

}  // namespace
}  // namespace rozsyl
