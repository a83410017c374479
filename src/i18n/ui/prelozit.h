// Form translation: pushes the texts of the loaded language file into the
// main window and the settings dialog, and the "Překlad..." menu command
// that loads a language file. Controls are found by their objectName.
#pragma once

#include <QString>
#include <QStringView>
#include <functional>
#include <span>

class QWidget;

namespace rozsyl {

class MainUi;
class TPreklad;

// One row of a translation table: the key looked up and the objectName of
// the control that gets the text. Page names of a tab control address the
// page's tab; a menu's name addresses its title.
struct TranslationItem {
    QStringView key;
    QStringView objectName;
    // The text goes to the label that names the control, not the control.
    bool labelOf = false;
};

// The rows that Preloz applies to the main window (section MainApp) and
// PrelozNastaveni to the settings dialog (section Setup), in order.
std::span<const TranslationItem> MainWindowTranslations();
std::span<const TranslationItem> SettingsTranslations();

// The property of a message field (subject, body) holding the default text
// it was given; while the field still shows it, a language file replaces it.
inline constexpr const char* kDefaultTextProperty = "rozsylDefaultText";

// Applies section MainApp to the main window: every row in order, the text
// assigned whatever it is (a key the file lacks leaves an empty caption).
// The subject and the body (fields with kDefaultTextProperty) take the
// file's texts only while they hold their default texts; a typed text stays,
// and so does the signature block. Then runs `refreshCaption`, which
// rebuilds the window's caption from the new texts. Does nothing when no
// language file is loaded or no window is given.
void Preloz(const TPreklad& preklad, QWidget* mainWindow,
            const std::function<void()>& refreshCaption = {});

// Applies section Setup to the settings dialog. Does nothing when no
// language file is loaded or no dialog is given. The dialog calls it first
// thing when it is created. A text that does not fit its values
// (EFormatError) is shown as well as it can be and then thrown.
void PrelozNastaveni(const TPreklad& preklad, QWidget* settingsDialog);

// The folder of the language files that ship with the program: "lang" beside
// the executable (the build tree), then share/rozsyl/lang of the
// installation, then rozsyl/lang in the data folders of XDG_DATA_DIRS. Empty
// when none exists.
QString LanguageFolder();

// The menu command "Překlad...": asks for a language file with an open
// dialog (filter "XML (*.xml)|*.xml", starting in LanguageFolder()); nothing
// happens when the user cancels. The chosen file becomes the language file;
// the main window is translated (Preloz with `refreshCaption`) and the file's
// sample text is shown in an information box whose caption comes from the
// new file. A file that cannot be used is reported in an error box and the
// texts in use stay as they were. Nothing is written to the configuration
// file: the main window stores preklad.FileName() when it closes.
// Returns true when a language file was loaded.
bool LoadLanguageFile(TPreklad& preklad, MainUi& ui, QWidget* mainWindow,
                      const std::function<void()>& refreshCaption = {});

}  // namespace rozsyl
