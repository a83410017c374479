/*
 * Tests TIniFile's reading, writing, refusals and failures through table-driven rows and
 * standalone cases, each on a file in its own temporary folder. Reading rows write raw bytes, read
 * one value as string, bool or integer, and check that the file is untouched afterwards. Writing
 * rows start from given bytes or no file, write one value, read it back, call UpdateFile and
 * compare the whole file byte for byte along with the folder listing. Refusal rows expect
 * EIniValueError naming the file with nothing on disk changed, and failure cases force operating
 * system errors and expect EIniWriteError with the old file intact.
 */
#include "config/inifile.h"

#include "support/filesizelimit.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <thread>

#include <sys/resource.h>
#include <csignal>

namespace rozsyl {
namespace {

using testing::ReadBytes;
using testing::RowName;
using testing::WriteBytes;

// ---------------------------------------------------------------- reading

enum class As { String, Bool, Integer };

// One reading case, with the default and expectation kept as text so one table holds all three
// readers; Bool and Integer columns go through QByteArray::toInt, so any non-zero text means true.
struct ReadRow {
    const char* name;
    const char* file;  // bytes of the file
    As as;
    const char* section;
    const char* key;
    const char* def;       // String: the default; Bool/Integer: an integer
    const char* expected;  // String: the value; Bool: "1"/"0"; Integer: decimal
};

// Lets gtest show a failing row by its name instead of dumping the struct's bytes.
void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

// Rows pin the parser's rules: names match regardless of letter case, the first occurrence wins,
// quotes come off only when both ends match, a Windows-1250 value reads as the same text as its
// UTF-8 form, Bool accepts only integers with any non-zero true, and Integer takes decimal, 0x or
// $ hex with an optional sign but must be whole and fit 32 bits. For example, $FFFFFFFF wraps to
// -1, while decimal 2147483648 falls back to the default.
const ReadRow kReadRows[] = {
    {"names-ignore-letter-case", "[CONFIG]\nTRANS=/x.xml\n", As::String, "Config", "Trans", "d",
     "/x.xml"},
    {"missing-section-yields-default", "[a]\nk=v\n", As::String, "b", "k", "d", "d"},
    {"missing-key-yields-default", "[a]\nk=v\n", As::String, "a", "j", "d", "d"},
    {"key-before-any-section-is-in-no-section", "k=v\n[a]\n", As::String, "a", "k", "d", "d"},
    {"key-of-next-section-not-found", "[a]\n[b]\nk=v\n", As::String, "a", "k", "d", "d"},
    {"empty-value-is-empty-not-default", "[a]\nk=\n", As::String, "a", "k", "d", ""},
    {"blanks-around-name-and-value-dropped", "[ a ]\n\t k \t=  v w  \n", As::String, "a", "k", "d",
     "v w"},
    {"double-quotes-around-value-dropped", "[a]\nk=\" v \"\n", As::String, "a", "k", "d", " v "},
    {"single-quotes-around-value-dropped", "[a]\nk='v'\n", As::String, "a", "k", "d", "v"},
    {"unmatched-quote-kept", "[a]\nk=\"v'\n", As::String, "a", "k", "d", "\"v'"},
    {"equals-sign-in-value-kept", "[a]\nk=x=y\n", As::String, "a", "k", "d", "x=y"},
    {"first-of-two-keys-wins", "[a]\nk=1\nK=2\n", As::String, "a", "k", "d", "1"},
    {"first-of-two-sections-wins", "[a]\nk=1\n[A]\nk=2\n", As::String, "a", "k", "d", "1"},
    {"comment-is-not-a-key", "[a]\n;k=v\n", As::String, "a", ";k", "d", "d"},
    {"crlf-line-breaks", "[a]\r\nk=v\r\n", As::String, "a", "k", "d", "v"},
    {"no-final-line-break", "[a]\nk=v", As::String, "a", "k", "d", "v"},
    {"utf8-byte-order-mark-dropped", "\xEF\xBB\xBF[a]\nk=v\n", As::String, "a", "k", "d", "v"},
    {"utf8-value",
     "[a]\nk=P\xC5\x99\xC3\xAD"
     "li\xC5\xA1\n",
     As::String, "a", "k", "d",
     "P\xC5\x99\xC3\xAD"
     "li\xC5\xA1"},
    {"windows-1250-value", "[a]\nk=P\xF8\xEDli\x9A\n", As::String, "a", "k", "d",
     "P\xC5\x99\xC3\xAD"
     "li\xC5\xA1"},
    {"bool-1-is-true", "[a]\nk=1\n", As::Bool, "a", "k", "0", "1"},
    {"bool-0-is-false", "[a]\nk=0\n", As::Bool, "a", "k", "1", "0"},
    {"bool-2-is-true", "[a]\nk=2\n", As::Bool, "a", "k", "0", "1"},
    {"bool-minus-1-is-true", "[a]\nk=-1\n", As::Bool, "a", "k", "0", "1"},
    {"bool-yes-yields-default-false", "[a]\nk=yes\n", As::Bool, "a", "k", "0", "0"},
    {"bool-yes-yields-default-true", "[a]\nk=yes\n", As::Bool, "a", "k", "1", "1"},
    {"bool-true-word-yields-default", "[a]\nk=true\n", As::Bool, "a", "k", "0", "0"},
    {"bool-empty-yields-default", "[a]\nk=\n", As::Bool, "a", "k", "1", "1"},
    {"bool-hex-0x0-is-false", "[a]\nk=0x0\n", As::Bool, "a", "k", "1", "0"},
    {"bool-missing-yields-default", "", As::Bool, "a", "k", "1", "1"},
    {"int-decimal", "[a]\nk=110\n", As::Integer, "a", "k", "0", "110"},
    {"int-0x-hex", "[a]\nk=0x1A\n", As::Integer, "a", "k", "0", "26"},
    {"int-0X-hex-lower-digits", "[a]\nk=0X1a\n", As::Integer, "a", "k", "0", "26"},
    {"int-dollar-hex", "[a]\nk=$1A\n", As::Integer, "a", "k", "0", "26"},
    {"int-negative", "[a]\nk=-5\n", As::Integer, "a", "k", "0", "-5"},
    {"int-plus-sign", "[a]\nk=+5\n", As::Integer, "a", "k", "0", "5"},
    {"int-negative-hex", "[a]\nk=-$1A\n", As::Integer, "a", "k", "0", "-26"},
    {"int-blanks-around-skipped", "[a]\nk=   42  \n", As::Integer, "a", "k", "0", "42"},
    {"int-quoted", "[a]\nk=\"7\"\n", As::Integer, "a", "k", "0", "7"},
    {"int-leading-zeros", "[a]\nk=007\n", As::Integer, "a", "k", "0", "7"},
    {"int-largest", "[a]\nk=2147483647\n", As::Integer, "a", "k", "0", "2147483647"},
    {"int-smallest", "[a]\nk=-2147483648\n", As::Integer, "a", "k", "0", "-2147483648"},
    {"int-hex-wraps-to-32-bits", "[a]\nk=$FFFFFFFF\n", As::Integer, "a", "k", "0", "-1"},
    {"int-overflow-yields-default", "[a]\nk=2147483648\n", As::Integer, "a", "k", "9", "9"},
    {"int-hex-overflow-yields-default", "[a]\nk=0x100000000\n", As::Integer, "a", "k", "9", "9"},
    {"int-junk-yields-default", "[a]\nk=junk\n", As::Integer, "a", "k", "9", "9"},
    {"int-trailing-junk-yields-default", "[a]\nk=12abc\n", As::Integer, "a", "k", "9", "9"},
    {"int-inner-blank-yields-default", "[a]\nk=1 2\n", As::Integer, "a", "k", "9", "9"},
    {"int-fraction-yields-default", "[a]\nk=1.5\n", As::Integer, "a", "k", "9", "9"},
    {"int-bare-prefix-yields-default", "[a]\nk=0x\n", As::Integer, "a", "k", "9", "9"},
    {"int-bare-sign-yields-default", "[a]\nk=-\n", As::Integer, "a", "k", "9", "9"},
    {"int-hex-without-prefix-yields-default", "[a]\nk=1A\n", As::Integer, "a", "k", "9", "9"},
    {"int-empty-yields-default", "[a]\nk=\n", As::Integer, "a", "k", "9", "9"},
};

class IniRead : public ::testing::TestWithParam<ReadRow> {};

TEST_P(IniRead, Reads) {
    const ReadRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    WriteBytes(path, QByteArray(row.file));
    const TIniFile ini(path);
    const QString section = QString::fromUtf8(row.section);
    const QString key = QString::fromUtf8(row.key);
    switch (row.as) {
        case As::String:
            EXPECT_EQ(ini.ReadString(section, key, QString::fromUtf8(row.def)).toStdString(),
                      row.expected);
            break;
        case As::Bool:
            EXPECT_EQ(ini.ReadBool(section, key, QByteArray(row.def).toInt() != 0),
                      QByteArray(row.expected).toInt() != 0);
            break;
        case As::Integer:
            EXPECT_EQ(ini.ReadInteger(section, key, QByteArray(row.def).toInt()),
                      QByteArray(row.expected).toInt());
            break;
    }
    // Reading must never rewrite or normalise the file, not even its line breaks or byte order
    // mark.
    EXPECT_EQ(ReadBytes(path), QByteArray(row.file)) << "reading changed the file";
}

// Instances are named from the row names, so every row name must stay unique or gtest rejects the
// suite.
INSTANTIATE_TEST_SUITE_P(Rules, IniRead, ::testing::ValuesIn(kReadRows),
                         [](const auto& p) { return RowName(p.param.name); });

// The "exact" key shows the limit is inclusive: 2047 characters pass whole, while 3000 are cut to
// 2047.
TEST(IniRead, LongValueCutTo2047Characters) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    const QByteArray longValue(3000, 'x');
    WriteBytes(path, "[a]\nlong=" + longValue + "\nexact=" + QByteArray(2047, 'y') + "\n");
    const TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("long"), QString()),
              QString(2047, u'x'));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("exact"), QString()),
              QString(2047, u'y'));
}

