// Keeping a password or token out of error texts when a server quotes back
// the line that carried it.
#pragma once

#include <QByteArray>
#include <QList>

namespace rozsyl {

// `lines` with "****" for every occurrence of each of `secrets` that stands
// apart from letters and digits (so a short password does not eat into the
// words around it).
QList<QByteArray> WithoutSecrets(QList<QByteArray> lines, const QList<QByteArray>& secrets);

// To be called in a catch block: raises the error being handled again, an
// EReplyError or EMailError with `secrets` removed from its text, any other
// error as it is.
[[noreturn]] void RethrowWithoutSecrets(const QList<QByteArray>& secrets);

}  // namespace rozsyl
