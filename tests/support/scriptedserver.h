// A mail server for tests that plays a transcript: on 127.0.0.1, a port of its
// own, one connection, in a thread of its own.
//
// Rows:
//   "S: text"      the server sends text and CR LF
//   "C: text"      the client must send exactly text and CR LF next
//   "TLS"          TLS hand-shake as the server, with the identity given
//   "TLS-REFUSED"  a TLS hand-shake that the client must break off
//   "CLOSE"        the server closes the connection
//   "SILENT"       the server says nothing until the client gives up
//   "S- text"      the server sends text without a line break
//   "PAUSE ms"     what the server has to say goes out now; then it waits
//   "DRIP ms text" the server sends text and CR LF one byte every ms
//                  milliseconds, until done or the client has gone; nothing
//                  may follow
//   "REPEAT n text" the server sends text and CR LF n times
// The first line the client sends that the script does not expect ends the
// play and fails it. After the last row the client must close the connection
// without sending anything more. Every wait is bounded (10 s).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <mutex>
#include <string>
#include <thread>

namespace rozsyl {

class ScriptedServer {
public:
    explicit ScriptedServer(QList<QByteArray> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    // The certificate chain and key (PEM files) for the "TLS" rows.
    void SetTlsIdentity(const QString& certFile, const QString& keyFile);

    // Starts listening and playing; returns the port.
    quint16 Start();
    quint16 Port() const { return port_; }

    // Waits for the play to end; true when every row went as written.
    bool Finish();

    // What was said so far, one line per event, with the failure if any.
    std::string Transcript() const;

private:
    void Play();
    void Log(const std::string& line);

    QList<QByteArray> script_;
    QString certFile_;
    QString keyFile_;
    int listenFd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string transcript_;
    bool ok_ = false;
};

}  // namespace rozsyl
