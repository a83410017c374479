#include "platform/shell.h"

#include <QProcess>

namespace rozsyl {

QString DefaultOpenProgram() {
    const QString fromEnv = qEnvironmentVariable("ROZSYL_OPEN_COMMAND");
    return fromEnv.isEmpty() ? QStringLiteral("xdg-open") : fromEnv;
}

bool ShellOpen(const QString& link, const QString& program, int waitMs) {
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments({link});
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted(waitMs)) {
        delete process;
        return false;
    }
    if (!process->waitForFinished(waitMs)) {
        // Still running: the handler is showing the link. Let it go on and
        // reap it when it ends.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    delete process;
    return ok;
}

}  // namespace rozsyl
