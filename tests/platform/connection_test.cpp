// The line connection against a scripted server on 127.0.0.1: line reading,
// the line limit, a closing server, a silent server, buffered writes, TLS.
#include <gtest/gtest.h>

#include <ostream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QByteArray>
#include <QString>

#include "platform/connection.h"
#include "support/quietport.h"
#include "support/scriptedserver.h"

namespace rozsyl {
namespace {

// Finds a TLS fixture in the ROZSYL_TEST_DATA folder, falling back to the source tree's test data
// when the variable is empty or unset.
QString TlsFile(const char* name) {
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QString::fromLocal8Bit(folder) + QStringLiteral("/tls/") + QLatin1String(name);
}

// Fixture for tests that talk to one scripted server through a shared client.
class ConnectionTest : public ::testing::Test {
protected:
    // Starts the server, points the client at it with a one-second limit and opens it; -1 leaves
    // the connect to that client limit, and implicitTls makes the handshake part of the open.
    void Open(ScriptedServer& server, const QString& host = QStringLiteral("127.0.0.1"),
              bool implicitTls = false) {
        const quint16 port = server.Start();
        // Port 0 means the server did not start; the failure message carries its transcript to
        // show why.
        ASSERT_NE(port, 0) << server.Transcript();
        client.SetHost(host);
        client.SetPort(port);
        client.SetTimeout(1);
        client.Open(-1, implicitTls);
    }

