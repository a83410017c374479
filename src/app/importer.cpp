/*
 * Turns an imported file's bytes into an ImportTable and then into recipients. ReadImportFile
 * checks the size and reads the file. ParseImport refuses binary or non-text data, decodes it and
 * splits it as vCards or as CSV with a guessed separator and header. ChooseColumns picks the
 * address and name columns from header keys or from cell contents. BuildImport then splits address
 * cells, cleans names and counts what it skips. The rest builds texts for people through a
 * LangLookup and writes a list back out as spreadsheet CSV.
 */
#include "app/importer.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <array>

#include "i18n/format.h"

namespace rozsyl {

namespace {

// Rows looked at when a column is judged by its contents.
constexpr std::size_t kSampleRows = 1000;

// A header cell as a key: letter case, diacritics, blanks and punctuation
// dropped ("E-mail 1 - Value" is "email1value", "Příjmení" is "prijmeni").
QString HeaderKey(QStringView cell) {
    // Decomposition is what strips diacritics: the combining marks fail isLetterOrNumber and are
    // dropped, leaving base letters that are then case-folded.
    const QString decomposed = cell.toString().normalized(QString::NormalizationForm_D);
    QString key;
    for (QChar c : decomposed) {
        if (c.isLetterOrNumber()) key += c.toCaseFolded();
    }
    return key;
}

// Header names, most telling first.
constexpr std::array<QStringView, 9> kAddressHeaders = {
    u"email",       u"emailaddress", u"email1value", u"mail",       u"emailovaadresa",
    u"emailadresa", u"primaryemail", u"emailvalue",  u"smtpaddress"};
constexpr std::array<QStringView, 5> kFullNameHeaders = {u"displayname", u"name", u"fullname",
                                                         u"celejmeno", u"zobrazovanejmeno"};
constexpr std::array<QStringView, 4> kFirstNameHeaders = {u"firstname", u"givenname",
                                                          u"krestnijmeno", u"jmeno"};
constexpr std::array<QStringView, 4> kLastNameHeaders = {u"lastname", u"familyname", u"surname",
                                                         u"prijmeni"};

template <std::size_t N>
int FindHeader(const QStringList& keys, const std::array<QStringView, N>& names, int except) {
    // Names are tried in array order, and for each name the columns from left to right, so a more
    // telling name wins over an earlier column: "mail" in column 0 and "email" in column 3 give 3.
    // `except` keeps the address column from being taken.
    for (QStringView name : names) {
        for (int c = 0; c < keys.size(); ++c)
            if (c != except && keys[c] == name) return c;
    }
    return -1;
}

template <std::size_t N>
bool IsOneOf(const QString& key, const std::array<QStringView, N>& names) {
    return std::find(names.begin(), names.end(), QStringView(key)) != names.end();
}

QStringView Cell(const QStringList& row, int column) {
    // Rows may be shorter than columnCount; a missing cell reads as an empty view instead of
    // indexing out of range.
    return column >= 0 && column < row.size() ? QStringView(row[column]) : QStringView();
}

// Data rows of the sample: [first, last).
std::pair<std::size_t, std::size_t> SampleRange(const ImportTable& table, bool header) {
    const std::size_t first = header ? 1 : 0;
    // At most kSampleRows data rows: with a header and 5000 rows, rows 1 to 1000 are sampled.
    return {first, std::min(table.rows.size(), first + kSampleRows)};
}

int CountWithAt(const ImportTable& table, bool header, int column) {
    const auto [first, last] = SampleRange(table, header);
    int n = 0;
    for (std::size_t r = first; r < last; ++r)
        if (Cell(table.rows[r], column).contains(u'@')) ++n;
    return n;
}

int MostAddresses(const ImportTable& table, bool header) {
    int best = -1;
    int bestCount = 0;
    for (int c = 0; c < table.columnCount; ++c) {
        const int n = CountWithAt(table, header, c);
        // Strictly greater, so a tie keeps the leftmost column; with no "@" anywhere in the
        // sample, column 0 is returned.
        if (n > bestCount) {
            best = c;
            bestCount = n;
        }
    }
    return best < 0 ? 0 : best;
}

// A header row names columns we know, or holds no address while the rows
// below it do.
bool LooksLikeHeader(const std::vector<QStringList>& rows) {
    // A single row is never taken as a header, since no data row would remain.
    if (rows.size() < 2) return false;
    bool hasAt = false;
    for (const QString& cell : rows.front()) {
        const QString key = HeaderKey(cell);
        if (IsOneOf(key, kAddressHeaders) || IsOneOf(key, kFullNameHeaders) ||
            IsOneOf(key, kFirstNameHeaders) || IsOneOf(key, kLastNameHeaders))
            return true;
        hasAt = hasAt || cell.contains(u'@');
    }
    // Reached only when no cell matched a known name; a first row with an address is then data.
    if (hasAt) return false;
    // Only rows 1 to 50 are searched for an address below the first row.
    const std::size_t last = std::min(rows.size(), std::size_t{51});
    for (std::size_t r = 1; r < last; ++r)
        for (const QString& cell : rows[r])
            if (cell.contains(u'@')) return true;
    return false;
}

// A spreadsheet's own format or another binary file, by its first bytes.
bool IsBinaryFormat(QByteArrayView bytes) {
    // Tested on the raw bytes before any decoding, so these files get NotText whatever encoding
    // their bytes might pass for.
    static const QByteArrayView magics[] = {
        QByteArrayView("PK\x03\x04", 4),                        // zip: xlsx, ods
        QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),  // OLE: xls
        QByteArrayView("%PDF-", 5), QByteArrayView("\x1F\x8B", 2)};
    for (QByteArrayView magic : magics)
        if (bytes.startsWith(magic)) return true;
    return false;
}

qsizetype LineOf(QStringView text, qsizetype pos) { return text.first(pos).count(u'\n') + 1; }

// Control characters make a file that is no text: a NUL says so by itself,
// the others (line breaks, tab and form feed aside) too.
void CheckText(QStringView text) {
    // A NUL gets its own reason and a line; any other control character, the C1 range 0x7F to 0x9F
    // included, gives a plain NotText.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0)
        throw EImportError(EImportError::Reason::Nul, LineOf(text, nul));
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r' && u != u'\f' && u != u'\v') ||
            (u >= 0x7F && u <= 0x9F))
            throw EImportError(EImportError::Reason::NotText);
    }
}

