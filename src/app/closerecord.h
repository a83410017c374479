// What the program records in the settings file when it ends.
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

// Writes Config/Trans (the language file in use, empty for the built-in
// texts) and, when Config/posledni is on and `mailingFile` is not empty,
// Config/1. A file that cannot be written never stops the end: each key is
// tried, and the reasons of the writes that failed come back, each once.
QStringList RecordAtEnd(const QString& languageFile, const QString& mailingFile);

}  // namespace rozsyl
