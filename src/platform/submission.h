// Runs the commands of the hand-over to the mail program: the submission
// program that reads a message on its standard input, and the compose command
// that opens the mail client's window. A command is split into words and run
// directly, never through a shell, so no character of its arguments is
// interpreted.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/texterror.h"

namespace rozsyl {

// At most this much of a program's error output is kept.
inline constexpr qsizetype kMaxErrorOutput = 4096;

struct TCommandResult {
    enum class Outcome {
        NotStarted,  // no words, or the program could not be started
        Exited,      // it ended by itself; ExitCode tells how
        Crashed,     // it was ended by a signal
        TimedOut,    // RunCommand: still running at the time limit, killed
        Running,     // StartCommand: still running after the wait, left so
    };
    Outcome outcome = Outcome::NotStarted;
    int exitCode = -1;
    QString program;         // the first word of the command
    QString startError;      // why it could not be started
    QByteArray errorOutput;  // the first kMaxErrorOutput bytes of its stderr
    int waitMs = 0;

    // Exited with status 0 (RunCommand), or exited with status 0 or still
    // running (StartCommand).
    bool Ok() const {
        return (outcome == Outcome::Exited && exitCode == 0) || outcome == Outcome::Running;
    }
    // A sentence saying why the command failed, with its error output
    // (trimmed, control characters other than line breaks and tabs shown as
    // "?"); empty when Ok().
    QString FailureText() const;
    // The same as an error of the string table, so that it reads in the
    // language in use; its English message is FailureText().
    ETextError Failure() const;
};

// The words of `command` as QProcess::splitCommand reads them: blanks
// separate words, double quotes group them (a quote inside is written
// three times), no other character is special.
QStringList CommandWords(const QString& command);

// Runs words[0] with the other words as its arguments, writes `input` to its
// standard input and closes it, and waits until it ends, at most `waitMs`;
// a program still running then is killed. Its standard output is dropped.
TCommandResult RunCommand(const QStringList& words, const QByteArray& input, int waitMs);

// Starts words[0] with the other words as its arguments and waits at most
// `waitMs` for it to end. A program still running after that is left running
// (it is showing a window) and counts as a success.
TCommandResult StartCommand(const QStringList& words, int waitMs);

}  // namespace rozsyl
