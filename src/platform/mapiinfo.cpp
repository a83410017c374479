/*
 * Gathers what the settings show about handing mail to another program, from the process
 * environment and freedesktop.org desktop entry files. FromEnvironment fills a MapiInfoPlaces from
 * the XDG variables, PATH, the user and host names and the locale. ReadMapiInfo then resolves the
 * submission program and scans the applications folders once into a table of entries by id. It
 * keeps the usable mailto handlers from that table, sorts them, and looks up the default client in
 * the mimeapps.list files against the same table. Each reader returns an empty value or nullopt on
 * unreadable input rather than throwing.
 */
#include "platform/mapiinfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace rozsyl {

namespace {

const QString kMailto = QStringLiteral("x-scheme-handler/mailto");

// Entries and lists are small; anything larger is no desktop file.
constexpr qint64 kMaxKeyFileSize = 1024 * 1024;

// An empty or relative value falls back as a whole: XDG_CONFIG_HOME="cfg" gives home + "/.config".
QString AbsoluteOr(const QString& value, const QString& fallback) {
    return !value.isEmpty() && QDir::isAbsolutePath(value) ? value : fallback;
}

// Relative items are dropped one by one, and the fallback is used only when none remain:
// "rel:/opt" gives ["/opt"], while "rel" alone gives the fallback.
QStringList AbsoluteList(const QString& value, const QStringList& fallback) {
    QStringList list;
    for (const QString& item : value.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(item)) list += item;
    return list.isEmpty() ? fallback : list;
}

// The passwd entry of the effective user wins; USER is read only when that lookup yields no name.
QString UserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw != nullptr && pw->pw_name != nullptr)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

// One group of a key file (freedesktop.org desktop entry standard, "Basic format"),
// values with the string escapes \s \n \t \r \\ undone.
using Group = QHash<QString, QString>;

// A lone trailing backslash is kept, and an unknown escape keeps both characters, so "a\sb\x"
// gives "a b\x".
QString Unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
            case u's':
                out += u' ';
                break;
            case u'n':
                out += u'\n';
                break;
            case u't':
                out += u'\t';
                break;
            case u'r':
                out += u'\r';
                break;
            case u'\\':
                out += u'\\';
                break;
            default:
                out += u'\\';
                out += next;
        }
    }
    return out;
}

// Gives nullopt when the file is over kMaxKeyFileSize, cannot be opened, or has no line equal to
// [groupName]. Lines before the group's header, and lines with no key before '=', are skipped. The
// first value of a repeated key wins, even across repeated headers of the same group.
std::optional<Group> ReadGroup(const QString& path, QStringView groupName) {
    QFile file(path);
    if (file.size() > kMaxKeyFileSize || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QString text = QString::fromUtf8(file.readAll());
    Group group;
    bool inGroup = false;
    bool found = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#')) continue;
        if (line.startsWith(u'[')) {
            // The trimmed header must match exactly, so any other header ends the group.
            inGroup = line == QString(u'[' + groupName.toString() + u']');
            found = found || inGroup;
            continue;
        }
        if (!inGroup) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0) continue;
        const QString key = line.first(equals).trimmed().toString();
        if (!group.contains(key)) group.insert(key, Unescape(line.sliced(equals + 1).trimmed()));
    }
    if (!found) return std::nullopt;
    return group;
}

// The items of a list value ("a;b;"), with "\;" kept as a semicolon.
QStringList ListValue(const QString& value) {
    // "a\;b;c" gives ["a;b", "c"]; blank items vanish, so ";;x;" gives ["x"].
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size() && value[i + 1] == u';') {
            item += u';';
            ++i;
        } else if (value[i] == u';') {
            if (!item.trimmed().isEmpty()) items += item.trimmed();
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.trimmed().isEmpty()) items += item.trimmed();
    return items;
}

// For "cs_CZ.UTF-8@euro" this tries Name[cs_CZ], then Name[cs], then plain Name. A localised value
// that is present but empty is passed over. The result is empty when the entry has no Name at all.
QString LocalisedName(const Group& entry, const QString& language) {
    if (!language.isEmpty()) {
        // lang_COUNTRY before lang (freedesktop.org desktop entry standard, "Localized
        // values for keys"); encodings and modifiers are not used here.
        QString lang = language.section(u'.', 0, 0).section(u'@', 0, 0);
        for (const QString& candidate : {lang, lang.section(u'_', 0, 0)}) {
            const auto it = entry.constFind(QStringLiteral("Name[%1]").arg(candidate));
            if (it != entry.constEnd() && !it->isEmpty()) return *it;
        }
    }
    return entry.value(QStringLiteral("Name"));
}

// dataHome comes first, so in InstalledEntries its entries hide entries of the same id in
// dataDirs.
QStringList ApplicationFolders(const MapiInfoPlaces& places) {
    QStringList folders{places.dataHome + QStringLiteral("/applications")};
    for (const QString& dir : places.dataDirs) folders += dir + QStringLiteral("/applications");
    return folders;
}

struct Entry {
    QString id;
    Group group;
};

// Every desktop entry by id; an id in an earlier folder hides the same id in a
// later one. The id of a file in a subfolder joins the folders with "-".
QHash<QString, Entry> InstalledEntries(const MapiInfoPlaces& places) {
    QHash<QString, Entry> entries;
    for (const QString& folder : ApplicationFolders(places)) {
        const QDir root(folder);
        if (!root.exists()) continue;
        QDirIterator it(folder, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString path = it.next();
            // applications/kde/mail.desktop gets the id "kde-mail.desktop".
            QString id = root.relativeFilePath(path);
            id.replace(u'/', u'-');
            if (entries.contains(id)) continue;
            const std::optional<Group> group = ReadGroup(path, u"Desktop Entry");
            // A file without a [Desktop Entry] group is never inserted, so it hides no later file
            // of the same id.
            if (!group) continue;
            entries.insert(id, {id, *group});
        }
    }
    return entries;
}

