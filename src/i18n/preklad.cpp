#include "i18n/preklad.h"

#include <QFileInfo>

#include "i18n/languagefile.h"
#include "i18n/strings.h"

namespace rozsyl {

const LangElement* LangElement::Child(QStringView childName) const {
    for (const LangElement& child : children) {
        if (child.name.compare(childName, Qt::CaseInsensitive) == 0) return &child;
    }
    return nullptr;
}

std::optional<QString> LangElement::Attribute(QStringView attributeName) const {
    for (const auto& [attrName, value] : attributes) {
        if (attrName.compare(attributeName, Qt::CaseInsensitive) == 0) return value;
    }
    return std::nullopt;
}

TPreklad::TPreklad(const QString& languageFile) {
    try {
        SetTransFileName(languageFile);
    } catch (const ELanguageFileError& e) {
        loadError_ = e.Message();
    }
}

QString TPreklad::LangString(const QString& key, const QString& section) const {
    // Until a document has been read for the language file (or when reading
    // it failed), the built-in texts answer, so the program stays usable.
    if (fileName_.isEmpty() || !root_) return BuiltInString(key);
    // A loaded language file answers alone: a key it lacks is an empty text.
    const LangElement* sectionElement = root_->Child(section);
    if (!sectionElement) return {};
    const LangElement* keyElement = sectionElement->Child(key);
    if (!keyElement) return {};
    return keyElement->Attribute(u"value").value_or(QString());
}

QString TPreklad::FileName() const { return fileName_; }

void TPreklad::SetTransFileName(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        fileName_.clear();
        return;
    }
    // Read into a document of its own first, so that a file that fails
    // leaves the engine as it was.
    LangElement root = ReadLanguageFile(fileName);
    const QString app = root.Attribute(u"app").value_or(QString());
    if (app != u"Rozsyl") {
        throw ELanguageFileError(
            fileName, app.isEmpty()
                          ? QStringLiteral("it is not a language file of Rozsyl (its root element "
                                           "has no attribute \"app\").")
                          : QStringLiteral("it is not a language file of Rozsyl (it is meant "
                                           "for \"%1\").")
                                .arg(app));
    }
    root_ = std::move(root);
    fileName_ = fileName;
}

void TPreklad::SetDocument(const QString& fileName, LangElement root) {
    root_ = std::move(root);
    fileName_ = fileName;
}

const LangElement* TPreklad::Root() const { return root_ ? &*root_ : nullptr; }

QString TPreklad::WhatApp() const {
    if (fileName_.isEmpty() || !root_) return {};
    return root_->Attribute(u"app").value_or(QString());
}

QString TPreklad::SampleText() const {
    if (WhatApp() != u"Rozsyl") return {};
    return root_->Attribute(u"text").value_or(QString());
}

}  // namespace rozsyl
