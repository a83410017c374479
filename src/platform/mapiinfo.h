// What the settings show about the hand-over to the mail program: whether the
// submission command can run, the desktop's default mail client, the
// installed mail clients and the identity the submission program sends as.
//
// - "Present" means the first word of the submission command names a program
//   that exists and can be run (an absolute or relative path as it stands, a
//   bare name looked up in PATH); its description is the program's full path.
// - The default client is the first installed desktop entry that a
//   mimeapps.list names for x-scheme-handler/mailto in its section
//   [Default Applications], searched in the order of the MIME Applications
//   Associations standard: the desktop-specific file before the plain one,
//   in $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS, then the applications folders of
//   $XDG_DATA_HOME and $XDG_DATA_DIRS.
// - The clients are the installed desktop entries (applications folders of
//   $XDG_DATA_HOME, then $XDG_DATA_DIRS; an earlier folder hides an entry of
//   the same id in a later one) of type Application, not Hidden, whose
//   MimeType names x-scheme-handler/mailto, sorted by name.
// - The profile is user@host.
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

// Where the information comes from; tests point it at folders of their own.
struct MapiInfoPlaces {
    QString configHome;      // $XDG_CONFIG_HOME
    QStringList configDirs;  // $XDG_CONFIG_DIRS
    QString dataHome;        // $XDG_DATA_HOME
    QStringList dataDirs;    // $XDG_DATA_DIRS
    QStringList desktops;    // $XDG_CURRENT_DESKTOP, lower case, in order
    QStringList path;        // $PATH
    QString userName;
    QString hostName;
    QString language;  // for localised names: "cs", "cs_CZ"; may be empty

    // The places of this process's environment, with the XDG defaults.
    static MapiInfoPlaces FromEnvironment();
};

struct MapiClient {
    QString id;    // desktop file id, such as "org.example.Mail.desktop"
    QString name;  // its Name, localised when the entry has one for `language`
};

struct MapiInfo {
    bool present = false;
    QString version;  // the submission program's full path when present
    QString defaultClient;
    QString profile;
    QList<MapiClient> clients;
    int defaultIndex = -1;  // row of the default client in `clients`, or -1
};

// The information for the submission command `sendmailCommand` (the setting
// mapi/sendmail). Never throws: anything unreadable counts as absent.
MapiInfo ReadMapiInfo(const QString& sendmailCommand,
                      const MapiInfoPlaces& places = MapiInfoPlaces::FromEnvironment());

}  // namespace rozsyl
