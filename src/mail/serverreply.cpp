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

// The next line that is not empty after trimming.
QByteArray NextLine(const LineSource& readLine) {
    for (;;) {
        QByteArray line = Trimmed(readLine());
        if (!line.isEmpty()) return line;
    }
}

bool IsDecimal(const QByteArray& text) {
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

TServerReply ReadReply(const LineSource& readLine) {
    QList<QByteArray> lines;
    lines.append(NextLine(readLine));
    const QByteArray& first = lines.first();
    if (first.size() > 3 && first[3] == '-') {
        const QByteArray endMarker = first.left(3) + ' ';
        for (;;) {
            const QByteArray line = NextLine(readLine);
            lines.append(line);
            if (line.size() < 4 || qstrnicmp(line.constData(), endMarker.constData(), 4) == 0) {
                break;
            }
        }
    }

    TServerReply reply;
    QByteArray code = lines.first().left(4);
    if (code.size() == 4 && code[3] == '-') code.chop(1);
    reply.CodeText = Trimmed(code);
    reply.ReplyCode = IsDecimal(reply.CodeText) ? reply.CodeText.toInt() : 0;
    for (const QByteArray& line : lines) reply.Text.append(line.mid(4));
    return reply;
}

int CheckReply(const TServerReply& reply, const QList<int>& accepted) {
    if (!accepted.isEmpty() && !accepted.contains(reply.ReplyCode)) {
        throw EReplyError(reply.ReplyCode, reply.Text);
    }
    return reply.ReplyCode;
}

int CheckReply(const TServerReply& reply, std::initializer_list<int> accepted) {
    return CheckReply(reply, QList<int>(accepted));
}

}  // namespace rozsyl
