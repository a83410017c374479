// The per-user key that protects secrets stored in the settings file.
//
// The key is 256 random bits in a file only its owner may read:
// $XDG_DATA_HOME/rozsyl/key (default ~/.local/share/rozsyl/key), created with
// mode 0600 in a folder of mode 0700. Desktop sessions and unattended runs
// from cron share it, since neither needs a keyring session. Values are sealed
// with libsodium's secretbox (XSalsa20-Poly1305), so a value sealed under
// another key, or altered, fails to open instead of yielding garbage.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <stdexcept>

namespace rozsyl {

enum class KeyStoreFault {
    Missing,    // no key file (nothing has been sealed here yet)
    Refused,    // the key file is readable by others, foreign, not a file or damaged
    NotOpened,  // the value was sealed under another key, or was altered
    System,     // the operating system refused to read or create the key
};

class EKeyStoreError : public std::runtime_error {
public:
    EKeyStoreError(KeyStoreFault fault, const QString& message)
        : std::runtime_error(message.toStdString()), fault_(fault) {}
    KeyStoreFault Fault() const { return fault_; }

private:
    KeyStoreFault fault_;
};

// $XDG_DATA_HOME/rozsyl/key; ~/.local/share/rozsyl/key when XDG_DATA_HOME is
// unset, empty or relative.
QString KeyFilePath();

class KeyStore {
public:
    // Size of the overhead Seal adds to the plain bytes (nonce and tag).
    static constexpr int kOverhead = 24 + 16;

    explicit KeyStore(QString keyFile = KeyFilePath());

    const QString& KeyFile() const { return keyFile_; }

    // Nonce followed by the authenticated cipher text of `plain`. Creates the
    // key file (and its folder) when it does not exist yet.
    QByteArray Seal(QByteArrayView plain) const;

    // The plain bytes of what Seal returned. Never creates the key file.
    // Throws EKeyStoreError: Missing, Refused, NotOpened or System.
    QByteArray Open(QByteArrayView sealed) const;

private:
    QString keyFile_;
};

}  // namespace rozsyl
