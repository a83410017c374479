/*
 * Plays a scripted conversation with a single client on a loopback port, on its own thread, and
 * keeps a transcript. Start listens and launches Play. Play accepts one connection and walks the
 * script rows in order, queuing server text and flushing it before any row that acts on the
 * connection. At the end it requires the client to close cleanly. The transcript and result are
 * shared with the test thread under `mutex_`, and Finish joins the thread before reading `ok_`.
 */
#include "support/scriptedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <utility>

namespace rozsyl {

namespace {

// In seconds, this bounds the wait for a client to connect and, through the socket timeouts, each
// blocking read and write.
constexpr int WaitSeconds = 10;

// Keeps transcript lines readable: a 200-byte line becomes its first 160 bytes followed by "...
// (200 bytes)".
std::string Shortened(const std::string& text) {
    constexpr std::size_t limit = 160;
    if (text.size() <= limit) return text;
    return text.substr(0, limit) + "... (" + std::to_string(text.size()) + " bytes)";
}

// Drains every queued OpenSSL error into one string, so errors left by one step do not show up in
// the next report.
std::string OpenSslErrors() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text.empty() ? std::string("connection ended") : text;
}

// One accepted connection, plain or TLS, with blocking reads bounded by
// SO_RCVTIMEO.
class Peer {
public:
    // Both directions time out after WaitSeconds, so a client that stops talking makes a read
    // return -1 instead of hanging the thread.
    explicit Peer(int fd) : fd_(fd) {
        timeval limit{WaitSeconds, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~Peer() {
        // The SSL object is freed before its context and before the descriptor it was given is
        // closed.
        if (ssl_ != nullptr) SSL_free(ssl_);
        if (ctx_ != nullptr) SSL_CTX_free(ctx_);
        Close();
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    bool HasUnread() const { return !in_.empty(); }

    // Loops until every byte is written, since send and SSL_write may take only part; MSG_NOSIGNAL
    // keeps a closed socket from raising SIGPIPE.
    bool Send(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            long n;
            if (ssl_ != nullptr) {
                n = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
            } else {
                n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) continue;
            }
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // 1: a line (without its LF) in `line`; 0: the client closed; -1: nothing
    // within the time limit or an error.
    int ReadLine(std::string& line) {
        for (;;) {
            // Buffered lines are served before any further read, so several lines arriving
            // together come out one per call, and any partial remainder stays in `in_` for
            // HasUnread.
            const std::size_t lf = in_.find('\n');
            if (lf != std::string::npos) {
                line = in_.substr(0, lf);
                in_.erase(0, lf + 1);
                return 1;
            }
            const int got = ReadSome();
            if (got <= 0) return got;
        }
    }

    // Hand-shake as the server; an empty result means success.
    std::string Accept(const QString& certFile, const QString& keyFile) {
        // Send and ReadSome switch to TLS only once `ssl_` is set, so a failed identity load
        // leaves the connection plain.
        ctx_ = SSL_CTX_new(TLS_server_method());
        if (ctx_ == nullptr) return OpenSslErrors();
        if (SSL_CTX_use_certificate_chain_file(ctx_, certFile.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx_, keyFile.toLocal8Bit().constData(),
                                        SSL_FILETYPE_PEM) != 1) {
            return "cannot load the server identity: " + OpenSslErrors();
        }
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, fd_);
        ERR_clear_error();
        if (SSL_accept(ssl_) != 1) return OpenSslErrors();
        return {};
    }

private:
    int ReadSome() {
        char buffer[16384];
        long n;
        if (ssl_ != nullptr) {
            n = SSL_read(ssl_, buffer, sizeof buffer);
            if (n <= 0) {
                const int error = SSL_get_error(ssl_, static_cast<int>(n));
                // A clean TLS close, or a system-call failure other than a timeout, counts as the
                // client closing; a read that timed out under SO_RCVTIMEO gives -1.
                const bool eof = error == SSL_ERROR_ZERO_RETURN ||
                                 (error == SSL_ERROR_SYSCALL && errno != EAGAIN);
                return eof ? 0 : -1;
            }
        } else {
            do {
                n = ::recv(fd_, buffer, sizeof buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n == 0) return 0;
            // A reset is reported like an orderly close, so the script sees the client's departure
            // as 0.
            if (n < 0) return errno == ECONNRESET ? 0 : -1;
        }
        in_.append(buffer, static_cast<std::size_t>(n));
        return 1;
    }

    int fd_;
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    std::string in_;
};

}  // namespace

ScriptedServer::ScriptedServer(QList<QByteArray> script) : script_(std::move(script)) {}

ScriptedServer::~ScriptedServer() {
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

void ScriptedServer::SetTlsIdentity(const QString& certFile, const QString& keyFile) {
    certFile_ = certFile;
    keyFile_ = keyFile;
}

// Port 0 lets the kernel pick a free port, read back with getsockname. On any failure 0 is
// returned, the reason goes into the transcript and no thread is started.
quint16 ScriptedServer::Start() {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        Log(std::string("!! cannot listen: ") + std::strerror(errno));
        return 0;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Play(); });
    return port_;
}

bool ScriptedServer::Finish() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return ok_;
}

std::string ScriptedServer::Transcript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

void ScriptedServer::Log(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    transcript_ += Shortened(line) + '\n';
}

void ScriptedServer::Play() {
    // A client that has gone away must give EPIPE here, not end the test run.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask applies only to this thread, so the test thread's signal handling is left as it
    // was.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    pollfd waiting{listenFd_, POLLIN, 0};
    // Only one connection is ever accepted. With none within WaitSeconds the transcript says so,
    // and Play returns without setting `ok_`.
    if (::poll(&waiting, 1, WaitSeconds * 1000) != 1) {
        Log("!! no client connected");
        return;
    }
    Peer peer(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));

