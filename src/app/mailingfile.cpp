#include "app/mailingfile.h"

#include "platform/atomicfile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <string>

namespace rozsyl {

namespace {

constexpr char kCtrlZ = 26;
constexpr char kBom[] = "\xEF\xBB\xBF";

std::string Local(const QString& s) { return s.toStdString(); }

// The part of the file before its first Ctrl+Z, which ends a text file.
template <typename CharT>
const CharT* TextEnd(const CharT* begin, const CharT* end) {
    return std::find(begin, end, CharT(kCtrlZ));
}

// Calls `line(begin, end, number)` for every line of [begin, end). A line
// ends at LF or CR LF; a CR not followed by LF belongs to the line. Text after
// the last line end is a line when it is not empty.
template <typename CharT, typename F>
void ForEachLine(const CharT* begin, const CharT* end, F&& line) {
    qsizetype number = 0;
    const CharT* p = begin;
    while (p < end) {
        const CharT* lf = std::find(p, end, CharT('\n'));
        const CharT* lineEnd = lf;
        if (lf != end && lineEnd > p && lineEnd[-1] == CharT('\r')) --lineEnd;
        line(p, lineEnd, ++number);
        if (lf == end) break;
        p = lf + 1;
    }
}

// Splits the lines of a mailing file into recipients; `make(begin, end)`
// turns a stretch of the line into a QString.
template <typename CharT, typename Make>
std::vector<Recipient> ParseLines(const CharT* begin, const CharT* end, Make&& make) {
    end = TextEnd(begin, end);
    std::vector<Recipient> recipients;
    recipients.reserve(static_cast<std::size_t>(std::count(begin, end, CharT('\n')) + 1));
    ForEachLine(begin, end, [&](const CharT* p, const CharT* e, qsizetype number) {
        if (p == e) {
            throw EMailingFileEmptyLine(
                "line " + std::to_string(number) + " of the mailing file is empty", number);
        }
        // "address;flag;name": the first ";" ends the address; the flag is the
        // character after it (the line's first character when there is no
        // ";"), only "0" clears the check mark; the character after the flag
        // is skipped whatever it is, and the rest of the line is the name.
        const CharT* semicolon = std::find(p, e, CharT(';'));
        const bool found = semicolon != e;
        const CharT* flag = found ? semicolon + 1 : p;
        Recipient r;
        r.checked = flag >= e || *flag != CharT('0');
        r.address = make(p, found ? semicolon : e);
        if (e - flag > 2) r.name = make(flag + 2, e);
        recipients.push_back(std::move(r));
    });
    return recipients;
}

// UTF-8 known to be valid. QString::fromUtf8 drops a leading byte-order mark,
// which inside a file is text (U+FEFF), so such a stretch goes the long way.
QString FromValidUtf8(const char* begin, const char* end) {
    const QByteArrayView bytes(begin, end - begin);
    if (!bytes.startsWith(QByteArrayView(kBom, 3))) return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

// The file's bytes without a leading byte-order mark, and its encoding.
struct SplitFile {
    QByteArrayView body;
    TextEncoding encoding;
};

SplitFile Classify(QByteArrayView bytes) {
    // Only the text before a Ctrl+Z counts, also for telling the encoding.
    const char* textEnd = TextEnd(bytes.data(), bytes.data() + bytes.size());
    QByteArrayView text(bytes.data(), textEnd - bytes.data());
    if (text.startsWith(QByteArrayView(kBom, 3)) && text.sliced(3).isValidUtf8())
        return {text.sliced(3), TextEncoding::Utf8Bom};
    if (text.isValidUtf8()) return {text, TextEncoding::Utf8};
    return {text, TextEncoding::Windows1250};
}

QByteArray ReadWholeFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw EMailingFileError("cannot open " + Local(fileName) + ": " +
                                Local(file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw EMailingFileError("cannot read " + Local(fileName) + ": " +
                                Local(file.errorString()));
    }
    return bytes;
}

}  // namespace

bool IntToBool(QChar flag) { return flag != u'0'; }

QChar BoolToStrInt(bool value) { return value ? u'1' : u'0'; }

std::vector<Recipient> ParseMailingText(QStringView text) {
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    return ParseLines(begin, begin + text.size(), [](const char16_t* p, const char16_t* e) {
        return QString(reinterpret_cast<const QChar*>(p), e - p);
    });
}

MailingFile ParseMailingFile(QByteArrayView bytes) {
    const SplitFile file = Classify(bytes);
    const char* begin = file.body.data();
    const char* end = begin + file.body.size();
    MailingFile result;
    result.encoding = file.encoding;
    if (file.encoding == TextEncoding::Windows1250) {
        result.recipients = ParseLines(begin, end, [](const char* p, const char* e) {
            return FromWindows1250(QByteArrayView(p, e - p));
        });
    } else {
        result.recipients = ParseLines(begin, end, FromValidUtf8);
    }
    return result;
}

MailingFile ReadMailingFile(const QString& fileName) {
    const QByteArray bytes = ReadWholeFile(fileName);
    try {
        return ParseMailingFile(bytes);
    } catch (const EMailingFileEmptyLine& e) {
        throw EMailingFileEmptyLine(Local(fileName) + ": " + e.what(), e.Line());
    }
}

bool NameFitsMailingFile(QStringView name) {
    return !name.contains(u'\n') && !name.contains(QChar(char16_t(kCtrlZ)));
}

bool AddressFitsMailingFile(QStringView address) {
    return !address.contains(u';') && NameFitsMailingFile(address);
}

QString MailingFileText(const std::vector<Recipient>& recipients) {
    qsizetype size = 0;
    for (const Recipient& r : recipients) size += r.address.size() + r.name.size() + 5;
    QString text;
    text.reserve(size);
    for (const Recipient& r : recipients) {
        // The format has no escapes: such a field would read back as a
        // different list, so it is refused before anything is written.
        if (!AddressFitsMailingFile(r.address)) {
            throw EMailingFileError(QStringLiteral("ListAddressRefused"), {r.address},
                                    QStringLiteral("the address \"%1\" cannot be stored in a "
                                                   "mailing file (it holds \";\", a line feed "
                                                   "or Ctrl+Z)")
                                        .arg(r.address));
        }
        if (!NameFitsMailingFile(r.name)) {
            throw EMailingFileError(QStringLiteral("ListNameRefused"), {r.address},
                                    QStringLiteral("the name of \"%1\" cannot be stored in a "
                                                   "mailing file (it holds a line feed or Ctrl+Z)")
                                        .arg(r.address));
        }
        text += r.address;
        text += u';';
        text += BoolToStrInt(r.checked);
        text += u';';
        text += r.name;
        text += u"\r\n";
    }
    return text;
}

QByteArray SerializeMailingFile(const std::vector<Recipient>& recipients, TextEncoding& encoding) {
    return EncodeText(MailingFileText(recipients), encoding);
}

void WriteMailingFile(const QString& fileName, const std::vector<Recipient>& recipients,
                      TextEncoding& encoding) {
    TextEncoding written = encoding;
    const QByteArray bytes = SerializeMailingFile(recipients, written);
    SaveFileAtomically(fileName, bytes);
    // The list's encoding changes only once the file really holds it.
    encoding = written;
}

MessageFile ParseMessageFile(QByteArrayView bytes) {
    const SplitFile file = Classify(bytes);
    const QString text = file.encoding == TextEncoding::Windows1250
                             ? FromWindows1250(file.body)
                             : FromValidUtf8(file.body.data(), file.body.data() + file.body.size());
    MessageFile message;
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    ForEachLine(begin, begin + text.size(),
                [&](const char16_t* p, const char16_t* e, qsizetype number) {
                    QString line(reinterpret_cast<const QChar*>(p), e - p);
                    if (number == 1) {
                        message.subject = std::move(line);
                    } else {
                        message.body.append(std::move(line));
                    }
                });
    return message;
}

MessageFile ReadMessageFile(const QString& fileName) {
    return ParseMessageFile(ReadWholeFile(fileName));
}

void SaveFileAtomically(const QString& fileName, QByteArrayView bytes) {
    if (const auto failure = WriteFileAtomically(fileName, bytes)) {
        throw EFileWriteError(
            fileName, failure->reason,
            QString::fromLatin1(failure->atCommit ? "cannot save" : "cannot write") + u' ' +
                fileName + QStringLiteral(": ") + failure->reason);
    }
}

}  // namespace rozsyl