// What a name may hold in the list: one line, no control characters.
QString CleanName(QString text) {
    // Control characters become blanks first, so simplified() merges them with nearby whitespace
    // into single spaces and trims the ends.
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control) c = u' ';
    return text.simplified();
}

// A leading apostrophe that our export puts before "=", "+", "-" or "@" (so
// that a spreadsheet does not take the text for a formula) is dropped.
QStringView WithoutFormulaGuard(QStringView cell) {
    // Needs two characters: a lone "'", or one before any other character, is kept.
    if (cell.size() >= 2 && cell[0] == u'\'' && QStringView(u"=+-@").contains(cell[1]))
        return cell.sliced(1);
    return cell;
}

bool IsAddress(QStringView address) {
    // Only a shape check: an "@" and no blank, control character or ";". "a@" passes.
    if (!address.contains(u'@')) return false;
    for (QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control || c == u';') return false;
    return true;
}

}  // namespace

EImportError::EImportError(Reason r, qsizetype l, int c)
    : std::runtime_error("import error"), reason(r), line(l), column(c) {}

ImportTable ParseImport(QByteArrayView bytes, const QString& fileName) {
    // ParseImport applies no size limit of its own; ReadImportFile does.
    if (IsBinaryFormat(bytes)) throw EImportError(EImportError::Reason::NotText);
    ImportTable table;
    QString text = DecodeImportBytes(bytes, table.encoding);
    // A Ctrl+Z ends an old DOS text file.
    while (text.endsWith(QChar(26))) text.chop(1);
    CheckText(text);
    // Decided by content: a ".vcf" name without a card is refused below, while a card in a file of
    // any other name is still read as vCard.
    const bool vcard = QStringView(text).trimmed().startsWith(u"BEGIN:VCARD", Qt::CaseInsensitive);
    if (!vcard && fileName.endsWith(QStringLiteral(".vcf"), Qt::CaseInsensitive))
        throw EImportError(EImportError::Reason::NotText);
    // An early refusal on the whole text, before any parsing.
    if (!text.contains(u'@')) throw EImportError(EImportError::Reason::NoAddresses);
    if (vcard) {
        table.format = ImportFormat::VCard;
        table.rows = ParseVCards(text);
        // Each card row is [addresses, name], so the column count is fixed.
        table.columnCount = 2;
        // The "@" was elsewhere: no card has an address.
        if (std::none_of(table.rows.begin(), table.rows.end(),
                         [](const QStringList& card) { return card.front().contains(u'@'); }))
            throw EImportError(EImportError::Reason::NoAddresses);
        return table;
    }
    // A null separator means one column: ParseCsv then splits only at line ends.
    table.separator = DetectSeparator(text);
    table.rows = ParseCsv(text, table.separator);
    // Records may differ in length; columnCount is the widest.
    for (const QStringList& row : table.rows)
        table.columnCount = std::max(table.columnCount, static_cast<int>(row.size()));
    table.hasHeader = LooksLikeHeader(table.rows);
    return table;
}

