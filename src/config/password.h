// The stored form of the SMTP/POP3 password (section smtp, key passwd).
//
// Zakoduj seals the password under the user's key (platform/keystore.h) and
// writes it as printable text: the marker "~1:" and the base64 of nonce and
// cipher text. The marker starts with a character that is no hex digit, so the
// legacy form stays recognisable: the password's Windows-1250 bytes as pairs of
// hex digits ("abc" is 616263), which Dekoduj still reads.
#pragma once

#include <QString>
#include <stdexcept>

namespace rozsyl {

class KeyStore;

// A stored password that cannot be read, or a password that cannot be sealed.
// The message never holds the password.
class EPasswordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The protected stored form of `password`; an empty password stays empty.
// Creates the key file when there is none yet. Throws EPasswordError.
QString Zakoduj(const QString& password);
QString Zakoduj(const QString& password, const KeyStore& keys);

// The password of a stored value in either form; an empty value is an empty
// password. Throws EPasswordError when the value is in neither form, or is
// protected but cannot be opened with this user's key.
QString Dekoduj(const QString& stored);
QString Dekoduj(const QString& stored, const KeyStore& keys);

// True when `stored` is in the protected form (it may still fail to open).
bool IsProtectedPassword(const QString& stored);

}  // namespace rozsyl
