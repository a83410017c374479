// The information the settings show about the hand-over to the mail program,
// read from folders the test lays out.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "config/testenv.h"
#include "platform/mapiinfo.h"

using namespace rozsyl;
using rozsyl::testing::WriteBytes;

namespace {

// Lays out fake XDG folders, a PATH folder and a fixed user and host name in a temporary folder
// and records them in a MapiInfoPlaces. ReadMapiInfo then sees only what each test puts there,
// never the real system.
class MapiInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        places_.configHome = Path("config");
        places_.configDirs = {Path("etc-xdg")};
        places_.dataHome = Path("data");
        // Order matters: an entry in an earlier data folder hides a later folder's entry of the
        // same id, as ClientsAreMailtoHandlersSortedByName checks with mid.desktop.
        places_.dataDirs = {Path("usr-local-share"), Path("usr-share")};
        places_.path = {Path("bin")};
        places_.userName = QStringLiteral("jana");
        places_.hostName = QStringLiteral("pracovna");
        for (const char* folder : {"config", "etc-xdg", "data/applications", "bin",
                                   "usr-local-share/applications", "usr-share/applications"})
            ASSERT_TRUE(QDir().mkpath(Path(folder)));
    }

    // Absolute path inside the temporary folder for a relative name.
    QString Path(const char* relative) const { return dir_.filePath(QString::fromUtf8(relative)); }

    // Creates any missing parent folders first, so a test may name files in folders SetUp did not
    // make, such as "usr-share/applications/kde" or "tools dir".
    void Put(const char* relative, const QByteArray& text) {
        const QString path = Path(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        WriteBytes(path, text);
    }

    // Writes a two-line shell script; with executable false it lacks the owner's execute bit, so
    // it exists but must not count as a runnable program.
    void Program(const char* relative, bool executable = true) {
        Put(relative, "#!/bin/sh\nexit 0\n");
        QFile::Permissions perms = QFile::ReadOwner | QFile::WriteOwner;
        if (executable) perms |= QFile::ExeOwner;
        ASSERT_TRUE(QFile::setPermissions(Path(relative), perms));
    }

    // Builds a minimal application entry with the given Name and MimeType; extra is appended as
    // further key lines, e.g. "Hidden=true\n".
    static QByteArray Entry(const char* name, const char* mime, const char* extra = "") {
        return QByteArray("[Desktop Entry]\nType=Application\nName=") + name +
               "\nExec=true %u\nMimeType=" + mime + "\n" + extra;
    }

    // Collects client names in the order ReadMapiInfo returns them, so a whole list can be
    // compared in one step.
    static QStringList Names(const MapiInfo& info) {
        QStringList names;
        for (const MapiClient& c : info.clients) names += c.name;
        return names;
    }

    QTemporaryDir dir_;
    MapiInfoPlaces places_;
};

// A bare first word is looked up in places_.path, and a quoted path containing blanks is taken
// whole; version then holds the full path of the program found.
TEST_F(MapiInfoTest, SubmissionProgramFoundByPathOrName) {
    Program("bin/msmtp");
    Program("tools dir/sendmail");
    Program("bin/not-runnable", false);

    const MapiInfo byName = ReadMapiInfo(QStringLiteral("msmtp -t --"), places_);
    EXPECT_TRUE(byName.present);
    EXPECT_EQ(byName.version, Path("bin/msmtp"));

    const MapiInfo quoted =
        ReadMapiInfo(QStringLiteral("\"%1\" -i --").arg(Path("tools dir/sendmail")), places_);
    EXPECT_TRUE(quoted.present);
    EXPECT_EQ(quoted.version, Path("tools dir/sendmail"));

    // Each of these must come out absent with an empty version: an empty command, a blank one, an
    // unknown name, a file without execute permission, a folder, and a non-executable name sitting
    // in the PATH folder.
    for (const QString& command :
         {QString(), QStringLiteral("   "), QStringLiteral("no-such-program -i"),
          Path("bin/not-runnable"), Path("bin"), QStringLiteral("not-runnable")}) {
        const MapiInfo info = ReadMapiInfo(command, places_);
        EXPECT_FALSE(info.present) << command.toStdString();
        EXPECT_TRUE(info.version.isEmpty()) << command.toStdString();
    }
}

// The profile joins userName and hostName with "@"; the command plays no part in it.
TEST_F(MapiInfoTest, ProfileIsUserAtHost) {
    EXPECT_EQ(ReadMapiInfo(QString(), places_).profile, QStringLiteral("jana@pracovna"));
}

