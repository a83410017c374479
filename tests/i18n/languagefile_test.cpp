/*
 * Checks how language files become texts. DecodeAttributeValue turns one raw attribute value into
 * text. ParseLanguageDocument turns XML into a LangElement tree and raises ELanguageFileError
 * naming the file when the XML is broken. ReadLanguageFile and DecodeLanguageFileText read from
 * disk and pick the character encoding. TPreklad takes a tree through SetDocument, or a path
 * through its constructor or SetTransFileName, and answers LangString lookups. The expectations
 * cover four rules: a bad file at construction leaves the built-in Czech texts, a bad file given
 * later throws and keeps the current one, nesting stops at 64 levels, and a loaded file answers
 * alone.
 */
#include "i18n/languagefile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "i18n/preklad.h"
#include "platform/textcodec.h"

namespace rozsyl {
namespace {

// Copies a null-terminated UTF-16 literal into a QString so rows can hold plain char16_t pointers.
QString S(const char16_t* s) { return QStringView(s).toString(); }

// --- Attribute values ------------------------------------------------------

struct ValueRow {
    const char* name;
    const char16_t* raw;
    const char16_t* expected;
    // Most rows decode cleanly, so only the row with an undeclared entity sets this to false.
    bool ok = true;
};

class AttributeValueTest : public testing::TestWithParam<ValueRow> {};

TEST_P(AttributeValueTest, DecodesAsLanguageFilesExpect) {
    const ValueRow row = GetParam();
    // Starting at false means a decoder that never writes the flag fails every row that expects
    // true.
    bool ok = false;
    EXPECT_EQ(DecodeAttributeValue(S(row.raw), &ok), S(row.expected));
    EXPECT_EQ(ok, row.ok);
}

// Only a run of the same blank character collapses: "a    b" becomes "a b", but "a \t\nb" keeps
// all three. Blanks written as character references are never collapsed. "&#10;&#13;" gives LF
// then CR, the line-break order of the built-in table. An entity the decoder does not know is
// returned as written, with ok set to false.
INSTANTIATE_TEST_SUITE_P(
    Values, AttributeValueTest,
    testing::Values(
        ValueRow{"plain_text_unchanged", u"Odešli !", u"Odešli !"},
        ValueRow{"amp_is_one_ampersand", u"A &amp; B", u"A & B"},
        ValueRow{"five_predefined_entities", u"&lt;&gt;&amp;&quot;&apos;", u"<>&\"'"},
        ValueRow{"decimal_and_hex_references", u"&#65;&#x42;&#x10D;", u"ABč"},
        ValueRow{"reference_beyond_the_bmp", u"&#x1F600;", u"\U0001F600"},
        ValueRow{"carriage_return_becomes_line_feed", u"a\rb", u"a\nb"},
        ValueRow{"crlf_is_one_line_feed", u"a\r\nb", u"a\nb"},
        ValueRow{"run_of_spaces_is_one", u"a    b", u"a b"},
        ValueRow{"run_of_tabs_is_one", u"a\t\t\tb", u"a\tb"},
        ValueRow{"run_of_line_feeds_is_one", u"a\n\n\nb", u"a\nb"},
        ValueRow{"different_blanks_stay", u"a \t\nb", u"a \t\nb"},
        ValueRow{"leading_and_trailing_blank_stay", u"  a  ", u" a "},
        ValueRow{"referenced_blanks_are_kept", u"a&#32;&#32;b&#10;&#10;c", u"a  b\n\nc"},
        ValueRow{"referenced_line_break_as_the_table_writes_it", u"a&#10;&#13;b", u"a\n\rb"},
        ValueRow{"written_blank_beside_referenced_one_stays", u"a&#32; b", u"a  b"},
        ValueRow{"percent_placeholders_untouched", u"%s v %d", u"%s v %d"},
        ValueRow{"declared_entity_left_to_the_reader", u"&me; x", u"&me; x", false}),
    [](const testing::TestParamInfo<ValueRow>& p) { return std::string(p.param.name); });

// --- Documents -------------------------------------------------------------

struct DocumentRow {
    const char* name;
    const char* xml;  // UTF-8
    const char16_t* section;
    const char16_t* key;
    const char16_t* expected;
};

class DocumentTest : public testing::TestWithParam<DocumentRow> {};

// LangString takes the key first and the section second.
TEST_P(DocumentTest, LookupFindsTheValue) {
    const DocumentRow row = GetParam();
    TPreklad engine;
    engine.SetDocument(QStringLiteral("/lang/x.xml"),
                       ParseLanguageDocument(QString::fromUtf8(row.xml)));
    EXPECT_EQ(engine.LangString(S(row.key), S(row.section)), S(row.expected));
}

// Section, key and attribute names match in any letter case. Values are decoded as in the
// attribute rows. Entities declared in the document's own DOCTYPE are expanded here, unlike in
// DecodeAttributeValue alone. Only the element's value attribute counts, not its text or children.
// Where "k" and "K" both exist, the first in the document answers.
INSTANTIATE_TEST_SUITE_P(
    Documents, DocumentTest,
    testing::Values(
        DocumentRow{"names_of_any_letter_case",
                    "<r><mainapp><sendbtn value=\"Send\"/></mainapp></r>", u"MainApp", u"SendBtn",
                    u"Send"},
        DocumentRow{"attribute_name_of_any_letter_case",
                    "<r><MainApp><SendBtn VALUE=\"Send\"/></MainApp></r>", u"MainApp", u"SendBtn",
                    u"Send"},
        DocumentRow{"line_break_in_value_is_one_line_feed",
                    "<r><MainApp><k value=\"one\r\ntwo\"/></MainApp></r>", u"MainApp", u"k",
                    u"one\ntwo"},
        DocumentRow{"blank_run_in_value_is_one_blank",
                    "<r><MainApp><k value=\"a     b\"/></MainApp></r>", u"MainApp", u"k", u"a b"},
        DocumentRow{"tab_in_value_stays_a_tab", "<r><MainApp><k value=\"a\tb\"/></MainApp></r>",
                    u"MainApp", u"k", u"a\tb"},
        DocumentRow{"amp_is_one_ampersand", "<r><MainApp><k value=\"A &amp; B\"/></MainApp></r>",
                    u"MainApp", u"k", u"A & B"},
        DocumentRow{"single_quotes_around_a_double_quote",
                    "<r><MainApp><k value='say \"hi\"'/></MainApp></r>", u"MainApp", u"k",
                    u"say \"hi\""},
        DocumentRow{"greater_than_and_slash_in_value",
                    "<r><MainApp><k value=\"a/>b\"/></MainApp></r>", u"MainApp", u"k", u"a/>b"},
        DocumentRow{"other_attributes_around_value",
                    "<r><MainApp><k a=\"1\" value=\"v\" b=\"2\"/></MainApp></r>", u"MainApp", u"k",
                    u"v"},
        DocumentRow{"blanks_around_the_equals_sign",
                    "<r><MainApp><k\n  value = \"v w\"\n/></MainApp></r>", u"MainApp", u"k",
                    u"v w"},
        DocumentRow{"element_with_text_and_children",
                    "<r><MainApp><k value=\"v\">text<x value=\"no\"/></k></MainApp></r>",
                    u"MainApp", u"k", u"v"},
        DocumentRow{"comments_and_declaration_ignored",
                    "<?xml version=\"1.0\"?>\n<!-- a > b -->\n<r><!-- c --><MainApp>"
                    "<k value=\"v\"/></MainApp></r>",
                    u"MainApp", u"k", u"v"},
        DocumentRow{"characters_beyond_the_bmp_before_the_tag",
                    "<r><MainApp><a value=\"\xF0\x9F\x98\x80\"/><k value=\"a  b\"/></MainApp></r>",
                    u"MainApp", u"k", u"a b"},
        DocumentRow{"prefixed_names_need_no_namespace",
                    "<r><MainApp><k x:y=\"1\" value=\"v\"/></MainApp></r>", u"MainApp", u"k", u"v"},
        DocumentRow{"entity_declared_in_the_document",
                    "<!DOCTYPE r [<!ENTITY me \"Rozsyl\">]><r><MainApp><k value=\"&me; 1\"/>"
                    "</MainApp></r>",
                    u"MainApp", u"k", u"Rozsyl 1"},
        DocumentRow{"indented_file_with_text_between_tags",
                    "<r>\n  <MainApp>\n    <a value=\"x\">t</a>\n    <k value=\"a  b\"/>\n"
                    "    <z value=\"c\"/>\n  </MainApp>\n</r>\n",
                    u"MainApp", u"k", u"a b"},
        DocumentRow{"first_of_two_equal_keys",
                    "<r><MainApp><k value=\"1\"/><K value=\"2\"/></MainApp></r>", u"MainApp", u"k",
                    u"1"}),
    [](const testing::TestParamInfo<DocumentRow>& p) { return std::string(p.param.name); });

// Root attributes keep document order, and their values are decoded: "Ahoj,\n  světe" keeps the LF
// but its two-space run becomes one space, and "&amp;" becomes "&".
TEST(ParseLanguageDocument, KeepsRootAttributesInOrder) {
    const LangElement root = ParseLanguageDocument(
        QStringLiteral("<Lang app=\"Rozsyl\" text=\"Ahoj,\n  světe &amp; vy\"><MainApp/></Lang>"));
    EXPECT_EQ(root.name, QStringLiteral("Lang"));
    ASSERT_EQ(root.attributes.size(), 2u);
    EXPECT_EQ(root.attributes[0].first, QStringLiteral("app"));
    EXPECT_EQ(root.attributes[1].second, S(u"Ahoj,\n světe & vy"));
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.children[0].name, QStringLiteral("MainApp"));
}

struct BrokenRow {
    const char* name;
    const char* xml;
};

class BrokenDocumentTest : public testing::TestWithParam<BrokenRow> {};

// Every broken document must raise ELanguageFileError whose FileName() is the name passed in and
// whose message also contains it.
TEST_P(BrokenDocumentTest, IsAnErrorNamingTheFile) {
    try {
        ParseLanguageDocument(QString::fromUtf8(GetParam().xml), QStringLiteral("/lang/bad.xml"));
        FAIL() << "no error";
    } catch (const ELanguageFileError& e) {
        EXPECT_EQ(e.FileName(), QStringLiteral("/lang/bad.xml"));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("/lang/bad.xml"))) << e.what();
    }
}

