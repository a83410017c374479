/*
 * Reads one SMTP or POP3 reply through the caller's line source and checks its code. LimitedLines
 * wraps the source: it counts every raw line and its bytes against ReplyLimits and skips blank
 * lines. ReadReply takes the first line and follows continuation lines up to the end marker. It
 * then derives CodeText, the numeric ReplyCode and Text from those lines. CheckReply turns an
 * unaccepted code into EReplyError.
 */
#include "mail/serverreply.h"

#include "mail/mailerrors.h"

namespace rozsyl {

namespace {

QByteArray Trimmed(const QByteArray& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end && static_cast<unsigned char>(line[begin]) <= 32) ++begin;
    while (end > begin && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    return line.mid(begin, end - begin);
}

// Reads lines and counts them against the limits.
class LimitedLines {
public:
    LimitedLines(const LineSource& readLine, const ReplyLimits& limits)
        : readLine_(readLine), limits_(limits) {}

    // The next line that is not empty after trimming.
    QByteArray Next() {
        for (;;) {
            const QByteArray raw = readLine_();
            ++lines_;
            // The two added bytes stand for the CR LF the source removed, so the limits count what
            // the wire carried.
            bytes_ += raw.size() + 2;
            if (lines_ > limits_.MaxLines) {
                throw EMailError(QStringLiteral("The server's reply has more than %1 lines.")
                                     .arg(limits_.MaxLines));
            }
            if (bytes_ > limits_.MaxBytes) {
                throw EMailError(QStringLiteral("The server's reply is longer than %1 bytes.")
                                     .arg(limits_.MaxBytes));
            }
            QByteArray line = Trimmed(raw);
            if (!line.isEmpty()) return line;
        }
    }

private:
    const LineSource& readLine_;
    const ReplyLimits& limits_;
    qsizetype lines_ = 0;
    qsizetype bytes_ = 0;
};

bool IsDecimal(const QByteArray& text) {
    // At most nine digits keeps toInt within the range of int.
    if (text.isEmpty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

}  // namespace

void TServerReply::Clear() {
    ReplyCode = 0;
    CodeText.clear();
    Text.clear();
}

TServerReply ReadReply(const LineSource& readLine, const ReplyLimits& limits) {
    LimitedLines source(readLine, limits);
    QList<QByteArray> lines;
    lines.append(source.Next());
    const QByteArray& first = lines.first();
    // "250-first" starts a multi-line reply, and endMarker "250 " ends it.
    if (first.size() > 3 && first[3] == '-') {
        const QByteArray endMarker = first.left(3) + ' ';
        for (;;) {
            const QByteArray line = source.Next();
            lines.append(line);
            // A line shorter than four characters also ends the reply, so a malformed reply does
            // not keep it reading up to the limits.
            if (line.size() < 4 || qstrnicmp(line.constData(), endMarker.constData(), 4) == 0) {
                break;
            }
        }
    }

    TServerReply reply;
    QByteArray code = lines.first().left(4);
    // "250-x" gives "250-", which becomes "250". "+OK x" gives "+OK ", trimmed to "+OK", whose
    // ReplyCode is 0.
    if (code.size() == 4 && code[3] == '-') code.chop(1);
    reply.CodeText = Trimmed(code);
    reply.ReplyCode = IsDecimal(reply.CodeText) ? reply.CodeText.toInt() : 0;
    // mid(4) drops the code and its separator: "250-SIZE 100" becomes "SIZE 100".
    for (const QByteArray& line : lines) reply.Text.append(line.mid(4));
    return reply;
}

int CheckReply(const TServerReply& reply, const QList<int>& accepted) {
    // An empty accepted list accepts any code.
    if (!accepted.isEmpty() && !accepted.contains(reply.ReplyCode)) {
        throw EReplyError(reply.ReplyCode, reply.Text);
    }
    return reply.ReplyCode;
}

int CheckReply(const TServerReply& reply, std::initializer_list<int> accepted) {
    return CheckReply(reply, QList<int>(accepted));
}

}  // namespace rozsyl
