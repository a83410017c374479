// Splitting text into lines where any of the three line ends may stand: the
// one rule for a message body, a body field and a server's answer.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>
#include <QStringView>

namespace rozsyl {

// The lines of `text`, each ended by CR LF, CR or LF (the line end is not
// part of the line). A line break that ends the text starts no further
// line, and empty text has no lines: "a\r\nb\r\n" and "a\rb" are two lines,
// "a\n\nb" three.
QStringList SplitTextLines(QStringView text);
QList<QByteArray> SplitTextLines(QByteArrayView text);

}  // namespace rozsyl
