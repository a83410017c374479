/*
 * Builds the text lines of a file the way a text file is read, and puts a fresh signature block
 * after a message body, cutting off any block already there.
 */
#include "app/podpis.h"

namespace rozsyl {

QStringList SplitFileLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0) {
            lines.append(text.mid(start));
            break;
        }
        qsizetype end = lf;
        if (end > start && text.at(end - 1) == u'\r') --end;
        lines.append(text.mid(start, end - start));
        start = lf + 1;
    }
    return lines;
}

QString ApplySignature(const QString& body, const QStringList& signature) {
    QString kept = body;
    // The first "\n--" marks the old block; it also matches a line such as "---" or "--x".
    const qsizetype cut = kept.indexOf(QStringLiteral("\n--"));
    if (cut >= 0) kept.truncate(cut);
    // A body that ends with a line break loses it here, so applying "\n\n--\nsig" again cuts
    // before the empty line and gives the same text.
    QStringList lines = SplitFileLines(kept);
    lines << QString() << QStringLiteral("--") << signature;
    return lines.join(u'\n');
}

}  // namespace rozsyl
