#include "config/configpath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace rozsyl {

namespace {

// The folder of the running executable, also before the application object
// exists.
QString ExecutableFolder() {
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.canonicalFilePath()).absolutePath();
}

}  // namespace

QString ConfigFilePath() {
    const QString fromEnvironment = qEnvironmentVariable("ROZSYL_INI");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;

    const QString folder = ExecutableFolder();
    if (!folder.isEmpty()) {
        const QString portable = folder + QStringLiteral("/rozsyl.ini");
        if (QFileInfo(portable).isFile()) return portable;
    }

    // A relative XDG_CONFIG_HOME is invalid and is ignored.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/rozsyl/rozsyl.ini"));
}

}  // namespace rozsyl
