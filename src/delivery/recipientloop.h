// The walk over the recipient list that every delivery shares: which checked
// row goes next (list order, then the rows to try again), Stop, the pace of
// a mailing (messages per minute), whether a refusal ends the run, the retry
// of a recipient the server put off (4xx), and the reconnects after the
// server closed the session (421) or the connection dropped. The deliveries
// only send one recipient's message at a time and say how it went.
//
// Several connections may take rows from one loop at once: every method is
// safe to call from any thread except Report, which talks to the user
// interface and belongs to the thread that runs it.
#pragma once

#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "delivery/deliveryui.h"

namespace rozsyl {

// How a run treats refusals and the server's limits (section smtp).
struct RecipientLoopSettings {
    // A refused recipient is recorded and the run goes on; a recipient put
    // off (4xx) is tried again after the others.
    bool pokracovat = false;
    // Messages per connection; after that many a fresh connection. 0: no
    // limit.
    int maxzprav = 0;
    // Messages per minute, spread evenly. 0: no limit.
    int zaminutu = 0;

    bool operator==(const RecipientLoopSettings&) const = default;
};

// The loop's clock and pauses; tests shorten them.
struct RecipientLoopEnv {
    using Clock = std::chrono::steady_clock;
    // Before the first, second and third new try of a recipient put off.
    std::array<std::chrono::milliseconds, 3> retryPauses{
        std::chrono::minutes(1), std::chrono::minutes(2), std::chrono::minutes(4)};
    // Before the first, second and third reconnect of a run; there are no
    // more.
    std::array<std::chrono::milliseconds, 3> reconnectPauses{
        std::chrono::seconds(30), std::chrono::seconds(60), std::chrono::seconds(120)};
    std::function<Clock::time_point()> now = [] { return Clock::now(); };
};

// Waits up to the given time for the caller; false when the run is to stop
// (the user asked) before it passed.
using LoopWait = std::function<bool(std::chrono::milliseconds)>;

class RecipientLoop {
public:
    using Clock = RecipientLoopEnv::Clock;

    RecipientLoop(const TMailList& list, const RecipientLoopSettings& settings,
                  RecipientLoopEnv env = {});

    const RecipientLoopSettings& Settings() const { return settings_; }
    // How many rows are checked.
    int Total() const { return total_; }

    // The next row to send to: the checked rows in list order, then each row
    // put off once its pause has passed. Waits through `wait` for a put-off
    // row's pause and for the pace; nothing when every row is done, the run
    // has stopped or the user asked it to (a row taken but not sent goes
    // back first).
    std::optional<int> Next(const LoopWait& wait);
    // The row Next would give at once without waiting, taken now: one that
    // may be announced behind the message under way. Nothing when the pace
    // is limited, the run stops or no row is due.
    std::optional<int> NextNow();
    // A row taken and not sent goes back to the front.
    void PutBack(int row);

    // The message to `row` was accepted. `highlight`: the list's highlight
    // moves to it.
    void Accepted(int row, bool highlight = true);
    // `row` was refused: the server's `code` and text, or a local reason
    // with code 0 (`byAddress`: the address itself, which the interface is
    // told first). True when the run goes on.
    bool Refused(int row, int code, const QString& reason, const QString& failure,
                 bool byAddress = false);
    // The server put `row` off (a 4xx reply): tried again after the others
    // when the run goes past refusals, else refused. True when the run goes
    // on.
    bool PutOff(int row, int code, const QString& reason, const QString& failure);
    // The connection failed after `row`'s message was written in full and
    // before the server confirmed it: the server may have it, so it is not
    // sent again. The connection is lost (see Lost).
    void Unknown(int row, const QString& reason);
    // The connection is lost, or the server ended the session (421), with
    // `row` (or -1) not yet accepted: it goes back to the front. Returns the
    // pause before connecting again, or nothing when the run has used its
    // reconnects (or stopped) and ends here with `failure`.
    std::optional<std::chrono::milliseconds> Lost(int row, const QString& failure);
    // A failure that ends the run (the login refused, the connection that
    // cannot be made again): every row not yet done stays not tried.
    void Fail(const QString& failure);
    // The user asked the run to stop: no further row is given out.
    void RequestStop();
    // The run ended early (a refusal, a failure) or the user stopped it.
    bool Ended() const;

    // Tells the user interface, on the calling thread, what happened since
    // the last call: RecipientAccepted, Popojed and Progress(accepted, total)
    // for an accepted row; AddressRefused and RecipientRefused for a refused
    // one; RecipientUnknown. The first call also reports Progress(0, total).
    void Report(DeliveryUi& ui);

    // True when no row was refused or left in doubt and nothing failed
    // (rows the user's stop left out do not count).
    bool Succeeded() const;
    // The first failure's text (a refusal, the connection), empty when none.
    QString Failure() const;

private:
    struct News {
        enum class Kind { Accepted, Refused, Unknown } what = Kind::Accepted;
        int row = -1;
        int code = 0;
        QString reason;
        bool highlight = true;
        bool byAddress = false;
    };
    struct Retry {
        int row = -1;
        int tries = 0;  // new tries made so far
        Clock::time_point due;
    };

    // Under the lock: the row to give now, or the time to wait for one.
    std::optional<int> TakeLocked(Clock::time_point now, Clock::time_point* wakeAt);
    void SetFailure(const QString& failure);
    void Post(News news);

    const RecipientLoopSettings settings_;
    const RecipientLoopEnv env_;
    int total_ = 0;

    mutable std::mutex mutex_;
    std::deque<int> fresh_;
    std::vector<Retry> retries_;
    // New tries made of each row put off, by row.
    std::vector<int> tries_;
    // When the next message may start, with a pace.
    std::optional<Clock::time_point> nextStart_;
    int reconnects_ = 0;
    bool stopAsked_ = false;
    bool ended_ = false;
    int notAccepted_ = 0;
    QString failure_;
    std::deque<News> news_;
    // Touched by Report only, on its thread.
    bool progressStarted_ = false;
    int reported_ = 0;
};

}  // namespace rozsyl
