// The text an error shows the user: for an error of the string table
// (platform/texterror.h) its key's text in the language in use, filled with
// its values; for any other error its own message.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace rozsyl {

using TextLookup = std::function<QString(const QString& key)>;

// `lookup` answers a key (the window's LangString); without one the built-in
// table answers. A key the lookup has no text for (a language file made
// before the key existed) shows the English message rather than nothing.
QString ErrorMessage(const std::exception& error, const TextLookup& lookup = {});

}  // namespace rozsyl
