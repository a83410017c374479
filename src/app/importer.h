// Recipients from where they already live: CSV files written by spreadsheets
// and contact exports, and vCard address books. No widgets here; the import
// dialog and the command line show what these return.
//
// A file is read whole into a table of text cells (one row per CSV record or
// per vCard), one column is chosen as the address and some as the name, and
// the table becomes recipients: several addresses in one cell each become a
// recipient with the row's name, and addresses already in the list, repeated
// in the file or without an "@" are skipped and counted.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <stdexcept>
#include <vector>

#include "app/mailingfile.h"

namespace rozsyl {

// Files larger than this are refused before they are read: a list of a
// hundred thousand recipients takes a few megabytes.
constexpr qint64 kMaxImportBytes = 64LL * 1024 * 1024;

enum class ImportFormat { Csv, VCard };
enum class ImportEncoding { Utf8, Utf8Bom, Utf16, Windows1250 };

// Why a file or a column cannot be imported. Nothing has been changed when
// one is thrown.
class EImportError : public std::runtime_error {
public:
    enum class Reason {
        Unreadable,        // cannot be opened or read
        TooLarge,          // larger than kMaxImportBytes
        Nul,               // holds a NUL character (`line` says where)
        NotText,           // a spreadsheet, archive or other binary file
        UnclosedQuote,     // a quoted CSV field that never ends (`line` opens it)
        NoAddresses,       // not one "@" in the whole file
        ColumnNoAddresses  // not one "@" in the chosen column (`column`)
    };
    EImportError(Reason reason, qsizetype line = 0, int column = -1);

    Reason reason;
    qsizetype line;
    int column;
};

struct ImportTable {
    ImportFormat format = ImportFormat::Csv;
    ImportEncoding encoding = ImportEncoding::Utf8;
    // The field separator of a CSV file; null for a file of one column.
    QChar separator;
    // Every record in file order, a header row included. A vCard file gives
    // one row per card: its addresses joined with "; ", then its name.
    std::vector<QStringList> rows;
    int columnCount = 0;
    // The first row names the columns (recognised from its cells, or because
    // it holds no address while the rows below do).
    bool hasHeader = false;
};

struct ImportChoice {
    // rows[0] is a header and not imported.
    bool header = false;
    int addressColumn = -1;
    // Their non-empty cells, joined with a blank, are the name.
    std::vector<int> nameColumns;
};

struct ImportResult {
    // In file order, each checked.
    std::vector<Recipient> recipients;
    int alreadyInList = 0;
    int duplicateInFile = 0;
    int withoutAt = 0;
    int Skipped() const { return alreadyInList + duplicateInFile + withoutAt; }
};

// Text of a file: UTF-8 with or without a byte-order mark, UTF-16 with a
// byte-order mark, else Windows-1250.
QString DecodeImportBytes(QByteArrayView bytes, ImportEncoding& encoding);

// The separator a CSV text uses: the one of comma, semicolon and tab that
// splits the first records into the same number of fields (more than one);
// null when none does.
QChar DetectSeparator(QStringView text);

// The records of a CSV text (RFC 4180): quoted fields may hold separators,
// doubled quotes and line breaks; records end at CR LF, LF or CR; empty
// records are dropped. Throws EImportError (UnclosedQuote).
std::vector<QStringList> ParseCsv(QStringView text, QChar separator);

// The cards of a vCard 2.1, 3.0 or 4.0 text, one row each: the EMAIL values
// joined with "; ", then FN (else the parts of N). Folded lines, 2.1's
// QUOTED-PRINTABLE with CHARSET= and escaped commas and semicolons are read.
std::vector<QStringList> ParseVCards(QStringView text);

// Reads the bytes of a file into a table. `fileName` only tells a vCard by
// its ".vcf". Throws EImportError.
ImportTable ParseImport(QByteArrayView bytes, const QString& fileName = {});
// Reads a file (at most kMaxImportBytes) into a table. Throws EImportError.
ImportTable ReadImportFile(const QString& fileName);

// The columns to take: from the header's names where it has them ("E-mail",
// "E-mail Address", "Email", "E-mail 1 - Value", "mail"; "Name", "Jméno",
// "First Name" + "Last Name", "Display Name", ...), else the column with the
// most addresses and, for the name, the first column of plain text.
ImportChoice ChooseColumns(const ImportTable& table);
// The same with the address in `addressColumn` (from 0).
ImportChoice ChooseColumns(const ImportTable& table, int addressColumn);

// The addresses in one cell: split at ";", "," and line breaks (not inside
// quotes or angle brackets) and at blanks; "Name <address>" gives the
// address. Pieces are returned as they are; an empty cell gives none.
QStringList SplitAddresses(QStringView cell);

// The recipients the table gives with `choice`, skipping addresses in
// `list` (letter case ignored) and those seen before in the file. Throws
// EImportError (ColumnNoAddresses) when the address column holds no "@".
ImportResult BuildImport(const ImportTable& table, const ImportChoice& choice,
                         const std::vector<Recipient>& list);

// Texts for people, through `lang` (key to text).
using LangLookup = std::function<QString(const QString&)>;
// The message for an import error of file `fileName`; `columnTitle` names the
// column of ColumnNoAddresses.
QString ImportErrorText(const EImportError& error, const QString& fileName,
                        const QString& columnTitle, const LangLookup& lang);
// "Přidáno: 3. Přeskočeno: 2 (...)"; `done` false gives the forecast.
QString ImportResultText(const ImportResult& result, bool done, const LangLookup& lang);
// Title of column `column` (from 0): its header cell, "E-mail"/"Jméno" of a
// vCard, else "Sloupec N".
QString ImportColumnTitle(const ImportTable& table, bool header, int column,
                          const LangLookup& lang);
// "CSV, oddělovač „;“, kódování Windows-1250" and the like.
QString ImportFormatText(const ImportTable& table, const LangLookup& lang);

// The list as CSV for spreadsheets: UTF-8 with a byte-order mark (so Excel
// reads it as UTF-8), comma-separated, CR LF, a header row "E-mail,Name,Checked"
// and "1"/"0" for the check mark.
QByteArray ExportCsv(const std::vector<Recipient>& recipients);

// One field of such a file: quoted when it holds a comma, a double quote, a
// line break or an outer blank; a leading "=", "+", "-" or "@" gets a "'"
// before it, so a spreadsheet never takes the text for a formula.
QString CsvField(const QString& value);

}  // namespace rozsyl
