/*
 * Runs a configured command without a shell to obtain a password or token, and returns the first
 * line of its output. SecretCommandWords decides the program and its arguments. RunSecretCommand
 * starts the program with empty input and collects its standard output and error output, capped,
 * as they arrive. A failed start, a timeout, a crash or a nonzero exit becomes the Failure of a
 * TCommandResult that carries the error output. An empty first line raises EMailError with the
 * error output, its control characters masked.
 */
#include "mail/secretcommand.h"

#include <QFileInfo>
#include <QProcess>

#include "mail/mailerrors.h"
#include "platform/submission.h"

namespace rozsyl {

namespace {

// More than any password or token; the rest is never read.
constexpr qsizetype kMaxOutput = 64 * 1024;

}  // namespace

QStringList SecretCommandWords(const QString& command) {
    // The settings file drops one pair of quotes around a whole value, so
    // heslocmd="/opt/my tools/token" arrives as a path with blanks. A
    // command that as a whole names an executable file is that program
    // alone; anything else is split into words.
    const QString whole = command.trimmed();
    // Only a command that holds a blank can be a path with blanks; any other command goes straight
    // to word splitting.
    if (whole.contains(u' ')) {
        const QFileInfo info(whole);
        if (info.isAbsolute() && info.isFile() && info.isExecutable()) return {whole};
    }
    return CommandWords(command);
}

QString RunSecretCommand(const QString& command, int waitMs) {
    using Outcome = TCommandResult::Outcome;
    TCommandResult result;
    result.waitMs = waitMs;
    const QStringList words = SecretCommandWords(command);
    // An empty or blank command gives no words or an empty first word, and nothing is started
    // then.
    if (words.isEmpty() || words.first().isEmpty()) {
        result.startError = QStringLiteral("no command is set");
        throw result.Failure();
    }
    result.program = words.first();

    QProcess process;
    process.setProgram(words.first());
    process.setArguments(words.mid(1));
    // With no input, a program that prompts reads end of file at once instead of waiting until the
    // timeout.
    process.setStandardInputFile(QProcess::nullDevice());
    QByteArray output;
    QByteArray errors;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&] {
        const QByteArray more = process.readAllStandardOutput();
        // Each chunk is cut to what still fits: with 65 000 bytes held, only 536 more are kept.
        // The rest is read and dropped so the pipe keeps draining.
        if (output.size() < kMaxOutput) output += more.left(kMaxOutput - output.size());
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&] {
        const QByteArray more = process.readAllStandardError();
        if (errors.size() < kMaxErrorOutput) errors += more.left(kMaxErrorOutput - errors.size());
    });
    process.start();
    if (!process.waitForStarted(waitMs)) {
        result.startError = process.errorString();
        throw result.Failure();
    }
    // A false return while the process is no longer running means it ended during the wait; only a
    // process still running counts as timed out.
    if (!process.waitForFinished(waitMs) && process.state() != QProcess::NotRunning) {
        process.kill();
        // The short wait after the kill lets the process end before the QProcess is destroyed.
        process.waitForFinished(5000);
        result.outcome = Outcome::TimedOut;
        result.errorOutput = errors;
        throw result.Failure();
    }
    // Picks up output still in the pipes after the last readyRead signal.
    output += process.readAllStandardOutput().left(kMaxOutput);
    errors += process.readAllStandardError().left(kMaxErrorOutput);
    result.errorOutput = errors.left(kMaxErrorOutput);
    if (process.exitStatus() == QProcess::CrashExit) {
        result.outcome = Outcome::Crashed;
        throw result.Failure();
    }
    result.outcome = Outcome::Exited;
    result.exitCode = process.exitCode();
    if (result.exitCode != 0) throw result.Failure();

    // Only the first line is the secret: "abc\r\nmore" yields "abc".
    const qsizetype end = output.indexOf('\n');
    QByteArray first = end < 0 ? output : output.left(end);
    if (first.endsWith('\r')) first.chop(1);
    if (first.isEmpty()) {
        QString text =
            QStringLiteral("The program %1 printed no password or token.").arg(result.program);
        QString more = QString::fromUtf8(errors).trimmed();
        // Control characters other than line feed and TAB become "?", so the program's error
        // output cannot change how the message is shown.
        for (QChar& c : more) {
            if (c.unicode() < 32 && c != QLatin1Char('\n') && c != QLatin1Char('\t')) {
                c = QLatin1Char('?');
            }
        }
        if (!more.isEmpty()) text += QLatin1Char('\n') + more;
        throw EMailError(text);
    }
    return QString::fromUtf8(first);
}

}  // namespace rozsyl
