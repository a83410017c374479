/*
 * Runs a loopback SMTP server. Start binds a port the kernel picks and starts a listener thread,
 * which polls every 50 ms until Finish sets stopping_. The listener accepts each connection and
 * either refuses it with 421 once options_.accept sessions have been recorded or starts a Serve
 * thread on it. Serve works on its own copy of the session and copies it into the shared record
 * under the mutex when the connection ends. Finish joins the listener first and every session
 * thread after it, so the list it reads is complete.
 */
#include "support/sessionserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace rozsyl {

namespace {

// Used as both the receive and the send timeout of each accepted socket, so a silent client makes
// Read fail after 10 s instead of holding its session thread forever.
constexpr int WaitSeconds = 10;

// Loops because send may take fewer bytes than asked. MSG_NOSIGNAL turns a write to a peer that
// has gone into an error return instead of SIGPIPE. EINTR is retried, and a zero or failed send
// gives false.
bool SendText(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const long n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads lines with blocking reads bounded by SO_RCVTIMEO.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    // One line without its CR LF; false when the peer is gone or silent.
    bool Read(QByteArray& line) {
        // One recv can bring several pipelined commands. Whatever follows the first LF stays in
        // buffer_ for later calls, so "EHLO a\r\nMAIL FROM:<x>\r\n" yields "EHLO a" now and "MAIL
        // FROM:<x>" on the next call without another recv.
        for (;;) {
            const qsizetype lf = buffer_.indexOf('\n');
            if (lf >= 0) {
                line = buffer_.left(lf);
                // A bare LF also ends a line, and only a CR right before the LF is dropped.
                if (line.endsWith('\r')) line.chop(1);
                buffer_.remove(0, lf + 1);
                return true;
            }
            char chunk[4096];
            const long n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // Zero means the peer closed. A negative value other than EINTR also covers the
            // SO_RCVTIMEO timeout, so silence ends the session the same way a close does.
            if (n <= 0) return false;
            buffer_.append(chunk, n);
        }
    }

private:
    int fd_;
    QByteArray buffer_;
};

// Returns the text after the first `open` up to the next `close` after it, so "RCPT TO:<a@x>"
// gives "a@x". If either character is missing, it returns an empty array.
QByteArray Between(const QByteArray& line, char open, char close) {
    const qsizetype start = line.indexOf(open);
    const qsizetype end = line.indexOf(close, start + 1);
    if (start < 0 || end < 0) return {};
    return line.mid(start + 1, end - start - 1);
}

}  // namespace

SmtpSessionServer::SmtpSessionServer(Options options) : options_(std::move(options)) {}

// Finish is safe to reach again after a test has called it: threads that were joined are no longer
// joinable, and listenFd_ is back to -1.
SmtpSessionServer::~SmtpSessionServer() { Finish(); }

quint16 SmtpSessionServer::Start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, and getsockname then reads back which one it
    // chose.
    address.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 16) != 0)
        return 0;
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    listener_ = std::thread([this] { Listen(); });
    return ntohs(address.sin_port);
}

void SmtpSessionServer::Listen() {
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            // stopping_ is checked once per round. With the 50 ms poll timeout, Finish waits at
            // most about that long for the listener to notice it.
            if (stopping_) return;
        }
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        timeval limit{WaitSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        const std::lock_guard lock(mutex_);
        // records_ only grows, so the limit counts every session accepted over the server's life,
        // not just the open ones. With accept = 2, a third connection gets 421 even after the
        // first two have ended.
        if (static_cast<int>(records_.size()) >= options_.accept) {
            ++turnedAway_;
            SendText(fd, "421 too many connections\r\n");
            ::close(fd);
            continue;
        }
        // Each record sits behind a unique_ptr, so its address stays fixed while records_ grows.
        // The Serve thread keeps a reference to it until the end.
        records_.push_back(std::make_unique<Session>());
        Session& session = *records_.back();
        // sessions_ is touched only here and in Finish after the listener has been joined, so it
        // needs no lock.
        sessions_.emplace_back([this, fd, &session] { Serve(fd, session); });
    }
}

