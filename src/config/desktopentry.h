// The right-click verb for text files: a desktop entry that offers Rozsyl in
// the "Open with" menu of text files in file managers that read desktop
// entries (freedesktop.org desktop entry standard 1.5).
//
// The entry is $XDG_DATA_HOME/applications/rozsyl-mailing-file.desktop
// (default ~/.local/share/applications/). It holds no state of its own: the
// verb exists exactly when the file exists.
#pragma once

#include <QString>
#include <stdexcept>

namespace rozsyl {

// The entry could not be written; names the file. The old entry, if any, is
// as it was.
class EDesktopEntryError : public std::runtime_error {
public:
    EDesktopEntryError(const QString& fileName, const QString& message);
    const QString& FileName() const { return fileName_; }

private:
    QString fileName_;
};

// $XDG_DATA_HOME/applications/rozsyl-mailing-file.desktop; under
// ~/.local/share when XDG_DATA_HOME is unset, empty or relative.
QString DesktopEntryPath();

// `argument` as one argument of an Exec key, before the key file's own
// escaping: always in double quotes, with '"', '`', '$' and '\' escaped by a
// backslash, and "%" doubled so that it is no field code. Throws
// EDesktopEntryError for a control character, which an Exec line cannot carry.
QString QuoteExecArgument(const QString& argument);

// The value of the Exec key as it stands in the file: the quoted program,
// then "%f" for the one file the verb opens. The key file's string escaping
// doubles every backslash of the quoted form.
QString DesktopEntryExecValue(const QString& executable);

// The whole entry for `executable`, UTF-8.
QByteArray DesktopEntryText(const QString& executable);

// True when the entry exists, whatever it holds.
bool DesktopEntryExists(const QString& path = DesktopEntryPath());

// Writes (or rewrites) the entry with `executable` as its program, through a
// temporary file in the same folder that is renamed over the old one, and
// then lets `updateProgram` refresh the folder's MIME cache; an update program
// that is missing or fails is no error. Throws EDesktopEntryError when the
// folder or the file cannot be written.
void WriteDesktopEntry(const QString& executable, const QString& path = DesktopEntryPath(),
                       const QString& updateProgram = QStringLiteral("update-desktop-database"));

// Removes the entry and refreshes the MIME cache as above. A missing entry,
// and a removal the system refuses, are silent: the verb then shows as
// present at the next look.
void RemoveDesktopEntry(const QString& path = DesktopEntryPath(),
                        const QString& updateProgram = QStringLiteral("update-desktop-database"));

}  // namespace rozsyl
