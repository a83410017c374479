/*
 * Splits text into lines at CR LF, CR or LF with one template walk for characters and bytes; Own
 * turns a slice of either view into its owning type.
 */
#include "platform/textlines.h"

namespace rozsyl {

namespace {

QString Own(QStringView text) { return text.toString(); }
QByteArray Own(QByteArrayView text) { return text.toByteArray(); }

// One walk for characters and bytes alike.
template <typename View, typename Line, typename Char>
QList<Line> Split(View text, Char cr, Char lf) {
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Char c = text[i];
        if (c != cr && c != lf) continue;
        lines.append(Own(text.sliced(start, i - start)));
        // A CR directly followed by LF is one break, so "a\r\nb" gives "a" and "b" with no empty
        // line between.
        if (c == cr && i + 1 < n && text[i + 1] == lf) ++i;
        start = i + 1;
    }
    // A break that ends the text leaves start equal to n, so no empty last line is added.
    if (start < n) lines.append(Own(text.sliced(start)));
    return lines;
}

}  // namespace

QStringList SplitTextLines(QStringView text) {
    return Split<QStringView, QString>(text, QChar(u'\r'), QChar(u'\n'));
}

QList<QByteArray> SplitTextLines(QByteArrayView text) {
    return Split<QByteArrayView, QByteArray>(text, '\r', '\n');
}

}  // namespace rozsyl
