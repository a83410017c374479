/*
 * Keeps Qt's own qtbase catalogue in step with the language of the loaded language file. At most
 * one QTranslator is installed, held in a function-local static, and each UseQtTranslation call
 * replaces it.
 */
#include "i18n/ui/qttranslation.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "i18n/preklad.h"

namespace rozsyl {

namespace {

std::unique_ptr<QTranslator>& Installed() {
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

QString LanguageFileLanguage(const TPreklad& preklad) {
    if (preklad.FileName().isEmpty() || !preklad.Root()) return {};
    // A non-blank "lang" attribute wins after trimming: lang=" de " gives "de".
    const QString lang = preklad.Root()->Attribute(u"lang").value_or(QString()).trimmed();
    if (!lang.isEmpty()) return lang;
    // Otherwise only a file named en.xml, in any letter case, counts as English.
    if (QFileInfo(preklad.FileName()).fileName().compare(u"en.xml", Qt::CaseInsensitive) == 0)
        return QStringLiteral("en");
    return {};
}

bool UseQtTranslation(const QLocale& locale) {
    std::unique_ptr<QTranslator>& installed = Installed();
    if (installed) {
        // The old catalogue is removed first, so a failed load below leaves Qt's untranslated
        // texts.
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // Qt's source texts are English; C and English need no catalogue.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

bool UseQtTranslationFor(const TPreklad& preklad) {
    const QString lang = LanguageFileLanguage(preklad);
    // With no language found, the system locale is used.
    return UseQtTranslation(lang.isEmpty() ? QLocale::system() : QLocale(lang));
}

}  // namespace rozsyl
