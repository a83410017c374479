// The version check: asks the maker's web server which version is current
// and tells the user in a box that a newer one exists (with the changes the
// server lists), that the running one is current, or that no answer came.
//
// The server answers GET /?rozsyl with a body whose lines are:
//   any lines, ignored
//   +rozsyl+            start marker (whole line, any letter case)
//   1.15.0.0            the current version, as the program spells its own
//   change lines        shown to the user
//   -rozsyl-            end marker (whole line, any letter case)
//   any lines, ignored
#pragma once

#include <QString>
#include <QStringList>

#include "i18n/errortext.h"

namespace rozsyl {

class MainUi;

// Time limit of one HTTP request, so that a silent server ends in the error
// box rather than hanging the window.
inline constexpr int kVersionHttpTimeoutMs = 15000;
// Redirects followed before the check gives up with the error box.
inline constexpr int kVersionMaxRedirects = 20;
// A body larger than this is not a version answer: the check gives up with
// the error box rather than fill a message box with it.
inline constexpr qint64 kVersionMaxBodyBytes = 1024 * 1024;

// The version URL: the environment variable ROZSYL_VERSION_URL when set and
// not empty, else http://<version host>/?rozsyl; empty when the build has no
// version host.
QString VersionCheckUrl();

// Whether `url` names an update source that can answer: not empty, and its
// host not under the reserved .example domain (the placeholder of a build
// made without a real host).
bool HasUpdateSource(const QString& url);

// The six texts of the check, fetched afresh at every check so that a
// language file loaded in the meantime applies.
struct VersionTexts {
    QString errorCaption;   // "Rozsyl: " + ErrorTitle
    QString newVerHeading;  // NewVerOn + LF CR
    QString whatsNew;       // WhatsNew
    QString resultCaption;  // "Rozsyl: " + NewVerTitle + "?"
    QString errorText;      // VersionCheckError
    QString upToDate;       // UsingActualVer, a format with one %s
};
// `texts` gives the text of a key in section MainApp.
VersionTexts NaplnStringy(const TextLookup& texts);

// Where the check asks, and how long it waits for each response.
struct VersionCheckOptions {
    QString url = VersionCheckUrl();
    int timeoutMs = kVersionHttpTimeoutMs;
    int maxRedirects = kVersionMaxRedirects;
    // The check that follows a send: without an update source it does
    // nothing at all; the menu's check says that there is none.
    bool automatic = false;
};

// Runs the whole check with `fullVersion` (four numbers, "1.14.6.0") and
// shows its one result box through `ui`, its texts from `texts`. Without an update source
// (HasUpdateSource) it asks nobody: the automatic check shows nothing, the menu's check an
// information box with the text of NoUpdateSource. Blocks the calling thread until the exchange is
// over; the caller locks the window around it.
void TestujVerzi(const QString& fullVersion, MainUi& ui, const TextLookup& texts,
                 const VersionCheckOptions& options = VersionCheckOptions());

// The redirect target of a response header block ("Name: value" lines): the
// value of the first header that starts a line spelled exactly "Location:",
// with blanks and control characters around it removed; empty when none.
QString DejAdr(const QStringList& headers);

// One GET of `url` and of every Location target after it (whatever the
// status); `lines` gets the lines of the last body (SplitTextLines). True when the last request got
// a response (any status). A failed connection, a transfer cut short, a timeout, a target that is
// not an http/https URL, a body over kVersionMaxBodyBytes, or more than `maxRedirects` redirects is
// no response.
bool DejVerzi(const QString& url, QStringList& lines, int timeoutMs = kVersionHttpTimeoutMs,
              int maxRedirects = kVersionMaxRedirects);

// What the lines of an answer say.
struct VersionAnswer {
    enum class Kind {
        NoVersion,  // empty, or a start marker with nothing after it
        Current,    // the server's version is the running one
        Different,  // any other version: a newer one is offered
    };
    Kind kind = Kind::NoVersion;
    // The line after the first start marker; without a marker, the first line.
    QString version;
    // For Different: the lines after the version line that follows the last
    // start marker, up to the first end marker after it.
    QStringList changes;
};
VersionAnswer ReadVersionAnswer(const QStringList& lines, const QString& fullVersion);

}  // namespace rozsyl
