/*
 * Implements the blocking line client over a non-blocking socket. Every wait goes through WaitFor
 * and PollOne, which apply the time limit and, when a wait hook is set, run the hook between
 * kWaitSliceMs slices. Writes collect in out_ and leave through Flush, either by send() or through
 * SSL_write into a memory BIO that is then drained to the socket. Reads fill in_ through
 * FillReadBuffer, and ReadLn scans in_ for LF from inPos_. Every failure goes through Fail, which
 * drops the TLS state, the socket and both buffers before raising, so any failed call leaves the
 * client unconnected.
 */
#include "platform/connection.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <future>

namespace rozsyl {

namespace {

// Size of the stack buffers used for each recv, SSL_read and BIO drain; 16 KiB is enough for the
// payload of one whole TLS record.
constexpr std::size_t ReadChunk = 16 * 1024;

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The newest error of OpenSSL's queue as text, or a fallback.
QString OpenSslError(const char* fallback) {
    // ERR_get_error pops the oldest entry, so the loop keeps popping until the queue is empty and
    // reports the newest entry. As a side effect the queue is left empty.
    unsigned long code = ERR_get_error();
    unsigned long next;
    while ((next = ERR_get_error()) != 0) code = next;
    if (code == 0) return QString::fromLatin1(fallback);
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return QString::fromLatin1(text);
}

bool IsIpAddress(const QByteArray& host) {
    // Sized for IPv6, which is also large enough for an IPv4 address. The parsed bytes are thrown
    // away; only the success of the parse matters.
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.constData(), address) == 1 ||
           inet_pton(AF_INET6, host.constData(), address) == 1;
}

}  // namespace

EConnectionError::EConnectionError(ConnectionFailure failure, const QString& message)
    : std::runtime_error(message.toStdString()), failure_(failure) {}

// The TLS session runs over two memory BIOs: OpenSSL never touches the socket,
// so every byte still goes through the time-limited poll/send/recv below, and
// a peer that has gone away gives EPIPE, not SIGPIPE.
struct TTcpClient::Tls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    BIO* fromNet = nullptr;  // owned by ssl
    BIO* toNet = nullptr;    // owned by ssl

    // After SSL_set_bio the SSL object owns both BIOs, so freeing ssl also frees them. It is freed
    // before the context it was made from.
    ~Tls() {
        if (ssl != nullptr) SSL_free(ssl);
        if (ctx != nullptr) SSL_CTX_free(ctx);
    }
};

TTcpClient::TTcpClient() = default;

TTcpClient::~TTcpClient() { CloseSocket(); }

int TTcpClient::EffectiveTimeoutSeconds() const {
    // For example, a timeout of 0 or -5 gives 60 seconds and a timeout of 10 gives 10.
    return timeoutSeconds_ > 0 ? timeoutSeconds_ : DefaultTimeoutSeconds;
}

bool TTcpClient::Connected() const { return fd_ >= 0; }

bool TTcpClient::TlsActive() const { return tls_ != nullptr; }

void TTcpClient::CloseSocket() {
    // TLS state goes before the descriptor. Clearing out_ drops unsent writes, and clearing in_
    // drops unread bytes, so a reopened connection starts empty.
    tls_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    out_.clear();
    in_.clear();
    inPos_ = 0;
}

void TTcpClient::Fail(ConnectionFailure failure, const QString& message) {
    CloseSocket();
    throw EConnectionError(failure, message);
}