// The emoji's two UTF-16 units fall at positions 2047 and 2048; keeping only the first would leave
// a lone surrogate, so the whole pair goes and 2046 characters remain.
TEST(IniRead, CutNeverSplitsASurrogatePair) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    // 2046 letters and then an emoji (two UTF-16 units) straddling the cut.
    WriteBytes(path, "[a]\nk=" + QByteArray(2046, 'x') + "\xF0\x9F\x98\x80" + "\n");
    const QString value =
        TIniFile(path).ReadString(QStringLiteral("a"), QStringLiteral("k"), QString());
    EXPECT_EQ(value, QString(2046, u'x'));
}

// A missing file behaves as an empty one, and reading creates neither the file nor its folder.
TEST(IniRead, MissingFileYieldsDefaultsAndCreatesNothing) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("not-yet"));
    const QString path = folder + QStringLiteral("/rozsyl.ini");
    const TIniFile ini(path);
    EXPECT_FALSE(ini.FileExists());
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("Config"), QStringLiteral("Trans"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Config"), QStringLiteral("oknem"), true));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("smtp"), QStringLiteral("port"), 25), 25);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The single-argument readers take section, name and default from a keys entry; the dialog's
// default is reached only by passing dialogDef through the three-argument form.
TEST(IniRead, KeyTableDefaultsForEachReader) {
    QTemporaryDir dir;
    const TIniFile ini(dir.filePath(QStringLiteral("rozsyl.ini")));
    // Delivery and the settings dialog differ for these three on purpose.
    EXPECT_EQ(ini.ReadString(keys::kServer), QString());
    EXPECT_EQ(ini.ReadString(keys::kServer.section, keys::kServer.name, keys::kServer.dialogDef),
              QStringLiteral("smtp.domena.example"));
    EXPECT_EQ(ini.ReadString(keys::kSender), QStringLiteral("jmeno@domena.example"));
    EXPECT_EQ(ini.ReadString(keys::kSender.section, keys::kSender.name, keys::kSender.dialogDef),
              QString());
    EXPECT_EQ(ini.ReadString(keys::kLogin), QString());
    EXPECT_EQ(ini.ReadString(keys::kLogin.section, keys::kLogin.name, keys::kLogin.dialogDef),
              QStringLiteral("login"));
    EXPECT_EQ(ini.ReadString(keys::kPopServer), QStringLiteral("pop3.domena.example"));
    EXPECT_EQ(ini.ReadInteger(keys::kPort), 25);
    EXPECT_EQ(ini.ReadInteger(keys::kPopPort), 110);
    // With no file the method is mail-client windows, with footer and version check.
    EXPECT_TRUE(ini.ReadBool(keys::kMethodOknem));
    EXPECT_FALSE(ini.ReadBool(keys::kMethodMapi));
    EXPECT_FALSE(ini.ReadBool(keys::kMethodSmtp));
    EXPECT_TRUE(ini.ReadBool(keys::kIdentifikace));
    EXPECT_TRUE(ini.ReadBool(keys::kAutover));
    EXPECT_FALSE(ini.FileExists());
}

// ---------------------------------------------------------------- writing

enum class Kind { String, Bool, Integer };

// A row passes only if the value reads back and the whole file matches after byte for byte, so
// line breaks, byte order mark, encoding and untouched lines all belong to the expectation.
struct WriteRow {
    const char* name;
    const char* before;  // nullptr: no file
    Kind kind;
    const char* section;
    const char* key;
    const char* value;  // String: the text; Bool: "1"/"0"; Integer: decimal
    const char* after;  // the whole file afterwards
};

void PrintTo(const WriteRow& row, std::ostream* os) { *os << row.name; }

// Rows fix the edit rules: a value is replaced in its own line with blanks tidied and the existing
// key spelling kept, a new key follows the last line of its section before any blank line, a new
// section is appended after a blank line, and CRLF, a missing final line break, the byte order
// mark and Windows-1250 are kept. Values with outer blanks or quotes are wrapped in double quotes,
// and a Windows-1250 file gaining a foreign letter is rewritten as UTF-8.
const WriteRow kWriteRows[] = {
    {"first-write-creates-the-file", nullptr, Kind::String, "Config", "Trans", "",
     "[Config]\nTrans=\n"},
    {"value-replaced-in-place", "[a]\nx=1\nk=old\ny=2\n", Kind::String, "a", "k", "new",
     "[a]\nx=1\nk=new\ny=2\n"},
    {"other-letter-case-is-the-same-key", "[Config]\nSig=/a.txt\n", Kind::String, "config", "sig",
     "/b.txt", "[Config]\nSig=/b.txt\n"},
    {"new-key-ends-its-section", "; top\n[a]\nx=1\n\n[b]\ny=2\n", Kind::String, "a", "z", "3",
     "; top\n[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
    {"new-key-in-empty-section", "[a]\n[b]\n", Kind::String, "a", "k", "v", "[a]\nk=v\n[b]\n"},
    {"new-section-after-a-blank-line", "; c\n[a]\nx=1\n", Kind::String, "b", "k", "v",
     "; c\n[a]\nx=1\n\n[b]\nk=v\n"},
    {"comments-and-stray-lines-kept", "[a]\n; note\nstray line\nk=1\n", Kind::String, "a", "k", "2",
     "[a]\n; note\nstray line\nk=2\n"},
    {"crlf-file-keeps-crlf", "[a]\r\nx=1\r\n", Kind::String, "a", "k", "v",
     "[a]\r\nx=1\r\nk=v\r\n"},
    {"missing-final-line-break-kept", "[a]\nx=1", Kind::String, "a", "k", "v", "[a]\nx=1\nk=v"},
    {"blanks-of-replaced-line-tidied", "[a]\n  k = old  \n", Kind::String, "a", "k", "new",
     "[a]\nk=new\n"},
    {"outer-blanks-quoted-to-survive", "[a]\n", Kind::String, "a", "k", " v ", "[a]\nk=\" v \"\n"},
    {"outer-quotes-quoted-to-survive", "[a]\n", Kind::String, "a", "k", "'v'", "[a]\nk=\"'v'\"\n"},
    {"inner-quotes-as-they-are", "[a]\n", Kind::String, "a", "k", "say \"hi\" now",
     "[a]\nk=say \"hi\" now\n"},
    {"bool-true-written-1", "[a]\nk=yes\n", Kind::Bool, "a", "k", "1", "[a]\nk=1\n"},
    {"bool-false-written-0", nullptr, Kind::Bool, "a", "k", "0", "[a]\nk=0\n"},
    {"integer-written-decimal", nullptr, Kind::Integer, "a", "k", "-26", "[a]\nk=-26\n"},
    {"utf8-byte-order-mark-kept", "\xEF\xBB\xBF[a]\n", Kind::String, "a", "k", "v",
     "\xEF\xBB\xBF[a]\nk=v\n"},
    {"windows-1250-file-stays-windows-1250", "[a]\nx=P\xF8\xEDli\x9A\n", Kind::String, "a", "k",
     "\xC5\xBE\xC3\xA1"
     "k",
     "[a]\nx=P\xF8\xEDli\x9A\nk=\x9E\xE1k\n"},
    {"windows-1250-file-gaining-foreign-letter-becomes-utf8", "[a]\nx=P\xF8\xEDli\x9A\n",
     Kind::String, "a", "k", "\xCE\xA9",
     "[a]\nx=P\xC5\x99\xC3\xAD"
     "li\xC5\xA1\nk=\xCE\xA9\n"},
    {"new-file-is-utf8", nullptr, Kind::String, "a", "k", "\xC5\xBE", "[a]\nk=\xC5\xBE\n"},
};

class IniWrite : public ::testing::TestWithParam<WriteRow> {};

TEST_P(IniWrite, Writes) {
    const WriteRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    // With no bytes given, the write itself has to create the file.
    if (row.before != nullptr) WriteBytes(path, QByteArray(row.before));

    TIniFile ini(path);
    const QString section = QString::fromUtf8(row.section);
    const QString key = QString::fromUtf8(row.key);
    switch (row.kind) {
        case Kind::String:
            ini.WriteString(section, key, QString::fromUtf8(row.value));
            // Reading through the same object before UpdateFile shows the write is visible at
            // once.
            EXPECT_EQ(ini.ReadString(section, key, QStringLiteral("default")).toStdString(),
                      row.value)
                << "the value does not read back";
            break;
        case Kind::Bool:
            ini.WriteBool(section, key, QByteArray(row.value) == "1");
            // The default passed is the opposite of the written value, so a read that fell back to
            // its default would fail.
            EXPECT_EQ(ini.ReadBool(section, key, QByteArray(row.value) != "1"),
                      QByteArray(row.value) == "1");
            break;
        case Kind::Integer:
            ini.WriteInteger(section, key, QByteArray(row.value).toInt());
            // 12345 is no row's value, so a fallback to the default would be caught.
            EXPECT_EQ(ini.ReadInteger(section, key, 12345), QByteArray(row.value).toInt());
            break;
    }
    // The bytes are compared only after UpdateFile, so that call must not alter what the writes
    // produced.
    ini.UpdateFile();
    EXPECT_EQ(ReadBytes(path).toStdString(), std::string(row.after));
    // The file and the lock file of the writes; no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("rozsyl.ini"), QStringLiteral("rozsyl.ini.lock")}))
        << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Rules, IniWrite, ::testing::ValuesIn(kWriteRows),
                         [](const auto& p) { return RowName(p.param.name); });

// Unlike reading, a write creates every missing folder on the path, here both a and b.
TEST(IniWrite, FirstWriteCreatesTheFolder) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a/b/rozsyl.ini"));
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("Trans"), QString());
    EXPECT_TRUE(ini.FileExists());
    EXPECT_EQ(ReadBytes(path), QByteArray("[Config]\nTrans=\n"));
}

