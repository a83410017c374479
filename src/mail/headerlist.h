// An ordered list of header lines ("Name: value"), folded at 78 columns.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace rozsyl {

// Which bytes start a two-byte character in the legacy code page of the
// locale; folding never breaks such a pair and counts it as two columns.
enum class TLeadBytes {
    None,      // single-byte code pages
    ShiftJis,  // Japanese: 0x81-0x9F, 0xE0-0xFC
    Dbcs,      // Chinese and Korean: 0x81-0xFE
};

// Folds one header line "name: value" at width 78 (RFC 5322, section 2.2.3):
// breaks after the last blank, TAB or comma outside double quotes before the
// column passes 78, continuing with CR LF and one blank; a CR LF blank in the
// text is kept as a break of its own; a CR LF TAB in the text starts a new
// line that keeps its TAB. Returns the lines without their CR LF, trailing
// white space removed. Continuation lines that would hold only white space are
// dropped: an empty line would end the header.
QList<QByteArray> FoldHeader(QByteArrayView text, TLeadBytes leadBytes = TLeadBytes::None);

class THeaderList {
public:
    explicit THeaderList(TLeadBytes leadBytes = TLeadBytes::None) : leadBytes_(leadBytes) {}

    // Empty value: removes the first line of that name and its continuation
    // lines. Otherwise folds "name: value" and puts the lines in place of the
    // first line of that name, or appends them. Names compare without regard
    // to case. Throws EMailError when the name is not a header field name
    // (printable ASCII without ":" and blanks) or the value holds a CR or LF
    // that is not followed by a blank or TAB: a caller's text must never start
    // a header line of its own.
    void SetValue(QByteArrayView name, QByteArrayView value);

    // The value of the first line of that name with its continuation lines
    // joined by single blanks, trimmed; empty when there is none.
    QByteArray GetValue(QByteArrayView name) const;

    // Appends the lines of another list unchanged (they are already folded).
    void AppendLines(const THeaderList& other);

    const QList<QByteArray>& Lines() const { return lines_; }
    qsizetype Count() const { return lines_.size(); }
    bool IsEmpty() const { return lines_.isEmpty(); }
    void Clear() { lines_.clear(); }

private:
    // Index of the first line named `name`, or -1; `end` receives the index
    // after its continuation lines.
    qsizetype Find(QByteArrayView name, qsizetype* end) const;

    QList<QByteArray> lines_;
    TLeadBytes leadBytes_;
};

}  // namespace rozsyl
