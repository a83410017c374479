// SMTP and POP3 replies come from any server. The first input byte chooses a
// dialogue, the rest is what the server says:
// - the reply reader alone, fed the lines as the connection gives them: every
//   reply's code and text are what the lines say;
// - a whole SMTP send or POP3 login against a peer on 127.0.0.1 that answers
//   with the input and records what the client writes: the client fails only
//   with its own errors, and every line it writes is one of its commands (or
//   the message after DATA), ended by CR LF, never carrying the server's bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "fuzzcheck.h"
#include "mail/base64.h"
#include "mail/mailerrors.h"
#include "mail/pop3client.h"
#include "mail/serverreply.h"
#include "mail/smtpclient.h"
#include "platform/connection.h"

using namespace rozsyl;

namespace {

const QByteArray kUser = "user";
const QByteArray kPassword = "secret";
const QByteArray kGreeting = "client.example";

// The lines of `bytes` as TTcpClient::ReadLn gives them.
QList<QByteArray> ConnectionLines(QByteArrayView bytes) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        if (lf < 0) break;  // an unfinished line is never given out
        qsizetype end = lf;
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.append(bytes.sliced(start, end - start).toByteArray());
        start = lf + 1;
    }
    return lines;
}

struct NoMoreLines {};

bool IsDecimal(const QByteArray& text) {
    if (text.isEmpty() || text.size() > 9) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void ReaderAlone(QByteArrayView bytes) {
    const QList<QByteArray> lines = ConnectionLines(bytes);
    qsizetype next = 0;
    const LineSource source = [&]() -> QByteArray {
        if (next >= lines.size()) throw NoMoreLines{};
        return lines[next++];
    };
    try {
        for (;;) {
            const qsizetype first = next;
            const TServerReply reply = ReadReply(source);
            FUZZ_CHECK(!reply.Text.isEmpty() && reply.Text.size() <= next - first);
            FUZZ_CHECK(reply.CodeText.size() <= 4 && !reply.CodeText.isEmpty());
            FUZZ_CHECK(static_cast<unsigned char>(reply.CodeText.front()) > 32 &&
                       static_cast<unsigned char>(reply.CodeText.back()) > 32);
            FUZZ_CHECK(reply.ReplyCode == (IsDecimal(reply.CodeText) ? reply.CodeText.toInt() : 0));
            for (const QByteArray& text : reply.Text) FUZZ_CHECK(!text.contains('\n'));
            // A code the caller accepts passes; any other raises EReplyError.
            FUZZ_CHECK(CheckReply(reply, {reply.ReplyCode}) == reply.ReplyCode);
            try {
                CheckReply(reply, {reply.ReplyCode + 1});
                FUZZ_CHECK(false);
            } catch (const EReplyError& e) {
                FUZZ_CHECK(e.Code() == reply.ReplyCode);
            }
        }
    } catch (const NoMoreLines&) {
    }
}

// A listening socket on 127.0.0.1 for the whole run.
struct Listener {
    int fd = -1;
    quint16 port = 0;
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        FUZZ_CHECK(fd >= 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FUZZ_CHECK(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
        FUZZ_CHECK(::listen(fd, 4) == 0);
        socklen_t len = sizeof addr;
        FUZZ_CHECK(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0);
        port = ntohs(addr.sin_port);
    }
};

Listener& TheListener() {
    static Listener listener;
    return listener;
}

// Accepts one connection, sends `script`, ends its own direction and keeps
// what the client writes until the client closes.
void Serve(int listenFd, QByteArrayView script, QByteArray& received) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    qsizetype sent = 0;
    while (sent < script.size()) {
        const ssize_t n = ::send(fd, script.data() + sent,
                                 static_cast<size_t>(script.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;  // the client has gone
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, n);
    }
    ::close(fd);
}

// A default environment asks the system for its zone and host name: once
// per run is enough.
const WriterEnv& FixedEnv() {
    static const WriterEnv env = [] {
        WriterEnv e;
        e.Clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()); };
        e.TimeZone = QTimeZone::utc();
        e.Locale = QLocale(QLocale::Czech);
        e.HostName = kGreeting;
        return e;
    }();
    return env;
}

