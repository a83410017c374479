/*
 * Keeps an append-only, per-mailing journal of which recipients were accepted, and reads it back
 * so a cut-short run can resume. JournalStore names each file by hashing the list path with the
 * MailingHash value. It replays a file's checked lines into a JournalState. Journal opens the file
 * in Begin, writes one checksummed line per record, and hands fdatasync to a lazily started
 * thread. End joins that thread, does a last sync and closes. Fail stops everything after the
 * first error.
 */
#include "app/journal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/controlchars.h"

namespace rozsyl {

namespace {

const QByteArray kMagic = QByteArrayLiteral("rozsyl-journal");
const QByteArray kVersion = QByteArrayLiteral("1");
const QString kSuffix = QStringLiteral(".journal");

// Append computes this over the whole line before the tab that precedes it, and Read recomputes it
// over the text before the line's last tab, so both cover the same bytes.
QByteArray Check(QByteArrayView line) {
    return QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex().left(8);
}

// "%", the tab and control characters percent-encoded, so a field never
// splits a line or a record.
QByteArray Field(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        // Only "%" and control bytes are escaped, so Unfield's plain percent-decoding restores the
        // text exactly: "a%b" becomes "a%25b" and decodes back to "a%b".
        if (IsControlCharacter(b) || ch == '%') {
            out += '%';
            // High nibble first: a tab (0x09) becomes "%09".
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

QString Unfield(const QByteArray& field) {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(field));
}

QByteArray TimeField(const QDateTime& time) {
    return time.toUTC().toString(Qt::ISODateWithMs).toLatin1();
}

// A steady clock, so a wall-clock change cannot stretch or skip the one-second sync interval.
qint64 SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Creates `folder` and its parents, the last one private to the user.
bool MakeFolder(const QString& folder, QString* why) {
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) {
        *why = QStringLiteral("cannot create %1").arg(QFileInfo(folder).absolutePath());
        return false;
    }
    const QByteArray path = QFile::encodeName(folder);
    // An existing folder (EEXIST) is accepted and keeps its current mode; only a newly made one
    // gets 0700, less the umask.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = SystemError(errno);
        return false;
    }
    return true;
}

}  // namespace

QByteArray MailingHash(const QString& subject, const QString& body,
                       const QStringList& attachmentFiles) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Every part with its length first, so no two mailings run together
    // into the same bytes.
    const auto add = [&hash](const QByteArray& part) {
        // Example: subject "ab" with body "c" hashes "2:ab1:c", while "a" with "bc" hashes
        // "1:a2:bc". Attachments add only their name and size, never their content.
        hash.addData(QByteArray::number(part.size()) + ':');
        hash.addData(part);
    };
    add(subject.toUtf8());
    add(body.toUtf8());
    for (const QString& file : attachmentFiles) {
        const QFileInfo info(file);
        add(info.fileName().toUtf8());
        add(QByteArray::number(info.size()));
    }
    return hash.result().toHex();
}

JournalStore::JournalStore(QString folder, JournalClock clock)
    : folder_(std::move(folder)), clock_(std::move(clock)) {}

QString JournalStore::DefaultFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path is invalid and is ignored.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/rozsyl");
}

QDateTime JournalStore::Now() const { return clock_ ? clock_() : QDateTime::currentDateTimeUtc(); }

QString JournalStore::FileFor(const QString& listPath, const QByteArray& hash) const {
    QCryptographicHash name(QCryptographicHash::Sha256);
    name.addData(listPath.toUtf8());
    name.addData(QByteArrayView("\0", 1));
    name.addData(hash);
    // A NUL separates path from hash so no two pairs give the same input; the name keeps the first
    // 32 hex digits (128 bits).
    return folder_ + u'/' + QString::fromLatin1(name.result().toHex().left(32)) + kSuffix;
}

