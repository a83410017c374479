/*
 * Turns the stored password text into the password and back. Zakoduj seals UTF-8 bytes through a
 * KeyStore and prefixes the marker. Dekoduj sends marked values to KeyStore::Open and checks any
 * other value as the legacy hex form. Each KeyStore failure becomes an EPasswordError through
 * ThrowKeyStoreError. The plaintext byte buffers are zero-filled once they are no longer needed.
 */
#include "config/password.h"

#include "platform/keystore.h"
#include "platform/textcodec.h"

#include <QByteArray>

namespace rozsyl {

namespace {

// Must start with a non-hex character. Dekoduj tests for it first, so a value is never mistaken
// for legacy hex.
constexpr QLatin1StringView kMarker("~1:");

constexpr QLatin1StringView kEnterAgain(" Enter the password again in the settings.");

bool IsHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

// Assumes a hex digit: callers check every character with IsHexDigit before decoding.
int HexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u <= u'9') return u - u'0';
    if (u >= u'a') return u - u'a' + 10;
    return u - u'A' + 10;
}

// Two digits make one byte, from the start; a single digit left over at the
// end is one byte of that digit's value. The bytes are Windows-1250.
QString DecodeLegacy(const QString& stored) {
    QByteArray bytes;
    bytes.reserve(stored.size() / 2 + 1);
    qsizetype i = 0;
    // For "6162A" the loop takes 61 and 62 and stops at i = 4, because 5 is not < 5. The lone "A"
    // then becomes byte 10.
    for (; i + 1 < stored.size(); i += 2)
        bytes.append(static_cast<char>(HexValue(stored[i]) * 16 + HexValue(stored[i + 1])));
    if (i < stored.size()) bytes.append(static_cast<char>(HexValue(stored[i])));
    return FromWindows1250(bytes);
}

// Missing and NotOpened get texts telling the user to enter the password again. Refused and System
// fall through to a general text that carries the key store's own message.
[[noreturn]] void ThrowKeyStoreError(const EKeyStoreError& e, const KeyStore& keys) {
    switch (e.Fault()) {
        case KeyStoreFault::Missing:
            throw EPasswordError(
                (QStringLiteral("The stored password is not readable: it was protected by another "
                                "user or on another computer (there is no key file %1).")
                     .arg(keys.KeyFile()) +
                 kEnterAgain)
                    .toStdString());
        case KeyStoreFault::NotOpened:
            throw EPasswordError(
                (QStringLiteral("The stored password is not readable: it was protected by another "
                                "user or on another computer, or it has been altered.") +
                 kEnterAgain)
                    .toStdString());
        case KeyStoreFault::Refused:
        case KeyStoreFault::System:
            break;
    }
    throw EPasswordError((QStringLiteral("The password cannot be protected or read. ") +
                          QString::fromStdString(e.what()))
                             .toStdString());
}

}  // namespace

bool IsProtectedPassword(const QString& stored) { return stored.startsWith(kMarker); }

QString Zakoduj(const QString& password) { return Zakoduj(password, KeyStore()); }

QString Zakoduj(const QString& password, const KeyStore& keys) {
    // An empty password is returned empty without touching the key store, so no key file is
    // created for it.
    if (password.isEmpty()) return QString();
    QByteArray plain = password.toUtf8();
    QByteArray sealed;
    try {
        sealed = keys.Seal(plain);
    } catch (const EKeyStoreError& e) {
        // Wipes the plaintext before rethrowing as well, so a failed seal leaves no copy in the
        // buffer.
        plain.fill('\0');
        ThrowKeyStoreError(e, keys);
    }
    plain.fill('\0');
    return kMarker + QString::fromLatin1(sealed.toBase64());
}

QString Dekoduj(const QString& stored) {
    if (stored.isEmpty()) return QString();
    // The empty check comes before a KeyStore is built, so reading an unset password never touches
    // the key store.
    return Dekoduj(stored, KeyStore());
}

QString Dekoduj(const QString& stored, const KeyStore& keys) {
    if (stored.isEmpty()) return QString();

    if (IsProtectedPassword(stored)) {
        // A character outside Latin-1 turns into "?", which base64 refuses.
        const QByteArray text = stored.mid(kMarker.size()).toLatin1();
        const auto decoded =
            QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        // An empty remainder after the marker decodes without a base64 error, so it is refused
        // separately as damaged.
        if (!decoded || text.isEmpty())
            throw EPasswordError((QStringLiteral("The stored password is not readable: its "
                                                 "protected form is damaged.") +
                                  kEnterAgain)
                                     .toStdString());
        QByteArray plain;
        try {
            plain = keys.Open(*decoded);
        } catch (const EKeyStoreError& e) {
            ThrowKeyStoreError(e, keys);
        }
        QString password = QString::fromUtf8(plain);
        plain.fill('\0');
        return password;
    }

    // Every character is checked before DecodeLegacy runs, which HexValue relies on.
    for (const QChar c : stored)
        if (!IsHexDigit(c))
            throw EPasswordError((QStringLiteral("The stored password is in neither the protected "
                                                 "nor the legacy hex form.") +
                                  kEnterAgain)
                                     .toStdString());
    return DecodeLegacy(stored);
}

}  // namespace rozsyl
