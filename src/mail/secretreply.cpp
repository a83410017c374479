/*
 * Masks secrets in error texts. RethrowWithoutSecrets catches the error in flight and raises a
 * fresh EReplyError or EMailError. WithoutSecrets has replaced each occurrence bounded by
 * non-alphanumerics in that error's lines with "****".
 */
#include "mail/secretreply.h"

#include "mail/mailerrors.h"

namespace rozsyl {

namespace {

bool IsAlphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

void RemoveSecret(QByteArray& line, const QByteArray& secret) {
    for (qsizetype at = line.indexOf(secret); at >= 0; at = line.indexOf(secret, at)) {
        const qsizetype end = at + secret.size();
        // A match inside a longer word is left as it is: secret "ab" in "xaby" stays, and the
        // search resumes one byte later.
        if ((at > 0 && IsAlphanumeric(line[at - 1])) ||
            (end < line.size() && IsAlphanumeric(line[end]))) {
            ++at;
            continue;
        }
        line.replace(at, secret.size(), "****");
        // The search resumes after the inserted mask.
        at += 4;
    }
}

}  // namespace

QList<QByteArray> WithoutSecrets(QList<QByteArray> lines, const QList<QByteArray>& secrets) {
    for (QByteArray& line : lines)
        for (const QByteArray& secret : secrets)
            if (!secret.isEmpty()) RemoveSecret(line, secret);
    return lines;
}

void RethrowWithoutSecrets(const QList<QByteArray>& secrets) {
    try {
        throw;
    } catch (const EReplyError& e) {
        throw EReplyError(e.Code(), WithoutSecrets(e.ServerLines(), secrets));
    } catch (const EMailError& e) {
        throw EMailError(WithoutSecrets({QByteArray(e.what())}, secrets).first().toStdString());
    }
}

}  // namespace rozsyl