// Each object sees the other's writes, so a write must start from the file as it is now; otherwise
// second's write would drop first's oknem=0. The expected bytes show all three keys land in one
// [Config] section in write order, with kSigAsWritten giving the name put in the file and kSig
// finding it.
TEST(IniWrite, LaterWritesSeeEarlierOnesAndOtherWriters) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    TIniFile first(path);
    TIniFile second(path);
    first.WriteBool(keys::kMethodOknem, false);
    second.WriteBool(keys::kMethodSmtp, true);
    first.WriteString(keys::kConfig, keys::kSigAsWritten, QStringLiteral("/p.txt"));
    EXPECT_FALSE(second.ReadBool(keys::kMethodOknem));
    EXPECT_TRUE(first.ReadBool(keys::kMethodSmtp));
    EXPECT_EQ(second.ReadString(keys::kSig), QStringLiteral("/p.txt"));
    EXPECT_EQ(ReadBytes(path), QByteArray("[Config]\noknem=0\nsmtp=1\nsig=/p.txt\n"));
}

// A legacy file whose Windows-1250 bytes become valid UTF-8 after a write is
// written as UTF-8, so every value reads back as it was.
QString TestData(const char* name) {
    // A non-empty ROZSYL_TEST_DATA overrides the source-tree folder compiled in as
    // ROZSYL_SOURCE_TEST_DATA.
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QString::fromLocal8Bit(folder) + u'/' + QString::fromUtf8(name);
}

