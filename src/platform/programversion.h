// The program's version as the user sees it.
#pragma once

#include <QString>

namespace rozsyl {

// The program's version as it is shown: the four-number version less its
// last two characters ("1.14.6" for "1.14.6.0").
QString ProgramVersionOf(const QString& fullVersion);

}  // namespace rozsyl