// The rows cover an empty file, a file with only a comment, plain text, a mismatched end tag, an
// unclosed root, a bare "&", an undeclared entity, a "<" inside a value, a duplicated attribute
// and two roots. A SYSTEM entity is refused too, even though it is declared.
INSTANTIATE_TEST_SUITE_P(
    Broken, BrokenDocumentTest,
    testing::Values(BrokenRow{"empty_file", ""}, BrokenRow{"only_a_comment", "<!-- x -->"},
                    BrokenRow{"plain_text", "hello"},
                    BrokenRow{"mismatched_end_tag", "<r><MainApp></mainapp></r>"},
                    BrokenRow{"unclosed_root", "<r app=\"Rozsyl\"><MainApp/>"},
                    BrokenRow{"bare_ampersand", "<r><MainApp><k value=\"a & b\"/></MainApp></r>"},
                    BrokenRow{"undeclared_entity",
                              "<r><MainApp><k value=\"&nbsp;\"/></MainApp></r>"},
                    BrokenRow{"less_than_in_value", "<r><MainApp><k value=\"a<b\"/></MainApp></r>"},
                    BrokenRow{"duplicate_attribute", "<r a=\"1\" a=\"2\"/>"},
                    BrokenRow{"two_roots", "<r/><s/>"},
                    BrokenRow{"external_entity_refused",
                              "<!DOCTYPE r [<!ENTITY x SYSTEM \"/etc/passwd\">]>"
                              "<r><MainApp><k value=\"&x;\"/></MainApp></r>"}),
    [](const testing::TestParamInfo<BrokenRow>& p) { return std::string(p.param.name); });