TEST(IniWrite, LegacyFileWhoseBytesWouldReadAsUtf8BecomesUtf8) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    WriteBytes(path, ReadBytes(TestData("config/legacy-login.ini")));
    TIniFile ini(path);
    ini.WriteString(QStringLiteral("smtp"), QStringLiteral("login"), QStringLiteral("Ă©ric"));
    // "č" was the file's only byte that is not UTF-8; "Ă©" is C3 A9 in
    // Windows-1250, the UTF-8 of "é".
    ini.WriteString(QStringLiteral("Config"), QStringLiteral("Trans"), QStringLiteral("en.xml"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("smtp"), QStringLiteral("login"), QString()),
              QStringLiteral("Ă©ric"));
    // Once Trans no longer needs Windows-1250, the login's bytes would decode as UTF-8 and change
    // its text, so the whole file is rewritten as UTF-8 while keeping its CRLF line breaks.
    EXPECT_EQ(ReadBytes(path),
              QByteArray("[Config]\r\nTrans=en.xml\r\n[smtp]\r\nlogin=\xC4\x82\xC2\xA9ric\r\n"));
}

// The value read is exactly kMaxValueLength long, and writing it back then reading it again must
// give the same text, so the cut on read and the encoding chosen on write have to agree.
TEST(IniWrite, LegacyValueCutOnReadAndWrittenBackKeepsItsText) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    WriteBytes(path, ReadBytes(TestData("config/legacy-cut-value.ini")));
    TIniFile ini(path);
    const QString value = ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString());
    ASSERT_EQ(value.size(), TIniFile::kMaxValueLength);
    ASSERT_TRUE(value.endsWith(QStringLiteral("Ă©")));
    ini.WriteString(QStringLiteral("s"), QStringLiteral("k"), value);
    EXPECT_EQ(ini.ReadString(QStringLiteral("s"), QStringLiteral("k"), QString()), value);
}