ImportTable ReadImportFile(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.isFile()) throw EImportError(EImportError::Reason::Unreadable);
    if (info.size() > kMaxImportBytes) throw EImportError(EImportError::Reason::TooLarge);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) throw EImportError(EImportError::Reason::Unreadable);
    // Read what the file holds, no more than one byte over the limit (a
    // file growing meanwhile); never a buffer of the limit's size.
    const QByteArray bytes = file.read(std::min(info.size(), kMaxImportBytes) + 1);
    if (file.error() != QFileDevice::NoError) throw EImportError(EImportError::Reason::Unreadable);
    if (bytes.size() > kMaxImportBytes) throw EImportError(EImportError::Reason::TooLarge);
    return ParseImport(bytes, fileName);
}

ImportChoice ChooseColumns(const ImportTable& table) { return ChooseColumns(table, -1); }

ImportChoice ChooseColumns(const ImportTable& table, int addressColumn) {
    ImportChoice choice;
    if (table.format == ImportFormat::VCard) {
        // Column 0 holds a card's addresses; the name is column 1 unless column 1 itself was
        // chosen as the address, which leaves no name column.
        choice.addressColumn = addressColumn < 0 ? 0 : addressColumn;
        if (choice.addressColumn != 1) choice.nameColumns = {1};
        return choice;
    }
    choice.header = table.hasHeader;
    QStringList keys;
    // Without a header the keys stay empty, so every FindHeader below returns -1 and the choice
    // falls to cell contents.
    if (choice.header)
        for (const QString& cell : table.rows.front()) keys << HeaderKey(cell);

    choice.addressColumn = addressColumn;
    // An explicit `addressColumn` is taken without a range check; a column no row reaches reads as
    // empty, and BuildImport then throws ColumnNoAddresses.
    if (choice.addressColumn < 0) {
        const int named = FindHeader(keys, kAddressHeaders, -1);
        // A named column that is empty (a second address field, say) gives
        // way to the one that holds the addresses.
        choice.addressColumn = named >= 0 && CountWithAt(table, choice.header, named) > 0
                                   ? named
                                   : MostAddresses(table, choice.header);
    }
    const int address = choice.addressColumn;

    // A full-name column beats first plus last name; first is pushed before last, so "Jan" and
    // "Novák" join as "Jan Novák" whatever their column order.
    if (const int full = FindHeader(keys, kFullNameHeaders, address); full >= 0) {
        choice.nameColumns = {full};
        return choice;
    }
    const int first = FindHeader(keys, kFirstNameHeaders, address);
    const int last = FindHeader(keys, kLastNameHeaders, address);
    if (first >= 0) choice.nameColumns.push_back(first);
    if (last >= 0) choice.nameColumns.push_back(last);
    if (!choice.nameColumns.empty()) return choice;

    // No name in the header: the first column of plain text.
    const auto [from, to] = SampleRange(table, choice.header);
    for (int c = 0; c < table.columnCount; ++c) {
        if (c == address) continue;
        int filled = 0;
        int withAt = 0;
        for (std::size_t r = from; r < to; ++r) {
            const QStringView cell = Cell(table.rows[r], c).trimmed();
            if (!cell.isEmpty()) ++filled;
            if (cell.contains(u'@')) ++withAt;
        }
        // Plain text means fewer than half the filled sample cells hold an "@": 10 filled with 4
        // qualifies, 10 filled with 5 does not.
        if (filled > 0 && withAt * 2 < filled) {
            choice.nameColumns = {c};
            break;
        }
    }
    return choice;
}