// --- Nesting ---------------------------------------------------------------

QString TestData(const char* name) {
    // A non-empty ROZSYL_TEST_DATA environment variable takes precedence over the data folder
    // fixed at build time.
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QString::fromLocal8Bit(folder) + u'/' + QString::fromUtf8(name);
}

// Deep nesting once overflowed the stack; a file deeper than the limit is
// refused with an error that says why.
TEST(LanguageFileNesting, DeeperThanTheLimitIsRefused) {
    // The file is one level over the limit; the message must state the 64-level limit, and the
    // error must name the path passed in.
    const QString path = TestData("i18n/nested-65-levels.xml");
    try {
        ReadLanguageFile(path);
        FAIL() << "no error";
    } catch (const ELanguageFileError& e) {
        EXPECT_EQ(e.FileName(), path);
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nested deeper than 64 levels")))
            << e.what();
    }
}

TEST(LanguageFileNesting, AtTheLimitIsRead) {
    // The walk follows the first child at each level, so the file is expected to nest one element
    // per level; depth starts at 1 to count the root.
    LangElement element = ReadLanguageFile(TestData("i18n/nested-64-levels.xml"));
    int depth = 1;
    while (!element.children.empty()) {
        // The child is moved out first because the vector being read from belongs to element, and
        // assigning element directly from its own child would destroy that child while moving it.
        LangElement child = std::move(element.children.front());
        element = std::move(child);
        ++depth;
    }
    EXPECT_EQ(depth, 64);
}