// Writing back the values a Windows-1250 file already holds must leave every byte alone, including
// its encoding, CRLF and the Sig spelling; on reading, Sig arrives as its UTF-8 text.
TEST(IniWrite, LegacyFileUnchangedByRewritingItsOwnValues) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    const QByteArray legacy("[Config]\r\nSig=C:\\Podpis\\p\xF8\xEDloha.txt\r\nposledni=1\r\n");
    WriteBytes(path, legacy);
    TIniFile ini(path);
    const QString sig = ini.ReadString(keys::kSig);
    EXPECT_EQ(sig, QString::fromUtf8("C:\\Podpis\\p\xC5\x99\xC3\xAD"
                                     "loha.txt"));
    ini.WriteString(keys::kConfig, keys::kSigAsWritten, sig);
    ini.WriteBool(keys::kPosledni, true);
    EXPECT_EQ(ReadBytes(path), legacy);
}

// ---------------------------------------------------------------- refusals

struct RefuseRow {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
};

void PrintTo(const RefuseRow& row, std::ostream* os) { *os << row.name; }

// Each row tries to slip a line break, NUL, bracket, equals sign or comment marker into the file,
// or uses a blank key or empty section, and all must be refused before the disk is touched; the
// blank key " " shows names are trimmed before the check.
const RefuseRow kRefuseRows[] = {
    {"line-feed-in-value", "Config", "Sig", "/a\n[smtp]\nserver=evil.example"},
    {"carriage-return-in-value", "Config", "Sig", "/a\rserver=evil.example"},
    {"nul-in-value", "Config", "Sig", "/a\0b"},
    {"line-break-in-key", "Config", "Sig\nserver", "x"},
    {"line-break-in-section", "Config]\n[smtp", "server", "x"},
    {"equals-sign-in-key", "Config", "a=b", "x"},
    {"key-looking-like-a-section", "Config", "[smtp]", "x"},
    {"key-looking-like-a-comment", "Config", ";k", "x"},
    {"bracket-in-section", "smtp]x", "k", "x"},
    {"empty-key", "Config", " ", "x"},
    {"empty-section", "", "k", "x"},
};

