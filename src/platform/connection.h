// A blocking TCP client connection that reads and writes lines, with time
// limits on every wait and optional TLS (implicit, or an in-place upgrade for
// STARTTLS/STLS).
//
// Writes go into a bounded buffer that is flushed when it fills up and before
// every read, so a command and the lines of a message leave in as few
// segments as possible while the bytes on the wire stay exactly what was
// written. TCP_NODELAY is set: the flush before a read is the only place a
// partial segment goes out, and it must not wait for an acknowledgement.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/bytesink.h"

struct addrinfo;
struct pollfd;

namespace rozsyl {

// What went wrong with a connection.
enum class ConnectionFailure {
    HostNotFound,         // the name could not be resolved
    ConnectFailed,        // refused, unreachable, ...
    TimedOut,             // the connect or a wait for data ran over the time limit
    Closed,               // the peer closed the connection while data was awaited
    LineTooLong,          // a received line was longer than the line limit
    Io,                   // a read or write failed
    Tls,                  // the TLS hand-shake or the TLS layer failed
    CertificateRejected,  // the server's certificate did not pass the check
    NotConnected,         // an operation on a connection that is not open
};

// Raised for every failure of a connection; the message names the reason
// (for a refused certificate, the verification error).
class EConnectionError : public std::runtime_error {
public:
    EConnectionError(ConnectionFailure failure, const QString& message);

    ConnectionFailure Failure() const { return failure_; }
    QString Message() const { return QString::fromUtf8(what()); }

private:
    ConnectionFailure failure_;
};

// How a connection uses TLS. The numbers are those of the settings.
enum class TlsMode {
    None = 0,      // plain text only
    StartTls = 1,  // plain text first; the protocol client upgrades in place
    Implicit = 2,  // TLS from the first byte
};

class TTcpClient : public ByteSink {
public:
    static constexpr int DefaultTimeoutSeconds = 60;
    static constexpr qsizetype MaxLineLength = 16384;
    static constexpr std::size_t WriteBufferSize = 64 * 1024;

    TTcpClient();
    ~TTcpClient() override;
    TTcpClient(const TTcpClient&) = delete;
    TTcpClient& operator=(const TTcpClient&) = delete;

    QString Host() const { return host_; }
    void SetHost(const QString& host) { host_ = host; }
    int Port() const { return port_; }
    void SetPort(int port) { port_ = port; }

    // Time limit in seconds for the connect and for every wait for data; 0 or
    // less means DefaultTimeoutSeconds.
    int Timeout() const { return timeoutSeconds_; }
    void SetTimeout(int seconds) { timeoutSeconds_ = seconds; }
    int EffectiveTimeoutSeconds() const;

    // An extra file of trusted authorities (PEM) for the certificate check,
    // used beside the system's store; empty for the system's store only.
    QString TlsCaFile() const { return caFile_; }
    void SetTlsCaFile(const QString& path) { caFile_ = path; }

    bool Connected() const;
    bool TlsActive() const;

    // Called again and again while the client waits (for the name lookup,
    // the connect, the network), at most every kWaitSliceMs: a window's
    // event loop runs there and stays live. Empty: waits block. Set it only
    // on the thread that runs that loop.
    static constexpr int kWaitSliceMs = 20;
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }

    // Resolves Host and connects to Port within the time limit (a positive
    // `timeoutSeconds` replaces Timeout() for this connect). With `implicitTls`
    // the TLS hand-shake follows at once. On failure the socket is closed and
    // EConnectionError raised.
    void Open(int timeoutSeconds = -1, bool implicitTls = false);

    // Upgrades the open connection to TLS in place (after the server has
    // agreed to STARTTLS/STLS). Received bytes not yet read are refused: they
    // came before the hand-shake and could be injected by a third party.
    void StartTls();

    // Sends what is still buffered (as far as the connection allows) and
    // closes the socket; never raises. The protocol clients override it to
    // say goodbye first.
    virtual void Disconnect();

    // Reads one line: up to LF, a CR just before the LF removed. Flushes the
    // write buffer first. Raises EConnectionError for a line longer than
    // MaxLineLength bytes, a closed connection or a wait over the time limit.
    QByteArray ReadLn();

    // Bounds all waits for data from now on by one overall limit of
    // EffectiveTimeoutSeconds() (a reply that trickles in byte by byte must
    // still end in time), until EndReadDeadline. Passing the limit raises
    // EConnectionError (TimedOut). Writes are not bounded by it.
    void BeginReadDeadline();
    void EndReadDeadline();

    // Buffered writes; nothing is sent before Flush, a full buffer or ReadLn.
    void Write(std::string_view bytes) override;
    void WriteLn(std::string_view line);
    void Flush();

private:
    void CloseSocket();
    [[noreturn]] void Fail(ConnectionFailure failure, const QString& message);
    void SendRaw(const char* data, std::size_t size);
    void SendEncrypted(const char* data, std::size_t size);
    void DrainTlsOutput();
    bool ReceiveRaw(char* data, std::size_t capacity, std::size_t& received);
    void FillReadBuffer();
    void WaitFor(short events);
    // poll() on one descriptor for up to `timeoutMs`, run in slices with the
    // wait hook between them when one is set.
    int PollOne(pollfd& p, long long timeoutMs);
    int LookUp(const QByteArray& host, const QByteArray& service, addrinfo** found);
    void HandShake();

    QString host_;
    int port_ = 0;
    int timeoutSeconds_ = 0;
    QString caFile_;
    std::function<void()> waitHook_;

    bool deadlineSet_ = false;
    std::chrono::steady_clock::time_point deadline_;

    int fd_ = -1;
    std::string out_;
    std::string in_;
    std::size_t inPos_ = 0;

    struct Tls;
    std::unique_ptr<Tls> tls_;
};

}  // namespace rozsyl
