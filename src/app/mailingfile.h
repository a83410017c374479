// Mailing files and message files: the bytes on disk and the recipients or
// message they hold. No widgets here; the main window calls these and shows
// what goes wrong.
//
// A mailing file holds one recipient per line, "address;flag;name". Lines end
// at LF or CR LF (a CR not followed by LF belongs to the line), a Ctrl+Z ends
// the file, and an empty line makes the file unreadable. The file is UTF-8 or,
// when it is not valid UTF-8, legacy Windows-1250; a save keeps its encoding.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <stdexcept>
#include <vector>

#include "platform/textcodec.h"
#include "platform/texterror.h"

namespace rozsyl {

struct Recipient {
    QString address;
    QString name;
    bool checked = true;
};

// A mailing file or message file that cannot be read, or a list that cannot
// be written as one.
class EMailingFileError : public ETextError {
public:
    explicit EMailingFileError(const std::string& message)
        : ETextError(QString(), {}, QString::fromStdString(message)) {}
    // A message of the string table: `key` with `args`.
    EMailingFileError(const QString& key, const QStringList& args, const QString& english)
        : ETextError(key, args, english) {}
};

// A mailing file that cannot be read because of an empty line; `Line()` is
// its number, counted from 1.
class EMailingFileEmptyLine : public EMailingFileError {
public:
    EMailingFileEmptyLine(const std::string& what, qsizetype line)
        : EMailingFileError(what), line_(line) {}
    qsizetype Line() const { return line_; }

private:
    qsizetype line_;
};

// A file that could not be written; the old file is left as it was.
class EFileWriteError : public ETextError {
public:
    // "FileWriteError": the file and the reason.
    EFileWriteError(const QString& fileName, const QString& reason, const QString& english)
        : ETextError(QStringLiteral("FileWriteError"), {fileName, reason}, english) {}
};

// The flag character to a check mark: false exactly for "0".
bool IntToBool(QChar flag);
// "1" for true, "0" for false.
QChar BoolToStrInt(bool value);

// Whether a mailing file can hold the field so that it reads back the same:
// an address holds no ";", line feed or Ctrl+Z, a name no line feed or
// Ctrl+Z. The writer refuses anything else; where addresses are typed they
// are refused before they reach the list.
bool AddressFitsMailingFile(QStringView address);
bool NameFitsMailingFile(QStringView name);

struct MailingFile {
    std::vector<Recipient> recipients;
    // The encoding the file was read in, the one to write it back in.
    TextEncoding encoding = TextEncoding::Utf8;
};

// The recipients of a decoded mailing file. Throws EMailingFileEmptyLine on
// an empty line.
std::vector<Recipient> ParseMailingText(QStringView text);
// Decodes and parses the bytes of a mailing file.
MailingFile ParseMailingFile(QByteArrayView bytes);
// Reads and parses a mailing file; EMailingFileError when it cannot be read.
MailingFile ReadMailingFile(const QString& fileName);

// The text of a mailing file: "address;flag;name" and CR LF for every
// recipient. Throws EMailingFileError for a recipient the format cannot hold
// (an address with ";", a line break or Ctrl+Z in a field): such a line would
// read back as a different list.
QString MailingFileText(const std::vector<Recipient>& recipients);
// The bytes of a mailing file in `encoding`; a Windows-1250 list holding a
// character that code page lacks, or whose bytes would read back as UTF-8
// (see EncodeText), is written as UTF-8 and `encoding` says so.
QByteArray SerializeMailingFile(const std::vector<Recipient>& recipients, TextEncoding& encoding);
// Serialises and saves atomically (SaveFileAtomically).
void WriteMailingFile(const QString& fileName, const std::vector<Recipient>& recipients,
                      TextEncoding& encoding);

// The message file of the command-line send: line 1 the subject, every further
// line one line of the body (same line rules as a mailing file; empty lines
// are allowed).
struct MessageFile {
    QString subject;
    QStringList body;
};
MessageFile ParseMessageFile(QByteArrayView bytes);
// EMailingFileError when the file cannot be read.
MessageFile ReadMessageFile(const QString& fileName);

// Writes `bytes` to `fileName` through a temporary file in the same folder,
// flushed to disk and renamed over the old file, so a failure at any point
// leaves the old file exactly as it was. Throws EFileWriteError naming the file.
void SaveFileAtomically(const QString& fileName, QByteArrayView bytes);

}  // namespace rozsyl
