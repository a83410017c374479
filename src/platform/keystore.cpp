/*
 * Seals and opens byte strings with a secret key kept in a private file, using libsodium's
 * secretbox. Each operation reads the key afresh into a stack Key that is wiped when the operation
 * ends. Seal creates the key file when it is missing, while Open never does and reports Missing. A
 * sealed value is a random nonce followed by the authenticated ciphertext.
 */
#include "platform/keystore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rozsyl {

namespace {

// For example, with libsodium's 24-byte nonce and 16-byte tag, a 10-byte value seals to 50 bytes.
static_assert(KeyStore::kOverhead == crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);

// The key lives only on the stack of one operation and is wiped when it ends.
struct Key {
    // The deleted copy operations keep the key bytes in exactly one place, which the destructor
    // wipes.
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
};

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

[[noreturn]] void ThrowSystem(const QString& what, const QString& path, int err) {
    throw EKeyStoreError(KeyStoreFault::System,
                         QStringLiteral("%1 %2: %3").arg(what, path, ErrnoText(err)));
}

void InitSodium() {
    // The function-local static runs sodium_init once, thread-safely. A failed start is raised
    // again on every later call.
    static const int result = sodium_init();
    if (result < 0)
        throw EKeyStoreError(KeyStoreFault::System,
                             QStringLiteral("The cryptographic library could not start."));
}

// Reads the key; false when there is no key file. A key file that anyone but
// its owner may read or write, that belongs to someone else, or that is not
// exactly one key long is refused rather than used.
bool ReadKey(const QString& path, Key& key) {
    const QByteArray name = QFile::encodeName(path);
    // All checks below use fstat on this descriptor, so they apply to the very file that is read
    // even if the name is replaced meanwhile.
    Fd file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.fd < 0) {
        const int err = errno;
        if (err == ENOENT) return false;
        ThrowSystem(QStringLiteral("Cannot read the key file"), path, err);
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        ThrowSystem(QStringLiteral("Cannot read the key file"), path, errno);
    if (!S_ISREG(st.st_mode))
        throw EKeyStoreError(KeyStoreFault::Refused,
                             QStringLiteral("The key file %1 is not a regular file.").arg(path));
    if (st.st_uid != ::geteuid())
        throw EKeyStoreError(
            KeyStoreFault::Refused,
            QStringLiteral("The key file %1 belongs to another user and is not used.").arg(path));
    // Any group or other permission bit refuses the file. For example, mode 0644 gives 044, which
    // is non-zero, and the message shows "0644".
    if ((st.st_mode & 077) != 0)
        throw EKeyStoreError(
            KeyStoreFault::Refused,
            QStringLiteral("The key file %1 is open to other users (mode %2) and is not used; "
                           "make it private with: chmod 600 '%1'")
                .arg(path, QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))));
    // Requires exactly the key size in bytes; a shorter or longer file is refused.
    if (st.st_size != static_cast<off_t>(sizeof key.bytes))
        throw EKeyStoreError(KeyStoreFault::Refused,
                             QStringLiteral("The key file %1 is damaged: it must hold %2 bytes.")
                                 .arg(path)
                                 .arg(sizeof key.bytes));
    std::size_t got = 0;
    while (got < sizeof key.bytes) {
        const ssize_t n = ::read(file.fd, key.bytes + got, sizeof key.bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowSystem(QStringLiteral("Cannot read the key file"), path, errno);
        // End of file before the full key means the file shrank after the fstat check.
        if (n == 0)
            throw EKeyStoreError(KeyStoreFault::Refused,
                                 QStringLiteral("The key file %1 is damaged.").arg(path));
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Creates every missing folder of `folder` with mode 0700.
void MakePrivateFolders(const QString& folder) {
    // Creates each folder from the root down. For "/home/u/.local/share/x", it tries /home, then
    // /home/u, and so on. Existing folders are left with their own mode, and an existing
    // non-folder raises.
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QByteArray name = QFile::encodeName(path);
        if (::mkdir(name.constData(), 0700) != 0) {
            const int err = errno;
            if (err == EEXIST && QFileInfo(path).isDir()) continue;
            ThrowSystem(QStringLiteral("Cannot create the key folder"), path, err);
        }
    }
}

void WriteAll(int fd, const unsigned char* data, std::size_t size, const QString& path) {
    std::size_t done = 0;
    while (done < size) {
        // A short write advances the position and writes the rest.
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ThrowSystem(QStringLiteral("Cannot write the key file"), path, errno);
        done += static_cast<std::size_t>(n);
    }
}

// Reads the key, creating a fresh one when there is none. The new key is
// written completely to a private temporary file and then linked to its
// name, so no one ever sees a half-written key file, and when two copies of
// the program race, the first key linked wins and both use it.
void LoadOrCreateKey(const QString& path, Key& key) {
    if (ReadKey(path, key)) return;

    const QString folder = QFileInfo(path).absolutePath();
    MakePrivateFolders(folder);

    // The temporary file is made in the key's own folder because link() cannot cross file systems.
    QByteArray tmpName = QFile::encodeName(folder + QStringLiteral("/.key-XXXXXX"));
    Fd tmp(::mkstemp(tmpName.data()));
    if (tmp.fd < 0) ThrowSystem(QStringLiteral("Cannot create the key file"), path, errno);
    struct Unlink {
        const char* name;
        // The temporary name is always removed, on success too. After link() succeeds, the key
        // lives on under its real name.
        ~Unlink() { ::unlink(name); }
    } removeTmp{tmpName.constData()};

    if (::fchmod(tmp.fd, 0600) != 0)
        ThrowSystem(QStringLiteral("Cannot create the key file"), path, errno);
    Key fresh;
    randombytes_buf(fresh.bytes, sizeof fresh.bytes);
    WriteAll(tmp.fd, fresh.bytes, sizeof fresh.bytes, path);
    // The key reaches the disk before it gets its name, so a crash cannot leave the name pointing
    // at empty data.
    if (::fsync(tmp.fd) != 0) ThrowSystem(QStringLiteral("Cannot write the key file"), path, errno);

    const QByteArray name = QFile::encodeName(path);
    // link() fails with EEXIST when another copy linked its key first. That case is accepted, and
    // this key is discarded.
    if (::link(tmpName.constData(), name.constData()) != 0 && errno != EEXIST)
        ThrowSystem(QStringLiteral("Cannot create the key file"), path, errno);
    // Whichever key now stands under the name is the key.
    if (!ReadKey(path, key))
        throw EKeyStoreError(
            KeyStoreFault::System,
            QStringLiteral("The key file %1 vanished while it was created.").arg(path));
}

}  // namespace

