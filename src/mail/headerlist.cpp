/*
 * Keeps a message header as a list of physical lines, each field being a first line "Name: value"
 * followed by continuation lines that start with a blank or TAB. SetValue checks the name and the
 * value, builds "Name: value", folds it with FoldHeader and puts the resulting lines in place of
 * the field's old lines. GetValue joins them back. Find, which both use, locates the first field
 * of a name and the end of its continuation lines.
 */
#include "mail/headerlist.h"

#include <string>

#include "mail/mailerrors.h"

namespace rozsyl {

namespace {

constexpr int kFoldWidth = 78;

// None never reports a lead byte, so single-byte text is never kept in pairs.
bool IsLeadByte(unsigned char c, TLeadBytes leadBytes) {
    switch (leadBytes) {
        case TLeadBytes::None:
            return false;
        case TLeadBytes::ShiftJis:
            return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        case TLeadBytes::Dbcs:
            return c >= 0x81 && c <= 0xFE;
    }
    return false;
}

// Characters skipped after a break, so that none of them becomes the next break point.
bool IsSkippedAfterBreak(char c) {
    return c == '\t' || c == ' ' || c == ',' || c == '\r' || c == '\n';
}

// Every byte up to 32, control bytes included, is trimmed from the end.
QByteArrayView TrimmedRight(QByteArrayView piece) {
    qsizetype end = piece.size();
    while (end > 0 && static_cast<unsigned char>(piece[end - 1]) <= 32) --end;
    return piece.first(end);
}

bool SameName(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The field name of a header line: the text before its colon, trimmed.
QByteArrayView NameOf(const QByteArray& line) {
    // A line without a colon gives an empty name.
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) return {};
    return QByteArrayView(line).first(colon).trimmed();
}

bool IsContinuation(const QByteArray& line) {
    return !line.isEmpty() && (line[0] == ' ' || line[0] == '\t');
}

}  // namespace

// Walks the text, remembering the last blank, TAB or comma outside quotes as the break point. Once
// the line passes 78 columns, it ends the line after that point and adds CR LF and a blank. A line
// with no break point after its start is never folded, whatever its length.
QList<QByteArray> FoldHeader(QByteArrayView text, TLeadBytes leadBytes) {
    const qsizetype n = text.size();
    QByteArray out;
    out.reserve(n + n / 32 + 8);
    qsizetype lineStart = 0;
    qsizetype breakPos = -1;
    qsizetype column = 0;  // characters on the current line so far
    bool inQuotes = false;

    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        bool existingBreak = false;
        // A lead byte and its trail byte stay together, so a fold never splits a double-byte
        // character.
        if (IsLeadByte(static_cast<unsigned char>(c), leadBytes) && i + 1 < n) {
            ++i;  // the trail byte goes with it; the pair takes two columns
            ++column;
        } else if (c == '\r' && !inQuotes && i + 2 < n && text[i + 1] == '\n' &&
                   text[i + 2] == ' ') {
            // A fold already in the text: the blank after it is the break.
            existingBreak = true;
            i += 2;
            breakPos = i;
        } else if ((c == '\t' || c == ' ' || c == ',') && !inQuotes) {
            breakPos = i;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
        ++column;

        // Never folds inside quotes.
        if (inQuotes || !(existingBreak || (column > kFoldWidth && breakPos > lineStart))) {
            continue;
        }
        out.append(text.sliced(lineStart, breakPos + 1 - lineStart));
        // The skipped characters stay in the text of the next line; only the walk passes over
        // them.
        if (c != '"') {
            while (i + 1 < n && IsSkippedAfterBreak(text[i + 1])) ++i;
        }
        // Text after the break goes on a line of its own, also when the
        // line passed the width at the last character.
        if (!existingBreak && (i < n - 1 || breakPos < i)) out.append("\r\n ");
        lineStart = breakPos + 1;
        // The new line's column counts the blank of the fold plus the characters from the break
        // point to here.
        column = 1 + (i - breakPos);
    }
    out.append(text.sliced(lineStart));

    QList<QByteArray> lines;
    qsizetype from = 0;
    while (true) {
        // Second pass: splits at each CR LF and trims each line on the right. The first line is
        // always kept, even when empty.
        const qsizetype crlf = out.indexOf("\r\n", from);
        const QByteArrayView piece =
            TrimmedRight(QByteArrayView(out).sliced(from, (crlf < 0 ? out.size() : crlf) - from));
        // A continuation of white space alone would read as the empty line
        // that ends the header.
        if (lines.isEmpty() || !piece.isEmpty()) lines.append(piece.toByteArray());
        if (crlf < 0) break;
        from = crlf + 2;
    }
    return lines;
}

// Example: "a\r\n b" passes the value check, but "a\nb", or "a\r\n" at the end, throws.
void THeaderList::SetValue(QByteArrayView name, QByteArrayView value) {
    if (name.isEmpty()) throw EMailError("A header field name is empty.");
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 32 || b >= 127 || c == ':') {
            throw EMailError("The header field name \"" + std::string(name.begin(), name.end()) +
                             "\" holds a character that a header field name cannot hold.");
        }
    }
    // A line break may only stand in a fold: CR LF followed by a blank or TAB.
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c != '\r' && c != '\n') continue;
        // Skips the LF of a fold here; the loop's own step then skips the blank.
        if (c == '\r' && i + 2 < value.size() && value[i + 1] == '\n' &&
            (value[i + 2] == ' ' || value[i + 2] == '\t')) {
            ++i;
            continue;
        }
        throw EMailError("The value of the header field \"" +
                         std::string(name.begin(), name.end()) + "\" holds a line break.");
    }

    qsizetype end = 0;
    const qsizetype at = Find(name, &end);
    // An empty value removes the first field of that name, or does nothing when there is none.
    if (value.isEmpty()) {
        if (at >= 0) lines_.remove(at, end - at);
        return;
    }
    QByteArray text;
    text.reserve(name.size() + 2 + value.size());
    text.append(name).append(": ").append(value);
    const QList<QByteArray> folded = FoldHeader(text, leadBytes_);
    // A new name goes to the end; an existing one keeps its place and all of its old lines are
    // replaced.
    if (at < 0) {
        lines_.append(folded);
        return;
    }
    lines_.remove(at, end - at);
    for (qsizetype k = 0; k < folded.size(); ++k) lines_.insert(at + k, folded[k]);
}

