/*
 * Runs an SMTP mailing over several connections at once, one thread per connection, and holds the
 * per-connection rules that the single-connection path shares. Connect starts a thread per client
 * running Work, which connects, records the result under mutex_ and then waits until the caller
 * either publishes the job table in Send (phase Sending) or ends the run (phase Ending). Each
 * sending thread runs Deliver, taking rows from the shared RecipientLoop until it yields none,
 * while the calling thread alone reports progress and passes on stop requests. ConnectionTurn
 * decides for each connection when to reconnect and whether the next envelope may be pipelined,
 * and RecordFailure turns each exception into the loop's outcome for that row. The calls go in
 * order: construct, Connect, then Send or destruction.
 */
#include "delivery/smtpconnections.h"

#include <chrono>
#include <utility>

#include "delivery/smtpmessages.h"
#include "delivery/textrules.h"
#include "mail/mailerrors.h"
#include "mail/smtpclient.h"
#include "platform/connection.h"

namespace rozsyl {

namespace {

// How often the waiting caller lets the window repaint when no news comes.
constexpr std::chrono::milliseconds kRepaintEvery(100);

}  // namespace

// A server reply gives its code and trimmed text, so code 550 with "No such user\r\n" gives "550
// No such user"; any other exception gives its what() text.
QString SmtpFailureText(const std::exception& e) {
    if (const auto* reply = dynamic_cast<const EReplyError*>(&e))
        return QStringLiteral("%1 %2").arg(reply->Code()).arg(reply->Message().trimmed());
    return QString::fromUtf8(e.what());
}

// Every client is configured on the calling thread before Connect starts any worker.
SmtpConnections::SmtpConnections(int count, const std::function<void(TSmtpClient&)>& configure) {
    connections_.resize(static_cast<std::size_t>(count));
    for (Connection& connection : connections_) {
        connection.Client = std::make_unique<TSmtpClient>();
        configure(*connection.Client);
    }
}

// End releases workers still waiting for a phase after connecting, so the joins do not wait on a
// Send that never comes.
SmtpConnections::~SmtpConnections() {
    End();
    for (Connection& connection : connections_) {
        if (connection.Thread.joinable()) connection.Thread.join();
    }
}

// Marks the run stopped, which ends every worker's Wait, and moves a run still in Connecting to
// Ending so connected workers go to QUIT without sending; a run already in Sending keeps its
// phase.
void SmtpConnections::End() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        if (phase_ == Phase::Connecting) phase_ = Phase::Ending;
    }
    workers_.notify_all();
}

// Throws rather than returning for a bad item, so the caller's failure handling records it against
// that row.
QString EnvelopeAddress(const QString& item, const TSmtpClient& client) {
    // A line break in an address could forge a command, and "<", ">" or a
    // blank could add parameters to it.
    RefuseNonMailbox(TrimBlanks(item));
    // A non-ASCII domain goes out in its ASCII form; a non-ASCII local part
    // only to a server that takes UTF-8 addresses.
    const QString address = AsciiDomainAddress(TrimBlanks(item));
    if (HasNonAsciiLocalPart(address) && !client.SmtpUtf8Offered())
        throw ERecipientRefused(kNoSmtpUtf8);
    return address;
}

// Picks one outcome per exception, from the most specific kind down; goOn says whether this
// connection goes on, and reconnectAfter, when set, is the pause before a fresh connection.
AfterFailure RecordFailure(RecipientLoop& loop, int row, const std::exception& e,
                           const TSmtpClient& client) {
    AfterFailure after;
    const QString failure = SmtpFailureText(e);
    // Before the login is done, nothing is the recipient's fault.
    const bool loginPending = client.AuthType() != TAuthType::authNone && !client.AuthDone();
    if (const auto* address = dynamic_cast<const EAddressError*>(&e)) {
        after.goOn = loop.Refused(row, 0, address->Message(), failure, true);
    } else if (dynamic_cast<const ERecipientRefused*>(&e) != nullptr) {
        after.goOn = loop.Refused(row, 0, failure, failure);
    } else if (const auto* reply = dynamic_cast<const EReplyError*>(&e)) {
        const int code = reply->Code();
        // The server ends the session: not a refusal of the recipient.
        if (code == 421) {
            after.reconnectAfter = loop.Lost(row, failure);
        } else if (loginPending) {
            loop.PutBack(row);
            loop.Fail(failure);
        } else if (code >= 400 && code < 500) {
            after.goOn = loop.PutOff(row, code, reply->Message().trimmed(), failure);
        } else {
            after.goOn = loop.Refused(row, code, reply->Message().trimmed(), failure);
        }
    } else if (client.MessageEnded()) {
        // The final "." went out: the server may have the message.
        loop.Unknown(row, failure);
        // Lost gets -1, so the row, already recorded as unknown, is not passed to it again.
        after.reconnectAfter = loop.Lost(-1, failure);
    } else if (dynamic_cast<const EConnectionError*>(&e) != nullptr) {
        after.reconnectAfter = loop.Lost(row, failure);
    } else {
        // Any other failure hands the row back and fails the whole run.
        loop.PutBack(row);
        loop.Fail(failure);
    }
    // A lost connection always means going on after its pause, even when no branch set goOn.
    after.goOn = after.goOn || after.reconnectAfter.has_value();
    return after;
}