class IniRefuse : public ::testing::TestWithParam<RefuseRow> {};

TEST_P(IniRefuse, RefusedAndNothingWritten) {
    const RefuseRow& row = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    const QByteArray before("[Config]\nSig=/old.txt\n");
    WriteBytes(path, before);
    // The NUL row needs its length spelled out.
    const QString value = QByteArray(row.name) == "nul-in-value" ? QString::fromUtf8(row.value, 4)
                                                                 : QString::fromUtf8(row.value);
    TIniFile ini(path);
    // FAIL runs only if WriteString returned, and catching only EIniValueError lets any other
    // exception fail the test.
    try {
        ini.WriteString(QString::fromUtf8(row.section), QString::fromUtf8(row.key), value);
        FAIL() << "the write was not refused";
    } catch (const EIniValueError& e) {
        EXPECT_EQ(e.FileName(), path);
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(path), before);
    // Exactly one file, with no lock or temporary file, shows the refusal comes before any
    // locking.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rules, IniRefuse, ::testing::ValuesIn(kRefuseRows),
                         [](const auto& p) { return RowName(p.param.name); });

// A refusal also comes before any missing folder is created.
TEST(IniRefuse, RefusedWriteCreatesNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new/rozsyl.ini"));
    TIniFile ini(path);
    EXPECT_THROW(ini.WriteString(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("x\ny")),
                 EIniValueError);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("new"))));
}

