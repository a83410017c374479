/*
 * Hands out checked rows to the delivery connections and collects how each went, all under one
 * mutex. The constructor queues the checked rows. Next and NextNow take rows through TakeLocked,
 * which also keeps the pace and the due times of rows put off. PutBack and Lost return a row to
 * the front. The outcome methods queue news, counts and the first failure; Report drains the news
 * on the interface's thread.
 */
#include "delivery/recipientloop.h"

#include <algorithm>
#include <utility>

namespace rozsyl {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

RecipientLoop::RecipientLoop(const TMailList& list, const RecipientLoopSettings& settings,
                             RecipientLoopEnv env)
    : settings_(settings), env_(std::move(env)) {
    const int count = list.Count();
    for (int i = 0; i < count; ++i)
        if (list.Checked(i)) fresh_.push_back(i);
    total_ = static_cast<int>(fresh_.size());
    // tries_ is indexed by row number across the whole list, unchecked rows included; max keeps a
    // negative Count from sizing it.
    tries_.assign(static_cast<std::size_t>(std::max(count, 0)), 0);
}

std::optional<int> RecipientLoop::TakeLocked(Clock::time_point now, Clock::time_point* wakeAt) {
    if (ended_ || stopAsked_ || (fresh_.empty() && retries_.empty())) return std::nullopt;
    const bool paced = settings_.zaminutu > 0;
    // The pace is checked before a row is chosen, so it holds back retries as well as fresh rows.
    if (paced && nextStart_ && now < *nextStart_) {
        if (wakeAt) *wakeAt = *nextStart_;
        return std::nullopt;
    }
    std::optional<int> row;
    // Fresh rows always go first, even when a retry is already due.
    if (!fresh_.empty()) {
        row = fresh_.front();
        fresh_.pop_front();
    } else if (!retries_.empty()) {
        // The one due first; the others wait their turn.
        const auto first =
            std::min_element(retries_.begin(), retries_.end(),
                             [](const Retry& a, const Retry& b) { return a.due < b.due; });
        if (first->due > now) {
            if (wakeAt) *wakeAt = first->due;
            return std::nullopt;
        }
        row = first->row;
        retries_.erase(first);
    }
    if (row && paced) {
        // Spread evenly: each start one interval after the one before.
        const auto interval = std::chrono::microseconds(60'000'000 / settings_.zaminutu);
        // The check above ensures now is not before nextStart_, so the next start lands exactly
        // one interval after this one.
        nextStart_ = std::max(now, nextStart_.value_or(now)) + interval;
    }
    return row;
}

std::optional<int> RecipientLoop::Next(const LoopWait& wait) {
    for (;;) {
        Clock::time_point wakeAt{};
        {
            const std::lock_guard lock(mutex_);
            if (const std::optional<int> row = TakeLocked(env_.now(), &wakeAt)) return row;
            // TakeLocked leaves wakeAt untouched when the run is done, ended or stopped, so no
            // waiting can produce a row.
            if (wakeAt == Clock::time_point{}) return std::nullopt;
        }
        // The lock is released before waiting, so other threads can take rows and post outcomes
        // meanwhile. The 1 ms floor keeps a due time already past, or truncated to 0, from looping
        // without a pause.
        const auto left =
            std::max(milliseconds(1), duration_cast<milliseconds>(wakeAt - env_.now()));
        if (!wait(left)) {
            // A refused wait stops the run for every connection, not just for this caller.
            RequestStop();
            return std::nullopt;
        }
    }
}

std::optional<int> RecipientLoop::NextNow() {
    const std::lock_guard lock(mutex_);
    // With a pace, no row is given out without waiting; with a null wakeAt, nothing waits here
    // either.
    if (settings_.zaminutu > 0) return std::nullopt;
    return TakeLocked(env_.now(), nullptr);
}

void RecipientLoop::PutBack(int row) {
    const std::lock_guard lock(mutex_);
    // At the front, the row is given next, ahead of the remaining list order and of every retry.
    fresh_.push_front(row);
}

void RecipientLoop::Accepted(int row, bool highlight) {
    News news;
    news.what = News::Kind::Accepted;
    news.row = row;
    news.highlight = highlight;
    const std::lock_guard lock(mutex_);
    news_.push_back(std::move(news));
}

bool RecipientLoop::Refused(int row, int code, const QString& reason, const QString& failure,
                            bool byAddress) {
    News news;
    news.what = News::Kind::Refused;
    news.row = row;
    news.code = code;
    news.reason = reason;
    news.byAddress = byAddress;
    const std::lock_guard lock(mutex_);
    ++notAccepted_;
    SetFailure(failure);
    news_.push_back(std::move(news));
    // Without pokracovat, the first refusal ends the run for all threads; the return is false also
    // when something else already ended it.
    if (!settings_.pokracovat) ended_ = true;
    return !ended_;
}

bool RecipientLoop::PutOff(int row, int code, const QString& reason, const QString& failure) {
    {
        const std::lock_guard lock(mutex_);
        // at throws for a row outside the list.
        int& tries = tries_.at(static_cast<std::size_t>(row));
        if (settings_.pokracovat && tries < static_cast<int>(env_.retryPauses.size())) {
            // Each new try waits longer: by default 1 minute before the first, then 2, then 4; a
            // fourth put-off goes to Refused.
            retries_.push_back({row, tries + 1, env_.now() + env_.retryPauses.at(tries)});
            ++tries;
            return !ended_;
        }
    }
    // This is called after the lock's scope has closed, because Refused locks the same
    // non-recursive mutex.
    return Refused(row, code, reason, failure);
}

void RecipientLoop::Unknown(int row, const QString& reason) {
    News news;
    news.what = News::Kind::Unknown;
    news.row = row;
    news.reason = reason;
    const std::lock_guard lock(mutex_);
    // This counts against Succeeded but, unlike a refusal, does not end the run.
    ++notAccepted_;
    SetFailure(reason);
    news_.push_back(std::move(news));
}

std::optional<milliseconds> RecipientLoop::Lost(int row, const QString& failure) {
    const std::lock_guard lock(mutex_);
    if (row >= 0) fresh_.push_front(row);
    // The row goes back even here; a stop or an earlier end returns nothing without recording a
    // new failure.
    if (ended_ || stopAsked_) return std::nullopt;
    // reconnects_ is never reset, so the three pauses serve the whole run; the fourth loss records
    // the failure and ends it.
    if (reconnects_ >= static_cast<int>(env_.reconnectPauses.size())) {
        SetFailure(failure);
        ended_ = true;
        return std::nullopt;
    }
    return env_.reconnectPauses.at(static_cast<std::size_t>(reconnects_++));
}

void RecipientLoop::Fail(const QString& failure) {
    const std::lock_guard lock(mutex_);
    SetFailure(failure);
    ended_ = true;
}

void RecipientLoop::RequestStop() {
    const std::lock_guard lock(mutex_);
    stopAsked_ = true;
}

bool RecipientLoop::Ended() const {
    const std::lock_guard lock(mutex_);
    return ended_ || stopAsked_;
}

void RecipientLoop::SetFailure(const QString& failure) {
    // Only the first failure is kept; an empty text is still recorded as "Unknown error.", so
    // Succeeded turns false.
    if (failure_.isEmpty())
        failure_ = failure.isEmpty() ? QStringLiteral("Unknown error.") : failure;
}

void RecipientLoop::Report(DeliveryUi& ui) {
    std::deque<News> news;
    {
        const std::lock_guard lock(mutex_);
        // The swap empties the queue under the lock; the interface calls below then run without
        // it, so connections are not held up.
        news.swap(news_);
    }
    // The count shown is that of the accepted rows reported so far.
    int& done = reported_;
    // reported_ only grows after progressStarted_ is set, so this first report is always
    // Progress(0, total), even with nothing accepted yet.
    if (!progressStarted_) ui.Progress(done, total_);
    progressStarted_ = true;
    for (const News& n : news) {
        switch (n.what) {
            case News::Kind::Accepted:
                ui.RecipientAccepted(n.row);
                ++done;
                if (n.highlight) ui.Popojed(n.row);
                ui.Progress(done, total_);
                break;
            case News::Kind::Refused:
                if (n.byAddress) ui.AddressRefused(n.reason);
                ui.RecipientRefused(n.row, n.code, n.reason);
                break;
            case News::Kind::Unknown:
                ui.RecipientUnknown(n.row, n.reason);
                break;
        }
    }
}

bool RecipientLoop::Succeeded() const {
    const std::lock_guard lock(mutex_);
    // Refused and Unknown raise notAccepted_; rows a stop left out count neither way.
    return failure_.isEmpty() && notAccepted_ == 0;
}

QString RecipientLoop::Failure() const {
    const std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace rozsyl
