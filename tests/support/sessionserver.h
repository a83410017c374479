// An SMTP server for tests that takes several connections at once: on
// 127.0.0.1, a port of its own, each session in a thread of its own. It
// offers PIPELINING (and AUTH LOGIN when asked), answers commands in the
// order they came, refuses the recipients it is told to, can turn away the
// connections beyond a number with a 421 greeting, and records what every
// session delivered. Every wait is bounded (10 s).
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace rozsyl {

class SmtpSessionServer {
public:
    struct Options {
        // RCPT TO address -> the reply line that refuses it ("550 no").
        QMap<QByteArray, QByteArray> refuse;
        // Connections beyond this many get "421" and are closed.
        int accept = 100;
        // MAIL FROM needs AUTH LOGIN as "user" with "secret" first.
        bool auth = false;
        // After this many messages a session answers the next command with
        // "421" and closes; 0: never.
        int endAfter = 0;
        // RCPT TO address -> how many times it gets "450" before it is
        // taken (over all sessions).
        QMap<QByteArray, int> putOff;
    };

    // What one accepted session saw.
    struct Session {
        // The recipients of every message taken, in order.
        QList<QByteArray> delivered;
        // The text of every message taken, its lines joined by LF.
        QList<QByteArray> messages;
        // Every RCPT TO address, accepted or not.
        QList<QByteArray> recipients;
        bool authenticated = false;
        bool quit = false;  // ended with QUIT
    };

    explicit SmtpSessionServer(Options options);
    ~SmtpSessionServer();
    SmtpSessionServer(const SmtpSessionServer&) = delete;
    SmtpSessionServer& operator=(const SmtpSessionServer&) = delete;

    // Starts listening; returns the port.
    quint16 Start();

    // Stops taking connections and waits for the sessions to end; returns
    // them in the order they were accepted (those turned away left out).
    QList<Session> Finish();
    // How many connections were turned away.
    int TurnedAway() const;

private:
    void Listen();
    void Serve(int fd, Session& session);

    Options options_;
    int listenFd_ = -1;
    std::thread listener_;
    std::vector<std::thread> sessions_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Session>> records_;
    int turnedAway_ = 0;
    bool stopping_ = false;
};

}  // namespace rozsyl
