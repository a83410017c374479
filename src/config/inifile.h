// The settings file: an INI file read and written with the rules of the
// Windows profile functions it was made for.
//
// - Section and key names are matched without regard to letter case; a key
//   written in another case replaces the existing one and keeps its spelling.
// - A missing file, section or key yields the caller's default. Reading never
//   writes or creates anything.
// - A value is read with blanks around it removed and one pair of matching
//   quotes ('...' or "...") around it dropped, then cut to 2047 characters.
//   The writer quotes a value that reading would otherwise change.
// - Booleans are written "1" and "0" and read as integers: non-zero is true.
// - Integers are written in decimal and read by ParseIniInteger below; a value
//   that is not an integer yields the default.
// - Lines starting with ";" are comments. Lines that are neither a section, a
//   key nor a comment are kept and skipped.
// - Every write reaches the file at once: the whole file is written to a
//   temporary file in the same folder, which is renamed over the old one, so a
//   failed write leaves the old file as it was. The folder is created by the
//   first write. Other sections, keys, comments, their order and the line
//   breaks of the file are kept. Each write holds an advisory lock on
//   "<file>.lock" beside the file from its read to its rename, so two running
//   copies of the program never lose each other's keys.
// - The file is read as UTF-8 (a byte-order mark kept for writing) or, when it
//   is not valid UTF-8, as Windows-1250, and written back in its own encoding;
//   a Windows-1250 file that gains a character that code page lacks, or
//   whose bytes would read back as UTF-8, becomes UTF-8 (see EncodeText).
// - A value or name holding a line break (or a NUL) is refused, so it cannot
//   forge another key or section.
#pragma once

#include "config/configpath.h"
#include "config/settingskeys.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <stdexcept>

#include "platform/texterror.h"

namespace rozsyl {

// The operating system refused a write; names the file. The file holds what
// it held before the write.
class EIniWriteError : public ETextError {
public:
    // `message` is the English reason; `key` and `args` the string table's
    // text of the whole message (the file name first). Without `args` the
    // reason itself follows the file name, as the general text expects.
    EIniWriteError(const QString& fileName, const QString& message,
                   const QString& key = QStringLiteral("SettingsWriteError"),
                   const QStringList& args = {});
    const QString& FileName() const { return fileName_; }

private:
    QString fileName_;
};

// A value or name the file cannot hold (a line break, a NUL, an "=" in a key
// name, ...). Nothing was written.
class EIniValueError : public EIniWriteError {
public:
    using EIniWriteError::EIniWriteError;
};

// An integer as the profile functions' callers read it: blanks around it
// skipped; an optional sign; then decimal digits, or hexadecimal digits of
// either case after "$", "0x" or "0X". Hexadecimal takes up to 32 bits and
// wraps into a signed integer ("$FFFFFFFF" is -1); decimal must fit a 32-bit
// integer. Anything else ("", "yes", "1.5", "12 apples", "0x") is nullopt.
std::optional<int> ParseIniInteger(QStringView text);

class TIniFile {
public:
    // Longest value a read returns.
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit TIniFile(const QString& path = ConfigFilePath());

    const QString& FileName() const { return path_; }
    bool FileExists() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;

    // Throw EIniValueError for a value or name the file cannot hold and
    // EIniWriteError when the file cannot be written.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteInteger(const QString& section, const QString& key, int value);

    // Every write has already reached the file; kept for the callers that
    // flush at the end of their work.
    void UpdateFile();

    // The keys of settingskeys.h with their default at the program's own
    // readers (start-up, send command, delivery).
    QString ReadString(const keys::StringKey& key) const;
    bool ReadBool(const keys::BoolKey& key) const;
    int ReadInteger(const keys::IntKey& key) const;
    void WriteString(const keys::StringKey& key, const QString& value);
    void WriteBool(const keys::BoolKey& key, bool value);
    void WriteInteger(const keys::IntKey& key, int value);

private:
    QString path_;
};

}  // namespace rozsyl
