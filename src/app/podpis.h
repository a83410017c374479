// The signature block at the end of the message body.
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

// Returns `body` with its signature block replaced: the text before the first
// line break followed by "--" is kept (all of it when there is none), then one
// empty line, a line "--" and `signature`'s lines. Lines are separated by
// "\n". Applying the same signature twice gives the same text.
QString ApplySignature(const QString& body, const QStringList& signature);

// Splits text into lines the way a text file is read: a line ends at LF or at
// CR LF (a lone CR stays in its line, unlike SplitTextLines), and a line
// break that ends the text starts no further line.
QStringList SplitFileLines(const QString& text);

}  // namespace rozsyl
