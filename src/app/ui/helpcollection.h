// The help file as Qt Help reads it: registered into a help collection in the
// user's cache folder, since a collection must be writable and the help file
// beside the executable may not be.
#pragma once

#include <QString>
#include <QUrl>

class QHelpEngineCore;

namespace rozsyl {

// The collection file: $XDG_CACHE_HOME/rozsyl/help.qhc (default
// ~/.cache/rozsyl/help.qhc).
QString HelpCollectionPath();

// Sets up `engine` (made on HelpCollectionPath()) so that it holds `helpFile`
// and nothing else: registers it, registers it again when it has moved or
// changed since, and removes any other file. Returns the help file's
// namespace; empty when the file cannot be read, with the reason in `error`.
QString RegisterHelpFile(QHelpEngineCore& engine, const QString& helpFile, QString* error);

// The path of a page's address below the help file's virtual folder
// ("qthelp://ns/doc/a/b.htm" gives "a/b.htm"); empty when it has none.
QString HelpPagePath(const QUrl& url);

// The address of the page `page` (a file name such as "mainpage.htm") in the
// help file of `nameSpace`; empty when the file has no such page.
QUrl HelpPageUrl(QHelpEngineCore& engine, const QString& nameSpace, const QString& page);

}  // namespace rozsyl