void TTcpClient::Open(int timeoutSeconds, bool implicitTls) {
    CloseSocket();
    // A positive argument applies to this connect only. Later waits still use
    // EffectiveTimeoutSeconds().
    const int seconds = timeoutSeconds > 0 ? timeoutSeconds : EffectiveTimeoutSeconds();

    bool ascii = true;
    for (QChar c : host_) ascii = ascii && c.unicode() < 128;
    // A non-ASCII name is converted to its ACE form for the resolver. An empty result, from an
    // empty host or a failed conversion, is reported as HostNotFound.
    const QByteArray host = ascii ? host_.toLatin1() : QUrl::toAce(host_);
    if (host.isEmpty())
        Fail(ConnectionFailure::HostNotFound, QStringLiteral("No host name given."));
    const QByteArray service = QByteArray::number(port_);

    addrinfo* found = nullptr;
    const int resolved = LookUp(host, service, &found);
    if (resolved != 0) {
        Fail(ConnectionFailure::HostNotFound,
             QStringLiteral("Host not found: %1 (%2).")
                 .arg(host_, QString::fromLocal8Bit(::gai_strerror(resolved))));
    }

    // This is the fallback reason when no attempt records one. Each failed address overwrites it,
    // so the message names the last attempt's error.
    int lastError = ECONNREFUSED;
    bool timedOut = false;
    for (addrinfo* a = found; a != nullptr && fd_ < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
        // An in-progress connect is finished by waiting for writability and then reading SO_ERROR.
        // Each address gets the full limit, so two addresses that both time out can take twice the
        // limit in total.
        if (result != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            do {
                result = PollOne(p, seconds * 1000LL);
            } while (result < 0 && errno == EINTR);
            if (result == 0) {
                timedOut = true;
                lastError = ETIMEDOUT;
                result = -1;
            } else if (result > 0) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                result = error == 0 ? 0 : -1;
                if (error != 0) lastError = error;
            } else {
                lastError = errno;
            }
        } else if (result != 0) {
            lastError = errno;
        }
        if (result == 0) {
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);

    if (fd_ < 0) {
        // The timeout message is used only when the last attempt timed out. If the first address
        // times out and the second is refused, lastError is ECONNREFUSED and the result is
        // ConnectFailed.
        if (timedOut && lastError == ETIMEDOUT) {
            Fail(ConnectionFailure::TimedOut,
                 QStringLiteral("Connecting to %1 port %2 timed out: no answer within %3 "
                                "seconds.")
                     .arg(host_)
                     .arg(port_)
                     .arg(seconds));
        }
        Fail(ConnectionFailure::ConnectFailed, QStringLiteral("Cannot connect to %1 port %2: %3.")
                                                   .arg(host_)
                                                   .arg(port_)
                                                   .arg(SystemError(lastError)));
    }

    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    out_.reserve(WriteBufferSize);
    // Implicit TLS runs the hand-shake on the fresh socket before any protocol byte is read or
    // written.
    if (implicitTls) HandShake();
}

int TTcpClient::LookUp(const QByteArray& host, const QByteArray& service, addrinfo** found) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    // Without a hook the lookup blocks this thread inside getaddrinfo.
    if (!waitHook_) return ::getaddrinfo(host.constData(), service.constData(), &hints, found);
    // The lookup cannot be cut short; it runs on a thread of its own while
    // the wait hook keeps running here, and ends within the resolver's own
    // time limits.
    auto lookup = std::async(std::launch::async, [host, service, hints] {
        addrinfo* result = nullptr;
        const int status = ::getaddrinfo(host.constData(), service.constData(), &hints, &result);
        return std::make_pair(status, result);
    });
    while (lookup.wait_for(std::chrono::milliseconds(kWaitSliceMs)) != std::future_status::ready)
        waitHook_();
    const auto [status, result] = lookup.get();
    *found = result;
    return status;
}

int TTcpClient::PollOne(pollfd& p, long long timeoutMs) {
    if (!waitHook_) return ::poll(&p, 1, static_cast<int>(timeoutMs));
    // With a hook, the total wait is split into slices. For a 50 ms limit: poll 20 ms, run the
    // hook, poll 20 ms, run the hook, then poll the remaining ~10 ms and return its result
    // whatever it is.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const long long left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                .count();
        // Rounding up and clamping to 0 keeps the slice within 0 to kWaitSliceMs, even once the
        // end has passed.
        const int slice = static_cast<int>(std::clamp<long long>(left, 0, kWaitSliceMs));
        const int result = ::poll(&p, 1, slice);
        // A ready descriptor, an error such as EINTR, or the last slice ends the wait. The caller
        // then decides whether to retry.
        if (result != 0 || left <= kWaitSliceMs) return result;
        waitHook_();
    }
}

void TTcpClient::BeginReadDeadline() {
    // The deadline is fixed once here. Later waits only shrink toward it and never extend it.
    deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(EffectiveTimeoutSeconds());
    deadlineSet_ = true;
}

void TTcpClient::EndReadDeadline() { deadlineSet_ = false; }

void TTcpClient::WaitFor(short events) {
    pollfd p{fd_, events, 0};
    int result;
    // Records whether the overall read deadline, rather than the per-wait limit, set the length of
    // the final poll. This decides which timeout message is shown.
    bool deadlineFirst = false;
    do {
        long long wait = EffectiveTimeoutSeconds() * 1000LL;
        // Only reads are bounded by the deadline. For example, with a 60 s limit and 5 s left, the
        // poll waits 5000 ms and a timeout reports that the reply did not end in time.
        if (deadlineSet_ && (events & POLLIN) != 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                                  deadline_ - std::chrono::steady_clock::now())
                                  .count();
            deadlineFirst = left <= wait;
            // A deadline that has already passed gives a wait of 0, so the poll only checks
            // readiness once.
            wait = std::max<long long>(0, std::min<long long>(wait, left));
        }
        result = PollOne(p, wait);
    } while (result < 0 && errno == EINTR);
    if (result == 0 && deadlineFirst) {
        Fail(ConnectionFailure::TimedOut,
             QStringLiteral("The server's reply did not end within %1 seconds.")
                 .arg(EffectiveTimeoutSeconds()));
    }
    if (result == 0) {
        Fail(ConnectionFailure::TimedOut,
             QStringLiteral("The server did not answer within %1 seconds.")
                 .arg(EffectiveTimeoutSeconds()));
    }
    // EINTR was retried above, so a negative result here is a real poll error.
    if (result < 0) Fail(ConnectionFailure::Io, SystemError(errno));
}

