/*
 * Creates and removes the per-user desktop entry that offers the program for text files.
 * WriteDesktopEntry builds the entry text from the executable path, quoted by QuoteExecArgument
 * and then given the key file's backslash doubling. It then creates the folder, writes the file
 * atomically and runs the update program on that folder. RemoveDesktopEntry deletes the file and
 * runs the same update. Write errors are thrown as EDesktopEntryError; the update step never
 * throws.
 */
#include "config/desktopentry.h"

#include "platform/atomicfile.h"
#include "platform/controlchars.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace rozsyl {

namespace {

constexpr int kUpdateStartMs = 5000;
// Limits for the update program: 5 s to start, 10 s to finish, and after a kill another 5 s, so a
// hung helper delays the caller by at most 20 s.
constexpr int kUpdateFinishMs = 10000;

QString DataHome() {
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    if (!env.isEmpty() && QDir::isAbsolutePath(env)) return env;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Refreshes mimeinfo.cache of the entry's folder, so that file managers that
// read the cache see the change at once. Bounded in time; any failure only
// means the cache catches up later.
void UpdateDatabase(const QString& folder, const QString& program) {
    if (program.isEmpty()) return;
    QProcess process;
    process.setProgram(program);
    process.setArguments({folder});
    // All three streams go to the null device, so the helper can neither wait for input nor write
    // into this program's output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(kUpdateStartMs)) return;
    if (!process.waitForFinished(kUpdateFinishMs)) {
        // A helper still running after the limit is killed and waited for once more, so it is
        // reaped before `process` is destroyed.
        process.kill();
        process.waitForFinished(kUpdateStartMs);
    }
}

}  // namespace

// The message shows the file with native separators; FileName() keeps the path as given.
EDesktopEntryError::EDesktopEntryError(const QString& fileName, const QString& message)
    : std::runtime_error(QStringLiteral("The desktop entry %1 cannot be written: %2")
                             .arg(QDir::toNativeSeparators(fileName), message)
                             .toStdString()),
      fileName_(fileName) {}

QString DesktopEntryPath() {
    return DataHome() + QStringLiteral("/applications/rozsyl-mailing-file.desktop");
}

QString QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (IsControlCharacter(c.unicode()))
            throw EDesktopEntryError(DesktopEntryPath(),
                                     QStringLiteral("the program path holds a control character."));
        // Example: /opt/r$z/app becomes "/opt/r\$z/app" including the quotes, and 50%off becomes
        // "50%%off".
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

QString DesktopEntryExecValue(const QString& executable) {
    QString value = QuoteExecArgument(executable) + QStringLiteral(" %f");
    // The key file's string escaping comes on top of the quoting: a backslash
    // of the quoted form is written as two.
    value.replace(u'\\', QStringLiteral("\\\\"));
    return value;
}

QByteArray DesktopEntryText(const QString& executable) {
    const QString text = QStringLiteral(
                             "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Rozsyl\n"
                             "MimeType=text/plain;\n"
                             "NoDisplay=true\n"
                             "Exec=") +
                         DesktopEntryExecValue(executable) + u'\n';
    return text.toUtf8();
}

bool DesktopEntryExists(const QString& path) { return QFileInfo::exists(path); }

void WriteDesktopEntry(const QString& executable, const QString& path,
                       const QString& updateProgram) {
    // Built first, so a control character in the path throws before any folder is created or file
    // touched.
    const QByteArray bytes = DesktopEntryText(executable);
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        throw EDesktopEntryError(path, QStringLiteral("its folder %1 cannot be created.")
                                           .arg(QDir::toNativeSeparators(folder)));
    if (const auto failure = WriteFileAtomically(path, bytes))
        throw EDesktopEntryError(path, failure->reason);
    // Reached only after a successful write, since both failures above throw.
    UpdateDatabase(folder, updateProgram);
}

void RemoveDesktopEntry(const QString& path, const QString& updateProgram) {
    const QFileInfo info(path);
    // A dangling symbolic link does not count as existing, yet it is still removed.
    if (!info.exists() && !info.isSymLink()) return;
    // A failed removal returns quietly and skips the refresh, since nothing changed.
    if (!QFile::remove(path)) return;
    UpdateDatabase(info.absolutePath(), updateProgram);
}

}  // namespace rozsyl
