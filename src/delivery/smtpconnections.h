// Several SMTP connections carrying one mailing at once. Each connection has
// a thread of its own with its own client and message slot and takes the
// next recipient from a shared queue; the calling thread waits for their
// news and passes it on to the user interface, so the interface is only ever
// touched from the thread that called.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "delivery/deliveryui.h"
#include "delivery/recipientloop.h"

namespace rozsyl {

class SmtpMessageTemplate;
class TSmtpClient;

// What a failed send reports: the server's code and reply, or what went
// wrong.
QString SmtpFailureText(const std::exception& e);

// The recipient under way is refused here, before anything of its message
// is written; `what` says why. The delivery ends as for a refusal by the
// server.
class ERecipientRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr char kNoSmtpUtf8[] = "server does not accept non-ASCII addresses (SMTPUTF8)";

// The envelope address of list item `item` for the server `client` is
// connected to: without the blanks around it and with its domain in ASCII
// form. Raises EAddressError for an item that is not one mailbox and
// ERecipientRefused for a non-ASCII local part the server cannot take.
QString EnvelopeAddress(const QString& item, const TSmtpClient& client);
// The same address, or nothing when EnvelopeAddress would raise: an item
// that may be announced behind the message before it.
std::optional<QString> AnnounceableAddress(const QString& item, const TSmtpClient& client);

// What the run does after one recipient's message failed on `client`, the
// failure recorded in `loop`: a refused recipient (the server's 5xx, an
// address refused here) or one put off (4xx); a recipient whose message was
// written in full before the connection failed is in doubt; a 421 reply or
// a connection that failed before that gives the recipient back and asks
// for a new connection after `reconnectAfter`; a refused login (or anything
// else) ends the run with every recipient left not tried.
struct AfterFailure {
    bool goOn = false;
    std::optional<std::chrono::milliseconds> reconnectAfter;
};
AfterFailure RecordFailure(RecipientLoop& loop, int row, const std::exception& e,
                           const TSmtpClient& client);

// One connection's walk through its messages: how many it has written, and
// whether (after how long) the next one needs a new connection, after a
// failure that asks for one or after `maxzprav` messages.
class ConnectionTurn {
public:
    explicit ConnectionTurn(int maxzprav) : maxzprav_(maxzprav) {}

    enum class Ready { Send, TryAgain, End };
    // Before row `row`'s message on `client`: when a new connection is due,
    // QUIT, the pause asked for (`wait`), then `connect`. TryAgain: the
    // connection failed and the row went back to `loop`, to come again after
    // a pause; End: the run stops (the row given back when the wait was cut
    // short, or the reconnects are used up).
    Ready Prepare(TSmtpClient& client, RecipientLoop& loop, int row, const LoopWait& wait,
                  const std::function<void()>& connect);
    // The next recipient's envelope may go out behind this message: the
    // server pipelines and this is not the connection's last message.
    bool MayAnnounce(const TSmtpClient& client) const;
    // A message is written on the connection.
    void Sending() { ++onConnection_; }
    // Row `row`'s message failed: the failure is recorded (RecordFailure)
    // and the recipient `announced` behind it, if any, given back. False
    // when the run stops.
    bool Failed(RecipientLoop& loop, int row, const std::exception& e, const TSmtpClient& client,
                std::optional<int>& announced);
    // After each message: a new connection once `maxzprav` are written.
    void MessageDone() {
        if (maxzprav_ > 0 && onConnection_ >= maxzprav_) renew_ = true;
    }

private:
    int maxzprav_;
    int onConnection_ = 0;
    bool renew_ = false;
    std::optional<std::chrono::milliseconds> pause_;
};

// One recipient of the queue: its list row and the item as it stands in the
// list.
struct SmtpJob {
    int Row = -1;
    QString Item;
    // The name of the item's line, for "%jmeno%" and the To field.
    QString Name;
};

class SmtpConnections {
public:
    // `count` connections, each client set up by `configure` (server, TLS,
    // login, ...) on the calling thread.
    SmtpConnections(int count, const std::function<void(TSmtpClient&)>& configure);
    // Stops handing out recipients, lets every message under way finish, ends
    // every connection with QUIT and waits for the threads.
    ~SmtpConnections();
    SmtpConnections(const SmtpConnections&) = delete;
    SmtpConnections& operator=(const SmtpConnections&) = delete;

    // Connects all connections at once and waits, letting the window repaint,
    // until each has connected or failed. A connection that fails is left
    // out; the others carry the mailing. Returns how many are connected, and
    // in `failure` the first failure's text.
    int Connect(DeliveryUi& ui, QString& failure);
    // The first connected connection's client, for what its server offers
    // (all connections greet the same server). Only after Connect has
    // connected one.
    const TSmtpClient& Lead() const;

    // Sends one message to each row `loop` gives out (spread over the
    // connected connections), built from `messages` with sender `from` and
    // the files `attachments`; each connection records how its messages went
    // in `loop`, which the calling thread reports to `ui` as it goes (a
    // refusal ends the run, or not, as the loop's settings say; a lost
    // connection or a 421 connects that connection again, after
    // `popLogin` when set, once the loop's pause has passed). Rows whose
    // message is under way when the run stops finish and are reported.
    // Call once, after Connect.
    void Send(const SmtpMessageTemplate& messages, const QByteArray& from,
              const QStringList& attachments, const TMailList& list, RecipientLoop& loop,
              DeliveryUi& ui, std::function<void()> popLogin = {});

private:
    enum class Phase { Connecting, Sending, Ending };

    struct Connection {
        std::unique_ptr<TSmtpClient> Client;
        std::thread Thread;
        bool Connected = false;
        QString Failure;
    };

    void Work(Connection& connection);
    void Deliver(TSmtpClient& client);
    // Waits on a connection's thread; false once the run has ended.
    bool Wait(std::chrono::milliseconds time);
    void End();

    std::vector<Connection> connections_;

    std::mutex mutex_;
    std::condition_variable workers_;  // the phase changed
    std::condition_variable caller_;   // news for the calling thread
    Phase phase_ = Phase::Connecting;
    int connecting_ = 0;  // connections still connecting
    int running_ = 0;     // threads not yet ended
    bool stopped_ = false;
    // Set before the phase turns to Sending; read-only afterwards.
    const SmtpMessageTemplate* messages_ = nullptr;
    QByteArray from_;
    QStringList attachments_;
    RecipientLoop* loop_ = nullptr;
    // Every row's item and name, by row (read by the connections' threads).
    std::vector<SmtpJob> jobs_;
    std::function<void()> popLogin_;
};

}  // namespace rozsyl
