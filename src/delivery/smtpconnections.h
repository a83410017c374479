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

    // Sends one message to each of `jobs` (in their order, spread over the
    // connected connections), built from `messages` with sender `from` and
    // the files `attachments`. For each message the server accepts:
    // RecipientAccepted, Popojed, Progress(done, total), counted on from
    // `done`; for a refused or doubtful one RecipientRefused (AddressRefused
    // first when the address itself was refused) or RecipientUnknown. The
    // first failure stops the run: no connection starts another message,
    // those under way finish and are reported. Returns that failure's text,
    // or nothing when every job was accepted. Call once, after Connect.
    std::optional<QString> Send(const SmtpMessageTemplate& messages, const QByteArray& from,
                                const QStringList& attachments, const QList<SmtpJob>& jobs,
                                int done, int total, DeliveryUi& ui);

private:
    // What a connection tells the calling thread.
    struct Event {
        enum class Kind { Accepted, Refused, AddressRefused, Unknown, Failed };
        Kind What = Kind::Accepted;
        int Row = -1;
        int Code = 0;
        QString Reason;
        QString Failure;
    };
    enum class Phase { Connecting, Sending, Ending };

    struct Connection {
        std::unique_ptr<TSmtpClient> Client;
        std::thread Thread;
        bool Connected = false;
        QString Failure;
    };

    void Work(Connection& connection);
    void Deliver(TSmtpClient& client);
    // The next recipient, or nothing when the queue is empty or the run has
    // stopped.
    std::optional<SmtpJob> Take();
    bool Stopped();
    // Queues `event`; a failure stops the run at once.
    void Post(Event event);
    void End();

    std::vector<Connection> connections_;

    std::mutex mutex_;
    std::condition_variable workers_;  // the phase changed
    std::condition_variable caller_;   // news for the calling thread
    Phase phase_ = Phase::Connecting;
    int connecting_ = 0;  // connections still connecting
    int running_ = 0;     // threads not yet ended
    bool stopped_ = false;
    std::deque<SmtpJob> queue_;
    std::deque<Event> events_;
    // Set before the phase turns to Sending; read-only afterwards.
    const SmtpMessageTemplate* messages_ = nullptr;
    QByteArray from_;
    QStringList attachments_;
};

}  // namespace rozsyl