// ---------------------------------------------------------------- failures

TEST(IniFailedWrite, FolderThatIsAFileNamesTheFile) {
    // Creating the folder fails because its path is a regular file; the error must name the ini
    // path, not the blocker, and the blocker stays untouched.
    QTemporaryDir dir;
    const QString blocker = dir.filePath(QStringLiteral("blocker"));
    WriteBytes(blocker, "a file, not a folder");
    const QString path = blocker + QStringLiteral("/rozsyl.ini");
    TIniFile ini(path);
    try {
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Trans"), QString());
        FAIL() << "the write did not fail";
    } catch (const EIniWriteError& e) {
        EXPECT_EQ(e.FileName(), path);
        EXPECT_NE(std::string(e.what()).find(path.toStdString()), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadBytes(blocker), QByteArray("a file, not a folder"));
}

// The operating system refuses the write half-way (a file size limit, which
// binds root too): the old file stays exactly as it was and no temporary file
// is left.
TEST(IniFailedWrite, RefusedWriteLeavesTheOldFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    const QByteArray before("; mine\n[Config]\nTrans=/cs.xml\nposledni=1\n");
    WriteBytes(path, before);
    TIniFile ini(path);

    // RLIMIT_FSIZE caps every file this process writes at 4096 bytes, and ignoring SIGXFSZ makes
    // an oversized write fail with an error instead of killing the process.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool thrown = false;
    std::string message;
    try {
        // A 100000-character value is far over the 4096-byte cap, so the write fails part-way.
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Sig"), QString(100000, u's'));
    } catch (const EIniWriteError& e) {
        thrown = true;
        message = e.what();
    }
    // The limit and the handler are restored before any check, so nothing after this runs under
    // the cap.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(thrown);
    EXPECT_NE(message.find(path.toStdString()), std::string::npos) << message;
    EXPECT_EQ(ReadBytes(path), before);
    // The lock file of the writes stays; no temporary file does.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{QStringLiteral("rozsyl.ini"), QStringLiteral("rozsyl.ini.lock")}));
    // The object still reads the old value, so a failed write leaves nothing half-applied in
    // memory either.
    EXPECT_EQ(ini.ReadString(keys::kTrans), QStringLiteral("/cs.xml"));
}

// A full disk where the new file is only a little longer than the old one:
// the bytes fit Qt's write buffer and fail only when it is flushed before the
// rename, which must not then replace the old file with a short one.
TEST(IniFailedWrite, FailureAtTheFinalFlushLeavesTheOldFileAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    const QByteArray before("[Config]\nTrans=/cs.xml\nposledni=1\n");
    WriteBytes(path, before);
    TIniFile ini(path);
    bool thrown = false;
    {
        // The cap is 8 bytes above the old size, while the new line "Sig=/home/user/podpis.txt"
        // plus its line break adds 26 bytes, so the file is too long for the cap.
        test::FileSizeLimit limit(static_cast<rlim_t>(before.size() + 8));
        ASSERT_TRUE(limit.set());
        try {
            ini.WriteString(QStringLiteral("Config"), QStringLiteral("Sig"),
                            QStringLiteral("/home/user/podpis.txt"));
        } catch (const EIniWriteError&) {
            thrown = true;
        }
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(ReadBytes(path), before);
    // The failed value is not kept, so Sig still reads as empty.
    EXPECT_EQ(ini.ReadString(keys::kSig), QString());
}

// Two writers at once (a batch run while the window is open), each with its
// own keys: every key of both ends in the file.
TEST(IniConcurrentWrite, TwoWritersKeepEveryKey) {
    // Each thread writes 150 keys through its own TIniFile. kept counts keys that read back their
    // index; a key lost to the other thread's rewrite reads -1, so anything under 2 * 150 = 300
    // means a lost update.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    constexpr int kKeys = 150;
    auto writer = [&path](const QString& prefix) {
        TIniFile ini(path);
        for (int i = 0; i < kKeys; ++i)
            ini.WriteInteger(QStringLiteral("Config"), prefix + QString::number(i), i);
    };
    std::thread first(writer, QStringLiteral("a"));
    std::thread second(writer, QStringLiteral("b"));
    first.join();
    second.join();
    TIniFile ini(path);
    int kept = 0;
    for (int i = 0; i < kKeys; ++i) {
        kept += ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("a%1").arg(i), -1) == i;
        kept += ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("b%1").arg(i), -1) == i;
    }
    EXPECT_EQ(kept, 2 * kKeys);
}

