// One server reply of SMTP (RFC 5321, section 4.2) or POP3 (RFC 1939), read
// line by line and judged by its code.
#pragma once

#include <QByteArray>
#include <QList>
#include <functional>
#include <initializer_list>

namespace rozsyl {

struct TServerReply {
    // The code as a number; 0 when it is not a decimal number. The POP3
    // client sets 1 for "+OK" and 2 for "-ERR".
    int ReplyCode = 0;
    // The code as text ("250", "+OK", "-ERR").
    QByteArray CodeText;
    // One entry per reply line: the line from its fifth character on.
    QList<QByteArray> Text;

    void Clear();
};

// Gives the next received line without its line break; raises when there is
// none (the connection's errors).
using LineSource = std::function<QByteArray()>;

// What one reply may hold at most; more is refused, so that a server cannot
// make the client collect without end. Every received line counts, empty
// ones too, and each with two bytes for its line break.
struct ReplyLimits {
    qsizetype MaxLines = 1000;
    qsizetype MaxBytes = 64 * 1024;
};

// Reads one reply. Each line is trimmed of bytes 32 and below at both ends and
// skipped when nothing is left. A first line whose fourth character is "-"
// starts a multi-line reply, which ends with the first line that is shorter
// than four characters or starts with the same three characters and a space
// (without regard to case). A reply over the limits raises EMailError.
TServerReply ReadReply(const LineSource& readLine, const ReplyLimits& limits = {});

// Raises EReplyError (the code and the reply's Text) unless `accepted` is
// empty or holds the reply's code; returns the code.
int CheckReply(const TServerReply& reply, std::initializer_list<int> accepted);
int CheckReply(const TServerReply& reply, const QList<int>& accepted);

}  // namespace rozsyl
