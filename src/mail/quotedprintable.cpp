#include "mail/quotedprintable.h"

namespace rozsyl {

namespace {

// Characters per encoded line, the soft break included.
constexpr qsizetype kMaxQpLine = 76;

}  // namespace

bool HasOverlongLine(const QList<QByteArray>& lines) {
    for (const QByteArray& line : lines) {
        if (line.size() > kMaxTextLineBytes) return true;
    }
    return false;
}

QList<QByteArray> QuotedPrintableLines(QByteArrayView line) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    QList<QByteArray> lines;
    QByteArray current;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        const bool last = i + 1 == line.size();
        // Blanks stay as they are except at the end of the line, where a
        // transport may drop them.
        const bool literal =
            (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last);
        char unit[3];
        qsizetype size = 1;
        if (literal) {
            unit[0] = static_cast<char>(b);
        } else {
            unit[0] = '=';
            unit[1] = kHex[b >> 4];
            unit[2] = kHex[b & 15];
            size = 3;
        }
        // A soft line break "=" ends every line but the last; an escape is
        // never split by it.
        if (current.size() + size > kMaxQpLine - 1) {
            lines.append(current + '=');
            current.clear();
        }
        current.append(unit, size);
    }
    lines.append(current);
    return lines;
}

QList<QByteArray> QuotedPrintableBody(const QList<QByteArray>& lines) {
    QList<QByteArray> out;
    out.reserve(lines.size());
    for (const QByteArray& line : lines) out.append(QuotedPrintableLines(line));
    return out;
}

}  // namespace rozsyl
