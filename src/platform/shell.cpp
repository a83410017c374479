#include "platform/shell.h"

#include "platform/submission.h"

namespace rozsyl {

QString DefaultOpenProgram() {
    const QString fromEnv = qEnvironmentVariable("ROZSYL_OPEN_COMMAND");
    return fromEnv.isEmpty() ? QStringLiteral("xdg-open") : fromEnv;
}

bool ShellOpen(const QString& link, const QString& program, int waitMs) {
    // The rule of a compose command: still running after the wait, the
    // handler is showing the link.
    return StartCommand({program, link}, waitMs).Ok();
}

}  // namespace rozsyl
