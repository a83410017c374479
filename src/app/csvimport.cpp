// The text of an imported file and its CSV records (RFC 4180, with the
// leniency spreadsheets expect: any of three separators, LF or CR line ends,
// text after a closing quote kept).
#include <QStringDecoder>
#include <algorithm>
#include <array>

#include "app/importer.h"
#include "platform/textcodec.h"

namespace rozsyl {

namespace {

constexpr char16_t kQuote = u'"';
// How much of the file the separator is guessed from.
constexpr qsizetype kSampleChars = 64 * 1024;
constexpr int kSampleRecords = 50;

bool StartsWith(QByteArrayView bytes, const char* prefix, qsizetype n) {
    return bytes.size() >= n && std::equal(prefix, prefix + n, bytes.data());
}

// The number of fields of each record of `sample` with `sep`; a record cut
// off by the end of the sample is left out.
std::vector<int> FieldCounts(QStringView sample, QChar sep, bool cut) {
    std::vector<int> counts;
    int fields = 1;
    bool quoted = false;
    bool empty = true;
    for (qsizetype i = 0; i < sample.size() && counts.size() < kSampleRecords; ++i) {
        const QChar c = sample[i];
        if (c == kQuote) {
            quoted = !quoted;
            empty = false;
        } else if (quoted) {
            continue;
        } else if (c == sep) {
            ++fields;
            empty = false;
        } else if (c == u'\n' || c == u'\r') {
            if (!empty) counts.push_back(fields);
            fields = 1;
            empty = true;
        } else {
            empty = false;
        }
    }
    if (!empty && !cut && counts.size() < kSampleRecords) counts.push_back(fields);
    return counts;
}

}  // namespace

QString DecodeImportBytes(QByteArrayView bytes, ImportEncoding& encoding) {
    const bool le = StartsWith(bytes, "\xFF\xFE", 2);
    if (le || StartsWith(bytes, "\xFE\xFF", 2)) {
        encoding = ImportEncoding::Utf16;
        QStringDecoder decoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        return decoder.decode(bytes.sliced(2));
    }
    DecodedText decoded = DecodeText(bytes);
    switch (decoded.encoding) {
        case TextEncoding::Utf8:
            encoding = ImportEncoding::Utf8;
            break;
        case TextEncoding::Utf8Bom:
            encoding = ImportEncoding::Utf8Bom;
            break;
        case TextEncoding::Windows1250:
            encoding = ImportEncoding::Windows1250;
            break;
    }
    return std::move(decoded.text);
}

QChar DetectSeparator(QStringView text) {
    const bool cut = text.size() > kSampleChars;
    const QStringView sample = cut ? text.first(kSampleChars) : text;
    // On a tie the earlier wins: a tab or a semicolon is seldom in a name,
    // a comma often is.
    constexpr std::array<char16_t, 3> candidates = {u'\t', u';', u','};
    QChar best;
    int bestAgreeing = 0;
    int bestFields = 0;
    for (char16_t sep : candidates) {
        const std::vector<int> counts = FieldCounts(sample, QChar(sep), cut);
        if (counts.empty()) continue;
        // The most common field count and how many records have it.
        std::vector<int> sorted = counts;
        std::sort(sorted.begin(), sorted.end());
        int mode = sorted.front();
        int modeRun = 0;
        for (std::size_t i = 0; i < sorted.size();) {
            std::size_t j = i;
            while (j < sorted.size() && sorted[j] == sorted[i]) ++j;
            if (static_cast<int>(j - i) >= modeRun) {
                modeRun = static_cast<int>(j - i);
                mode = sorted[i];
            }
            i = j;
        }
        if (mode < 2) continue;
        if (modeRun > bestAgreeing || (modeRun == bestAgreeing && mode > bestFields)) {
            best = QChar(sep);
            bestAgreeing = modeRun;
            bestFields = mode;
        }
    }
    return best;
}

std::vector<QStringList> ParseCsv(QStringView text, QChar separator) {
    std::vector<QStringList> rows;
    const QChar* p = text.data();
    const QChar* const end = p + text.size();
    qsizetype line = 1;
    // A null separator never matches: NUL characters are refused before.
    const QChar sep = separator;
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r'; };
    while (p < end) {
        QStringList record;
        for (;;) {
            QString field;
            if (p < end && *p == kQuote) {
                const qsizetype opened = line;
                ++p;
                for (;;) {
                    if (p == end) throw EImportError(EImportError::Reason::UnclosedQuote, opened);
                    if (*p == kQuote) {
                        if (p + 1 < end && p[1] == kQuote) {
                            field += QChar(kQuote);
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (*p == u'\n' || (*p == u'\r' && (p + 1 == end || p[1] != u'\n'))) ++line;
                    field += *p++;
                }
            }
            // Unquoted text, or what follows a closing quote, up to the next
            // separator or line end.
            const QChar* start = p;
            while (p < end && *p != sep && !isBreak(*p)) ++p;
            field.append(start, p - start);
            record << std::move(field);
            if (p < end && *p == sep) {
                ++p;
                continue;
            }
            break;
        }
        if (p < end) {
            if (*p == u'\r' && p + 1 < end && p[1] == u'\n') ++p;
            ++p;
            ++line;
        }
        if (record.size() > 1 || !record.front().isEmpty()) rows.push_back(std::move(record));
    }
    return rows;
}

}  // namespace rozsyl
