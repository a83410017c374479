// Qt's own texts (the buttons of message boxes, the file dialogs, context
// menus) in the language of the program's texts: Qt's translation catalogue
// qtbase_<language>.qm, from Qt's translations folder.
#pragma once

#include <QLocale>
#include <QString>

namespace rozsyl {

class TPreklad;

// The language of the loaded language file: its root attribute "lang" (such
// as "cs" or "en"), else English for a file named en.xml; empty without a
// language file or when the file does not say.
QString LanguageFileLanguage(const TPreklad& preklad);

// Makes Qt's texts follow `locale`: installs Qt's catalogue for its
// language, replacing the one installed before. English, or a language Qt
// has no catalogue for, leaves Qt's own English texts. Returns whether a
// catalogue is now installed.
bool UseQtTranslation(const QLocale& locale);

// Qt's texts for the language in use: the language file's language
// (LanguageFileLanguage), else the system locale's.
bool UseQtTranslationFor(const TPreklad& preklad);

}  // namespace rozsyl
