// Errors of the mail layer. Failures of the connection itself come out as
// EConnectionError (platform/connection.h).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <stdexcept>
#include <string>

namespace rozsyl {

// Any failure of the mail layer that is not a server's refusal: a reply the
// client cannot understand, a missing capability, input that may not reach a
// protocol line.
class EMailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit EMailError(const QString& message) : std::runtime_error(message.toStdString()) {}

    QString Message() const { return QString::fromUtf8(what()); }
};

// A reply code that the command does not accept. The message is the server's
// reply text, every line followed by CR LF; the code is kept apart.
class EReplyError : public EMailError {
public:
    EReplyError(int code, const QList<QByteArray>& lines)
        : EMailError(JoinLines(lines).toStdString()), code_(code), lines_(lines) {}

    int Code() const { return code_; }
    // The reply's lines without their codes.
    const QList<QByteArray>& ServerLines() const { return lines_; }

    static QByteArray JoinLines(const QList<QByteArray>& lines) {
        QByteArray text;
        for (const QByteArray& line : lines) text += line + "\r\n";
        return text;
    }

private:
    int code_;
    QList<QByteArray> lines_;
};

}  // namespace rozsyl