QByteArray THeaderList::GetValue(QByteArrayView name) const {
    qsizetype end = 0;
    const qsizetype at = Find(name, &end);
    if (at < 0) return {};
    const QByteArray& first = lines_[at];
    // Unfolds by trimming each line and joining the non-empty ones with a single blank.
    QByteArray value = first.mid(first.indexOf(':') + 1).trimmed();
    for (qsizetype k = at + 1; k < end; ++k) {
        const QByteArray part = lines_[k].trimmed();
        if (part.isEmpty()) continue;
        if (!value.isEmpty()) value.append(' ');
        value.append(part);
    }
    return value;
}

// Lines are appended as they are. A name present in both lists is then found by Find in this
// list's lines first.
void THeaderList::AppendLines(const THeaderList& other) { lines_.append(other.lines_); }

qsizetype THeaderList::Find(QByteArrayView name, qsizetype* end) const {
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // Continuation lines are skipped, so a colon inside one is never taken as a field name.
        // Names are compared without regard to case.
        if (IsContinuation(lines_[i]) || !SameName(NameOf(lines_[i]), name)) continue;
        qsizetype e = i + 1;
        while (e < lines_.size() && IsContinuation(lines_[e])) ++e;
        *end = e;
        return i;
    }
    *end = -1;
    return -1;
}

}  // namespace rozsyl
