#include "config/inifile.h"

#include "platform/atomicfile.h"

#include "platform/textcodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

namespace rozsyl {

namespace {

// One line of the file with its own line break ("\n", "\r\n", or nothing for
// a last line without one), so that lines the writer does not touch come out
// exactly as they were.
struct Line {
    QString text;
    QString eol;
};

struct Document {
    std::vector<Line> lines;
    TextEncoding encoding = TextEncoding::Utf8;
    QString eol = QStringLiteral("\n");  // for new lines: the file's own break
    QByteArray bytes;                    // as read
    bool exists = false;
};

bool IsBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

QStringView Trimmed(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.sliced(begin, end - begin);
}

bool SameName(QStringView a, QStringView b) {
    return Trimmed(a).compare(Trimmed(b), Qt::CaseInsensitive) == 0;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    QStringView name;   // section or key name, trimmed
    QStringView value;  // key value as stored, trimmed
};

ParsedLine Parse(QStringView text) {
    ParsedLine parsed;
    const QStringView line = Trimmed(text);
    if (line.isEmpty() || line[0] == u';') return parsed;
    if (line[0] == u'[') {
        qsizetype close = line.indexOf(u']');
        if (close < 0) close = line.size();
        parsed.kind = LineKind::Section;
        parsed.name = Trimmed(line.sliced(1, close - 1));
        return parsed;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (equals <= 0) return parsed;
    parsed.name = Trimmed(line.first(equals));
    if (parsed.name.isEmpty()) return parsed;
    parsed.kind = LineKind::Key;
    parsed.value = Trimmed(line.sliced(equals + 1));
    return parsed;
}

bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

// One pair of matching quotes around a value is not part of it.
QStringView Unquoted(QStringView value) {
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// The text that reads back as `value`: quoted when its ends are blanks or a
// matching pair of quotes that reading would drop.
QString Stored(const QString& value) {
    const bool blankEnds = !value.isEmpty() && (IsBlank(value.front()) || IsBlank(value.back()));
    if (blankEnds || Unquoted(value).size() != value.size())
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

void SplitLines(const QString& text, Document& doc) {
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype lf = text.indexOf(u'\n', start);
        if (lf < 0) {
            doc.lines.push_back({text.sliced(start), QString()});
            break;
        }
        qsizetype end = lf;
        if (end > start && text[end - 1] == u'\r') --end;
        doc.lines.push_back({text.sliced(start, end - start), text.sliced(end, lf + 1 - end)});
        start = lf + 1;
    }
    for (const Line& line : doc.lines) {
        if (!line.eol.isEmpty()) {
            doc.eol = line.eol;
            break;
        }
    }
}

// Reads the file. A missing file is an empty document. An existing file that
// cannot be read is an empty document for a reader (the defaults apply), but
// stops a writer, which would otherwise replace it with one key.
Document Load(const QString& path, bool forWriting) {
    Document doc;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (forWriting && QFileInfo::exists(path))
            throw EIniWriteError(path, QStringLiteral("it cannot be read: ") + file.errorString(),
                                 QStringLiteral("SettingsUnreadable"), {file.errorString()});
        return doc;
    }
    doc.exists = true;
    doc.bytes = file.readAll();
    if (file.error() != QFileDevice::NoError && forWriting)
        throw EIniWriteError(path, QStringLiteral("it cannot be read: ") + file.errorString(),
                             QStringLiteral("SettingsUnreadable"), {file.errorString()});
    DecodedText decoded = DecodeText(doc.bytes);
    doc.encoding = decoded.encoding;
    SplitLines(decoded.text, doc);
    return doc;
}

struct Position {
    qsizetype section = -1;      // index of the section line, -1 when missing
    qsizetype key = -1;          // index of the key line, -1 when missing
    qsizetype lastContent = -1;  // last non-blank line of the section
};

// The first section of that name and the first key of that name in it, as
// the profile functions find them.
Position Find(const Document& doc, QStringView section, QStringView key) {
    Position pos;
    for (qsizetype i = 0; i < static_cast<qsizetype>(doc.lines.size()); ++i) {
        const ParsedLine parsed = Parse(doc.lines[static_cast<size_t>(i)].text);
        if (parsed.kind == LineKind::Section) {
            if (pos.section >= 0) break;
            if (SameName(parsed.name, section)) pos.section = pos.lastContent = i;
            continue;
        }
        if (pos.section < 0) continue;
        if (!Trimmed(doc.lines[static_cast<size_t>(i)].text).isEmpty()) pos.lastContent = i;
        if (parsed.kind == LineKind::Key && SameName(parsed.name, key)) {
            pos.key = i;
            break;
        }
    }
    return pos;
}

// The value of `c` as a digit of `base` (10 or 16), -1 when it is none.
int DigitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (base == 16 && u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (base == 16 && u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

bool HasLineBreakOrNul(const QString& s) {
    for (const QChar c : s)
        if (c == u'\n' || c == u'\r' || c == u'\0') return true;
    return false;
}

void CheckWritable(const QString& path, const QString& section, const QString& key,
                   const QString& value) {
    const auto refuse = [&](const QString& why, const char* textKey) {
        throw EIniValueError(
            path,
            QStringLiteral("[%1] %2 cannot be stored: %3").arg(section.left(64), key.left(64), why),
            QString::fromLatin1(textKey), {section.left(64), key.left(64)});
    };
    if (HasLineBreakOrNul(section) || HasLineBreakOrNul(key))
        refuse(QStringLiteral("the name holds a line break."), "SettingsLineBreak");
    if (HasLineBreakOrNul(value))
        refuse(QStringLiteral("the value holds a line break."), "SettingsLineBreak");
    const QStringView s = Trimmed(section);
    const QStringView k = Trimmed(key);
    if (s.isEmpty() || s.contains(u']'))
        refuse(QStringLiteral("a section name must not be empty or hold \"]\"."),
               "SettingsBadName");
    if (k.isEmpty() || k.contains(u'=') || k.front() == u'[' || k.front() == u';')
        refuse(QStringLiteral("a key name must not be empty, hold \"=\" or start with \"[\" or "
                              "\";\"."),
               "SettingsBadName");
}

void Save(const QString& path, Document& doc) {
    QString text;
    for (const Line& line : doc.lines) {
        text += line.text;
        text += line.eol;
    }
    TextEncoding encoding = doc.encoding;
    const QByteArray bytes = EncodeText(text, encoding);
    if (doc.exists && bytes == doc.bytes) return;
    if (const auto failure = WriteFileAtomically(path, bytes))
        throw EIniWriteError(path, failure->reason);
}

void MakeFolder(const QString& path) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw EIniWriteError(path,
                             QStringLiteral("its folder %1 cannot be created.")
                                 .arg(QDir::toNativeSeparators(info.absolutePath())),
                             QStringLiteral("SettingsFolderError"),
                             {QDir::toNativeSeparators(info.absolutePath())});
}

// An advisory lock (flock) on "<file>.lock" beside the settings file, held
// for one read-modify-write: two running copies (a cron job's batch run while
// the window is open) would otherwise each rewrite the file from what they
// read and lose the other's keys. The lock file stays; closing it releases
// the lock, also when the process dies. A copy that holds the lock for longer
// than a write takes (a hung process) makes this write fail, not wait forever.
class WriteLock {
public:
    explicit WriteLock(const QString& path) {
        const QString lockPath = path + QStringLiteral(".lock");
        fd_ = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            throw EIniWriteError(path, QStringLiteral("its lock file %1 cannot be opened: %2")
                                           .arg(QDir::toNativeSeparators(lockPath),
                                                QString::fromLocal8Bit(std::strerror(errno))));
        }
        constexpr int kTries = 1000;  // 10 ms apart
        for (int i = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++i) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || i == kTries) {
                const int error = errno;
                ::close(fd_);
                throw EIniWriteError(path, error == EWOULDBLOCK
                                               ? QStringLiteral("another program keeps it locked.")
                                               : QString::fromLocal8Bit(std::strerror(error)));
            }
            QThread::msleep(10);
        }
    }
    ~WriteLock() { ::close(fd_); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_ = -1;
};

// Adds `line` after index `after`, taking over the break of that line when it
// was the last line of a file without a final break.
void InsertAfter(Document& doc, qsizetype after, const QString& text) {
    Line line{text, doc.eol};
    if (after >= 0) {
        Line& previous = doc.lines[static_cast<size_t>(after)];
        if (previous.eol.isEmpty()) {
            previous.eol = doc.eol;
            line.eol.clear();
        }
    }
    doc.lines.insert(doc.lines.begin() + (after + 1), line);
}

}  // namespace

EIniWriteError::EIniWriteError(const QString& fileName, const QString& message, const QString& key,
                               const QStringList& args)
    : ETextError(key,
                 QStringList{QDir::toNativeSeparators(fileName)} +
                     (args.isEmpty() ? QStringList{message} : args),
                 QStringLiteral("The settings file %1 cannot be written: %2")
                     .arg(QDir::toNativeSeparators(fileName), message)),
      fileName_(fileName) {}

std::optional<int> ParseIniInteger(QStringView text) {
    QStringView s = Trimmed(text);
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negative = s[0] == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (s.startsWith(u'$')) {
        base = 16;
        s = s.sliced(1);
    } else if (s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.sliced(2);
    }
    if (s.isEmpty()) return std::nullopt;
    const qint64 limit = base == 16 ? 0xFFFFFFFFLL : qint64{std::numeric_limits<int>::max()} + 1;
    qint64 value = 0;
    for (const QChar c : s) {
        const int digit = DigitValue(c, base);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        if (value > limit) return std::nullopt;
    }
    if (base == 16) {
        const auto bits = static_cast<quint32>(value);
        const int wrapped = static_cast<int>(bits);
        return negative ? static_cast<int>(0u - bits) : wrapped;
    }
    if (negative) return static_cast<int>(-value);
    if (value > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(value);
}

TIniFile::TIniFile(const QString& path) : path_(path) {}

bool TIniFile::FileExists() const { return QFileInfo(path_).isFile(); }

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const Document doc = Load(path_, false);
    const Position pos = Find(doc, section, key);
    if (pos.key < 0) return def;
    const ParsedLine parsed = Parse(doc.lines[static_cast<size_t>(pos.key)].text);
    QStringView value = Unquoted(parsed.value);
    if (value.size() > kMaxValueLength) {
        qsizetype cut = kMaxValueLength;
        // Never leave half of a surrogate pair at the end.
        if (value[cut - 1].isHighSurrogate()) --cut;
        value = value.first(cut);
    }
    return value.toString();
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const QString text = ReadString(section, key, QString());
    return ParseIniInteger(text).value_or(def);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    CheckWritable(path_, section, key, value);
    MakeFolder(path_);
    const WriteLock lock(path_);
    Document doc = Load(path_, true);
    const Position pos = Find(doc, section, key);
    const QString stored = Stored(value);
    if (pos.key >= 0) {
        Line& line = doc.lines[static_cast<size_t>(pos.key)];
        line.text = Parse(line.text).name.toString() + QLatin1Char('=') + stored;
    } else if (pos.section >= 0) {
        InsertAfter(doc, pos.lastContent, Trimmed(key).toString() + QLatin1Char('=') + stored);
    } else {
        qsizetype last = static_cast<qsizetype>(doc.lines.size()) - 1;
        if (last >= 0 && !Trimmed(doc.lines.back().text).isEmpty()) {
            InsertAfter(doc, last, QString());
            ++last;
        }
        InsertAfter(doc, last, QLatin1Char('[') + Trimmed(section).toString() + QLatin1Char(']'));
        InsertAfter(doc, last + 1, Trimmed(key).toString() + QLatin1Char('=') + stored);
    }
    Save(path_, doc);
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::UpdateFile() {}

QString TIniFile::ReadString(const keys::StringKey& key) const {
    return ReadString(key.section, key.name, key.def);
}

bool TIniFile::ReadBool(const keys::BoolKey& key) const {
    return ReadBool(key.section, key.name, key.def);
}

int TIniFile::ReadInteger(const keys::IntKey& key) const {
    return ReadInteger(key.section, key.name, key.def);
}

void TIniFile::WriteString(const keys::StringKey& key, const QString& value) {
    WriteString(key.section, key.name, value);
}

void TIniFile::WriteBool(const keys::BoolKey& key, bool value) {
    WriteBool(key.section, key.name, value);
}

void TIniFile::WriteInteger(const keys::IntKey& key, int value) {
    WriteInteger(key.section, key.name, value);
}

}  // namespace rozsyl