JournalState JournalStore::Read(const QString& listPath, const QByteArray& hash) const {
    JournalState state;
    state.file = FileFor(listPath, hash);
    QFile file(state.file);
    // An unreadable or absent file yields exists == false with no records.
    if (!file.open(QIODevice::ReadOnly)) return state;
    const QByteArray bytes = file.readAll();
    qsizetype from = 0;
    bool header = false;
    QSet<QString> unknown;
    while (from < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', from);
        // The last line without its line feed was torn off mid-write.
        if (end < 0) break;
        const QByteArray line = bytes.mid(from, end - from);
        from = end + 1;
        const qsizetype tab = line.lastIndexOf('\t');
        // A damaged line is skipped rather than ending the read, so valid lines after it still
        // count.
        if (tab < 0 || line.mid(tab + 1) != Check(QByteArrayView(line).first(tab))) continue;
        const QList<QByteArray> f = line.left(tab).split('\t');
        const QByteArray& kind = f.at(0);
        // Only the first line that passes its check may be the header; a mismatch returns at once
        // with exists still false.
        if (!header) {
            // Another mailing's journal under this name is not ours.
            if (kind != kMagic || f.size() < 4 || f.at(1) != kVersion ||
                Unfield(f.at(2)) != listPath || f.at(3) != hash)
                return state;
            header = true;
            state.exists = true;
            continue;
        }
        if (f.size() < 2) continue;
        const QDateTime time =
            QDateTime::fromString(QString::fromLatin1(f.at(1)), Qt::ISODateWithMs);
        if (kind == "start" || kind == "resume") {
            // A new run after a finished one sends the mailing again; after
            // an unfinished one, those recorded have the message all the
            // same.
            if (kind == "start" && state.finished) {
                state.sent.clear();
                state.unknown.clear();
                unknown.clear();
            }
            // A resume keeps the total of the run it continues: "start 100" then "resume 60"
            // leaves total at 100, unless no total was set yet.
            if (kind == "start" || state.total == 0) state.total = f.value(2).toInt();
            state.finished = false;
        } else if (kind == "finished") {
            state.finished = true;
        } else if ((kind == "sent" || kind == "unknown") && f.size() >= 3) {
            const QString address = Unfield(f.at(2));
            if (kind == "sent") {
                state.sent.insert(address);
                // A later "sent" overrides an earlier "unknown" for the same address, removing it
                // from the ordered list.
                if (unknown.remove(address)) state.unknown.removeAll(address);
            } else if (!state.sent.contains(address) && !unknown.contains(address)) {
                unknown.insert(address);
                state.unknown.append(address);
            }
        } else {
            // Unrecognised or short records leave `last` unchanged; an unparsable TIME makes
            // `last` an invalid QDateTime.
            continue;
        }
        state.last = time;
    }
    return state;
}

int JournalStore::RemoveOld() const {
    const QDateTime limit = Now().addDays(-kKeepDays);
    int removed = 0;
    // Hidden is included so that dot-named journal files are matched too; a file that cannot be
    // removed is not counted.
    QDirIterator it(folder_, {QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (info.lastModified() < limit && QFile::remove(info.filePath())) ++removed;
    }
    return removed;
}

Journal::Journal(const JournalStore& store, QString listPath, QByteArray hash,
                 std::function<void(const QString&, const QString&)> onFailure)
    : store_(store),
      listPath_(std::move(listPath)),
      hash_(std::move(hash)),
      file_(store.FileFor(listPath_, hash_)),
      onFailure_(std::move(onFailure)) {}

Journal::~Journal() {
    StopSyncThread();
    if (fd_ >= 0) ::close(fd_);
}

void Journal::Fail(const QString& reason) {
    if (failed_) return;
    failed_ = true;
    // The thread is joined before the descriptor closes, so it never syncs a closed or reused fd.
    // With fd_ at -1, every later Append returns early.
    StopSyncThread();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (onFailure_) onFailure_(file_, reason);
}

void Journal::Begin(int total, bool resume) {
    // A second Begin, or one after a failure, does nothing.
    if (failed_ || fd_ >= 0) return;
    QString why;
    if (!MakeFolder(store_.Folder(), &why)) {
        Fail(why);
        return;
    }
    const QByteArray path = QFile::encodeName(file_);
    // With O_APPEND, each write lands at the current end of the file.
    fd_ = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        Fail(SystemError(errno));
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        Fail(SystemError(errno));
        return;
    }
    // A header torn by a kill before it was whole starts the file anew.
    if (st.st_size > 0 && !store_.Read(listPath_, hash_).exists) {
        if (::ftruncate(fd_, 0) != 0) {
            Fail(SystemError(errno));
            return;
        }
        st.st_size = 0;
    }
    const bool created = st.st_size == 0;
    if (created)
        Append(QString::fromLatin1(kMagic),
               {QString::fromLatin1(kVersion), listPath_, QString::fromLatin1(hash_)});
    Append(resume ? QStringLiteral("resume") : QStringLiteral("start"), {QString::number(total)});
    // A new file's name survives a power cut only once its folder is synced.
    RequestSync(created);
}

