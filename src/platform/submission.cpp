#include "platform/submission.h"

#include <QObject>
#include <QProcess>

#include <algorithm>
#include <memory>

#include "platform/controlchars.h"

namespace rozsyl {

namespace {

using Outcome = TCommandResult::Outcome;

void KeepBounded(QByteArray& into, const QByteArray& chunk) {
    const qsizetype room = kMaxErrorOutput - into.size();
    if (room > 0) into.append(chunk.first(std::min(room, chunk.size())));
}

// Keeps the first kMaxErrorOutput bytes of the error output as it arrives
// and drops the rest, so a talkative program cannot fill the memory.
void CaptureErrorOutput(QProcess& process, QByteArray& into) {
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&process, &into] { KeepBounded(into, process.readAllStandardError()); });
}

// Starts the program; false (with the reason in `result`) when it cannot run.
bool Start(QProcess& process, const QStringList& words, int waitMs, TCommandResult& result) {
    result.waitMs = waitMs;
    if (words.isEmpty() || words.first().isEmpty()) {
        result.startError = QStringLiteral("no command is set");
        return false;
    }
    result.program = words.first();
    process.setProgram(words.first());
    process.setArguments(words.mid(1));
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start();
    // Starting takes its own generous limit: a short wait for the end must
    // not turn a slow start into "cannot be started".
    if (!process.waitForStarted(std::max(waitMs, 30000))) {
        result.startError = process.errorString();
        return false;
    }
    return true;
}

void Finish(const QProcess& process, TCommandResult& result) {
    if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = Outcome::Crashed;
    } else {
        result.outcome = Outcome::Exited;
        result.exitCode = process.exitCode();
    }
}

// Error output as one text for a box or a terminal: trimmed, and every
// control character other than a line break or a tab shown as "?".
QString PrintableErrorOutput(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes).trimmed();
    for (QChar& c : text) {
        if (IsControlCharacter(c.unicode()) && c != u'\n' && c != u'\t') c = u'?';
    }
    return text;
}

}  // namespace

QString TCommandResult::FailureText() const { return QString::fromUtf8(Failure().what()); }

ETextError TCommandResult::Failure() const {
    QString key;
    QStringList args;
    QString text;
    switch (outcome) {
        case Outcome::NotStarted:
            if (program.isEmpty()) {
                key = QStringLiteral("SubmissionNoCommand");
                text = QStringLiteral("The mail program cannot be started: %1.").arg(startError);
            } else {
                key = QStringLiteral("ProgramNotStarted");
                args = {program, startError};
                text = QStringLiteral("The program %1 cannot be started: %2.")
                           .arg(program, startError);
            }
            break;
        case Outcome::Exited:
            key = QStringLiteral("ProgramExitStatus");
            args = {program, QString::number(exitCode)};
            text =
                QStringLiteral("The program %1 ended with status %2.").arg(program).arg(exitCode);
            break;
        case Outcome::Crashed:
            key = QStringLiteral("ProgramSignal");
            args = {program};
            text = QStringLiteral("The program %1 was ended by a signal.").arg(program);
            break;
        case Outcome::TimedOut:
            key = QStringLiteral("ProgramTimeout");
            args = {program, QString::number(waitMs / 1000)};
            text = QStringLiteral("The program %1 did not end within %2 seconds and was stopped.")
                       .arg(program)
                       .arg(waitMs / 1000);
            break;
        case Outcome::Running:
            break;
    }
    if (Ok()) return ETextError({}, {}, {});
    const QString output = PrintableErrorOutput(errorOutput);
    if (!output.isEmpty()) text += QLatin1Char(' ') + output;
    return ETextError(key, args, text, output);
}

QStringList CommandWords(const QString& command) { return QProcess::splitCommand(command); }

TCommandResult RunCommand(const QStringList& words, const QByteArray& input, int waitMs) {
    TCommandResult result;
    QByteArray captured;
    QProcess process;
    CaptureErrorOutput(process, captured);
    if (!Start(process, words, waitMs, result)) return result;
    // The pipe takes what the program has not read yet; waitForFinished
    // keeps writing it while it waits.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(waitMs)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
            result.outcome = Outcome::TimedOut;
            result.errorOutput = captured;
            return result;
        }
    }
    // What it wrote last, after the final signal.
    KeepBounded(captured, process.readAllStandardError());
    result.errorOutput = captured;
    Finish(process, result);
    return result;
}

TCommandResult StartCommand(const QStringList& words, int waitMs) {
    TCommandResult result;
    QByteArray captured;
    auto process = std::make_unique<QProcess>();
    process->setStandardInputFile(QProcess::nullDevice());
    CaptureErrorOutput(*process, captured);
    if (!Start(*process, words, waitMs, result)) return result;
    if (!process->waitForFinished(waitMs) && process->state() != QProcess::NotRunning) {
        // Still running: the mail client is showing its window. Let it go on,
        // drop what it says from now on, and reap it when it ends.
        QObject::disconnect(process.get(), &QProcess::readyReadStandardError, nullptr, nullptr);
        QProcess* running = process.release();
        QObject::connect(running, &QProcess::readyReadStandardError, running,
                         [running] { running->readAllStandardError(); });
        QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
        result.outcome = Outcome::Running;
        result.errorOutput = captured;
        return result;
    }
    KeepBounded(captured, process->readAllStandardError());
    Finish(*process, result);
    process.reset();
    result.errorOutput = captured;
    return result;
}

}  // namespace rozsyl