TEST(IniFailedWrite, UnreadableOldFileIsNotReplaced) {
    QTemporaryDir dir;
    // A folder where the file should be: it exists but cannot be read as a file.
    const QString path = dir.filePath(QStringLiteral("rozsyl.ini"));
    ASSERT_TRUE(QDir().mkdir(path));
    // Reading a folder falls back to the default, but writing must throw instead of replacing the
    // folder.
    TIniFile ini(path);
    EXPECT_EQ(ini.ReadString(keys::kTrans.section, keys::kTrans.name, QStringLiteral("d")),
              QStringLiteral("d"));
    EXPECT_THROW(ini.WriteString(keys::kTrans, QString()), EIniWriteError);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

// ---------------------------------------------------------------- integers

TEST(ParseIniInteger, OnlyWholeIntegers) {
    // Hex keeps the 32-bit pattern, so $80000000 becomes the smallest int, while decimal
    // -2147483649 is out of range; signs may not repeat, a prefix needs digits, and only ASCII
    // digits count.
    EXPECT_EQ(ParseIniInteger(u"0x1A"), 26);
    EXPECT_EQ(ParseIniInteger(u"\t$ff "), 255);
    EXPECT_EQ(ParseIniInteger(u"-0"), 0);
    EXPECT_EQ(ParseIniInteger(u"$80000000"), std::numeric_limits<int>::min());
    EXPECT_EQ(ParseIniInteger(u"-2147483649"), std::nullopt);
    EXPECT_EQ(ParseIniInteger(u"99999999999999999999999"), std::nullopt);
    EXPECT_EQ(ParseIniInteger(u"x1A"), std::nullopt);
    EXPECT_EQ(ParseIniInteger(u"$"), std::nullopt);
    EXPECT_EQ(ParseIniInteger(u"+-1"), std::nullopt);
    EXPECT_EQ(ParseIniInteger(u"\u0661"), std::nullopt);  // an Arabic-Indic digit
}

}  // namespace
}  // namespace rozsyl