// Keeps the open connection unless a failure asked for renewal; otherwise waits the pause the last
// loss set, connects anew and starts the message count of the connection at zero.
ConnectionTurn::Ready ConnectionTurn::Prepare(TSmtpClient& client, RecipientLoop& loop, int row,
                                              const LoopWait& wait,
                                              const std::function<void()>& connect) {
    if (!renew_ && client.Connected()) return Ready::Send;
    // QUIT, then connect (and log in) again.
    if (client.Connected()) client.Disconnect();
    // A wait cut short by a stop hands the row back to the loop untried.
    if (pause_ && !wait(*pause_)) {
        loop.PutBack(row);
        return Ready::End;
    }
    pause_.reset();
    try {
        connect();
    } catch (const std::exception& e) {
        // A failed connect counts as a loss on this row; the pause Lost gives, if any, is kept for
        // the next Prepare and the caller tries again.
        pause_ = loop.Lost(row, SmtpFailureText(e));
        return pause_ ? Ready::TryAgain : Ready::End;
    }
    renew_ = false;
    onConnection_ = 0;
    return Ready::Send;
}

// Announcing is allowed only while the next message still fits the connection: with maxzprav 5 it
// is allowed while onConnection_ is at most 3; maxzprav 0 or less sets no limit.
bool ConnectionTurn::MayAnnounce(const TSmtpClient& client) const {
    return client.Pipelining() && client.PipeliningOffered() &&
           (maxzprav_ <= 0 || onConnection_ + 2 <= maxzprav_);
}

bool ConnectionTurn::Failed(RecipientLoop& loop, int row, const std::exception& e,
                            const TSmtpClient& client, std::optional<int>& announced) {
    // The announced row never got its own send, so it goes back to the loop before the failure is
    // recorded.
    if (announced) loop.PutBack(*std::exchange(announced, std::nullopt));
    const AfterFailure after = RecordFailure(loop, row, e, client);
    if (after.reconnectAfter) {
        pause_ = after.reconnectAfter;
        renew_ = true;
    }
    return after.goOn;
}

// Same checks as EnvelopeAddress, but a bad item yields nothing instead of an exception, so it
// stays in the loop and fails in its own turn.
std::optional<QString> AnnounceableAddress(const QString& item, const TSmtpClient& client) {
    const QString trimmed = TrimBlanks(item);
    if (!IsMailbox(trimmed)) return std::nullopt;
    QString address = AsciiDomainAddress(trimmed);
    if (HasNonAsciiLocalPart(address) && !client.SmtpUtf8Offered()) return std::nullopt;
    return address;
}

// The first connected client speaks for the server's offers; the first client stands in only when
// none connected.
const TSmtpClient& SmtpConnections::Lead() const {
    for (const Connection& connection : connections_) {
        if (connection.Connected) return *connection.Client;
    }
    return *connections_.front().Client;
}

int SmtpConnections::Connect(DeliveryUi& ui, QString& failure) {
    {
        const std::lock_guard lock(mutex_);
        connecting_ = static_cast<int>(connections_.size());
        running_ = connecting_;
    }
    for (Connection& connection : connections_)
        connection.Thread = std::thread([this, &connection] { Work(connection); });

    std::unique_lock lock(mutex_);
    while (connecting_ > 0) {
        // The lock is dropped while the window repaints so workers can record their results
        // meanwhile.
        if (!caller_.wait_for(lock, kRepaintEvery, [this] { return connecting_ == 0; })) {
            lock.unlock();
            ui.ProcessEvents();
            lock.lock();
        }
    }
    int connected = 0;
    for (const Connection& connection : connections_) {
        if (connection.Connected) {
            ++connected;
        } else if (failure.isEmpty()) {
            failure = connection.Failure;
        }
    }
    return connected;
}

void SmtpConnections::Send(const SmtpMessageTemplate& messages, const QByteArray& from,
                           const QStringList& attachments, const TMailList& list,
                           RecipientLoop& loop, DeliveryUi& ui, std::function<void()> popLogin) {
    // The list is read here, on the calling thread, once.
    std::vector<SmtpJob> jobs(static_cast<std::size_t>(list.Count()));
    // Jobs are indexed by row number, so a worker looks a row up with at() and never touches the
    // list; unchecked rows keep an empty job.
    for (int i = 0; i < list.Count(); ++i)
        if (list.Checked(i)) jobs[static_cast<std::size_t>(i)] = {i, list.Address(i), list.Name(i)};
    {
        const std::lock_guard lock(mutex_);
        messages_ = &messages;
        from_ = from;
        attachments_ = attachments;
        loop_ = &loop;
        jobs_ = std::move(jobs);
        popLogin_ = std::move(popLogin);
        // Everything Deliver reads is set under the lock before the phase changes, so a worker
        // that sees Sending also sees the jobs.
        phase_ = Phase::Sending;
    }
    workers_.notify_all();

    for (;;) {
        bool ended = false;
        {
            std::unique_lock lock(mutex_);
            // Wakes at each finished message or worker exit, or every 100 ms, so progress reports
            // and repaints happen on this thread only.
            caller_.wait_for(lock, kRepaintEvery, [this] { return running_ == 0; });
            ended = running_ == 0;
        }
        loop.Report(ui);
        ui.ProcessEvents();
        // A stop asked for by the user starts no further message; those
        // under way finish.
        if (ui.StopRequested()) loop.RequestStop();
        if (ended) break;
    }
    loop.Report(ui);
}

