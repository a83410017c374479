// The translation engine: answers every text lookup of the program, from the
// loaded language file while there is one, else from the built-in table.
#pragma once

#include <QString>
#include <QStringView>
#include <optional>
#include <utility>
#include <vector>

namespace rozsyl {

// One element of a language document: its name, its attributes in document
// order and its child elements. Names keep the letter case of the file;
// lookups ignore it.
struct LangElement {
    QString name;
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<LangElement> children;

    // The first child element named `childName` (letter case ignored), or null.
    const LangElement* Child(QStringView childName) const;
    // The value of the attribute `attributeName` (letter case ignored), or
    // nothing when the element has no such attribute.
    std::optional<QString> Attribute(QStringView attributeName) const;
};

class TPreklad {
public:
    // Creates the engine with an empty document, then SetTransFileName. It
    // does not throw: a language file that cannot be used leaves the built-in
    // texts answering and the name empty, and LoadError() says why.
    explicit TPreklad(const QString& languageFile = {});

    // The text for `key`. With a language file loaded the document alone
    // answers: root, then the child named `section`, then its child named
    // `key`, then that element's attribute "value" (names without regard to
    // letter case); empty when any of them is missing. Without one, the
    // built-in table answers by the exact key, whatever the section; so it
    // does while no document has been read for the language file.
    QString LangString(const QString& key, const QString& section) const;

    // The full path of the loaded language file; empty when none is loaded.
    QString FileName() const;

    // Makes `fileName` the language file. A name of no existing file clears
    // the language file, so the built-in texts answer; the document keeps its
    // content but is no longer consulted. An existing file is read (see
    // languagefile.h) and becomes the language file with its document.
    //
    // Throws ELanguageFileError when the file cannot be read, is not
    // well-formed XML, or is not a language file of this program (its root
    // attribute "app" is not exactly "Rozsyl"). The engine is then left as it
    // was before the call: the previous language file, or the built-in texts,
    // go on answering, so a wrong pick never leaves the program without texts.
    void SetTransFileName(const QString& fileName);

    // Why the file given to the constructor could not be used; empty when it
    // could, or when no existing file was named.
    QString LoadError() const { return loadError_; }

    // Makes `root` the language document, read from `fileName`, and that file
    // the language source. An empty name leaves the built-in table answering.
    void SetDocument(const QString& fileName, LangElement root);

    // The root element of the document, or null when there is none.
    const LangElement* Root() const;

    // The root's attribute "app"; empty when it is missing or no language file
    // is loaded.
    QString WhatApp() const;
    // The root's attribute "text" when WhatApp() is "Rozsyl"; otherwise empty.
    QString SampleText() const;

private:
    QString fileName_;
    std::optional<LangElement> root_;
    QString loadError_;
};

}  // namespace rozsyl