void TTcpClient::SendRaw(const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL makes a closed peer return EPIPE instead of raising SIGPIPE. A partial send
        // advances data and sends the rest.
        const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full socket buffer waits for writability under the per-wait limit only, never the
            // read deadline.
            WaitFor(POLLOUT);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            const int error = errno;
            if (error == EPIPE || error == ECONNRESET) {
                Fail(ConnectionFailure::Closed, QStringLiteral("Connection closed by the server."));
            }
            Fail(ConnectionFailure::Io,
                 QStringLiteral("Writing to the server failed: %1.").arg(SystemError(error)));
        }
    }
}

bool TTcpClient::ReceiveRaw(char* data, std::size_t capacity, std::size_t& received) {
    for (;;) {
        // Each recv is preceded by a bounded wait, so a silent server ends in TimedOut instead of
        // blocking.
        WaitFor(POLLIN);
        const ssize_t got = ::recv(fd_, data, capacity, 0);
        if (got > 0) {
            received = static_cast<std::size_t>(got);
            return true;
        }
        // Both an orderly close (0) and a reset return false. Each caller turns false into its own
        // Closed or Tls failure.
        if (got == 0) return false;
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) continue;
        if (error == ECONNRESET) return false;
        Fail(ConnectionFailure::Io,
             QStringLiteral("Reading from the server failed: %1.").arg(SystemError(error)));
    }
}

void TTcpClient::DrainTlsOutput() {
    char chunk[ReadChunk];
    // OpenSSL writes every record it produces into toNet. Nothing reaches the server until the
    // pending bytes are read out here and sent.
    while (BIO_ctrl_pending(tls_->toNet) > 0) {
        const int n = BIO_read(tls_->toNet, chunk, sizeof chunk);
        if (n <= 0) break;
        SendRaw(chunk, static_cast<std::size_t>(n));
    }
}