QStringList SplitAddresses(QStringView cell) {
    QStringList out;
    // A piece with "<" or a quote is kept whole, so that BuildImport can take the address out of
    // the angle brackets; other pieces split further at blanks.
    auto take = [&out](QStringView piece) {
        piece = piece.trimmed();
        if (piece.isEmpty()) return;
        if (piece.contains(u'<') || piece.contains(u'"')) {
            out << piece.toString();
            return;
        }
        // Blanks separate addresses too; a run of colons is the separator of
        // one web export's several addresses (" ::: ").
        for (QStringView word : piece.tokenize(u' ', Qt::SkipEmptyParts)) {
            word = word.trimmed();
            if (!word.isEmpty() && word.count(u':') != word.size()) out << word.toString();
        }
    };
    bool quoted = false;
    bool angled = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < cell.size(); ++i) {
        const QChar c = cell[i];
        if (c == u'"' && !angled) {
            quoted = !quoted;
        } else if (c == u'<' && !quoted) {
            angled = true;
        } else if (c == u'>' && !quoted) {
            angled = false;
        } else if (!quoted && !angled &&
                   (c == u';' || c == u',' || c == u'\n' || c == u'\r' || c == u'\t')) {
            take(cell.sliced(start, i - start));
            start = i + 1;
        }
    }
    // The text after the last separator is taken too; an empty cell gives one empty piece, which
    // take() drops.
    take(cell.sliced(start));
    return out;
}

ImportResult BuildImport(const ImportTable& table, const ImportChoice& choice,
                         const std::vector<Recipient>& list) {
    ImportResult result;
    QSet<QString> inList;
    inList.reserve(static_cast<qsizetype>(list.size()));
    for (const Recipient& r : list) inList.insert(r.address.trimmed().toCaseFolded());
    QSet<QString> seen;
    bool anyAt = false;
    const std::size_t first = choice.header ? 1 : 0;
    // std::min keeps the subtraction from wrapping when a header is claimed on an empty table.
    result.recipients.reserve(table.rows.size() - std::min(first, table.rows.size()));
    for (std::size_t r = first; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        const QStringView cell = WithoutFormulaGuard(Cell(row, choice.addressColumn));
        // Any "@" in the raw column counts, so the check after the loop is about the column, not
        // about whether any address was accepted.
        anyAt = anyAt || cell.contains(u'@');
        const QStringList pieces = SplitAddresses(cell);
        // An empty cell counts once as withoutAt.
        if (pieces.isEmpty()) {
            ++result.withoutAt;
            continue;
        }
        QString name;
        for (int c : choice.nameColumns) {
            const QStringView part = WithoutFormulaGuard(Cell(row, c).trimmed());
            if (part.isEmpty()) continue;
            if (!name.isEmpty()) name += u' ';
            name += part;
        }
        // Built once per row and shared by every address of the cell.
        name = CleanName(std::move(name));
        for (const QString& piece : pieces) {
            QString address = piece;
            QString display;
            if (const qsizetype lt = piece.lastIndexOf(u'<'); lt >= 0) {
                const qsizetype gt = piece.indexOf(u'>', lt);
                address = piece.mid(lt + 1, gt < 0 ? -1 : gt - lt - 1).trimmed();
                display = CleanName(piece.left(lt).remove(u'"'));
            }
            if (!IsAddress(address)) {
                ++result.withoutAt;
                continue;
            }
            // Repeats that differ only in letter case count as duplicates, and the first spelling
            // is the one kept.
            const QString key = address.toCaseFolded();
            if (inList.contains(key)) {
                ++result.alreadyInList;
            } else if (seen.contains(key)) {
                ++result.duplicateInFile;
            } else {
                seen.insert(key);
                // "Name <address>" names its own address.
                result.recipients.push_back({address, display.isEmpty() ? name : display, true});
            }
        }
    }
    // A column with even one "@" does not throw here, even when no recipient came of it.
    if (!anyAt)
        throw EImportError(EImportError::Reason::ColumnNoAddresses, 0, choice.addressColumn);
    return result;
}