// Runs `dialogue` against a peer that answers with `script`; returns what the
// client wrote.
template <typename F>
QByteArray AgainstPeer(QByteArrayView script, F&& dialogue) {
    Listener& listener = TheListener();
    QByteArray received;
    std::thread server(Serve, listener.fd, script, std::ref(received));
    try {
        dialogue(listener.port);
    } catch (const EMailError&) {
    } catch (const EConnectionError&) {
    }
    server.join();
    return received;
}

// Every line the client wrote ends with CR LF and is one of `commands` (a
// command ends at its first blank or colon), or lies between an accepted DATA
// and its "." line.
void CheckWritten(const QByteArray& written, const QList<QByteArray>& commands,
                  const QList<QByteArray>& exactLines) {
    FUZZ_CHECK(!fuzz::HasBareLineBreak(written));
    FUZZ_CHECK(written.isEmpty() || written.endsWith("\r\n"));
    bool inData = false;
    for (const QByteArray& line : written.split('\n')) {
        if (line.isEmpty()) continue;  // after the last line break
        const QByteArray text = line.chopped(1);
        if (inData) {
            if (text == ".") inData = false;
            FUZZ_CHECK(!text.startsWith('.') || text == "." || text.startsWith(".."));
            continue;
        }
        if (exactLines.contains(text)) continue;
        qsizetype end = 0;
        while (end < text.size() && text[end] != ' ' && text[end] != ':') ++end;
        FUZZ_CHECK(commands.contains(text.left(end)));
        if (text == "DATA") inData = true;
    }
}

void Smtp(QByteArrayView script, std::uint8_t mode) {
    const QByteArray written = AgainstPeer(script, [&](quint16 port) {
        TSmtpClient client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.SetTimeout(10);
        client.SetEnv(FixedEnv());
        client.SetMailAgent("Fuzz");
        if (mode & 2) client.SetUseEhlo(false);
        if (mode & 4) {
            client.SetAuthType(TAuthType::authLogin);
            client.SetUsername(QString::fromLatin1(kUser));
            client.SetPassword(QString::fromLatin1(kPassword));
        }
        client.Connect();
        for (const QByteArray& scheme : client.AuthSchemes()) {
            FUZZ_CHECK(!scheme.isEmpty() && scheme == scheme.toUpper());
            FUZZ_CHECK(client.AuthSchemes().count(scheme) == 1);
        }
        TMailMessage message;
        message.From.Address = "sender@example.org";
        message.Recipients.Add("one@example.org");
        message.Subject = "=?ISO-8859-2?Q?Zkou=9Aka?=";
        message.CharSet = "ISO-8859-2";
        message.ContentType = "text/plain";
        message.Body = {"Hello,", ".dot", "bye"};
        for (int i = 0; i < 2; ++i) client.Send(message);
        client.Disconnect();
    });
    CheckWritten(written, {"EHLO", "HELO", "RSET", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"},
                 {TBase64Encoder::EncodeString(kUser), TBase64Encoder::EncodeString(kPassword)});
}

void Pop3(QByteArrayView script, std::uint8_t mode) {
    const QByteArray written = AgainstPeer(script, [&](quint16 port) {
        TPop3Client client;
        client.SetHost(QStringLiteral("127.0.0.1"));
        client.SetPort(port);
        client.SetTimeout(10);
        client.SetUsername(QString::fromLatin1(kUser));
        client.SetPassword(QString::fromLatin1(kPassword));
        client.SetAPOP((mode & 2) != 0);
        client.Connect();
        client.Disconnect();
    });
    CheckWritten(written, {"USER", "PASS", "APOP", "QUIT"}, {});
    // APOP sends the user and 32 hexadecimal digits, whatever the greeting.
    for (const QByteArray& line : written.split('\n')) {
        if (!line.startsWith("APOP ")) continue;
        const QList<QByteArray> words = line.trimmed().split(' ');
        FUZZ_CHECK(words.size() == 3 && words[1] == kUser && words[2].size() == 32);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    const QByteArrayView script = fuzz::Bytes(data + 1, size - 1);
    switch (mode % 3) {
        case 0:
            ReaderAlone(script);
            break;
        case 1:
            Smtp(script, mode);
            break;
        default:
            Pop3(script, mode);
            break;
    }
    return 0;
}