void TTcpClient::SendEncrypted(const char* data, std::size_t size) {
    while (size > 0) {
        // SSL_write takes an int length, so very large buffers are written in pieces of at most
        // INT_MAX bytes.
        const int piece = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
        // Clears leftover queue entries so that a failure reports an error from this call only.
        ERR_clear_error();
        const int written = SSL_write(tls_->ssl, data, piece);
        if (written <= 0) {
            Fail(ConnectionFailure::Tls,
                 QStringLiteral("TLS write failed: %1.").arg(OpenSslError("unknown error")));
        }
        // Sends each piece's records at once, so toNet never holds more than one write's output.
        DrainTlsOutput();
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void TTcpClient::HandShake() {
    // tls_ is set before anything can fail, so the Fail path's CloseSocket frees whatever part was
    // built.
    tls_ = std::make_unique<Tls>();
    tls_->ctx = SSL_CTX_new(TLS_client_method());
    if (tls_->ctx == nullptr) {
        Fail(ConnectionFailure::Tls,
             QStringLiteral("TLS cannot be set up: %1.").arg(OpenSslError("no context")));
    }
    // Refuses protocol versions older than TLS 1.2. The system's trust store is always loaded, and
    // caFile_ is only added to it.
    SSL_CTX_set_min_proto_version(tls_->ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(tls_->ctx);
    if (!caFile_.isEmpty() &&
        SSL_CTX_load_verify_locations(tls_->ctx, caFile_.toLocal8Bit().constData(), nullptr) != 1) {
        Fail(ConnectionFailure::Tls,
             QStringLiteral("The file of trusted authorities cannot be read: %1.").arg(caFile_));
    }
    // With SSL_VERIFY_PEER, a certificate chain or host name that does not check out makes the
    // hand-shake fail instead of continuing.
    SSL_CTX_set_verify(tls_->ctx, SSL_VERIFY_PEER, nullptr);

    tls_->ssl = SSL_new(tls_->ctx);
    tls_->fromNet = BIO_new(BIO_s_mem());
    tls_->toNet = BIO_new(BIO_s_mem());
    if (tls_->ssl == nullptr || tls_->fromNet == nullptr || tls_->toNet == nullptr) {
        // The BIOs are not yet owned by ssl at this point, so they are freed here and nulled.
        if (tls_->fromNet != nullptr) BIO_free(tls_->fromNet);
        if (tls_->toNet != nullptr) BIO_free(tls_->toNet);
        tls_->fromNet = tls_->toNet = nullptr;
        Fail(ConnectionFailure::Tls,
             QStringLiteral("TLS cannot be set up: %1.").arg(OpenSslError("out of memory")));
    }
    SSL_set_bio(tls_->ssl, tls_->fromNet, tls_->toNet);

    // The certificate must name the host we were asked to reach (RFC 6125).
    const QByteArray host = host_.toUtf8();
    // An IP literal is matched against the certificate's IP entries. A name is matched against its
    // DNS names, and partial-label wildcards are rejected. SNI is sent only for names.
    if (IsIpAddress(host)) {
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_->ssl), host.constData());
    } else {
        SSL_set_hostflags(tls_->ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        SSL_set1_host(tls_->ssl, host.constData());
        // SNI; SSL_set_tlsext_host_name spelled out, as its macro casts.
        SSL_ctrl(tls_->ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(host.constData()));
    }
    // Marks this side as the client, so the first SSL_do_handshake produces a ClientHello.
    SSL_set_connect_state(tls_->ssl);

    char chunk[ReadChunk];
    for (;;) {
        ERR_clear_error();
        const int result = SSL_do_handshake(tls_->ssl);
        // Drains after every step, including the last one, because the records that finish the
        // hand-shake must still go out.
        DrainTlsOutput();
        if (result == 1) break;
        const int error = SSL_get_error(tls_->ssl, result);
        // OpenSSL needs more server bytes. One chunk is received and fed to fromNet, and the step
        // is retried. ReceiveRaw's bounded wait limits each round.
        if (error == SSL_ERROR_WANT_READ) {
            std::size_t got = 0;
            if (!ReceiveRaw(chunk, sizeof chunk, got)) {
                Fail(ConnectionFailure::Tls,
                     QStringLiteral("The server closed the connection during the TLS hand-shake."));
            }
            BIO_write(tls_->fromNet, chunk, static_cast<int>(got));
            continue;
        }
        // Checked before the generic failure so that a refused certificate raises
        // CertificateRejected with the verification reason.
        const long verified = SSL_get_verify_result(tls_->ssl);
        if (verified != X509_V_OK) {
            Fail(ConnectionFailure::CertificateRejected,
                 QStringLiteral("The server's certificate was refused: %1.")
                     .arg(QString::fromLatin1(X509_verify_cert_error_string(verified))));
        }
        Fail(
            ConnectionFailure::Tls,
            QStringLiteral("The TLS hand-shake failed: %1.").arg(OpenSslError("connection ended")));
    }
}

void TTcpClient::StartTls() {
    if (fd_ < 0) Fail(ConnectionFailure::NotConnected, QStringLiteral("Not connected."));
    if (tls_) Fail(ConnectionFailure::Tls, QStringLiteral("TLS is already active."));
    // Plain-text commands still buffered must leave before the hand-shake starts sending TLS
    // records.
    Flush();
    if (inPos_ < in_.size()) {
        Fail(ConnectionFailure::Tls,
             QStringLiteral("The server sent data ahead of the TLS hand-shake."));
    }
    // Only bytes already consumed remain in in_ here, so clearing it discards no reply data.
    in_.clear();
    inPos_ = 0;
    HandShake();
}

void TTcpClient::Disconnect() {
    // What was written goes out, then a polite close_notify under TLS;
    // whatever happens to them, the socket is closed.
    try {
        // If Flush or the drain raises, the socket has already been closed by Fail; the catch only
        // keeps Disconnect from raising.
        if (fd_ >= 0) Flush();
        if (tls_ && fd_ >= 0) {
            // The close_notify goes into toNet and needs the drain to reach the server. No reply
            // to it is awaited.
            SSL_shutdown(tls_->ssl);
            DrainTlsOutput();
        }
    } catch (const EConnectionError&) {
    }
    CloseSocket();
}

void TTcpClient::FillReadBuffer() {
    // Compacts in_ so that consumed bytes do not pile up. The unread bytes move to the front,
    // which ReadLn relies on.
    if (inPos_ > 0) {
        in_.erase(0, inPos_);
        inPos_ = 0;
    }
    char chunk[ReadChunk];

    if (!tls_) {
        std::size_t got = 0;
        if (!ReceiveRaw(chunk, sizeof chunk, got)) {
            Fail(ConnectionFailure::Closed, QStringLiteral("Connection closed by the server."));
        }
        in_.append(chunk, got);
        return;
    }

    for (;;) {
        ERR_clear_error();
        const int n = SSL_read(tls_->ssl, chunk, static_cast<int>(sizeof chunk));
        if (n > 0) {
            in_.append(chunk, static_cast<std::size_t>(n));
            // Sends any records OpenSSL queued while processing input, so they are not left in
            // toNet until the next write.
            if (BIO_ctrl_pending(tls_->toNet) > 0) DrainTlsOutput();
            return;
        }
        const int error = SSL_get_error(tls_->ssl, n);
        // Outgoing records are drained before the wait, so a server waiting on them is not left
        // waiting while this side polls for its data.
        if (error == SSL_ERROR_WANT_READ) {
            DrainTlsOutput();
            std::size_t got = 0;
            if (!ReceiveRaw(chunk, sizeof chunk, got)) {
                Fail(ConnectionFailure::Closed, QStringLiteral("Connection closed by the server."));
            }
            BIO_write(tls_->fromNet, chunk, static_cast<int>(got));
            continue;
        }
        // The server's close_notify is reported like a plain TCP close.
        if (error == SSL_ERROR_ZERO_RETURN) {
            Fail(ConnectionFailure::Closed, QStringLiteral("Connection closed by the server."));
        }
        Fail(ConnectionFailure::Tls,
             QStringLiteral("TLS read failed: %1.").arg(OpenSslError("connection ended")));
    }
}

QByteArray TTcpClient::ReadLn() {
    if (fd_ < 0) Fail(ConnectionFailure::NotConnected, QStringLiteral("Not connected."));
    Flush();
    // Scanning starts at the first unread byte. After a refill, only new bytes are scanned.
    std::size_t searched = inPos_;
    for (;;) {
        const char* base = in_.data();
        const void* lf = std::memchr(base + searched, '\n', in_.size() - searched);
        if (lf != nullptr) {
            const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - base);
            std::size_t length = end - inPos_;
            // For example, with in_ holding "abc\r\nde" and inPos_ at 0, LF is at 4, the length
            // becomes 3 after the CR is dropped, the line is "abc", and inPos_ moves to 5.
            if (length > 0 && base[end - 1] == '\r') --length;
            if (length > static_cast<std::size_t>(MaxLineLength)) {
                Fail(ConnectionFailure::LineTooLong, QStringLiteral("Reply line too long."));
            }
            QByteArray line(base + inPos_, static_cast<qsizetype>(length));
            inPos_ = end + 1;
            // When everything has been read, the buffer resets, so in_ does not grow across lines.
            if (inPos_ == in_.size()) {
                in_.clear();
                inPos_ = 0;
            }
            return line;
        }
        // Room for the longest line, its CR, and nothing more.
        if (in_.size() - inPos_ > static_cast<std::size_t>(MaxLineLength) + 1) {
            Fail(ConnectionFailure::LineTooLong, QStringLiteral("Reply line too long."));
        }
        // The unread bytes were all searched and hold no LF. After compaction they occupy indexes
        // 0 to pending-1, so the search resumes at pending.
        const std::size_t pending = in_.size() - inPos_;
        FillReadBuffer();
        searched = pending;  // FillReadBuffer moved the unread bytes to the front
    }
}

void TTcpClient::Write(std::string_view bytes) {
    if (fd_ < 0) Fail(ConnectionFailure::NotConnected, QStringLiteral("Not connected."));
    while (!bytes.empty()) {
        // For example, a 100 KiB write fills the 64 KiB buffer, flushes it, and leaves 36 KiB
        // buffered for the next flush.
        const std::size_t room = WriteBufferSize - out_.size();
        const std::size_t take = std::min(room, bytes.size());
        out_.append(bytes.data(), take);
        bytes.remove_prefix(take);
        if (out_.size() >= WriteBufferSize) Flush();
    }
}

void TTcpClient::WriteLn(std::string_view line) {
    Write(line);
    Write("\r\n");
}

void TTcpClient::Flush() {
    // An empty buffer returns before the connection check, so Flush on a closed client with
    // nothing pending does not raise. Disconnect relies on this.
    if (out_.empty()) return;
    if (fd_ < 0) Fail(ConnectionFailure::NotConnected, QStringLiteral("Not connected."));
    if (tls_) {
        SendEncrypted(out_.data(), out_.size());
    } else {
        SendRaw(out_.data(), out_.size());
    }
    out_.clear();
}

}  // namespace rozsyl