    TTcpClient client;
};

// Each reply comes back without its line break, and at most one CR right before the LF goes with
// it, so the CRs written into the script survive in the returned text.
TEST_F(ConnectionTest, LinesLoseTheirLineBreakAndOnlyACrBeforeLf) {
    ScriptedServer server({"S: first", "S: second\r", "S: ", "S: \tpadded \r\r", "C: done"});
    Open(server);
    EXPECT_EQ(client.ReadLn(), QByteArray("first"));
    EXPECT_EQ(client.ReadLn(), QByteArray("second\r"));
    EXPECT_EQ(client.ReadLn(), QByteArray(""));
    EXPECT_EQ(client.ReadLn(), QByteArray("\tpadded \r\r"));
    // Flush sends the buffered line before disconnecting, so the server sees the C: line its
    // script waits for.
    client.WriteLn("done");
    client.Flush();
    client.Disconnect();
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(ConnectionTest, ALineOfTheLimitIsReadAndOneByteMoreIsRefused) {
    // A line of exactly MaxLineLength bytes is read; the next, one byte longer, must fail. The
    // server then stays silent, so the error can only come from the length and not from a close.
    const QByteArray longest(TTcpClient::MaxLineLength, 'x');
    ScriptedServer server({"S: " + longest, "S: " + longest + 'y', "SILENT"});
    Open(server);
    EXPECT_EQ(client.ReadLn(), longest);
    try {
        client.ReadLn();
        FAIL() << "a line over the limit was read";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::LineTooLong);
        EXPECT_EQ(e.Message(), QStringLiteral("Reply line too long."));
    }
    // The length failure leaves the client disconnected.
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST_F(ConnectionTest, ServerClosingWhileALineIsAwaitedIsAnError) {
    // The server closes after one line, so the second read meets the end of the stream and must
    // report Closed rather than return a partial or empty line.
    ScriptedServer server({"S: 250-first", "CLOSE"});
    Open(server);
    EXPECT_EQ(client.ReadLn(), QByteArray("250-first"));
    try {
        client.ReadLn();
        FAIL() << "read past the end of the connection";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::Closed);
        EXPECT_EQ(e.Message(), QStringLiteral("Connection closed by the server."));
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// With the one-second limit from Open and a server that never writes, the read must end as
// TimedOut and drop the connection.
TEST_F(ConnectionTest, SilentServerRunsIntoTheTimeLimit) {
    ScriptedServer server({"SILENT"});
    Open(server);
    try {
        client.ReadLn();
        FAIL() << "a silent server gave a line";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::TimedOut) << e.what();
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// A port whose backlog is full never answers the connect, like an address
// that does not exist; a limit given to the connect replaces the client's own.
struct ConnectLimitRow {
    const char* name;
    // Limit set on the client with SetTimeout, in the seconds the error text names.
    int clientLimit;
    // Limit passed to Open itself; -1 leaves the client's own limit in force.
    int connectLimit;
    const char* named;  // the limit the error names
};
void PrintTo(const ConnectLimitRow& row, std::ostream* out) { *out << row.name; }

class ConnectLimit : public ::testing::TestWithParam<ConnectLimitRow> {};

// The two rows tell the limits apart: with a client limit of 30 and a connect limit of 1, the
// error can name 1 second only if the connect's own limit wins.
TEST_P(ConnectLimit, EndsAConnectThatIsNeverAnswered) {
    const ConnectLimitRow& row = GetParam();
    test::UnansweredPort port;
    // Full() confirms the backlog really is full; otherwise the connect could be answered and the
    // test would prove nothing.
    ASSERT_TRUE(port.Full());
    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port.Port());
    client.SetTimeout(row.clientLimit);
    try {
        client.Open(row.connectLimit);
        FAIL() << "connected to a port that never answers";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::TimedOut) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String(row.named))) << e.what();
    }
    EXPECT_FALSE(client.Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Connection, ConnectLimit,
    ::testing::Values(ConnectLimitRow{"ClientsOwnLimit", 1, -1, "within 1 second"},
                      ConnectLimitRow{"LimitOfThisConnect", 30, 1, "within 1 second"}),
    [](const ::testing::TestParamInfo<ConnectLimitRow>& p) { return std::string(p.param.name); });

// No Flush comes before ReadLn, so the read itself must send the pending lines; otherwise the
// server, still waiting for them, never replies. Each line is about 50 bytes, some 150 KB in all,
// and the letter cycling through the alphabet makes a dropped or reordered line stand out against
// the script.
TEST_F(ConnectionTest, WritesWaitInTheBufferUntilAReadAndStayInOrder) {
    // More than one buffer's worth of lines, then a read: the server must see
    // every line, whole and in order.
    QList<QByteArray> script;
    QList<QByteArray> lines;
    for (int i = 0; i < 3000; ++i) {
        lines.append(QByteArray("line ") + QByteArray::number(i) + ' ' +
                     QByteArray(40, 'a' + i % 26));
        script.append("C: " + lines.last());
    }
    script.append("S: 250 ok");
    ScriptedServer server(script);
    Open(server);
    for (const QByteArray& line : lines) client.WriteLn(line.toStdString());
    EXPECT_EQ(client.ReadLn(), QByteArray("250 ok"));
    client.Disconnect();
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST(ConnectionOpen, RefusedConnectionNamesTheReason) {
    // A port that was free a moment ago: bind, note it, close.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Port 0 in the zeroed address lets the kernel pick a free port; getsockname reads back which
    // one, and closing the socket leaves nothing listening there, so the connect is refused.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);

    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(ntohs(address.sin_port));
    try {
        client.Open();
        FAIL() << "connected to a closed port";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::ConnectFailed);
        // The failure kind is ConnectFailed, and the text must carry the system's reason.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("refused"))) << e.what();
    }
    EXPECT_FALSE(client.Connected());
}

TEST(ConnectionOpen, UnknownHostIsHostNotFound) {
    TTcpClient client;
    // Names under .invalid are reserved and never resolve, so the lookup must fail with
    // HostNotFound.
    client.SetHost(QStringLiteral("no-such-host.invalid"));
    client.SetPort(25);
    try {
        client.Open();
        FAIL() << "resolved a name under .invalid";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::HostNotFound) << e.what();
    }
}

// With a wait hook, the lookup, the connect and a slow reply leave the
// caller's loop running: the hook is called while the server takes its time,
// and what arrives is the same.
TEST_F(ConnectionTest, WaitHookRunsWhileTheServerIsSlow) {
    int calls = 0;
    // The hook only counts its calls; any call shows the client handed control back while it
    // waited.
    client.SetWaitHook([&calls] { ++calls; });
    // The server pauses before its greeting, so the client has to wait, and the hook should run
    // during that wait.
    ScriptedServer server({"PAUSE 300", "S: 220 late", "C: QUIT"});
    Open(server);
    EXPECT_EQ(client.ReadLn(), QByteArray("220 late"));
    EXPECT_GT(calls, 0);
    client.WriteLn("QUIT");
    client.Flush();
    client.Disconnect();
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

TEST(ConnectionOpen, UnknownHostWithAWaitHookIsHostNotFound) {
    TTcpClient client;
    client.SetWaitHook([] {});
    client.SetHost(QStringLiteral("no-such-host.invalid"));
    client.SetPort(25);
    // The inner catch checks the failure kind and rethrows, so EXPECT_THROW still sees the
    // exception and fails if Open returns normally.
    EXPECT_THROW(
        {
            try {
                client.Open();
            } catch (const EConnectionError& e) {
                EXPECT_EQ(e.Failure(), ConnectionFailure::HostNotFound) << e.what();
                throw;
            }
        },
        EConnectionError);
}

TEST_F(ConnectionTest, ImplicitTlsCarriesLinesBothWays) {
    ScriptedServer server({"TLS", "S: 220 secret hello", "C: QUIT"});
    server.SetTlsIdentity(TlsFile("server.pem"), TlsFile("server.key"));
    client.SetTlsCaFile(TlsFile("ca.pem"));
    Open(server, QStringLiteral("127.0.0.1"), true);
    // TlsActive right after Open shows the handshake happened before any line was read.
    EXPECT_TRUE(client.TlsActive());
    EXPECT_EQ(client.ReadLn(), QByteArray("220 secret hello"));
    client.WriteLn("QUIT");
    // No Flush precedes Disconnect, so the server's script finishing needs Disconnect to deliver
    // the buffered QUIT over TLS.
    client.Disconnect();
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// One refused handshake: the server's certificate and key files, whether the client trusts the
// test CA, and text the error must contain.
struct RefusedCertificate {
    const char* name;
    const char* cert;
    const char* key;
    bool trustCa;
    const char* reason;  // a part of the error text
};

// Rows print as their names in test listings.
void PrintTo(const RefusedCertificate& row, std::ostream* out) { *out << row.name; }

class TlsRefusal : public ::testing::TestWithParam<RefusedCertificate> {};

TEST_P(TlsRefusal, HandShakeFailsWithTheReasonAndCloses) {
    const RefusedCertificate& row = GetParam();
    ScriptedServer server({"TLS-REFUSED"});
    server.SetTlsIdentity(TlsFile(row.cert), TlsFile(row.key));
    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Start());
    client.SetTimeout(1);
    // Without the CA the chain cannot be verified; with it, only the host name check is left to
    // fail.
    if (row.trustCa) client.SetTlsCaFile(TlsFile("ca.pem"));
    try {
        client.Open(-1, true);
        FAIL() << "the certificate was accepted";
    } catch (const EConnectionError& e) {
        EXPECT_EQ(e.Failure(), ConnectionFailure::CertificateRejected) << e.what();
        EXPECT_TRUE(e.Message().contains(QLatin1String(row.reason))) << e.what();
    }
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(server.Finish()) << server.Transcript();
}

// unknown_authority serves the regular certificate to a client that lacks the CA; wrong_host_name
// is trusted through the CA but fails the name check against 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsRefusal,
    ::testing::Values(RefusedCertificate{"unknown_authority", "server.pem", "server.key", false,
                                         "unable to get local issuer certificate"},
                      RefusedCertificate{"wrong_host_name", "wronghost.pem", "wronghost.key", true,
                                         "mismatch"}),
    [](const ::testing::TestParamInfo<RefusedCertificate>& row) { return row.param.name; });

}  // namespace
}  // namespace rozsyl

namespace rozsyl {
namespace {

// The scripted server itself must catch a client that strays from the script.
TEST(ScriptedServerSelfCheck, UnexpectedClientLineFailsThePlayAndShowsIt) {
    // The client sends EHLO other where the script expects EHLO expected; the server must stop
    // playing, so the next read fails, Finish reports false and the transcript marks the stray
    // line with !! next to the expected one.
    ScriptedServer server({"S: 220 hi", "C: EHLO expected", "S: 250 ok"});
    TTcpClient client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(server.Start());
    client.SetTimeout(1);
    client.Open();
    EXPECT_EQ(client.ReadLn(), QByteArray("220 hi"));
    client.WriteLn("EHLO other");
    EXPECT_THROW(client.ReadLn(), EConnectionError);
    EXPECT_FALSE(server.Finish());
    EXPECT_NE(server.Transcript().find("C: EHLO other\n!! expected C: EHLO expected"),
              std::string::npos)
        << server.Transcript();
}

}  // namespace
}  // namespace rozsyl