QString KeyFilePath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, and ~/.local/share is used instead.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/rozsyl/key"));
}

KeyStore::KeyStore(QString keyFile) : keyFile_(std::move(keyFile)) {}

QByteArray KeyStore::Seal(QByteArrayView plain) const {
    InitSodium();
    Key key;
    LoadOrCreateKey(keyFile_, key);

    // Every seal draws a fresh random nonce, so sealing the same value twice gives different
    // results.
    QByteArray sealed(kOverhead + plain.size(), Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    static const unsigned char nothing = 0;
    // An empty input still passes a valid pointer, with a length of 0.
    const auto* in =
        plain.isEmpty() ? &nothing : reinterpret_cast<const unsigned char*>(plain.data());
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, in,
                          static_cast<unsigned long long>(plain.size()), out, key.bytes);
    return sealed;
}

QByteArray KeyStore::Open(QByteArrayView sealed) const {
    InitSodium();
    // The length is checked before the key file is read, so a truncated value raises NotOpened
    // even when no key exists.
    if (sealed.size() < kOverhead)
        throw EKeyStoreError(KeyStoreFault::NotOpened,
                             QStringLiteral("The sealed value is too short to be opened."));
    Key key;
    // Only reads the key and never creates one, since a new key could not open values sealed
    // before.
    if (!ReadKey(keyFile_, key))
        throw EKeyStoreError(KeyStoreFault::Missing,
                             QStringLiteral("There is no key file %1.").arg(keyFile_));

    const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
    QByteArray plain(sealed.size() - kOverhead, Qt::Uninitialized);
    // The authenticated part (tag plus ciphertext) starts after the nonce. The check fails for a
    // different key or any changed byte. A 40-byte sealed value opens to an empty plain value.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), in,
            key.bytes) != 0)
        throw EKeyStoreError(
            KeyStoreFault::NotOpened,
            QStringLiteral("The value was sealed under another key or has been altered."));
    return plain;
}

}  // namespace rozsyl
