// Reading XML language files into a LangElement tree.
//
// The file's encoding: a byte-order mark, else the encoding its XML
// declaration names, else UTF-8, else Windows-1250 for a file that is not
// valid UTF-8. Attribute values are decoded the way language files expect,
// not the way XML normalises attributes: the predefined entities and
// character references are decoded, each carriage return written in the file
// becomes a line feed, and a run of one repeated blank (space, tab or line
// feed) written in the file counts as one. Blanks written as character
// references are kept as they are, so a file can still spell out exact
// spacing.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <stdexcept>

#include "i18n/preklad.h"

namespace rozsyl {

// A language file that cannot be read or is not well-formed XML.
class ELanguageFileError : public std::runtime_error {
public:
    ELanguageFileError(const QString& fileName, const QString& why);

    QString FileName() const { return fileName_; }
    QString Message() const { return QString::fromUtf8(what()); }

private:
    QString fileName_;
};

// Deepest nesting of elements a language file may have, the root counting as
// level 1. A real one has three levels: root, section, key.
inline constexpr std::size_t kMaxLanguageFileDepth = 64;

// The text of a language file's bytes, decoded as described above.
QString DecodeLanguageFileText(QByteArrayView bytes);

// The value of an attribute as written between its quotes, decoded as
// described above. `ok` is false when the value refers to an entity other
// than the five predefined ones; the caller then takes the XML reader's value.
QString DecodeAttributeValue(QStringView raw, bool* ok = nullptr);

// The document element of `text` with its attributes and every element below
// it. Throws ELanguageFileError (naming `fileName`) when the text is not
// well-formed XML or has no root element.
LangElement ParseLanguageDocument(const QString& text, const QString& fileName = {});

// Reads and parses the file `fileName`. Throws ELanguageFileError when it
// cannot be read or parsed.
LangElement ReadLanguageFile(const QString& fileName);

}  // namespace rozsyl
