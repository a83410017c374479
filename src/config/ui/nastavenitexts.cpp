/*
 * Holds the built-in Czech texts of the settings dialog's extra controls as a fixed table of key
 * and text pairs, and looks them up by key. NastaveniSetupTexts hands out the whole table in its
 * declared order, and OwnSetupText searches it and copies one text into a QString. The views point
 * at string literals of static storage, so the span and its entries stay valid for the program's
 * life.
 */
#include "config/ui/nastavenitexts.h"

#include <array>

namespace rozsyl {

namespace {

// The size must match the entry count of 25. Fewer initializers would leave trailing entries with
// empty views, and more would fail to compile.
constexpr std::array<SetupText, 25> kTexts{{
    {u"SendmailCommand", u"Odesílací program:"},
    {u"ComposeCommand", u"Program pro okno zprávy:"},
    {u"SMTPSecurity", u"Zabezpečení SMTP:"},
    {u"POP3Security", u"Zabezpečení POP3:"},
    {u"SecurityNone", u"Žádné"},
    {u"SecurityTLS", u"TLS od začátku"},
    {u"Timeout", u"Časový limit (s):"},
    {u"MapiTimeout", u"Časový limit programu (s):"},
    {u"PortRange", u"rozsah 0–9999"},
    {u"SettingsNotSaved", u"Některá nastavení se nepodařilo uložit:"},
    // Login kind, password command, password in the clear
    {u"LoginKind", u"Přihlásit se:"},
    {u"LoginPassword", u"Heslem"},
    {u"LoginOAuth2", u"Přístupovým tokenem OAuth 2.0"},
    {u"SecretCommand", u"Příkaz pro heslo/token:"},
    {u"PasswordInClearNote", u"Zabezpečení je vypnuté: heslo půjde po síti čitelně."},
    // Connections
    {u"Connections", u"Spojení najednou:"},
    // Sender name, recipient names, unsubscribe
    {u"SenderName", u"Jméno odesílatele:"},
    {u"NameInTo", u"Do pole „Komu“ psát i jméno příjemce ze seznamu"},
    {u"Unsubscribe", u"Adresa pro odhlášení:"},
    {u"SenderNotAddress",
     u"Odesílatel musí být jedna holá e-mailová adresa, například jana@firma.example, bez jména a "
     u"bez „<“ „>“. Jméno patří do pole „Jméno odesílatele“."},
    {u"UnsubscribeNotAddress",
     u"Adresa pro odhlášení musí začínat „mailto:“ nebo „https:“, například "
     u"https://firma.example/odhlasit?e=%email%."},
    // Past refused recipients, messages per connection and per minute
    {u"GoOnPastRefused", u"Odmítnutého příjemce přeskočit a pokračovat dalšími"},
    {u"MessagesPerConnection", u"Zpráv na jedno spojení:"},
    {u"MessagesPerMinute", u"Zpráv za minutu:"},
    {u"NoLimit", u"bez omezení"},
}};

}  // namespace

std::span<const SetupText> NastaveniSetupTexts() { return kTexts; }

// Linear scan in table order, so with a duplicated key the first entry wins. An unknown key
// returns a null QString, which callers such as TranslateLoginControls' fallback see as empty.
QString OwnSetupText(QStringView key) {
    for (const SetupText& text : kTexts)
        if (text.key == key) return text.czech.toString();
    return QString();
}

}  // namespace rozsyl