TEST(LanguageFileNesting, EngineKeepsTheBuiltInTextsForADeepFile) {
    // Unlike ReadLanguageFile, the constructor does not throw: it drops the file name and keeps
    // the reason in LoadError().
    TPreklad preklad(TestData("i18n/nested-65-levels.xml"));
    EXPECT_TRUE(preklad.FileName().isEmpty());
    EXPECT_TRUE(preklad.LoadError().contains(QStringLiteral("nested deeper")))
        << preklad.LoadError().toStdString();
}

// --- Encodings -------------------------------------------------------------

struct EncodingRow {
    const char* name;
    QByteArray bytes;
    const char16_t* expected;
};

class EncodingTest : public testing::TestWithParam<EncodingRow> {};

TEST_P(EncodingTest, DecodesTheFile) {
    // The decoded text keeps any XML declaration as written; only a byte order mark is dropped.
    EXPECT_EQ(DecodeLanguageFileText(GetParam().bytes), S(GetParam().expected));
}

// The literal's bytes depend on the compiler's execution character set, and the UTF-8 rows take
// them to be UTF-8.
const QByteArray kCzechUtf8 = QByteArray("Odešli");
const QByteArray kCzech1250 = QByteArray("Ode\x9Ali");  // š is 0x9A in Windows-1250