void SmtpSessionServer::Serve(int fd, Session& session) {
    // What the session records is kept here and handed over at the end.
    Session seen;
    LineReader reader(fd);
    QList<QByteArray> recipients;
    bool ok = SendText(fd, "220 sessions.test ESMTP\r\n");
    QByteArray line;
    while (ok && reader.Read(line)) {
        // Only the first four characters decide the command, in any case: "ehlo x" becomes "EHLO",
        // and "MAIL FROM:<a>" becomes "MAIL".
        const QByteArray verb = line.left(4).toUpper();
        std::string reply;
        // This check comes before any command is handled, and QUIT is exempt. With endAfter = 1,
        // once one DATA has been taken, the next MAIL gets 421 and the connection closes, while
        // QUIT still gets 221.
        if (options_.endAfter > 0 && seen.messages.size() >= options_.endAfter && verb != "QUIT") {
            SendText(fd, "421 4.7.0 too many messages, come back later\r\n");
            break;
        }
        if (verb == "EHLO") {
            reply = "250-sessions.test\r\n250-PIPELINING\r\n";
            if (options_.auth) reply += "250-AUTH LOGIN\r\n";
            reply += "250 HELP\r\n";
        } else if (verb == "HELO" || verb == "NOOP") {
            reply = "250 ok\r\n";
        } else if (verb == "AUTH") {
            QByteArray user;
            QByteArray password;
            // Two 334 challenges, each followed by one line from the client. If any send or read
            // fails, ok becomes false, and the loop ends after this command.
            ok = SendText(fd, "334 VXNlcm5hbWU6\r\n") && reader.Read(user) &&
                 SendText(fd, "334 UGFzc3dvcmQ6\r\n") && reader.Read(password);
            // Succeeds only when both lines equal the fixed encoded values. Any other pair leaves
            // the session unauthenticated with 535.
            seen.authenticated = ok && user == "dXNlcg==" && password == "c2VjcmV0";
            reply = seen.authenticated ? "235 ok\r\n" : "535 no\r\n";
        } else if (verb == "RSET") {
            recipients.clear();
            reply = "250 ok\r\n";
        } else if (verb == "MAIL") {
            recipients.clear();
            // MAIL starts a new envelope. When auth is on, it is refused until an AUTH earlier in
            // the same session has succeeded.
            reply = options_.auth && !seen.authenticated ? "530 log in first\r\n" : "250 ok\r\n";
        } else if (verb == "RCPT") {
            const QByteArray address = Between(line, '<', '>');
            // Every address is recorded here, before the greylisting or refusal decides whether it
            // is accepted.
            seen.recipients.append(address);
            const auto refusal = options_.refuse.constFind(address);
            bool putOff = false;
            {
                // The putOff counts are shared by all sessions, so they are decremented under the
                // lock. With putOff {"a@x": 2}, the first two RCPT for a@x, from any sessions, get
                // 450 and the third is accepted.
                const std::lock_guard lock(mutex_);
                const auto later = options_.putOff.find(address);
                if (later != options_.putOff.end() && *later > 0) {
                    --*later;
                    putOff = true;
                }
            }
            // Greylisting wins over a configured refusal for the same address until its count runs
            // out.
            if (putOff) {
                reply = "450 4.2.0 greylisted, try again later\r\n";
            } else if (refusal != options_.refuse.constEnd()) {
                reply = refusal->toStdString() + "\r\n";
            } else {
                recipients.append(address);
                reply = "250 ok\r\n";
            }
        } else if (verb == "DATA") {
            // With no accepted recipient, DATA is answered 554 and no 354 is sent, so the client
            // must not send a body.
            if (recipients.isEmpty()) {
                reply = "554 no valid recipients\r\n";
            } else {
                ok = SendText(fd, "354 go on\r\n");
                bool ended = false;
                QByteArray text;
                while (ok && !ended && reader.Read(line)) {
                    // The body ends at a line that is exactly ".". Every other line is kept with
                    // an LF in place of its line end.
                    ended = line == ".";
                    if (!ended) text += line + '\n';
                }
                // If the connection ends or times out before the ".", nothing is recorded and the
                // loop stops.
                ok = ok && ended;
                if (ok) {
                    seen.delivered += recipients;
                    seen.messages.append(text);
                }
                recipients.clear();
                reply = "250 queued\r\n";
            }
        } else if (verb == "QUIT") {
            seen.quit = true;
            // The 221 goes out here and the loop ends, so no further line is read after QUIT.
            SendText(fd, "221 bye\r\n");
            break;
        } else {
            reply = "500 what\r\n";
        }
        // Once any send or read has failed, no more replies are attempted and the loop ends.
        ok = ok && SendText(fd, reply);
    }
    ::close(fd);
    const std::lock_guard lock(mutex_);
    session = seen;
}

QList<SmtpSessionServer::Session> SmtpSessionServer::Finish() {
    {
        const std::lock_guard lock(mutex_);
        // The flag is set under the lock, and the listener reads it under the same lock.
        stopping_ = true;
    }
    if (listener_.joinable()) listener_.join();
    // The listener has ended: nobody adds sessions any more.
    for (std::thread& session : sessions_) {
        // Each session ends only when its client quits or closes, the endAfter limit is hit, or a
        // wait reaches its 10 s limit.
        if (session.joinable()) session.join();
    }
    // The socket is closed only after the listener has been joined, so it is never polled or
    // accepted on once closed.
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    QList<Session> all;
    const std::lock_guard lock(mutex_);
    // Records come out in the order the connections were accepted. Turned-away connections have no
    // record.
    for (const auto& record : records_) all.append(*record);
    return all;
}

int SmtpSessionServer::TurnedAway() const {
    const std::lock_guard lock(mutex_);
    return turnedAway_;
}

}  // namespace rozsyl