// A worker's pause: true when the full time passed, false as soon as End was called or the loop
// ended; the 100 ms slices catch a loop that ended without a notify.
bool SmtpConnections::Wait(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    std::unique_lock lock(mutex_);
    while (!stopped_ && !loop_->Ended()) {
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        workers_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, kRepaintEvery));
    }
    return false;
}

void SmtpConnections::Work(Connection& connection) {
    TSmtpClient& client = *connection.Client;
    bool connected = false;
    QString failure;
    try {
        // The connect runs outside the lock, so all connections are made at the same time.
        client.Connect();
        connected = true;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error.");
    }
    bool send = false;
    {
        std::unique_lock lock(mutex_);
        connection.Connected = connected;
        connection.Failure = failure;
        // A failed connection is counted too, so Connect's wait ends once every worker has either
        // connected or failed.
        --connecting_;
        caller_.notify_all();
        if (connected) {
            // Only a connected worker waits for Send or End; Ending sends it straight to QUIT.
            workers_.wait(lock, [this] { return phase_ != Phase::Connecting; });
            send = phase_ == Phase::Sending;
        }
    }
    if (send) Deliver(client);
    // QUIT after the last message, or at the first failure.
    if (client.Connected()) client.Disconnect();
    {
        const std::lock_guard lock(mutex_);
        // running_ counts down for failed workers too, so Send returns only when every thread is
        // through.
        --running_;
    }
    caller_.notify_all();
}

void SmtpConnections::Deliver(TSmtpClient& client) {
    RecipientLoop& loop = *loop_;
    const LoopWait wait = [this](std::chrono::milliseconds time) { return Wait(time); };
    // Each worker has its own message slot, filled per recipient, so threads share no message.
    SmtpMessageSlot slot(*messages_);
    TMailMessage& message = slot.Message();
    message.From.Address = from_;
    for (const QString& file : attachments_) message.Parts.Add(file);

    ConnectionTurn turn(loop.Settings().maxzprav);
    // With pipelining the next recipient is taken before this message goes,
    // so its envelope goes out behind it; a recipient whose envelope is
    // already on the wire is under way and goes on even when the run has
    // stopped meanwhile.
    std::optional<int> announced;
    for (;;) {
        std::optional<int> row = std::exchange(announced, std::nullopt);
        if (!row) row = loop.Next(wait);
        if (!row) break;
        const int i = *row;
        const ConnectionTurn::Ready ready = turn.Prepare(client, loop, i, wait, [&] {
            // A reconnect repeats the POP3 login first when the run set one.
            if (popLogin_) popLogin_();
            client.Connect();
        });
        if (ready == ConnectionTurn::Ready::End) break;
        if (ready == ConnectionTurn::Ready::TryAgain) continue;
        const SmtpJob& job = jobs_.at(static_cast<std::size_t>(i));
        bool filled = false;
        try {
            // "%email%" gets the item as it stands in the list; the envelope
            // and the header get the address without the blanks around it.
            const QString address = EnvelopeAddress(job.Item, client);
            slot.Fill(job.Item, address, client.EightBitMimeOffered(), job.Name);
            filled = true;
            // An address the next round refuses is not announced, nor one
            // beyond the connection's last message.
            std::optional<TEnvelope> next;
            if (turn.MayAnnounce(client)) {
                announced = loop.NextNow();
                const std::optional<QString> nextAddress =
                    announced ? AnnounceableAddress(
                                    jobs_.at(static_cast<std::size_t>(*announced)).Item, client)
                              : std::nullopt;
                if (nextAddress) {
                    next = TEnvelope{message.From.Address, {nextAddress->toUtf8()}};
                } else if (announced) {
                    loop.PutBack(*std::exchange(announced, std::nullopt));
                }
            }
            turn.Sending();
            client.Send(message, next ? &*next : nullptr);
            slot.Done();
            loop.Accepted(i);
        } catch (const std::exception& e) {
            if (filled) slot.Done();
            if (!turn.Failed(loop, i, e, client, announced)) break;
        }
        turn.MessageDone();
        // Wakes the caller so it reports this message's outcome without waiting for the 100 ms
        // tick.
        caller_.notify_all();
    }
}

}  // namespace rozsyl