// The bytes outweigh the declaration: Windows-1250 bytes declared as UTF-8 still decode as
// Windows-1250, and an unknown encoding name falls back to detection. The UTF-16 rows give the
// length 10 explicitly (a 2-byte mark plus four characters of 2 bytes), because the embedded zero
// bytes would otherwise end the string early.
INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodingTest,
    testing::Values(
        EncodingRow{"utf8_without_declaration", "<r v=\"" + kCzechUtf8 + "\"/>",
                    u"<r v=\"Odešli\"/>"},
        EncodingRow{"windows1250_without_declaration", "<r v=\"" + kCzech1250 + "\"/>",
                    u"<r v=\"Odešli\"/>"},
        EncodingRow{
            "declared_windows1250",
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r v=\"" + kCzech1250 + "\"/>",
            u"<?xml version=\"1.0\" encoding=\"windows-1250\"?><r v=\"Odešli\"/>"},
        EncodingRow{"declared_utf8_but_windows1250_bytes",
                    "<?xml version='1.0' encoding='UTF-8'?><r v=\"" + kCzech1250 + "\"/>",
                    u"<?xml version='1.0' encoding='UTF-8'?><r v=\"Odešli\"/>"},
        EncodingRow{"declared_latin1",
                    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"\xE9\"/>",
                    u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r v=\"é\"/>"},
        EncodingRow{"unknown_declared_encoding_lets_the_bytes_decide",
                    "<?xml version=\"1.0\" encoding=\"x-nothing\"?><r v=\"" + kCzechUtf8 + "\"/>",
                    u"<?xml version=\"1.0\" encoding=\"x-nothing\"?><r v=\"Odešli\"/>"},
        EncodingRow{"utf8_byte_order_mark_dropped", "\xEF\xBB\xBF<r v=\"" + kCzechUtf8 + "\"/>",
                    u"<r v=\"Odešli\"/>"},
        EncodingRow{"utf16le_byte_order_mark", QByteArray("\xFF\xFE<\0r\0/\0>\0", 10), u"<r/>"},
        EncodingRow{"utf16be_byte_order_mark", QByteArray("\xFE\xFF\0<\0r\0/\0>", 10), u"<r/>"}),
    [](const testing::TestParamInfo<EncodingRow>& p) { return std::string(p.param.name); });

// --- Files through the engine ------------------------------------------------

class LanguageFiles : public testing::Test {
protected:
    // EXPECT rather than ASSERT is used because an ASSERT cannot return from a function that
    // returns a value; the file is flushed and closed when it leaves scope, before the path is
    // used.
    QString Write(const char* name, const QByteArray& bytes) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // The section defaults to MainApp, where most of the keys in these files live.
    static QString Text(const TPreklad& engine, const char* key, const char* section = "MainApp") {
        return engine.LangString(QString::fromLatin1(key), QString::fromLatin1(section));
    }

    // The folder and every file written into it are removed when the fixture is destroyed.
    QTemporaryDir dir_;
};

// A usable file needs the app attribute; it has two sections, so Setup keys are looked up apart
// from MainApp keys.
const QByteArray kEnglish =
    "<lang app=\"Rozsyl\" text=\"Hello!\"><MainApp><ErrorTitle value=\"Error\"/>"
    "<SendBtn value=\"Send\"/></MainApp><Setup><MapiNotPresent value=\"No MAPI\"/></Setup></lang>";

TEST_F(LanguageFiles, ConstructorLoadsTheFile) {
    const QString path = Write("en.xml", kEnglish);
    TPreklad engine(path);
    EXPECT_EQ(engine.FileName(), path);
    EXPECT_TRUE(engine.LoadError().isEmpty());
    EXPECT_EQ(engine.WhatApp(), QStringLiteral("Rozsyl"));
    EXPECT_EQ(engine.SampleText(), QStringLiteral("Hello!"));
    EXPECT_EQ(Text(engine, "ErrorTitle"), QStringLiteral("Error"));
    EXPECT_EQ(Text(engine, "MapiNotPresent", "Setup"), QStringLiteral("No MAPI"));
    // NoRecipients has a built-in Czech text, yet it comes back empty because the loaded file
    // lacks it.
    EXPECT_TRUE(Text(engine, "NoRecipients").isEmpty()) << "no Czech default once a file answers";
}

TEST_F(LanguageFiles, Windows1250FileWithoutDeclaration) {
    const QString path = Write("cs.xml",
                               "<lang app=\"Rozsyl\" text=\"Ahoj\"><MainApp>"
                               "<SendBtn value=\"Ode\x9Ali !\"/></MainApp></lang>");
    TPreklad engine(path);
    EXPECT_EQ(Text(engine, "SendBtn"), S(u"Odešli !"));
}

// A file that vanished before the constructor ran is treated as no file: no name, no error,
// built-in texts.
TEST_F(LanguageFiles, DeletedFileAtStartLeavesBuiltInTextsWithoutError) {
    const QString path = Write("en.xml", kEnglish);
    QFile::remove(path);
    TPreklad engine(path);
    EXPECT_TRUE(engine.FileName().isEmpty()) << "an empty name is stored at close";
    EXPECT_TRUE(engine.LoadError().isEmpty());
    EXPECT_EQ(Text(engine, "ErrorTitle"), S(u"Chyba"));
}

