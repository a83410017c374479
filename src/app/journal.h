// The journal of a mailing: which recipients have the message, written as
// each message is accepted, so a run cut short (a crash, kill -9, a closed
// laptop) can go on with the recipients that do not have it yet.
//
// One file per mailing under $XDG_STATE_HOME/rozsyl/ (by default
// ~/.local/state/rozsyl/), named after the list file's path and the
// mailing's hash. The file is text, one record a line, only ever appended
// to:
//
//   rozsyl-journal<TAB>1<TAB>LIST-PATH<TAB>HASH<TAB>CHECK
//   start<TAB>TIME<TAB>TOTAL<TAB>CHECK     a run to every checked recipient
//   resume<TAB>TIME<TAB>TOTAL<TAB>CHECK    a run that skips those recorded
//   sent<TAB>TIME<TAB>ADDRESS<TAB>CHECK    the server accepted the message
//   unknown<TAB>TIME<TAB>ADDRESS<TAB>CHECK the connection failed after the
//                                          message went out, before its reply
//   finished<TAB>TIME<TAB>CHECK            every recipient was tried
//
// TIME is UTC in ISO 8601 with milliseconds, fields are percent-encoded
// where they hold "%", a tab or a control character, and CHECK is the first
// eight hexadecimal digits of the SHA-256 of the line before its last tab.
// A line without its line feed, or whose check does not match (the end of a
// file torn by a kill or a power cut), is ignored on reading.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace rozsyl {

// The time now; tests give their own.
using JournalClock = std::function<QDateTime()>;

// The SHA-256 (hexadecimal) of the subject, the body and each attachment's
// file name and size: the same message gives the same hash.
QByteArray MailingHash(const QString& subject, const QString& body,
                       const QStringList& attachmentFiles);

// What a journal says of its mailing: the records since the last finished
// run (a run to everybody after an unfinished one keeps the records before
// it, as those recipients have the message all the same).
struct JournalState {
    // The journal file, whether or not it exists.
    QString file;
    bool exists = false;
    // The last run tried every recipient.
    bool finished = false;
    // The checked recipients of the run that the records belong to.
    int total = 0;
    // Addresses accepted, and those in doubt (in the order met, not also
    // accepted).
    QSet<QString> sent;
    QStringList unknown;
    // The time of the last record.
    QDateTime last;

    // Records remain of a run that did not try everybody.
    bool Unfinished() const {
        return exists && !finished && (!sent.isEmpty() || !unknown.isEmpty());
    }
};

// The folder of the journals, and the journals in it.
class JournalStore {
public:
    // Journals not written to for this many days are removed.
    static constexpr int kKeepDays = 90;

    explicit JournalStore(QString folder, JournalClock clock = {});

    // $XDG_STATE_HOME/rozsyl, or ~/.local/state/rozsyl when XDG_STATE_HOME
    // is unset, empty or relative.
    static QString DefaultFolder();

    const QString& Folder() const { return folder_; }
    QDateTime Now() const;

    // The journal of the mailing of `listPath` (absolute; empty for a list
    // never saved) with `hash`.
    QString FileFor(const QString& listPath, const QByteArray& hash) const;
    JournalState Read(const QString& listPath, const QByteArray& hash) const;
    // Removes the journals last written more than kKeepDays ago; returns how
    // many.
    int RemoveOld() const;

private:
    QString folder_;
    JournalClock clock_;
};

// Writes one run's records. Each record goes to the file with one write()
// as it comes; the data is synced at most once a second, on a thread of its
// own so a slow disk never holds up the run, and at the end.
// The first failure is reported through `onFailure` (the file and the
// system's reason), once; the run goes on, and later records are dropped.
class Journal {
public:
    Journal(const JournalStore& store, QString listPath, QByteArray hash,
            std::function<void(const QString& file, const QString& reason)> onFailure);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens (creates) the file and starts a run to `total` recipients;
    // `resume` when the run skips those already recorded.
    void Begin(int total, bool resume);
    void Accepted(const QString& address);
    void Unknown(const QString& address);
    // Ends the run: a "finished" record when every recipient was tried;
    // syncs and closes.
    void End(bool finished);

    const QString& File() const { return file_; }
    bool Failed() const { return failed_; }

private:
    void Append(const QString& kind, const QStringList& fields);
    void Fail(const QString& reason);
    // Asks the sync thread (started on first use) to sync the file, and the
    // folder too when `folder`; reports a sync that failed since.
    void RequestSync(bool folder = false);
    void StopSyncThread();
    void SyncLoop();

    const JournalStore& store_;
    QString listPath_;
    QByteArray hash_;
    QString file_;
    std::function<void(const QString&, const QString&)> onFailure_;
    int fd_ = -1;
    bool failed_ = false;
    qint64 lastSyncMs_ = -1;

    std::thread syncThread_;
    std::mutex syncMutex_;
    std::condition_variable syncWake_;
    bool syncWanted_ = false;
    bool syncFolder_ = false;
    bool syncStop_ = false;
    // errno of a sync that failed on the thread, 0 while none has.
    std::atomic<int> syncErrno_{0};
};

}  // namespace rozsyl