void Journal::Append(const QString& kind, const QStringList& fields) {
    if (fd_ < 0) return;
    QByteArray line = kind.toLatin1();
    // The header alone carries no TIME field.
    if (kind.toLatin1() != kMagic) line += '\t' + TimeField(store_.Now());
    for (const QString& field : fields) line += '\t' + Field(field);
    line += '\t' + Check(line) + '\n';
    // One write per record: a kill leaves the record whole or torn at its
    // end, never interleaved.
    qsizetype done = 0;
    // Partial writes are continued, and EINTR is retried.
    while (done < line.size()) {
        const ssize_t n =
            ::write(fd_, line.constData() + done, static_cast<size_t>(line.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(SystemError(errno));
            return;
        }
        done += n;
    }
    // A sync is only requested when a record arrives, so a quiet stretch goes unsynced until the
    // next record or End.
    if (lastSyncMs_ >= 0 && SteadyMs() - lastSyncMs_ >= 1000) RequestSync();
}

void Journal::RequestSync(bool folder) {
    // An error stored by the thread is reported here, at the next request after it happened.
    if (const int error = syncErrno_.load()) {
        Fail(SystemError(error));
        return;
    }
    if (fd_ < 0) return;
    lastSyncMs_ = SteadyMs();
    {
        const std::lock_guard<std::mutex> lock(syncMutex_);
        syncWanted_ = true;
        // A pending folder sync stays requested until the thread takes it, even if later requests
        // do not ask for one.
        syncFolder_ = syncFolder_ || folder;
        syncStop_ = false;
    }
    if (!syncThread_.joinable()) syncThread_ = std::thread([this] { SyncLoop(); });
    syncWake_.notify_one();
}

void Journal::SyncLoop() {
    std::unique_lock<std::mutex> lock(syncMutex_);
    for (;;) {
        syncWake_.wait(lock, [this] { return syncWanted_ || syncStop_; });
        // Stop is honoured only when no sync is pending, so a last request is served before the
        // thread exits.
        if (!syncWanted_) return;
        const bool folder = syncFolder_;
        syncWanted_ = syncFolder_ = false;
        // The mutex is released during disk I/O so that RequestSync never waits on a slow disk.
        lock.unlock();
        // fd_ stays open until this thread has been joined.
        if (::fdatasync(fd_) != 0 && errno != EINVAL) syncErrno_.store(errno);
        if (folder) {
            const int dir = ::open(QFile::encodeName(store_.Folder()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            // Failing to open or fsync the folder is not reported.
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        lock.lock();
    }
}

void Journal::StopSyncThread() {
    if (!syncThread_.joinable()) return;
    {
        const std::lock_guard<std::mutex> lock(syncMutex_);
        syncStop_ = true;
    }
    syncWake_.notify_one();
    syncThread_.join();
}

void Journal::Accepted(const QString& address) { Append(QStringLiteral("sent"), {address}); }

void Journal::Unknown(const QString& address) { Append(QStringLiteral("unknown"), {address}); }

void Journal::End(bool finished) {
    if (fd_ < 0) return;
    if (finished) Append(QStringLiteral("finished"), {});
    // The last records are on disk before the run is reported ended.
    StopSyncThread();
    // The thread is joined by now, so this final sync runs on the caller's thread. It is skipped
    // when an earlier error is already recorded.
    if (fd_ >= 0 && syncErrno_.load() == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL)
        syncErrno_.store(errno);
    // Fail closes fd_ itself; the check below closes it when no error occurred.
    if (const int error = syncErrno_.load()) Fail(SystemError(error));
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace rozsyl
