/*
 * Checks the built-in Czech text table through BuiltInString, BuiltInStringCount and
 * BuiltInStringKey. kRows pins the first keys to their exact texts. The later key lists only name
 * the keys of each added group. TableHoldsExactlyTheListedKeys compares the table's count and key
 * set with all those lists together, so adding or removing a table entry without updating this
 * file makes that test fail. Lookups are by exact key, so any other spelling gives an empty text.
 */
#include "i18n/strings.h"

#include <gtest/gtest.h>

#include <QSet>
#include <iterator>

namespace rozsyl {
namespace {

// A key and the exact text the table must return for it, both as UTF-16 literals.
struct StringRow {
    const char16_t* key;
    const char16_t* text;
};

// Every built-in text, character for character. Line breaks are LF then CR.
constexpr StringRow kRows[] = {
    {u"WarningTitle", u"Varování"},
    {u"NoSetupFound",
     u"Nebylo nalezeno nastavení!\n\rChcete nyní Nastavení otevřít?\n\r\n\r(Pozn.: Zvolíte-li "
     u"Ne, použije se standardní nastavení.)"},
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
    // Messages that were English outside the table, the update source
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
    // Files, the list and the add-address dialog.
    {u"SettingsSaveFailed", u"Nastavení se nepodařilo uložit:\n\r%s"},
    {u"LoadingErrorEmptyLine", u"Soubor %s se nepodařilo načíst: řádek %d je prázdný."},
    {u"SavedInEncoding", u"Soubor %s uložen v kódování %s (dříve %s)."},
    {u"InputAddressRefused",
     u"Adresa nesmí obsahovat středník (;), konec řádku ani znak Ctrl+Z: soubor s adresami by ji "
     u"nedokázal uložit."},
    {u"InputNameRefused",
     u"Jméno nesmí obsahovat konec řádku ani znak Ctrl+Z: soubor s adresami by ho nedokázal "
     u"uložit."},
};

class BuiltInTextTest : public testing::TestWithParam<StringRow> {};

// The text is compared in full, so a changed character or line-break order fails the key's case.
TEST_P(BuiltInTextTest, KeyGivesItsExactText) {
    const StringRow row = GetParam();
    EXPECT_EQ(BuiltInString(QStringView(row.key)), QStringView(row.text).toString());
}

// Cases are named after their keys, so keys in kRows must be unique and usable as test names.
INSTANTIATE_TEST_SUITE_P(AllKeys, BuiltInTextTest, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<StringRow>& p) {
                             return QStringView(p.param.key).toString().toStdString();
                         });

// Texts of the import and export of addresses, added after the first 37.
constexpr const char16_t* kImportKeys[] = {
    u"ImportMenu",          u"ExportMenu",        u"ImportFilter",
    u"ExportFilter",        u"ImportTitle",       u"ImportFormatCsv",
    u"ImportFormatVCard",   u"ImportHeader",      u"ImportAddressColumn",
    u"ImportNameColumns",   u"ImportNoColumn",    u"ImportColumn",
    u"ImportAdd",           u"ImportReplace",     u"ImportBtn",
    u"ImportCloseBtn",      u"ImportForecast",    u"ImportDone",
    u"ImportTooLarge",      u"ImportNul",         u"ImportNotCsv",
    u"ImportUnclosedQuote", u"ImportNoAddresses", u"ImportColumnNoAddresses",
    u"ExportWriteError"};

// Texts of the message writing, added after the import.
constexpr const char16_t* kMessageKeys[] = {u"AddressNotMailbox", u"UnsubscribeNotUrl",
                                            u"UnsubscribeTooLong"};

// Texts of a send's outcomes in the window.
constexpr const char16_t* kOutcomeKeys[] = {
    u"CheckUnsentMenu",  u"CheckUnknownToo", u"OutcomeSent",  u"OutcomeRefused",
    u"OutcomeNotTried",  u"OutcomeUnknown",  u"SendEndedAll", u"SendEndedCounts",
    u"SendEndedUnknown", u"SendStopped",     u"StopBtn",      u"Stopping",
    u"SendingRate"};
// Texts of the SMTP delivery's size and password warnings.
constexpr const char16_t* kSmtpKeys[] = {u"SMTPMessageTooLarge", u"PasswordInClear",
                                         u"PasswordInClearStartTls"};
// The send journal and resume.
constexpr const char16_t* kJournalKeys[] = {u"ResumeTitle", u"ResumeQuestion", u"ResumeUnknown",
                                            u"JournalError"};

// Texts of the preview and the check of addresses before a send.
constexpr const char16_t* kPreviewKeys[] = {u"PreviewMenu",          u"PreviewTitle",
                                            u"PreviewTabMessage",    u"PreviewTabSource",
                                            u"PreviewRecipient",     u"PreviewMethodSmtp",
                                            u"PreviewMethodMapi",    u"PreviewAttachments",
                                            u"PreviewNoAttachments", u"PreviewAttachmentsAsked",
                                            u"PreviewAttachment",    u"PreviewNoRecipient",
                                            u"PreviewWindowMethod",  u"PreviewClose",
                                            u"PreflightTitle",       u"PreflightQuestion",
                                            u"PreflightUncheck",     u"PreflightSendAll",
                                            u"PreflightCancel",      u"PreflightLine",
                                            u"PreflightMore",        u"PreflightEmpty",
                                            u"PreflightBlank",       u"PreflightControl",
                                            u"PreflightNoAt",        u"PreflightNotMailbox",
                                            u"PreflightDuplicate"};

// The confirmation before a send from the Send button.
constexpr const char16_t* kConfirmKeys[] = {u"ConfirmTitle", u"ConfirmSend", u"ConfirmMethodOknem",
                                            u"ConfirmMethodMapi", u"ConfirmDontAsk"};

TEST(BuiltInStrings, ImportKeysHaveCzechTexts) {
    // Only the import group is checked for a non-empty text; the other groups are checked for
    // presence alone, in the next test.
    for (const char16_t* key : kImportKeys)
        EXPECT_FALSE(BuiltInString(QStringView(key)).isEmpty())
            << QStringView(key).toString().toStdString();
}

// The two checks cover each other: the set comparison finds a wrong or absent key, and the count
// finds a key that the table holds twice, which a set would merge away.
TEST(BuiltInStrings, TableHoldsExactlyTheListedKeys) {
    ASSERT_EQ(
        BuiltInStringCount(),
        static_cast<int>(std::size(kRows) + std::size(kImportKeys) + std::size(kMessageKeys) +
                         std::size(kOutcomeKeys) + std::size(kSmtpKeys) + std::size(kJournalKeys) +
                         std::size(kPreviewKeys) + std::size(kConfirmKeys)));
    QSet<QString> expected;
    for (const StringRow& row : kRows) expected.insert(QStringView(row.key).toString());
    for (const char16_t* key : kImportKeys) expected.insert(QStringView(key).toString());
    for (const char16_t* key : kMessageKeys) expected.insert(QStringView(key).toString());
    for (const char16_t* key : kOutcomeKeys) expected.insert(QStringView(key).toString());
    for (const char16_t* key : kSmtpKeys) expected.insert(QStringView(key).toString());
    for (const char16_t* key : kJournalKeys) expected.insert(QStringView(key).toString());
    for (const char16_t* key : kPreviewKeys) expected.insert(QStringView(key).toString());
    for (const char16_t* key : kConfirmKeys) expected.insert(QStringView(key).toString());
    QSet<QString> actual;
    // The set is built from index 0 up to the count, so every index in that range must yield a
    // key.
    for (int i = 0; i < BuiltInStringCount(); ++i) actual.insert(BuiltInStringKey(i).toString());
    EXPECT_EQ(actual, expected);
}

// 118 characters, and three LF-then-CR pairs that are the only LF and CR characters in the text.
TEST(BuiltInStrings, NoSetupFoundIs118CharactersWithThreeLfCrBreaks) {
    const QString text = BuiltInString(u"NoSetupFound");
    EXPECT_EQ(text.size(), 118);
    EXPECT_EQ(text.count(u"\n\r"), 3);
    EXPECT_EQ(text.count(u'\n'), 3);
    EXPECT_EQ(text.count(u'\r'), 3);
    // The double break "\n\r\n\r" holds "\r\n" in its middle, so only the four-character
    // "\r\n\r\n" shows that the pairs were written CR then LF.
    EXPECT_FALSE(text.contains(u"\r\n\r\n")) << "breaks must be LF then CR";
}

TEST(BuiltInStrings, MailToCharErrorKeepsItsCharacterReferences) {
    // The table keeps "&gt;" and "&lt;" as literal characters; its texts are not decoded as XML.
    EXPECT_TRUE(BuiltInString(u"MailToCharError").endsWith(u"&gt;&gt;\"&lt;&lt;."));
}

struct MissRow {
    const char* name;
    const char16_t* key;
};

class BuiltInMissTest : public testing::TestWithParam<MissRow> {};

TEST_P(BuiltInMissTest, GivesEmptyText) {
    EXPECT_TRUE(BuiltInString(QStringView(GetParam().key)).isEmpty());
}

// Lookup is an exact match: another letter case, an empty key, a trailing blank, or a key that
// only window controls use all give an empty text.
INSTANTIATE_TEST_SUITE_P(Misses, BuiltInMissTest,
                         testing::Values(MissRow{"lower_case_key", u"errortitle"},
                                         MissRow{"upper_case_key", u"ERRORTITLE"},
                                         MissRow{"window_key_has_no_text", u"Body"},
                                         MissRow{"empty_key", u""},
                                         MissRow{"key_with_trailing_blank", u"ErrorTitle "}),
                         [](const testing::TestParamInfo<MissRow>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
}  // namespace rozsyl