TEST_F(MapiInfoTest, ClientsAreMailtoHandlersSortedByName) {
    Put("usr-share/applications/zeta.desktop",
        Entry("Zeta Mail", "text/plain;x-scheme-handler/mailto;"));
    Put("usr-share/applications/kde/alpha.desktop", Entry("Alpha", "x-scheme-handler/mailto"));
    Put("usr-share/applications/hidden.desktop",
        Entry("Hidden", "x-scheme-handler/mailto;", "Hidden=true\n"));
    Put("usr-share/applications/viewer.desktop", Entry("Viewer", "text/plain;"));
    Put("usr-share/applications/link.desktop",
        "[Desktop Entry]\nType=Link\nName=Link\nMimeType=x-scheme-handler/mailto;\n");
    Put("usr-share/applications/broken.desktop", "no group at all\n");
    // An entry of the same id in an earlier folder hides the later one.
    Put("usr-local-share/applications/mid.desktop", Entry("Mid Local", "x-scheme-handler/mailto;"));
    Put("usr-share/applications/mid.desktop", Entry("Mid System", "x-scheme-handler/mailto;"));
    Put("data/applications/zeta.desktop", Entry("Zeta Mine", "text/plain;"));

    const MapiInfo info = ReadMapiInfo(QString(), places_);
    EXPECT_EQ(Names(info), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Mid Local")}));
    EXPECT_EQ(info.clients.front().id, QStringLiteral("kde-alpha.desktop"));
    // No mimeapps.list exists here, so there is no default: the index is -1 and the name is empty.
    EXPECT_EQ(info.defaultIndex, -1);
    EXPECT_TRUE(info.defaultClient.isEmpty());
}

// The first list that names an installed handler under Default Applications decides, and within a
// list gone.desktop is skipped in favour of beta.desktop. Added Associations do not set the
// default. With language cs_CZ.UTF-8, Name[cs] is used both in the list and for the default, so
// Beta shows as Béta.
TEST_F(MapiInfoTest, DefaultClientFromTheFirstListThatNamesAnInstalledOne) {
    Put("usr-share/applications/alpha.desktop", Entry("Alpha", "x-scheme-handler/mailto;"));
    Put("usr-share/applications/beta.desktop",
        Entry("Beta", "x-scheme-handler/mailto;", "Name[cs]=Béta\n"));
    Put("usr-share/applications/mimeapps.list",
        "[Default Applications]\nx-scheme-handler/mailto=alpha.desktop\n");
    Put("config/mimeapps.list",
        "[Added Associations]\nx-scheme-handler/mailto=alpha.desktop;\n"
        "[Default Applications]\nx-scheme-handler/mailto=gone.desktop;beta.desktop;\n");
    places_.language = QStringLiteral("cs_CZ.UTF-8");

    MapiInfo info = ReadMapiInfo(QString(), places_);
    EXPECT_EQ(info.defaultClient, QStringLiteral("Béta"));
    EXPECT_EQ(Names(info), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Béta")}));
    // Béta sorts after Alpha, so its position in clients is 1.
    EXPECT_EQ(info.defaultIndex, 1);

    // The desktop's own list comes before the plain one.
    places_.desktops = {QStringLiteral("gnome")};
    // The desktop name from places_.desktops picks config/gnome-mimeapps.list, which now names
    // alpha, so the default moves to index 0.
    Put("config/gnome-mimeapps.list",
        "[Default Applications]\nx-scheme-handler/mailto=alpha.desktop;\n");
    info = ReadMapiInfo(QString(), places_);
    EXPECT_EQ(info.defaultClient, QStringLiteral("Alpha"));
    EXPECT_EQ(info.defaultIndex, 0);
}

// With no entries anywhere, the client list is empty and there is no default.
TEST_F(MapiInfoTest, NothingInstalledGivesAnEmptyList) {
    const MapiInfo info = ReadMapiInfo(QString(), places_);
    EXPECT_TRUE(info.clients.isEmpty());
    EXPECT_EQ(info.defaultIndex, -1);
    EXPECT_TRUE(info.defaultClient.isEmpty());
}

// With XDG_DATA_DIRS unset, the standard pair /usr/local/share then /usr/share is used. The
// relative entry in XDG_CONFIG_DIRS is dropped. XDG_CURRENT_DESKTOP is split at ":" and each name
// is lower-cased. The ScopedEnv guards restore all three variables afterwards.
TEST_F(MapiInfoTest, EnvironmentGivesTheXdgDefaults) {
    rozsyl::testing::ScopedEnv data("XDG_DATA_DIRS", std::nullopt);
    rozsyl::testing::ScopedEnv config("XDG_CONFIG_DIRS", QStringLiteral("relative:/etc/a"));
    rozsyl::testing::ScopedEnv desktop("XDG_CURRENT_DESKTOP", QStringLiteral("ubuntu:GNOME"));
    const MapiInfoPlaces places = MapiInfoPlaces::FromEnvironment();
    EXPECT_EQ(places.dataDirs,
              (QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
    EXPECT_EQ(places.configDirs, QStringList{QStringLiteral("/etc/a")});
    EXPECT_EQ(places.desktops, (QStringList{QStringLiteral("ubuntu"), QStringLiteral("gnome")}));
    EXPECT_FALSE(places.userName.isEmpty());
}

}  // namespace
