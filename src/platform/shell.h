// Hands a link (mailto: or a web address) to the desktop's default handler.
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

// Runs `program` (xdg-open unless given) with the link as its one argument,
// never through a shell. Fails when the program cannot be started or exits
// with a non-zero status within `waitMs`; still running after that, it is
// showing the link and counts as opened.
bool ShellOpen(const QString& link, const QString& program = QStringLiteral("xdg-open"),
               int waitMs = 10000);

// The program that ShellOpen uses by default: ROZSYL_OPEN_COMMAND when set
// (tests point it at a recorder), else xdg-open.
QString DefaultOpenProgram();

}  // namespace rozsyl
