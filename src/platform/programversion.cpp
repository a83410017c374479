/*
 * Drops the last two characters of the version; input shorter than two gives an empty string.
 */
#include "platform/programversion.h"

namespace rozsyl {

QString ProgramVersionOf(const QString& fullVersion) {
    return fullVersion.size() >= 2 ? fullVersion.chopped(2) : QString();
}

}  // namespace rozsyl
