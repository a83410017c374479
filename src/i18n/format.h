// The formatting of message texts: "%s" and "%d" take the next argument in
// turn, "%%" is a percent sign. Texts come from language files, so a missing
// argument formats as nothing rather than failing.
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

QString FormatText(const QString& format, const QStringList& args);

}  // namespace rozsyl
