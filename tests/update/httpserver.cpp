/*
 * Serves canned HTTP responses on loopback from the Qt event loop. Each accepted socket gets its
 * own heap buffer, which is freed when the socket is destroyed. Incoming bytes gather in that
 * buffer until a blank line ends the headers. The handler then records the request line and
 * headers and looks the target up in answers_. A found answer is written whole and the connection
 * closed, while an unknown target leaves the socket open with nothing sent.
 */
#include "update/httpserver.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace rozsyl::test {

TinyHttpServer::TinyHttpServer() {
    // Listening starts in the constructor, so Port is already valid when Answer fills in "{port}".
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] { OnConnection(); });
}

TinyHttpServer::~TinyHttpServer() {
    for (QObject* client : std::as_const(clients_)) delete client;
}

QString TinyHttpServer::Url(const QString& target) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(Port()).arg(target);
}

void TinyHttpServer::Answer(const QString& target, const QByteArray& raw) {
    QByteArray bytes = raw;
    bytes.replace("{port}", QByteArray::number(Port()));
    answers_.insert(target, bytes);
}

void TinyHttpServer::OnConnection() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        clients_.append(socket);
        auto* buffer = new QByteArray;
        QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            // Only the first request in the buffer is handled per readyRead, and any bytes after
            // its blank line stay in the buffer.
            buffer->remove(0, end + 4);
            const QString requestLine = QString::fromLatin1(lines.value(0).trimmed());
            requests.append(requestLine);
            lastHeaders.clear();
            for (qsizetype i = 1; i < lines.size(); ++i) {
                lastHeaders.append(QString::fromLatin1(lines.at(i).trimmed()));
            }
            // The target is the second space-separated field: "GET /a HTTP/1.1" gives "/a".
            const QString target = requestLine.section(QLatin1Char(' '), 1, 1);
            const auto found = answers_.constFind(target);
            if (found == answers_.constEnd()) return;  // silent
            socket->write(*found);
            socket->disconnectFromHost();
        });
    }
}

QByteArray HttpResponse(const QByteArray& status, const QList<QByteArray>& headers,
                        const QByteArray& body) {
    QByteArray raw = "HTTP/1.1 " + status + "\r\n";
    for (const QByteArray& header : headers) raw += header + "\r\n";
    // Content-Length is always taken from the body given, so HttpResponse cannot produce a
    // truncated body.
    raw += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    raw += "Connection: close\r\n\r\n";
    raw += body;
    return raw;
}

}  // namespace rozsyl::test