QString ImportErrorText(const EImportError& error, const QString& fileName,
                        const QString& columnTitle, const LangLookup& lang) {
    using R = EImportError::Reason;
    switch (error.reason) {
        case R::Unreadable:
            return FormatText(lang(QStringLiteral("LoadingError")), {fileName});
        case R::TooLarge:
            return FormatText(lang(QStringLiteral("ImportTooLarge")),
                              {fileName, QString::number(kMaxImportBytes / (1024 * 1024))});
        case R::Nul:
            return FormatText(lang(QStringLiteral("ImportNul")),
                              {fileName, QString::number(error.line)});
        case R::NotText:
            return FormatText(lang(QStringLiteral("ImportNotCsv")), {fileName});
        case R::UnclosedQuote:
            return FormatText(lang(QStringLiteral("ImportUnclosedQuote")),
                              {fileName, QString::number(error.line)});
        case R::NoAddresses:
            return FormatText(lang(QStringLiteral("ImportNoAddresses")), {fileName});
        case R::ColumnNoAddresses:
            return FormatText(lang(QStringLiteral("ImportColumnNoAddresses")), {columnTitle});
    }
    // Reached only for a value outside the listed reasons.
    return {};
}

QString ImportResultText(const ImportResult& result, bool done, const LangLookup& lang) {
    // The five values, in order: added, skipped in all, already in the list, repeated in the file,
    // and without a usable address.
    return FormatText(lang(done ? QStringLiteral("ImportDone") : QStringLiteral("ImportForecast")),
                      {QString::number(result.recipients.size()), QString::number(result.Skipped()),
                       QString::number(result.alreadyInList),
                       QString::number(result.duplicateInFile), QString::number(result.withoutAt)});
}

QString ImportColumnTitle(const ImportTable& table, bool header, int column,
                          const LangLookup& lang) {
    // vCard columns are fixed: column 0 is the address, any other the name, and `header` plays no
    // part.
    if (table.format == ImportFormat::VCard)
        return lang(column == 0 ? QStringLiteral("InputAddress") : QStringLiteral("InputName"));
    if (header && !table.rows.empty()) {
        // An empty or blank header cell falls back to the numbered title: index 2 is formatted as
        // 3.
        const QString title = CleanName(Cell(table.rows.front(), column).toString());
        if (!title.isEmpty()) return title;
    }
    return FormatText(lang(QStringLiteral("ImportColumn")), {QString::number(column + 1)});
}

QString ImportFormatText(const ImportTable& table, const LangLookup& lang) {
    QString encoding;
    switch (table.encoding) {
        case ImportEncoding::Utf8:
            encoding = QStringLiteral("UTF-8");
            break;
        case ImportEncoding::Utf8Bom:
            encoding = QStringLiteral("UTF-8 (BOM)");
            break;
        case ImportEncoding::Utf16:
            encoding = QStringLiteral("UTF-16");
            break;
        case ImportEncoding::Windows1250:
            encoding = QStringLiteral("Windows-1250");
            break;
    }
    if (table.format == ImportFormat::VCard)
        return FormatText(lang(QStringLiteral("ImportFormatVCard")), {encoding});
    // The dash stands for a null separator, a file of one column.
    QString separator = QStringLiteral("—");
    if (table.separator == u'\t')
        separator = QStringLiteral("Tab");
    else if (!table.separator.isNull())
        separator = QStringLiteral("„") + table.separator + QStringLiteral("“");
    return FormatText(lang(QStringLiteral("ImportFormatCsv")), {separator, encoding});
}

QString CsvField(const QString& value) {
    QString field = value;
    // The apostrophe is added before the quoting test, so "=SUM(A1)" is written as '=SUM(A1), and
    // WithoutFormulaGuard drops it on re-import.
    if (!field.isEmpty() && QStringView(u"=+-@").contains(field.front())) field.prepend(u'\'');
    const bool quote = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                       field.contains(u'\r') || field.startsWith(u' ') || field.endsWith(u' ');
    if (!quote) return field;
    // Inner quotes are doubled: a"b is written as "a""b".
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

QByteArray ExportCsv(const std::vector<Recipient>& recipients) {
    QString text = QStringLiteral("E-mail,Name,Checked\r\n");
    for (const Recipient& r : recipients) {
        text += CsvField(r.address);
        text += u',';
        text += CsvField(r.name);
        // Written as 1 or 0, though BuildImport marks every imported recipient checked whatever
        // this column says.
        text += r.checked ? QStringLiteral(",1\r\n") : QStringLiteral(",0\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

}  // namespace rozsyl