struct UnusableRow {
    const char* name;
    QByteArray bytes;
};

// Mixing the fixture with WithParamInterface lets the parameterised tests use Write and the
// temporary folder.
class UnusableFileTest : public LanguageFiles, public testing::WithParamInterface<UnusableRow> {};

// At start-up the program keeps going in Czech and forgets the file.
TEST_P(UnusableFileTest, AtStartTheBuiltInTextsAnswer) {
    // A file that is unusable at construction leaves no name and no app, records the reason, and
    // leaves the built-in Czech texts answering.
    TPreklad engine(Write("bad.xml", GetParam().bytes));
    EXPECT_TRUE(engine.FileName().isEmpty());
    EXPECT_FALSE(engine.LoadError().isEmpty());
    EXPECT_EQ(Text(engine, "ErrorTitle"), S(u"Chyba"));
    EXPECT_TRUE(engine.WhatApp().isEmpty());
}

// Later, the language in use stays.
TEST_P(UnusableFileTest, LaterThePreviousFileKeepsAnswering) {
    const QString good = Write("en.xml", kEnglish);
    TPreklad engine(good);
    const QString bad = Write("bad.xml", GetParam().bytes);
    // A later switch to an unusable file throws instead, and the name, texts and sample text of
    // the earlier file all stay.
    EXPECT_THROW(engine.SetTransFileName(bad), ELanguageFileError);
    EXPECT_EQ(engine.FileName(), good);
    EXPECT_EQ(Text(engine, "ErrorTitle"), QStringLiteral("Error"));
    EXPECT_EQ(engine.SampleText(), QStringLiteral("Hello!"));
}

// Besides broken XML, a file is refused when its app attribute is absent, names another program,
// or differs only in letter case.
INSTANTIATE_TEST_SUITE_P(
    Unusable, UnusableFileTest,
    testing::Values(
        UnusableRow{"not_xml", "This is not XML."}, UnusableRow{"empty", ""},
        UnusableRow{"truncated", "<lang app=\"Rozsyl\"><MainApp><SendBtn value=\"Send\"/>"},
        UnusableRow{"app_missing", "<lang><MainApp><ErrorTitle value=\"E\"/></MainApp></lang>"},
        UnusableRow{"app_of_another_program",
                    "<lang app=\"Other\"><MainApp><ErrorTitle value=\"E\"/></MainApp></lang>"},
        UnusableRow{"app_in_other_letter_case",
                    "<lang app=\"rozsyl\"><MainApp><ErrorTitle value=\"E\"/></MainApp></lang>"}),
    [](const testing::TestParamInfo<UnusableRow>& p) { return std::string(p.param.name); });

// The new file replaces the old one completely: SendBtn, which only the English file had, no
// longer answers.
TEST_F(LanguageFiles, AnotherFileReplacesTheDocument) {
    TPreklad engine(Write("en.xml", kEnglish));
    const QString de = Write("de.xml",
                             "<l app=\"Rozsyl\" text=\"Hallo\"><MainApp>"
                             "<ErrorTitle value=\"Fehler\"/></MainApp></l>");
    engine.SetTransFileName(de);
    EXPECT_EQ(engine.FileName(), de);
    EXPECT_EQ(Text(engine, "ErrorTitle"), QStringLiteral("Fehler"));
    EXPECT_TRUE(Text(engine, "SendBtn").isEmpty());
    EXPECT_EQ(engine.SampleText(), QStringLiteral("Hallo"));
}

TEST_F(LanguageFiles, FolderIsNotAFile) {
    // A folder path behaves like a missing file: no name and no error.
    TPreklad engine(dir_.path());
    EXPECT_TRUE(engine.FileName().isEmpty());
    EXPECT_TRUE(engine.LoadError().isEmpty());
}

}  // namespace
}  // namespace rozsyl
