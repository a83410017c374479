// A tiny HTTP server for the version check's tests: listens on 127.0.0.1 on
// a free port, in the test's own thread (the check waits in a local event
// loop, which serves it), and answers each request target with the raw bytes
// the test gave for it. A target without an answer gets none: the
// connection stays open and silent.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

namespace rozsyl::test {

class TinyHttpServer : public QObject {
public:
    TinyHttpServer();
    ~TinyHttpServer() override;

    quint16 Port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>" followed by `target`.
    QString Url(const QString& target) const;

    // The raw response to a request for `target` ("/?rozsyl"); "{port}" in
    // it becomes the server's port.
    void Answer(const QString& target, const QByteArray& raw);

    // Request lines received so far ("GET /?rozsyl HTTP/1.1").
    QStringList requests;
    // Header lines of the last request.
    QStringList lastHeaders;

private:
    void OnConnection();

    QTcpServer server_;
    QHash<QString, QByteArray> answers_;
    QList<QObject*> clients_;
};

// A complete response: the status line, the extra header lines given, a
// Content-Length, "Connection: close" and the body.
QByteArray HttpResponse(const QByteArray& status, const QList<QByteArray>& headers,
                        const QByteArray& body);

}  // namespace rozsyl::test
