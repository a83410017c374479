#include "i18n/strings.h"

#include <array>

namespace rozsyl {

namespace {

struct Entry {
    const char16_t* key;
    const char16_t* text;
};

// Text 14 shows its character references literally: the box displays
// "&gt;&gt;" and "&lt;&lt;" around the quote, not angle brackets.
constexpr std::array<Entry, 42> kTable = {{
    {u"WarningTitle", u"Varování"},
    {u"NoSetupFound",
     u"Nebylo nalezeno nastavení!\n\rChcete nyní Nastavení otevřít?\n\r\n\r"
     u"(Pozn.: Zvolíte-li Ne, použije se standardní nastavení.)"},
    {u"ErrorTitle", u"Chyba"},
    {u"InfoTitle", u"Info"},
    {u"ClosingFile", u"Soubor:\n\r%s\n\rbyl změněn, ale ne uložen. Chcete jej uložit?"},
    {u"ClosingFileTitle", u"Zavření souboru?"},
    {u"InitialName", u"bez názvu"},
    {u"RecordsTitle", u"[Aktuální počet záznamů: %d v %s]"},
    {u"LastUsedNotFound", u"Posledně použitý soubor: %s neexistuje."},
    {u"LoadingError", u"Soubor %s se nepodařilo načíst"},
    {u"FileNotFound", u"Soubor %s neexistuje."},
    {u"HelpFilePath", u"rozsyl.chm"},
    {u"Sending", u"Posílám..."},
    {u"MailToCharError", u"Při tomto způsobu odesílání nelze použít znak &gt;&gt;\"&lt;&lt;."},
    {u"MailToSendError", u"Nastala chyba během odesílání e-mailu pomocí funkce \"Otevření okna\"."},
    {u"MapiSendError",
     u"Nastala chyba během odesílání e-mailu pomocí funkce \"Rovnou do prog. - MAPI\"."},
    {u"SMTPSendError", u"Nastala chyba během odesílání e-mailu pomocí funkce \"SMTP\"."},
    {u"NoRecipients", u"V adresáři není žádný příjemce."},
    {u"SearchingNewVer", u"Hledám novou verzi..."},
    {u"LongMessage", u"Zpráva posílaná touto metodou nesmí být delší jak 2048 znaků (se vším)."},
    {u"NextWindowPack", u"Mohu pokračovat v další várce oken?"},
    {u"NextWindowPackTitle", u"Okna?"},
    {u"POP3ConnectionError", u"Nelze se spojit se serverem POP3."},
    {u"SMTPConnectionError", u"Nelze se spojit se serverem SMTP."},
    {u"InputAddress", u"Adresa"},
    {u"InputName", u"Jméno"},
    {u"InputBtnOK", u"OK"},
    {u"InputBtnCancel", u"Storno"},
    {u"MapiPresent", u"Rozhraní MAPI je přítomno (verze %s)."},
    {u"MapiNotPresent", u"Rozhraní MAPI není přítomno."},
    {u"DefaultClient", u"Implicitní klient: %s"},
    {u"Profile", u"Profil: %s"},
    {u"NewVerOn", u"Na Internetu je k dispozici nová verze programu Rozsyl!"},
    {u"WhatsNew", u"Co je v Rozsylu nového?"},
    {u"NewVerTitle", u"Nová verze"},
    {u"VersionCheckError", u"Nepodařilo se zjistit informace na Internetu."},
    {u"UsingActualVer", u"Používáte aktuální (%s) verzi."},
    // Files, the list and the add-address dialog
    {u"SettingsWriteError", u"Nastavení se nepodařilo uložit:\n\r%s"},
    {u"LoadingErrorEmptyLine", u"Soubor %s se nepodařilo načíst: řádek %d je prázdný."},
    {u"SavedInEncoding", u"Soubor %s uložen v kódování %s (dříve %s)."},
    {u"InputAddressRefused",
     u"Adresa nesmí obsahovat středník (;), konec řádku ani znak Ctrl+Z: soubor s adresami by ji "
     u"nedokázal uložit."},
    {u"InputNameRefused",
     u"Jméno nesmí obsahovat konec řádku ani znak Ctrl+Z: soubor s adresami by ho nedokázal "
     u"uložit."},
}};

}  // namespace

QString BuiltInString(QStringView key) {
    for (const Entry& e : kTable) {
        if (QStringView(e.key) == key) return QStringView(e.text).toString();
    }
    return {};
}

int BuiltInStringCount() { return static_cast<int>(kTable.size()); }

QStringView BuiltInStringKey(int i) { return QStringView(kTable[static_cast<std::size_t>(i)].key); }

}  // namespace rozsyl
