// The checks of the message fields the SMTP settings hold: the sender's
// address and the unsubscribe address. The settings dialog refuses what they
// refuse, and the deliveries check the settings file again, which may have
// been edited by hand.
#pragma once

#include <QString>

namespace rozsyl {

// True when `address` (blanks around it aside) is one bare e-mail address:
// "local@domain" with something on both sides of a single "@", no blank,
// "<", ">", "(", ")", ",", ";", double quote or control character, and at
// most 254 bytes in UTF-8. A name belongs in the sender name field.
bool IsBareAddress(const QString& address);

// True when `address` (blanks around it aside) starts with "mailto:" or
// "https:" (letter case aside) and has more after it.
bool IsUnsubscribeAddress(const QString& address);

}  // namespace rozsyl
