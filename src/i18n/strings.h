// The program's messages in Czech, compiled in. They answer every lookup while
// no language file is loaded. Texts break lines with a line feed followed by
// a carriage return.
#pragma once

#include <QString>
#include <QStringView>

namespace rozsyl {

// The built-in text of `key`, compared with regard to letter case; empty for
// a key the table does not hold.
QString BuiltInString(QStringView key);

// How many texts the table holds, and the key of entry `i` (for tests and
// language-file tools).
int BuiltInStringCount();
QStringView BuiltInStringKey(int i);

}  // namespace rozsyl
