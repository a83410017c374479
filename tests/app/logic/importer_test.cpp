/*
 * Tests the import pipeline from file to recipient list. ReadImportFile or ParseImport turns bytes
 * into an ImportTable with a detected format, encoding, separator and header. ChooseColumns then
 * picks the address column and the name columns from that table, and BuildImport merges the rows
 * into an existing list, counting what it skips. Table-driven suites pair each fixture file with
 * its expected detection and resulting list, and each refused file with its error reason and line.
 * Smaller suites check the helpers directly: splitting a cell into addresses, CSV records, vCards,
 * and CSV export read back through the same pipeline.
 */
#include "app/importer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <optional>
#include <ostream>
#include <string>

namespace rozsyl {

// Compares all three fields, checked included, so EXPECT_EQ on whole recipient vectors also
// catches a wrong check mark. It lives in namespace rozsyl so argument-dependent lookup finds it
// for Recipient.
bool operator==(const Recipient& a, const Recipient& b) {
    return a.address == b.address && a.name == b.name && a.checked == b.checked;
}

// Lets gtest print a mismatched recipient as {"address", "name", checked} or {…, clear} instead of
// raw bytes.
void PrintTo(const Recipient& r, std::ostream* os) {
    *os << "{\"" << r.address.toStdString() << "\", \"" << r.name.toStdString() << "\", "
        << (r.checked ? "checked" : "clear") << "}";
}

namespace {

// Reads the UTF-16 literal up to its terminating zero, so expected texts with Czech letters need
// no encoding conversion.
QString S(const char16_t* s) { return QStringView(s).toString(); }
// Expected recipients are always built checked, because the lists BuildImport returns in these
// tests are all checked.
Recipient R(const char16_t* address, const char16_t* name) {
    return Recipient{S(address), S(name), true};
}

// Takes the data folder from the ROZSYL_TEST_DATA environment variable and falls back to the
// compile-time ROZSYL_SOURCE_TEST_DATA when the variable is unset or empty. For example,
// "bad-nul.csv" becomes "<folder>/import/bad-nul.csv".
QString Fixture(const char* name) {
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QString::fromLocal8Bit(folder) + QStringLiteral("/import/") + QString::fromLatin1(name);
}

// Plays the translation function that the text builders take. It maps the keys the tests read to
// printf-style templates, and any other key comes back unchanged.
QString English(const QString& key) {
    // Enough of a language for the texts these tests read.
    if (key == u"ImportDone")
        return QStringLiteral("Added %d, skipped %d (%d listed, %d twice, %d no @)");
    if (key == u"ImportColumn") return QStringLiteral("Column %d");
    if (key == u"ImportColumnNoAddresses") return QStringLiteral("No address in \"%s\".");
    if (key == u"ImportNul") return QStringLiteral("%s has a NUL on line %d.");
    return key;
}

// One file as a program exports it: how it is read, and the list it gives
// when imported into an empty list with the columns chosen for it.
struct FileRow {
    // Becomes the test's name suffix, so it must be unique and made only of letters, digits and
    // underscores.
    const char* name;
    const char* file;
    ImportFormat format;
    ImportEncoding encoding;
    // Expected separator; 0 for vCard rows, which are compared against a null QChar.
    char16_t separator;
    bool header;
    // Zero-based index of the column ChooseColumns should pick for addresses.
    int addressColumn;
    // Columns the expected names are taken from, in the order ChooseColumns should report them.
    std::vector<int> nameColumns;
    std::vector<Recipient> list;
    // Expected ImportResult counts for the fixture, imported into an empty list.
    int duplicateInFile;
    int withoutAt;
};

// One row per fixture file. In the first row, four recipients remain after BuildImport skips one
// address repeated within the file and one cell without an @. The two vCard rows expect no
// separator and no header, with address column 0 and name column 1 of the parsed cards.
const FileRow kFiles[] = {
    {"libreoffice_semicolons_windows1250",
     "libreoffice-semicolon-cp1250.csv",
     ImportFormat::Csv,
     ImportEncoding::Windows1250,
     u';',
     true,
     2,
     {0, 1},
     {R(u"jiri.stastny@example.cz", u"Jiří Šťastný"),
      R(u"zofie.dvorakova@example.cz", u"Žofie Dvořáková"),
      R(u"PETR.CERNY@example.cz", u"Petr Černý"), R(u"ondrej@hulka.example", u"Ondřej Hůlka")},
     1,
     1},
    // Written by LibreOffice Calc 7.4 itself (soffice --headless --convert-to
    // csv of libreoffice-calc-source.fods): every text cell quoted, LF line
    // ends, separators and a line break inside quoted cells.
    {"libreoffice_calc_export_windows1250",
     "libreoffice-calc-export-cp1250.csv",
     ImportFormat::Csv,
     ImportEncoding::Windows1250,
     u';',
     true,
     2,
     {0, 1},
     {R(u"jiri.stastny@example.cz", u"Jiří Šťastný"), R(u"zofie@example.cz", u"Žofie Dvořáková"),
      R(u"zofie.d@work.example", u"Žofie Dvořáková"),
      R(u"KATERINA@example.cz", u"Kateřina Nováková \"Katka\"")},
     1,
     1},
    {"libreoffice_calc_export_utf8_commas",
     "libreoffice-calc-export-utf8.csv",
     ImportFormat::Csv,
     ImportEncoding::Utf8,
     u',',
     true,
     2,
     {0, 1},
     {R(u"jiri.stastny@example.cz", u"Jiří Šťastný"), R(u"zofie@example.cz", u"Žofie Dvořáková"),
      R(u"zofie.d@work.example", u"Žofie Dvořáková"),
      R(u"KATERINA@example.cz", u"Kateřina Nováková \"Katka\"")},
     1,
     1},
    {"google_contacts_header_and_colon_separated_values",
     "google-contacts.csv",
     ImportFormat::Csv,
     ImportEncoding::Utf8,
     u',',
     true,
     30,
     {0},
     {R(u"jana.novakova@example.com", u"Jana Nováková"), R(u"karel@example.com", u"Karel Beneš"),
      R(u"karel.benes@work.example", u"Karel Beneš")},
     0,
     1},
    {"outlook_header_quoted_with_bom",
     "outlook.csv",
     ImportFormat::Csv,
     ImportEncoding::Utf8Bom,
     u',',
     true,
     14,
     {0, 2},
     {R(u"alena.prochazkova@example.cz", u"Alena Procházková"),
      R(u"john.smith@example.com", u"John Smith")},
     0,
     1},
    {"excel_unicode_text_utf16_tabs",
     "excel-unicode-text.txt",
     ImportFormat::Csv,
     ImportEncoding::Utf16,
     u'\t',
     true,
     1,
     {0},
     {R(u"radek.dusek@example.cz", u"Radek Dušek"), R(u"lenka@rihova.example", u"Lenka Říhová"),
      R(u"IVO@cech.example", u"Ivo Čech")},
     0,
     0},
    {"quoted_field_with_line_break_comma_and_quotes",
     "quoted-linebreak.csv",
     ImportFormat::Csv,
     ImportEncoding::Utf8,
     u',',
     true,
     1,
     {0},
     {R(u"jan.novak@example.cz", u"Novák, Jan"), R(u"anna@example.cz", u"Anna \"Anka\" Malá"),
      R(u"petra@example.cz", u"Petra Veselá")},
     0,
     0},
    {"cell_with_two_addresses_and_a_named_address",
     "two-addresses-in-cell.csv",
     ImportFormat::Csv,
     ImportEncoding::Utf8,
     u',',
     true,
     1,
     {0},
     {R(u"petr@svoboda.example", u"Svobodovi"), R(u"eva@svoboda.example", u"Svobodovi"),
      R(u"hana@example.cz", u"Hana Kučerová"), R(u"jan@dvorak.example", u"Dvořákovi"),
      R(u"marie@dvorak.example", u"Marie Dvořáková")},
     0,
     1},
    {"thunderbird_vcard30_two_email_lines",
     "thunderbird-3.0.vcf",
     ImportFormat::VCard,
     ImportEncoding::Utf8,
     0,
     false,
     0,
     {1},
     {R(u"marie@example.cz", u"Marie Horáková"),
      R(u"marie.horakova@work.example", u"Marie Horáková"),
      R(u"antonin@example.cz", u"Ing. Antonín Dvořák"),
      R(u"svobodovi@example.cz", u"Svoboda, Jiří a Eva")},
     0,
     1},
    {"vcard21_quoted_printable_czech_names",
     "vcard-2.1-quoted-printable.vcf",
     ImportFormat::VCard,
     ImportEncoding::Utf8,
     0,
     false,
     0,
     {1},
     {R(u"kun@example.cz", u"Kůň Žluťoučký"),
      R(u"vaclav@example.cz", u"Václav Škoda, příliš dlouhé jméno, které se zalomilo"),
      R(u"OLDRICH@example.cz", u"Oldřich Procházka")},
     1,
     0},
};

class ImportFileTest : public testing::TestWithParam<FileRow> {};

// Runs the whole pipeline on one fixture: detection, column choice, then building into an empty
// list.
TEST_P(ImportFileTest, GivesItsList) {
    const FileRow& row = GetParam();
    const ImportTable table = ReadImportFile(Fixture(row.file));
    EXPECT_EQ(table.format, row.format);
    EXPECT_EQ(table.encoding, row.encoding);
    EXPECT_EQ(table.separator, QChar(row.separator));
    EXPECT_EQ(table.hasHeader, row.header);
    const ImportChoice choice = ChooseColumns(table);
    EXPECT_EQ(choice.header, row.header);
    EXPECT_EQ(choice.addressColumn, row.addressColumn);
    EXPECT_EQ(choice.nameColumns, row.nameColumns);
    // The existing list is empty, so alreadyInList must stay 0 and every skip falls under
    // duplicateInFile or withoutAt.
    const ImportResult result = BuildImport(table, choice, {});
    EXPECT_EQ(result.recipients, row.list);
    EXPECT_EQ(result.alreadyInList, 0);
    EXPECT_EQ(result.duplicateInFile, row.duplicateInFile);
    EXPECT_EQ(result.withoutAt, row.withoutAt);
}

// The lambda uses each row's name as the generated test's name.
INSTANTIATE_TEST_SUITE_P(Fixtures, ImportFileTest, testing::ValuesIn(kFiles),
                         [](const testing::TestParamInfo<FileRow>& p) { return p.param.name; });

// Files that cannot be imported, and why.
struct BadRow {
    const char* name;
    const char* file;
    EImportError::Reason reason;
    // Line the error points to; 0 where the reason carries no line.
    qsizetype line;
};

const BadRow kBad[] = {
    {"spreadsheet_saved_in_its_own_format", "bad-spreadsheet.csv", EImportError::Reason::NotText,
     0},
    {"nul_character_says_where", "bad-nul.csv", EImportError::Reason::Nul, 3},
    {"no_address_anywhere", "bad-no-addresses.csv", EImportError::Reason::NoAddresses, 0},
    {"quote_never_closed_says_where_it_opened", "bad-unclosed-quote.csv",
     EImportError::Reason::UnclosedQuote, 2},
    {"vcf_that_is_no_vcard", "bad-not-a-card.vcf", EImportError::Reason::NotText, 0},
    {"vcard_whose_cards_have_no_address", "bad-cards-without-email.vcf",
     EImportError::Reason::NoAddresses, 0},
    {"missing_file", "no-such-file.csv", EImportError::Reason::Unreadable, 0},
};

class ImportBadTest : public testing::TestWithParam<BadRow> {};

// ReadImportFile must throw EImportError; if it returns instead, FAIL marks the test failed.
TEST_P(ImportBadTest, IsRefusedWithItsReason) {
    const BadRow& row = GetParam();
    try {
        ReadImportFile(Fixture(row.file));
        FAIL() << "no error";
    } catch (const EImportError& e) {
        EXPECT_EQ(e.reason, row.reason);
        EXPECT_EQ(e.line, row.line);
    }
}

INSTANTIATE_TEST_SUITE_P(BadInput, ImportBadTest, testing::ValuesIn(kBad),
                         [](const testing::TestParamInfo<BadRow>& p) { return p.param.name; });

// 200 MiB is 209,715,200 bytes. Resizing an empty file to that size leaves a sparse file, so the
// test needs neither disk space nor write time, yet the file's reported size is large enough that
// reading must end in TooLarge.
TEST(ImportLimits, FileOf200MegabytesIsRefusedUnread) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("huge.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(200LL * 1024 * 1024));  // sparse: no disk, no time
    file.close();
    try {
        ReadImportFile(path);
        FAIL() << "no error";
    } catch (const EImportError& e) {
        EXPECT_EQ(e.reason, EImportError::Reason::TooLarge);
    }
}

// Passing 3 to ChooseColumns forces the address column to the "Telefon" column of the fixture.
// BuildImport must then throw ColumnNoAddresses, and the message must show that column's header,
// which ImportColumnTitle reads with the header flag set.
TEST(ImportLimits, ColumnWithoutAddressesIsRefusedAndNamed) {
    const ImportTable table = ReadImportFile(Fixture("libreoffice-semicolon-cp1250.csv"));
    const ImportChoice choice = ChooseColumns(table, 3);  // "Telefon"
    EXPECT_EQ(choice.addressColumn, 3);
    try {
        BuildImport(table, choice, {});
        FAIL() << "no error";
    } catch (const EImportError& e) {
        EXPECT_EQ(e.reason, EImportError::Reason::ColumnNoAddresses);
        EXPECT_EQ(ImportErrorText(e, {}, ImportColumnTitle(table, true, 3, English), English),
                  QStringLiteral("No address in \"Telefon\"."));
    }
}

TEST(ImportLimits, NulMessageNamesFileAndLine) {
    try {
        ReadImportFile(Fixture("bad-nul.csv"));
        FAIL() << "no error";
    } catch (const EImportError& e) {
        EXPECT_EQ(ImportErrorText(e, QStringLiteral("x.csv"), {}, English),
                  QStringLiteral("x.csv has a NUL on line 3."));
    }
}

// Both existing entries differ from the file's addresses, one in the case of its domain and one by
// a leading blank, yet both still count as listed. Of the file's three addresses, one is added and
// two are skipped, which is what the summary text states.
TEST(ImportList, AddressesAlreadyInTheListAreSkippedWhateverTheirCase) {
    const ImportTable table = ReadImportFile(Fixture("excel-unicode-text.txt"));
    const std::vector<Recipient> list = {R(u"ivo@CECH.example", u"Ivo"),
                                         R(u" radek.dusek@example.cz", u"")};
    const ImportResult result = BuildImport(table, ChooseColumns(table), list);
    EXPECT_EQ(result.recipients,
              (std::vector<Recipient>{R(u"lenka@rihova.example", u"Lenka Říhová")}));
    EXPECT_EQ(result.alreadyInList, 2);
    EXPECT_EQ(ImportResultText(result, true, English),
              QStringLiteral("Added 1, skipped 2 (2 listed, 0 twice, 0 no @)"));
}

// The first row, "Kdo;Kam", holds no address while the rows below do, so it is taken as a header,
// and the other column becomes the name.
TEST(ImportList, HeaderNamesNothingButTheRowsBelowHoldAddresses) {
    const ImportTable table =
        ParseImport(QByteArray("Kdo;Kam\nJan;jan@example.cz\nEva;eva@example.cz\n"));
    EXPECT_TRUE(table.hasHeader);
    const ImportChoice choice = ChooseColumns(table);
    EXPECT_EQ(choice.addressColumn, 1);
    EXPECT_EQ(choice.nameColumns, std::vector<int>{0});
    EXPECT_EQ(BuildImport(table, choice, {}).recipients.size(), 2U);
}

// Both rows begin with an address, so there is no header, and the text column after it is the
// name.
TEST(ImportList, WithoutHeaderTheFirstColumnOfTextIsTheName) {
    const ImportTable table = ParseImport(QByteArray("jan@example.cz,Jan\neva@example.cz,Eva\n"));
    EXPECT_FALSE(table.hasHeader);
    const ImportChoice choice = ChooseColumns(table);
    EXPECT_EQ(choice.addressColumn, 0);
    EXPECT_EQ(choice.nameColumns, std::vector<int>{1});
}

// No separator is detected, so each line is one cell. The second line's cell splits into two
// addresses, so three lines give four recipients.
TEST(ImportList, PlainListOfAddressesIsOneColumn) {
    const ImportTable table = ParseImport(
        QByteArray("jan@example.cz\neva@example.cz, petr@example.cz\nolga@example.cz\n"));
    EXPECT_TRUE(table.separator.isNull());
    const ImportResult result = BuildImport(table, ChooseColumns(table), {});
    EXPECT_EQ(result.recipients.size(), 4U);
}

// Literal cells as the parser's rows.
QStringList L(const std::vector<const char*>& cells) {
    QStringList out;
    for (const char* c : cells) out << QString::fromUtf8(c);
    return out;
}
// Same conversion for a whole table, one QStringList per row.
std::vector<QStringList> L(const std::vector<std::vector<const char*>>& rows) {
    std::vector<QStringList> out;
    for (const auto& row : rows) out.push_back(L(row));
    return out;
}

struct SplitRow {
    const char* name;
    const char16_t* cell;
    std::vector<const char*> pieces;
};

class SplitTest : public testing::TestWithParam<SplitRow> {};

// SplitAddresses must return exactly the listed pieces, in order, with surrounding blanks trimmed.
TEST_P(SplitTest, GivesThePieces) {
    EXPECT_EQ(SplitAddresses(QStringView(GetParam().cell)), L(GetParam().pieces));
}

// Empty and blank cells give nothing. Semicolons, commas, blanks, runs of colons and line breaks
// all separate addresses, and a trailing separator adds no empty piece. A comma inside a quoted
// display name does not split it.
INSTANTIATE_TEST_SUITE_P(
    Cells, SplitTest,
    testing::Values(SplitRow{"empty", u"", {}}, SplitRow{"blank", u"  ", {}},
                    SplitRow{"one", u" a@b.cz ", {"a@b.cz"}},
                    SplitRow{"semicolon", u"a@b.cz;c@d.cz", {"a@b.cz", "c@d.cz"}},
                    SplitRow{"comma_and_blank", u"a@b.cz, c@d.cz", {"a@b.cz", "c@d.cz"}},
                    SplitRow{"blanks_only", u"a@b.cz c@d.cz", {"a@b.cz", "c@d.cz"}},
                    SplitRow{"colons_of_a_web_export", u"a@b.cz ::: c@d.cz", {"a@b.cz", "c@d.cz"}},
                    SplitRow{"trailing_separator", u"a@b.cz;", {"a@b.cz"}},
                    SplitRow{"line_break", u"a@b.cz\nc@d.cz", {"a@b.cz", "c@d.cz"}},
                    SplitRow{"quoted_name_with_comma",
                             u"\"Novák, Jan\" <jan@b.cz>, c@d.cz",
                             {"\"Novák, Jan\" <jan@b.cz>", "c@d.cz"}}),
    [](const testing::TestParamInfo<SplitRow>& p) { return p.param.name; });

struct CsvRow {
    const char* name;
    const char16_t* text;
    char16_t separator;
    std::vector<std::vector<const char*>> rows;
};

class CsvTest : public testing::TestWithParam<CsvRow> {};

// Checks two things: that DetectSeparator finds the row's separator on its own, and that ParseCsv
// splits the records with it.
TEST_P(CsvTest, ParsesRecords) {
    const CsvRow& row = GetParam();
    EXPECT_EQ(DetectSeparator(QStringView(row.text)), QChar(row.separator));
    EXPECT_EQ(ParseCsv(QStringView(row.text), QChar(row.separator)), L(row.rows));
}

// In semicolons_win_over_commas_in_names, commas occur on two of the three lines and every line
// has one semicolon, and the expected separator is ';'. Empty lines are dropped, while empty
// fields are kept. A quote in the middle of an unquoted field stays text.
INSTANTIATE_TEST_SUITE_P(
    Records, CsvTest,
    testing::Values(
        CsvRow{"crlf_and_doubled_quotes",
               u"a,\"b \"\"c\"\"\"\r\nd,e\r\n",
               u',',
               {{"a", "b \"c\""}, {"d", "e"}}},
        CsvRow{"line_break_inside_quotes", u"a;\"x\ny\"\nb;c", u';', {{"a", "x\ny"}, {"b", "c"}}},
        CsvRow{"empty_lines_dropped", u"a\tb\n\n\nc\td\n", u'\t', {{"a", "b"}, {"c", "d"}}},
        CsvRow{"old_mac_line_ends", u"a,b\rc,d\r", u',', {{"a", "b"}, {"c", "d"}}},
        CsvRow{"semicolons_win_over_commas_in_names",
               u"Novák, Jan;jan@x.cz\nEva;eva@x.cz\nPetr, Ing.;p@x.cz\n",
               u';',
               {{"Novák, Jan", "jan@x.cz"}, {"Eva", "eva@x.cz"}, {"Petr, Ing.", "p@x.cz"}}},
        CsvRow{"empty_fields_kept", u"a,,c\n,,\n", u',', {{"a", "", "c"}, {"", "", ""}}},
        CsvRow{"quote_inside_unquoted_field_is_text",
               u"Jan \"Honza\" Novák,j@x.cz\nb,c",
               u',',
               {{"Jan \"Honza\" Novák", "j@x.cz"}, {"b", "c"}}}),
    [](const testing::TestParamInfo<CsvRow>& p) { return p.param.name; });

struct VCardRow {
    const char* name;
    const char16_t* text;
    // Each card is expected as one row: address first, then name.
    std::vector<std::vector<const char*>> cards;
};

class VCardTest : public testing::TestWithParam<VCardRow> {};

TEST_P(VCardTest, ReadsCards) {
    EXPECT_EQ(ParseVCards(QStringView(GetParam().text)), L(GetParam().cards));
}

// When a card has no FN, the N value "Nová;Eva;Marie;;" gives "Eva Marie Nová": the given and
// additional names come before the family name. An escaped semicolon stays inside the family name.
// A folded line continues after its leading blank. Property names match in any case, and a group
// prefix such as "item2." is ignored. Lines outside BEGIN and END are ignored, and a card without
// a name gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    Cards, VCardTest,
    testing::Values(
        VCardRow{"version40_with_quoted_parameter",
                 u"BEGIN:VCARD\nVERSION:4.0\nFN:Jan\nEMAIL;TYPE=\"work,pref\":j@x.cz\nEND:VCARD\n",
                 {{"j@x.cz", "Jan"}}},
        VCardRow{"n_when_no_fn",
                 u"BEGIN:VCARD\r\nN:Nová;Eva;Marie;;\r\nEMAIL:e@x.cz\r\nEND:VCARD\r\n",
                 {{"e@x.cz", "Eva Marie Nová"}}},
        VCardRow{"escaped_semicolon_in_family_name",
                 u"BEGIN:VCARD\nN:A\\;B;C\nEMAIL:c@x.cz\nEND:VCARD\n",
                 {{"c@x.cz", "C A;B"}}},
        VCardRow{"folded_email_line",
                 u"BEGIN:VCARD\nVERSION:3.0\nFN:F\nEMAIL:very.long.addr\n ess@x.cz\nEND:VCARD\n",
                 {{"very.long.address@x.cz", "F"}}},
        VCardRow{"lower_case_names_and_group",
                 u"begin:vcard\nfn:Lo\nitem2.email:l@x.cz\nend:vcard\n",
                 {{"l@x.cz", "Lo"}}},
        VCardRow{"iso_8859_2_quoted_printable",
                 u"BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=ISO-8859-2;QUOTED-PRINTABLE:=A9t=ECp=E1n\n"
                 u"EMAIL;INTERNET:s@x.cz\nEND:VCARD\n",
                 {{"s@x.cz", "Štěpán"}}},
        VCardRow{"text_outside_cards_ignored",
                 u"FN:Nobody\nBEGIN:VCARD\nEMAIL:a@x.cz\nEND:VCARD\nEMAIL:b@x.cz\n",
                 {{"a@x.cz", ""}}}),
    [](const testing::TestParamInfo<VCardRow>& p) { return p.param.name; });

// The export starts with the UTF-8 byte order mark, uses CRLF line ends and writes checked as 1 or
// 0. A name with a comma is quoted. A name starting with '=' gets an apostrophe in front and its
// quotes doubled. An empty name becomes an empty field.
TEST(ExportCsv, WritesHeaderQuotesAndGuardsFormulas) {
    const std::vector<Recipient> list = {
        {QStringLiteral("a@x.cz"), QStringLiteral("Novák, Jan"), true},
        {QStringLiteral("b@x.cz"), QStringLiteral("=HYPERLINK(\"x\")"), false},
        {QStringLiteral("c@x.cz"), QString(), true}};
    EXPECT_EQ(ExportCsv(list), QByteArray("\xEF\xBB\xBF"
                                          "E-mail,Name,Checked\r\n"
                                          "a@x.cz,\"Nov\xC3\xA1k, Jan\",1\r\n"
                                          "b@x.cz,\"'=HYPERLINK(\"\"x\"\")\",0\r\n"
                                          "c@x.cz,,1\r\n"));
}

// Round trip through ExportCsv and ParseImport. ChooseColumns must find the address in column 0
// and the name in column 1 from the export's own header. The name "-minus" must come back as
// written, and b@ comes back checked even though it was exported unchecked.
TEST(ExportCsv, ImportsBackAsTheSameAddressesAndNames) {
    const std::vector<Recipient> list = {
        {QStringLiteral("a@x.cz"), QStringLiteral("Novák, \"Honza\"\nJan"), true},
        {QStringLiteral("b@x.cz"), QStringLiteral("-minus"), false},
        {QStringLiteral("c@x.cz"), QStringLiteral("Žofie"), true}};
    const ImportTable table = ParseImport(ExportCsv(list));
    const ImportChoice choice = ChooseColumns(table);
    EXPECT_EQ(choice.addressColumn, 0);
    EXPECT_EQ(choice.nameColumns, std::vector<int>{1});
    const ImportResult result = BuildImport(table, choice, {});
    // Imported recipients are checked; a line break in a name becomes a blank.
    EXPECT_EQ(result.recipients,
              (std::vector<Recipient>{R(u"a@x.cz", u"Novák, \"Honza\" Jan"),
                                      R(u"b@x.cz", u"-minus"), R(u"c@x.cz", u"Žofie")}));
}

}  // namespace

}  // namespace rozsyl