// Both values are compared exactly, so "Hidden=True" does not hide an entry.
bool IsUsable(const Group& entry) {
    return entry.value(QStringLiteral("Type")) == QStringLiteral("Application") &&
           entry.value(QStringLiteral("Hidden")) != QStringLiteral("true");
}

// For each folder, the desktop-specific lists come first, in XDG_CURRENT_DESKTOP order, then the
// plain list. With desktops ["gnome"], configHome gives gnome-mimeapps.list and then
// mimeapps.list, before any configDirs folder.
QStringList MimeAppsLists(const MapiInfoPlaces& places) {
    QStringList lists;
    const auto add = [&](const QString& folder) {
        for (const QString& desktop : places.desktops)
            lists += folder + u'/' + desktop + QStringLiteral("-mimeapps.list");
        lists += folder + QStringLiteral("/mimeapps.list");
    };
    add(places.configHome);
    for (const QString& dir : places.configDirs) add(dir);
    add(places.dataHome + QStringLiteral("/applications"));
    for (const QString& dir : places.dataDirs) add(dir + QStringLiteral("/applications"));
    return lists;
}

// An id that is not installed or not usable falls through to the next id in the same value, then
// to the next list. The result is empty only when no list names a usable entry.
QString DefaultClientId(const MapiInfoPlaces& places, const QHash<QString, Entry>& entries) {
    for (const QString& list : MimeAppsLists(places)) {
        const std::optional<Group> defaults = ReadGroup(list, u"Default Applications");
        if (!defaults) continue;
        for (const QString& id : ListValue(defaults->value(kMailto))) {
            const auto it = entries.constFind(id);
            if (it != entries.constEnd() && IsUsable(it->group)) return id;
        }
    }
    return QString();
}

// The program the first word of `command` names, as a full path; empty when
// there is none that can be run.
QString SubmissionProgram(const QString& command, const QStringList& path) {
    // splitCommand undoes quoting, so "\"/usr/sbin/sendmail\" -t" yields /usr/sbin/sendmail.
    const QStringList words = QProcess::splitCommand(command);
    if (words.isEmpty() || words.front().isEmpty()) return QString();
    const QString& program = words.front();
    // A word with a slash is taken as it stands, relative to the working directory; PATH is not
    // consulted.
    if (program.contains(u'/')) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    // QStandardPaths::findExecutable searches the system PATH when given no paths. Returning early
    // keeps the lookup within places.path.
    if (path.isEmpty()) return QString();
    return QStandardPaths::findExecutable(program, path);
}

}  // namespace

MapiInfoPlaces MapiInfoPlaces::FromEnvironment() {
    MapiInfoPlaces places;
    const QString home = QDir::homePath();
    places.configHome =
        AbsoluteOr(qEnvironmentVariable("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    places.configDirs =
        AbsoluteList(qEnvironmentVariable("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    places.dataHome =
        AbsoluteOr(qEnvironmentVariable("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    places.dataDirs =
        AbsoluteList(qEnvironmentVariable("XDG_DATA_DIRS"),
                     {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // Names are lowered, so "GNOME:Unity" looks for gnome-mimeapps.list and unity-mimeapps.list.
    for (const QString& desktop :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
        places.desktops += desktop.toLower();
    places.path = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    places.userName = UserName();
    places.hostName = QHostInfo::localHostName();
    // The first non-empty of LC_ALL, LC_MESSAGES and LANG wins. "C" and "POSIX" clear it, so plain
    // Name is used.
    places.language = qEnvironmentVariable("LC_ALL");
    if (places.language.isEmpty()) places.language = qEnvironmentVariable("LC_MESSAGES");
    if (places.language.isEmpty()) places.language = qEnvironmentVariable("LANG");
    if (places.language == QStringLiteral("C") || places.language == QStringLiteral("POSIX"))
        places.language.clear();
    return places;
}

MapiInfo ReadMapiInfo(const QString& sendmailCommand, const MapiInfoPlaces& places) {
    MapiInfo info;
    info.version = SubmissionProgram(sendmailCommand, places.path);
    // The path doubles as the program's description; present holds only when one was found.
    info.present = !info.version.isEmpty();
    info.profile = places.userName + u'@' + places.hostName;

    // Read once and used twice: for the client list and for resolving the default id.
    const QHash<QString, Entry> entries = InstalledEntries(places);
    for (const Entry& entry : entries) {
        if (!IsUsable(entry.group)) continue;
        // Items are compared exactly against x-scheme-handler/mailto.
        if (!ListValue(entry.group.value(QStringLiteral("MimeType"))).contains(kMailto)) continue;
        info.clients += {entry.id, LocalisedName(entry.group, places.language)};
    }
    // QHash order is unspecified; the id tie-break makes entries with equal names always come out
    // in the same order.
    std::sort(info.clients.begin(), info.clients.end(),
              [](const MapiClient& a, const MapiClient& b) {
                  const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
                  return byName != 0 ? byName < 0 : a.id < b.id;
              });

    const QString defaultId = DefaultClientId(places, entries);
    if (!defaultId.isEmpty()) {
        // The default's name is always set here, but defaultIndex stays -1 when that entry's
        // MimeType does not list mailto, because clients holds only entries that do.
        info.defaultClient = LocalisedName(entries.value(defaultId).group, places.language);
        for (qsizetype i = 0; i < info.clients.size(); ++i)
            if (info.clients[i].id == defaultId) info.defaultIndex = static_cast<int>(i);
    }
    return info;
}

}  // namespace rozsyl
