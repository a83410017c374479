#include "delivery/smtpconnections.h"

#include <chrono>
#include <utility>

#include "delivery/smtpmessages.h"
#include "delivery/textrules.h"
#include "mail/mailerrors.h"
#include "mail/smtpclient.h"

namespace rozsyl {

namespace {

// How often the waiting caller lets the window repaint when no news comes.
constexpr std::chrono::milliseconds kRepaintEvery(100);

}  // namespace

QString SmtpFailureText(const std::exception& e) {
    if (const auto* reply = dynamic_cast<const EReplyError*>(&e))
        return QStringLiteral("%1 %2").arg(reply->Code()).arg(reply->Message().trimmed());
    return QString::fromUtf8(e.what());
}

SmtpConnections::SmtpConnections(int count, const std::function<void(TSmtpClient&)>& configure) {
    connections_.resize(static_cast<std::size_t>(count));
    for (Connection& connection : connections_) {
        connection.Client = std::make_unique<TSmtpClient>();
        configure(*connection.Client);
    }
}

SmtpConnections::~SmtpConnections() {
    End();
    for (Connection& connection : connections_) {
        if (connection.Thread.joinable()) connection.Thread.join();
    }
}

void SmtpConnections::End() {
    {
        const std::lock_guard lock(mutex_);
        stopped_ = true;
        queue_.clear();
        if (phase_ == Phase::Connecting) phase_ = Phase::Ending;
    }
    workers_.notify_all();
}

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

std::optional<QString> AnnounceableAddress(const QString& item, const TSmtpClient& client) {
    const QString trimmed = TrimBlanks(item);
    if (!IsMailbox(trimmed)) return std::nullopt;
    QString address = AsciiDomainAddress(trimmed);
    if (HasNonAsciiLocalPart(address) && !client.SmtpUtf8Offered()) return std::nullopt;
    return address;
}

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

std::optional<QString> SmtpConnections::Send(const SmtpMessageTemplate& messages,
                                             const QByteArray& from, const QStringList& attachments,
                                             const QList<SmtpJob>& jobs, int done, int total,
                                             DeliveryUi& ui) {
    {
        const std::lock_guard lock(mutex_);
        messages_ = &messages;
        from_ = from;
        attachments_ = attachments;
        queue_.assign(jobs.begin(), jobs.end());
        phase_ = Phase::Sending;
    }
    workers_.notify_all();

    std::optional<QString> failure;
    std::deque<Event> news;
    for (;;) {
        bool ended = false;
        {
            std::unique_lock lock(mutex_);
            caller_.wait_for(lock, kRepaintEvery,
                             [this] { return !events_.empty() || running_ == 0; });
            news.swap(events_);
            ended = running_ == 0;
        }
        for (const Event& event : news) {
            switch (event.What) {
                case Event::Kind::Accepted:
                    ui.RecipientAccepted(event.Row);
                    ++done;
                    ui.Popojed(event.Row);
                    ui.Progress(done, total);
                    break;
                case Event::Kind::AddressRefused:
                    ui.AddressRefused(event.Reason);
                    if (event.Row >= 0) ui.RecipientRefused(event.Row, 0, event.Reason);
                    break;
                case Event::Kind::Refused:
                    ui.RecipientRefused(event.Row, event.Code, event.Reason);
                    break;
                case Event::Kind::Unknown:
                    ui.RecipientUnknown(event.Row, event.Reason);
                    break;
                case Event::Kind::Failed:
                    break;
            }
            if (event.What != Event::Kind::Accepted && !failure) failure = event.Failure;
        }
        news.clear();
        ui.ProcessEvents();
        // A stop asked for by the user starts no further message; those
        // under way finish.
        if (ui.StopRequested()) {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        if (ended) break;
    }
    return failure;
}

void SmtpConnections::Work(Connection& connection) {
    TSmtpClient& client = *connection.Client;
    bool connected = false;
    QString failure;
    try {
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
        --connecting_;
        caller_.notify_all();
        if (connected) {
            workers_.wait(lock, [this] { return phase_ != Phase::Connecting; });
            send = phase_ == Phase::Sending;
        }
    }
    if (send) Deliver(client);
    // QUIT after the last message, or at the first failure.
    if (client.Connected()) client.Disconnect();
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    caller_.notify_all();
}

void SmtpConnections::Deliver(TSmtpClient& client) {
    int row = -1;
    try {
        SmtpMessageSlot slot(*messages_);
        TMailMessage& message = slot.Message();
        message.From.Address = from_;
        for (const QString& file : attachments_) message.Parts.Add(file);
        const bool pipelined = client.Pipelining() && client.PipeliningOffered();

        std::optional<SmtpJob> job = Take();
        while (job) {
            row = job->Row;
            // "%email%" gets the item as it stands in the list; the envelope
            // and the header get the address without the blanks around it.
            const QString address = EnvelopeAddress(job->Item, client);
            slot.Fill(job->Item, address, client.EightBitMimeOffered(), job->Name);
            // With pipelining the next recipient is taken now, so its
            // envelope goes out behind this message; an address the next round
            // refuses is not announced.
            std::optional<SmtpJob> next;
            std::optional<TEnvelope> announced;
            if (pipelined) {
                next = Take();
                const std::optional<QString> nextAddress =
                    next ? AnnounceableAddress(next->Item, client) : std::nullopt;
                if (nextAddress)
                    announced = TEnvelope{message.From.Address, {nextAddress->toUtf8()}};
            }
            client.Send(message, announced ? &*announced : nullptr);
            slot.Done();
            Post({Event::Kind::Accepted, row, 0, {}, {}});
            row = -1;
            // A recipient whose envelope is already on the wire is under way
            // and goes on even when the run has stopped meanwhile; one only
            // taken is left.
            if (next && !announced && Stopped()) next.reset();
            job = pipelined ? std::move(next) : Take();
        }
    } catch (const EAddressError& e) {
        Post({Event::Kind::AddressRefused, row, 0, e.Message(), SmtpFailureText(e)});
    } catch (const ERecipientRefused& e) {
        const QString why = QString::fromUtf8(e.what());
        Post({Event::Kind::Refused, row, 0, why, why});
    } catch (const EReplyError& e) {
        const auto kind = row >= 0 ? Event::Kind::Refused : Event::Kind::Failed;
        Post({kind, row, e.Code(), e.Message().trimmed(), SmtpFailureText(e)});
    } catch (const std::exception& e) {
        const auto kind = row >= 0 ? Event::Kind::Unknown : Event::Kind::Failed;
        Post({kind, row, 0, QString::fromUtf8(e.what()), SmtpFailureText(e)});
    } catch (...) {
        const QString unknown = QStringLiteral("Unknown error.");
        Post({row >= 0 ? Event::Kind::Unknown : Event::Kind::Failed, row, 0, unknown, unknown});
    }
}

std::optional<SmtpJob> SmtpConnections::Take() {
    const std::lock_guard lock(mutex_);
    if (stopped_ || queue_.empty()) return std::nullopt;
    SmtpJob job = std::move(queue_.front());
    queue_.pop_front();
    return job;
}

bool SmtpConnections::Stopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

void SmtpConnections::Post(Event event) {
    {
        const std::lock_guard lock(mutex_);
        if (event.What != Event::Kind::Accepted) stopped_ = true;
        events_.push_back(std::move(event));
    }
    caller_.notify_all();
}

}  // namespace rozsyl
