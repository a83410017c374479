/*
 * Keeps a Qt help collection in the cache folder that holds exactly one help file, and registers
 * it again whenever its stamp changes. It also maps page addresses inside the help file to paths
 * and back.
 */
#include "app/ui/helpcollection.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QStandardPaths>

namespace rozsyl {

namespace {

const QString kStampKey = QStringLiteral("rozsyl/helpFileStamp");

// What tells a moved or changed help file: its path, size and time.
QString Stamp(const QFileInfo& file) {
    // The stamp has the form "path|size|milliseconds"; moving, resizing or touching the file
    // changes it.
    return file.absoluteFilePath() + u'|' + QString::number(file.size()) + u'|' +
           QString::number(file.lastModified().toMSecsSinceEpoch());
}

}  // namespace

QString HelpCollectionPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/rozsyl/help.qhc");
}

QString RegisterHelpFile(QHelpEngineCore& engine, const QString& helpFile, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return QString();
    };
    const QFileInfo file(helpFile);
    if (!file.isFile()) return fail(QStringLiteral("Soubor nápovědy %1 neexistuje.").arg(helpFile));
    QDir().mkpath(QFileInfo(engine.collectionFile()).absolutePath());
    // The engine must be writable for registering and for the stored stamp.
    engine.setReadOnly(false);
    engine.setUsesFilterEngine(true);
    if (!engine.setupData()) return fail(engine.error());

    const QString nameSpace = QHelpEngineCore::namespaceName(file.absoluteFilePath());
    if (nameSpace.isEmpty())
        return fail(QStringLiteral("Soubor %1 není soubor nápovědy.").arg(helpFile));
    const QString stamp = Stamp(file);
    // The file counts as current only when its namespace is registered and the stored stamp
    // matches. Otherwise every registered file, the same namespace included, is removed before it
    // is registered again.
    const bool current = engine.registeredDocumentations().contains(nameSpace) &&
                         engine.customValue(kStampKey).toString() == stamp;
    if (!current) {
        for (const QString& other : engine.registeredDocumentations())
            engine.unregisterDocumentation(other);
        if (!engine.registerDocumentation(file.absoluteFilePath())) return fail(engine.error());
        engine.setCustomValue(kStampKey, stamp);
        // Read the collection again so the new file is in use at once.
        engine.setupData();
    }
    return nameSpace;
}

QString HelpPagePath(const QUrl& url) {
    const QString path = url.path();
    // The search starts after the leading slash. "/doc/a/b.htm" gives "a/b.htm", and "/doc" gives
    // an empty string.
    const qsizetype slash = path.indexOf(u'/', 1);
    return slash < 0 ? QString() : path.mid(slash + 1);
}

QUrl HelpPageUrl(QHelpEngineCore& engine, const QString& nameSpace, const QString& page) {
    if (page.isEmpty()) return {};
    for (const QUrl& url : engine.files(nameSpace, QString())) {
        // A linear search that ignores case; the first match wins.
        if (HelpPagePath(url).compare(page, Qt::CaseInsensitive) == 0) return url;
    }
    return {};
}

}  // namespace rozsyl
