/*
 * Shows help in the desktop browser by copying a Qt help file's pages into a cache folder.
 * TBrowserHelpViewer offers one topic when the help file exists and hands topics and contents
 * requests to ExtractHelpPage. ExtractHelpPage registers the file through RegisterHelpFile, copies
 * every page it holds, and returns the local path of the wanted one.
 */
#include "app/ui/browserhelpviewer.h"

#include <QDir>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QHelpLink>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include "app/ui/helpcollection.h"
#include "app/ui/helpsystem.h"
#include "platform/shell.h"

namespace rozsyl {

namespace {

const QString kName = QStringLiteral("Web Browser");

// The folder the pages are copied into, one per help file. The namespace
// comes from the help file, so only a plain name becomes a folder name.
QString PagesFolder(const QString& nameSpace) {
    // The first character may not be a dot, so ".", ".." and hidden names cannot become a folder.
    // Any name that does not match falls back to "help".
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]*$"));
    const QString folder = plain.match(nameSpace).hasMatch() ? nameSpace : QStringLiteral("help");
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/rozsyl/help-pages/") + folder;
}

// The page path of `url`, cleaned; empty when it would lead out of the
// folder it is copied into.
QString InnerPath(const QUrl& url) {
    const QString page = HelpPagePath(url);
    if (page.isEmpty()) return {};
    const QString inner = QDir::cleanPath(page);
    // The test runs on the cleaned path. For example, "a/../../x.htm" cleans to "../x.htm" and is
    // refused, and absolute paths and backslashes are refused too.
    if (inner.isEmpty() || inner == u"." || inner == u".." || inner.startsWith(u'/') ||
        inner.startsWith(QStringLiteral("../")) || inner.contains(u'\\'))
        return {};
    return inner;
}

}  // namespace

QString ExtractHelpPage(const QString& helpFile, const QString& page, const QString& folder) {
    QHelpEngineCore engine(HelpCollectionPath());
    const QString nameSpace = RegisterHelpFile(engine, helpFile, nullptr);
    if (nameSpace.isEmpty()) return {};
    const QString target = folder.isEmpty() ? PagesFolder(nameSpace) : folder;
    QString wanted = page;
    if (wanted.isEmpty()) {
        // The page the help file names under its own title comes first.
        const QList<QHelpLink> links = engine.documentsForKeyword(QStringLiteral("Rozsyl"));
        // Uses the first link for the keyword, cleaned like every file. If none is found, the
        // first .htm or .html copied is taken instead.
        if (!links.isEmpty()) wanted = InnerPath(links.first().url);
    }
    QString found;
    // Every file is copied, even after the page is found. A file that cannot be opened or
    // committed is skipped and cannot be the result.
    for (const QUrl& url : engine.files(nameSpace, QString())) {
        const QString inner = InnerPath(url);
        if (inner.isEmpty()) continue;
        const QString path = QDir(target).filePath(inner);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly)) continue;
        out.write(engine.fileData(url));
        if (!out.commit()) continue;
        // The comparison ignores case, and the first match is kept.
        if (found.isEmpty() && (wanted.isEmpty() ? inner.endsWith(QStringLiteral(".htm")) ||
                                                       inner.endsWith(QStringLiteral(".html"))
                                                 : inner.compare(wanted, Qt::CaseInsensitive) == 0))
            found = path;
    }
    return found;
}

QString TBrowserHelpViewer::GetViewerName() const { return kName; }

QStringList TBrowserHelpViewer::GetHelpStrings(const QString& topic, const QString& helpFile) {
    // Offers nothing when the help file is missing.
    if (!QFileInfo(helpFile).isFile()) return {};
    return {HelpOffer(kName, topic)};
}

void TBrowserHelpViewer::ShowHelp(const QString& offer, const QString& helpFile) {
    const QString path = ExtractHelpPage(helpFile, OfferTopic(kName, offer), {});
    if (!path.isEmpty()) ShellOpen(QUrl::fromLocalFile(path).toString(), DefaultOpenProgram());
}

void TBrowserHelpViewer::ShowTableOfContents(const QString& helpFile) {
    const QString path = ExtractHelpPage(helpFile, {}, {});
    if (!path.isEmpty()) ShellOpen(QUrl::fromLocalFile(path).toString(), DefaultOpenProgram());
}

}  // namespace rozsyl
