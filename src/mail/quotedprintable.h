// Quoted-printable text lines (RFC 2045, section 6.7), and the line length
// past which a message's text has to go out in it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace rozsyl {

// The longest text line a message may carry, its CR LF not counted (RFC 5321,
// section 4.5.3.1.6; RFC 5322, section 2.1.1).
inline constexpr qsizetype kMaxTextLineBytes = 998;

// True when a line of `lines` is longer than kMaxTextLineBytes.
bool HasOverlongLine(const QList<QByteArray>& lines);

// One text line in quoted-printable: lines of at most 76 characters, all but
// the last ending with the soft break "=". A byte outside 33 to 126, and "=",
// is written "=" and two upper-case hexadecimal digits; a blank or TAB stays
// as it is except at the end of the line.
QList<QByteArray> QuotedPrintableLines(QByteArrayView line);

// Every line of `lines` in quoted-printable, in order.
QList<QByteArray> QuotedPrintableBody(const QList<QByteArray>& lines);

}  // namespace rozsyl