    bool failed = false;
    bool closed = false;
    std::string pending;
    // Server rows only queue text. flush sends it in one write once the script turns to another
    // kind of row, so consecutive server lines reach the client as one burst.
    auto flush = [&] {
        if (!pending.empty() && !peer.Send(pending)) {
            Log("!! the server could not send");
            failed = true;
        }
        pending.clear();
    };

    for (const QByteArray& row : script_) {
        // Rows after a failure are skipped quietly; rows after a deliberate close are themselves a
        // script error.
        if (failed || closed) {
            if (!failed) {
                Log("!! script rows after the end of the connection");
                failed = true;
            }
            break;
        }
        const std::string text = row.toStdString();
        if (text.rfind("S: ", 0) == 0) {
            // `S: ` adds a CRLF, while `S- ` sends its text as is, for replies split across rows
            // or lines with no ending.
            pending += text.substr(3) + "\r\n";
            Log(text);
            continue;
        }
        if (text.rfind("S- ", 0) == 0) {
            pending += text.substr(3);
            Log(text);
            continue;
        }
        if (text.rfind("REPEAT ", 0) == 0) {
            // `REPEAT n line` queues the line n times, each with CRLF. For example, `REPEAT 3
            // 250-X` adds three `250-X` lines; with nothing after n, it adds n empty lines.
            const std::size_t space = text.find(' ', 7);
            const int times = std::stoi(text.substr(7, space - 7));
            const std::string line = space == std::string::npos ? "" : text.substr(space + 1);
            for (int i = 0; i < times; ++i) pending += line + "\r\n";
            Log(text);
            continue;
        }
        flush();
        if (text.rfind("C: ", 0) == 0) {
            std::string line;
            const int got = peer.ReadLine(line);
            if (got == 1) {
                // The client's line must end in CRLF and match the text after `C: `; a bare LF is
                // noted in the log and fails even when the text matches.
                const bool crlf = !line.empty() && line.back() == '\r';
                if (crlf) line.pop_back();
                Log("C: " + line + (crlf ? "" : " [no CR before LF]"));
                if (!crlf || line != text.substr(3)) {
                    Log("!! expected " + text);
                    failed = true;
                }
            } else {
                Log(got == 0 ? "!! the client closed the connection; expected " + text
                             : "!! no line from the client; expected " + text);
                failed = true;
            }
        } else if (text == "TLS" || text == "TLS-REFUSED") {
            // Plain bytes already buffered could not be part of the hand-shake, so they fail the
            // script and the hand-shake is not attempted.
            if (peer.HasUnread()) {
                Log("!! the client sent data ahead of the TLS hand-shake");
                failed = true;
                continue;
            }
            const std::string error = peer.Accept(certFile_, keyFile_);
            // `TLS` requires the hand-shake to succeed; `TLS-REFUSED` requires it to fail and ends
            // the conversation either way.
            if (text == "TLS") {
                Log(error.empty() ? "-- TLS hand-shake done"
                                  : "!! TLS hand-shake failed: " + error);
                failed = !error.empty();
            } else {
                Log(error.empty() ? "!! the client accepted the TLS hand-shake"
                                  : "-- TLS hand-shake refused: " + error);
                failed = error.empty();
                closed = true;
            }
        } else if (text.rfind("PAUSE ", 0) == 0) {
            Log(text);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(text.substr(6))));
        } else if (text.rfind("DRIP ", 0) == 0) {
            // `DRIP ms text` sends the text and a CRLF one byte at a time, sleeping ms after each
            // byte. For example, `DRIP 50 220 x` sends 7 bytes over about 350 ms. The conversation
            // then counts as over.
            const std::size_t space = text.find(' ', 5);
            const int every = std::stoi(text.substr(5, space - 5));
            const std::string bytes = text.substr(space + 1) + "\r\n";
            Log(text);
            std::size_t sent = 0;
            for (; sent < bytes.size(); ++sent) {
                if (!peer.Send(bytes.substr(sent, 1))) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(every));
            }
            Log(sent < bytes.size() ? "-- the client left during the drip" : "-- the drip ended");
            closed = true;
        } else if (text == "CLOSE") {
            peer.Close();
            Log("-- the server closed the connection");
            closed = true;
        } else if (text == "SILENT") {
            // The row passes only if the client closes without sending a line within WaitSeconds;
            // a line or a timeout fails it.
            Log("-- the server keeps silent");
            std::string line;
            const int got = peer.ReadLine(line);
            if (got == 1) {
                Log("C: " + line);
                Log("!! the client sent a line to a silent server");
                failed = true;
            } else if (got < 0) {
                Log("!! the client did not give up on a silent server");
                failed = true;
            }
            closed = true;
        } else {
            Log("!! unknown script row: " + text);
            failed = true;
        }
    }
    // Server text still queued at the end of the script is sent now.
    if (!failed) flush();

    if (!failed && !closed) {
        // The client must now close, with nothing more to say.
        std::string line;
        const int got = peer.ReadLine(line);
        // Even a close fails when it came after a partial line, because the unread bytes show the
        // client stopped mid-line.
        if (got == 1) {
            Log("C: " + line);
            Log("!! the client sent more than the script expects");
            failed = true;
        } else if (got < 0) {
            Log("!! the client did not close the connection");
            failed = true;
        } else if (peer.HasUnread()) {
            Log("!! the client closed after an unfinished line");
            failed = true;
        } else {
            Log("-- the client closed the connection");
        }
    }

    // `ok_` is set only here, once every transcript line is written.
    std::lock_guard<std::mutex> lock(mutex_);
    ok_ = !failed;
}

}  // namespace rozsyl
