// The command that gives the SMTP password or access token (a keyring
// look-up such as "secret-tool lookup ...", "pass ...", or a token helper).
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

// How long the command may run.
inline constexpr int kSecretCommandWaitMs = 30 * 1000;

// The program and arguments of `command`: the whole of it when it is the
// absolute path of an executable file (a path with blanks whose quotes the
// settings file dropped), else its words as a shell would split them, with
// double quotes around a word holding blanks.
QStringList SecretCommandWords(const QString& command);

// Runs `command` (split by SecretCommandWords, never through a shell) with no input and
// returns the first line of its standard output, without its line break.
// Raises ETextError when it cannot start, fails or runs over `waitMs` (with
// its error output), and EMailError when its first line is empty. The
// secret itself never goes into an error.
QString RunSecretCommand(const QString& command, int waitMs = kSecretCommandWaitMs);

}  // namespace rozsyl
