/*
 * Holds the program's built-in Czech texts as a compile-time array of key and text pairs, private
 * to this translation unit, and exposes it through three functions. BuiltInString searches the
 * array front to back and copies the text of the first matching key into a new QString.
 * BuiltInStringCount and BuiltInStringKey let callers walk every key by index, for instance to
 * compare a language file's keys against the table. The array is constexpr and never changes, so
 * there is no shared mutable state and no required call order: the functions work at any time,
 * even before any language file has been read. The comment lines inside the array only group
 * entries by topic and have no effect on lookups.
 */
#include "i18n/strings.h"

#include <iterator>

namespace rozsyl {

namespace {

// One row of the table: two pointers to null-terminated UTF-16 string literals. An entry owns
// nothing, both texts live for the whole run, and being a plain aggregate of pointers it lets
// kTable be constexpr and constant-initialised.
struct Entry {
    // The lookup key, compared unit by unit against the requested key; it is also what
    // BuiltInStringKey hands out.
    const char16_t* key;
    // The Czech text, returned exactly as written: placeholders such as %s and %d stay unfilled
    // here, and filling them in order is left to whoever uses the text.
    const char16_t* text;
};

// Text 14 shows its character references literally: the box displays
// "&gt;&gt;" and "&lt;&lt;" around the quote, not angle brackets.
constexpr Entry kTable[] = {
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
    {u"MapiPresent", u"Odesílací program nalezen: %s."},
    {u"MapiNotPresent", u"Odesílací program nebyl nalezen."},
    {u"DefaultClient", u"Výchozí poštovní klient: %s"},
    {u"Profile", u"Odesílá se jako: %s"},
    {u"NewVerOn", u"Na Internetu je k dispozici nová verze programu Rozsyl!"},
    {u"WhatsNew", u"Co je v Rozsylu nového?"},
    {u"NewVerTitle", u"Nová verze"},
    {u"VersionCheckError", u"Nepodařilo se zjistit informace na Internetu."},
    {u"UsingActualVer", u"Používáte aktuální (%s) verzi."},
    // Update source, file and program errors, filled texts, settings report
    {u"NoUpdateSource", u"Tato sestava programu nemá zdroj informací o nových verzích."},
    {u"AddressRefused", u"Adresa \"%s\" obsahuje konec řádku nebo jiný řídicí znak."},
    {u"ListAddressRefused",
     u"Adresu \"%s\" nelze uložit do souboru adresáře: obsahuje \";\", konec řádku nebo Ctrl+Z."},
    {u"ListNameRefused",
     u"Jméno u adresy \"%s\" nelze uložit do souboru adresáře: obsahuje konec řádku nebo Ctrl+Z."},
    {u"FileWriteError", u"Soubor %s se nepodařilo uložit: %s"},
    {u"SettingsWriteError", u"Soubor nastavení %s nelze zapsat: %s"},
    {u"SettingsUnreadable", u"Soubor nastavení %s nelze zapsat, protože jej nelze přečíst: %s"},
    {u"SettingsFolderError", u"Soubor nastavení %s nelze zapsat: složku %s nelze vytvořit."},
    {u"SettingsLineBreak", u"Do souboru nastavení %s nelze uložit [%s] %s: obsahuje konec řádku."},
    {u"SettingsBadName",
     u"Do souboru nastavení %s nelze uložit [%s] %s: takový název oddílu nebo klíče není možný."},
    {u"SubmissionNoCommand", u"Není nastaven žádný odesílací program."},
    {u"ProgramNotStarted", u"Program %s nelze spustit: %s."},
    {u"ProgramExitStatus", u"Program %s skončil se stavem %s."},
    {u"ProgramSignal", u"Program %s byl ukončen signálem."},
    {u"ProgramTimeout", u"Program %s neskončil do %s sekund, a proto byl zastaven."},
    {u"SubmissionCancelled",
     u"Poštovní program zprávu nepřevzal (zrušeno); další zprávy už předány nebyly."},
    {u"AttachmentUnreadable", u"Příloha %s neexistuje nebo ji nelze přečíst."},
    {u"AddressStartsWithDash",
     u"Adresa \"%s\" začíná znakem \"-\", který by poštovní program vzal za volbu."},
    {u"FormatMismatch",
     u"Text \"%s\" nelze vyplnit: jeho zástupné znaky neodpovídají údajům, které má ukázat."},
    // Files, the list and the add-address dialog
    {u"SettingsSaveFailed", u"Nastavení se nepodařilo uložit:\n\r%s"},
    {u"LoadingErrorEmptyLine", u"Soubor %s se nepodařilo načíst: řádek %d je prázdný."},
    {u"SavedInEncoding", u"Soubor %s uložen v kódování %s (dříve %s)."},
    {u"InputAddressRefused",
     u"Adresa nesmí obsahovat středník (;), konec řádku ani znak Ctrl+Z: soubor s adresami by ji "
     u"nedokázal uložit."},
    {u"InputNameRefused",
     u"Jméno nesmí obsahovat konec řádku ani znak Ctrl+Z: soubor s adresami by ho nedokázal "
     u"uložit."},
    // Import and export of addresses
    {u"ImportMenu", u"Importovat adresy..."},
    {u"ExportMenu", u"Exportovat do CSV..."},
    {u"ImportFilter",
     u"Adresy (*.csv *.txt *.vcf)|*.csv *.txt *.vcf|CSV (*.csv *.txt)|*.csv *.txt|"
     u"vCard (*.vcf)|*.vcf|Všechny soubory (*.*)|*.*"},
    {u"ExportFilter", u"CSV (*.csv)|*.csv|Všechny soubory (*.*)|*.*"},
    {u"ImportTitle", u"Import adres"},
    {u"ImportFormatCsv", u"CSV, oddělovač %s, kódování %s"},
    {u"ImportFormatVCard", u"vCard, kódování %s"},
    {u"ImportHeader", u"První řádek je záhlaví"},
    {u"ImportAddressColumn", u"Sloupec s adresou:"},
    {u"ImportNameColumns", u"Sloupce se jménem:"},
    {u"ImportNoColumn", u"(žádný)"},
    {u"ImportColumn", u"Sloupec %d"},
    {u"ImportAdd", u"Přidat k seznamu"},
    {u"ImportReplace", u"Nahradit seznam"},
    {u"ImportBtn", u"Importovat"},
    {u"ImportCloseBtn", u"Zavřít"},
    {u"ImportForecast",
     u"Přidá se: %d. Přeskočí se: %d (už v seznamu: %d, dvakrát v souboru: %d, bez „@“: %d)."},
    {u"ImportDone",
     u"Přidáno: %d. Přeskočeno: %d (už v seznamu: %d, dvakrát v souboru: %d, bez „@“: %d)."},
    {u"ImportTooLarge", u"Soubor %s je na import příliš velký (nejvýše %d MB)."},
    {u"ImportNul", u"Soubor %s obsahuje znak NUL (řádek %d), není to CSV ani vCard."},
    {u"ImportNotCsv",
     u"Soubor %s není CSV ani vCard. Tabulku nejdříve uložte jako CSV (text oddělený čárkami)."},
    {u"ImportUnclosedQuote",
     u"Soubor %s není platné CSV: uvozovky otevřené na řádku %d nejsou nikde uzavřeny."},
    {u"ImportNoAddresses", u"V souboru %s není žádná e-mailová adresa."},
    {u"ImportColumnNoAddresses", u"Ve sloupci „%s“ není žádná e-mailová adresa."},
    {u"ExportWriteError", u"Soubor %s se nepodařilo uložit: %s"},
    // Messages
    {u"AddressNotMailbox",
     u"Adresa „%s“ není jedna e-mailová adresa: obsahuje „<“, „>“ nebo mezeru, nebo je delší "
     u"než 254 znaků."},
    // Outcomes of a send
    {u"CheckUnsentMenu", u"Zaškrtnout neodeslané"},
    {u"CheckUnknownToo",
     u"U %d příjemců se spojení přerušilo po odeslání zprávy, takže ji možná dostali. "
     u"Zaškrtnout i je?"},
    {u"OutcomeSent", u"Odesláno"},
    {u"OutcomeRefused", u"Odmítnuto"},
    {u"OutcomeNotTried", u"Neodesláno"},
    {u"OutcomeUnknown", u"Nejisté (spojení se přerušilo po odeslání zprávy)"},
    {u"SendEndedAll", u"Odesláno %d z %d zpráv"},
    {u"SendEndedCounts", u"Odesláno %d, odmítnuto %d, neodesláno %d z %d zpráv"},
    {u"SendEndedUnknown", u", nejisté %d"},
    {u"SendStopped", u"Zastaveno. "},
    {u"StopBtn", u"Zastavit"},
    {u"Stopping", u"Zastavuji po odeslání rozpracované zprávy..."},
    {u"SendingRate", u"Posílám... %s zpráv/s, zbývá %s"},
    // SMTP: message size, password in the clear
    {u"SMTPMessageTooLarge",
     u"Zpráva i s přílohami má %d bajtů, server SMTP přijme nejvýše %d bajtů. Nic nebylo "
     u"odesláno."},
    {u"PasswordInClear", u"Varování: zabezpečení je vypnuté, heslo půjde po síti čitelně."},
    {u"PasswordInClearStartTls",
     u"Varování: zabezpečení je vypnuté, heslo půjde po síti čitelně, přestože server SMTP "
     u"nabízí STARTTLS (zapněte ho v nastavení SMTP)."},
    // Message header fields
    {u"UnsubscribeNotUrl", u"Adresa pro odhlášení „%s“ nezačíná „mailto:“ ani „https:“."},
    {u"UnsubscribeTooLong", u"Adresa pro odhlášení je delší než %s znaků."},
    // Journal and resume
    {u"ResumeTitle", u"Pokračovat?"},
    {u"ResumeQuestion",
     u"Tato zpráva už byla odeslána %d z %d příjemců (%s). Poslat jen zbývajícím %d?"},
    {u"ResumeUnknown",
     u"U %d příjemců se spojení přerušilo po odeslání zprávy, dřív než server potvrdil její "
     u"přijetí, takže ji možná už mají: %s. Poslat ji i jim?"},
    {u"JournalError",
     u"Deník odeslání %s nelze zapsat: %s. Odesílání pokračuje, ale přerušené odesílání pak "
     u"nepůjde dokončit jen pro zbývající příjemce."},
    // Preview and the check of addresses before a send
    {u"PreviewMenu", u"Náhled zprávy"},
    {u"PreviewTitle", u"Náhled zprávy"},
    {u"PreviewTabMessage", u"Zpráva"},
    {u"PreviewTabSource", u"Zdroj"},
    {u"PreviewRecipient", u"Příjemce: %s (řádek %d)"},
    {u"PreviewMethodSmtp", u"Metoda: SMTP, server %s, port %d"},
    {u"PreviewMethodMapi", u"Metoda: poštovní program (%s)"},
    {u"PreviewAttachments", u"Přílohy:"},
    {u"PreviewNoAttachments", u"Přílohy: žádné"},
    {u"PreviewAttachmentsAsked",
     u"Přílohy: vyberou se až při odeslání (v nastavení je zapnuto přikládání souborů)."},
    {u"PreviewAttachment", u"%s (%s bajtů)"},
    {u"PreviewNoRecipient", u"V seznamu není žádný příjemce, pro kterého by šel náhled ukázat."},
    {u"PreviewWindowMethod",
     u"Metoda „Otevření okna“ předá předmět a text poštovnímu klientovi, který zprávu sestaví "
     u"sám. Náhled ukazuje zprávy metod „SMTP“ a „Rovnou do prog. - MAPI“."},
    {u"PreviewClose", u"Zavřít"},
    {u"PreflightTitle", u"Chybné adresy"},
    {u"PreflightQuestion",
     u"Tyto zaškrtnuté adresy nemohou fungovat (celkem %d):\n%s\n\nMám je před odesláním "
     u"odškrtnout?"},
    {u"PreflightUncheck", u"Odškrtnout a odeslat"},
    {u"PreflightSendAll", u"Odeslat všem"},
    {u"PreflightCancel", u"Neodesílat"},
    {u"PreflightLine", u"Řádek %s: „%s“: %s"},
    {u"PreflightMore", u"… a dalších %s"},
    {u"PreflightEmpty", u"prázdná adresa"},
    {u"PreflightBlank", u"mezera uvnitř adresy"},
    {u"PreflightControl", u"řídicí znak uvnitř adresy"},
    {u"PreflightNoAt", u"chybí „@“"},
    {u"PreflightNotMailbox", u"obsahuje „<“ nebo „>“, nebo je delší než 254 znaků"},
    {u"PreflightDuplicate", u"stejná adresa už je na řádku %s"},
    // Confirmation before a send from the Send button
    {u"ConfirmTitle", u"Odeslat?"},
    {u"ConfirmSend", u"Odeslat zprávu %d příjemcům (%s)?"},
    {u"ConfirmMethodOknem", u"Otevření okna"},
    {u"ConfirmMethodMapi", u"Rovnou do prog. - MAPI"},
    {u"ConfirmDontAsk", u"Příště se neptat"},
};

}  // namespace

// A linear search in table order, so the first entry with a matching key wins and a later
// duplicate key would never be returned. For example, the key "InfoTitle" passes WarningTitle,
// NoSetupFound and ErrorTitle, matches the fourth entry and gives "Info"; the key "errortitle"
// matches nothing and gives an empty string even though "ErrorTitle" exists.
QString BuiltInString(QStringView key) {
    // Walks the array directly with no index or sorting, so an entry can be added anywhere without
    // breaking lookups, though doing so shifts the indices that BuiltInStringKey reports.
    for (const Entry& e : kTable) {
        // The QStringView built from the char16_t pointer measures the literal up to its
        // terminator, and == compares the length and every UTF-16 unit, so no case folding or
        // trimming takes place. Only the matching text is copied into a new QString, so the result
        // does not point into the table.
        if (QStringView(e.key) == key) return QStringView(e.text).toString();
    }
    // No entry matched: the result is a default-constructed QString, for which isEmpty() is true,
    // and that is how a caller can tell the key is unknown.
    return {};
}

// std::size gives the array's element count at compile time; the valid indices for
// BuiltInStringKey run from 0 to this count minus one.
int BuiltInStringCount() { return static_cast<int>(std::size(kTable)); }

// There is no bounds check, so i must lie between 0 and BuiltInStringCount() - 1. The returned
// view points into the static literal and stays valid after the call; for example, i = 0 gives
// "WarningTitle".
QStringView BuiltInStringKey(int i) { return QStringView(kTable[i].key); }

}  // namespace rozsyl
