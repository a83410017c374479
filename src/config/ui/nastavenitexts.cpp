#include "config/ui/nastavenitexts.h"

#include <array>

namespace rozsyl {

namespace {

constexpr std::array<SetupText, 7> kTexts{{
    {u"SendmailCommand", u"Odesílací program:"},
    {u"ComposeCommand", u"Program pro okno zprávy:"},
    {u"SMTPSecurity", u"Zabezpečení SMTP:"},
    {u"POP3Security", u"Zabezpečení POP3:"},
    {u"SecurityNone", u"Žádné"},
    {u"SecurityTLS", u"TLS od začátku"},
    {u"Timeout", u"Časový limit (s):"},
}};

}  // namespace

std::span<const SetupText> NastaveniSetupTexts() { return kTexts; }

QString OwnSetupText(QStringView key) {
    for (const SetupText& text : kTexts)
        if (text.key == key) return text.czech.toString();
    return QString();
}

}  // namespace rozsyl
