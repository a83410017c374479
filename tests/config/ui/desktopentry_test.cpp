// The right-click verb's desktop entry: its Exec line, its file, and what
// desktop-file-validate says of it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "config/desktopentry.h"
#include "config/testenv.h"

using namespace rozsyl;
using rozsyl::testing::ReadBytes;
using rozsyl::testing::RowName;
using rozsyl::testing::ScopedEnv;
using rozsyl::testing::WriteBytes;

namespace {

struct ExecRow {
    const char* name;
    const char* executable;
    const char* exec;  // the value as it stands in the file
};

// Each row pairs an executable path with the exact Exec value expected for it. The path always
// sits in double quotes, followed by " %f". A "%" is doubled so it cannot be read as a field code.
// A quote, "$" or "`" gets a backslash that is itself written doubled, so a backslash in the path
// becomes four. Other reserved characters and non-ASCII letters need only the surrounding quotes.
const ExecRow kExecRows[] = {
    {"plain-path", "/usr/bin/rozsyl", R"("/usr/bin/rozsyl" %f)"},
    {"blanks-and-percent", "/opt/my apps/100% sure/rozsyl",
     R"("/opt/my apps/100%% sure/rozsyl" %f)"},
    {"field-code-look-alike", "/opt/%f/rozsyl", R"("/opt/%%f/rozsyl" %f)"},
    {"quote-dollar-backtick", "/opt/a\"b$c`d/rozsyl", R"("/opt/a\\"b\\$c\\`d/rozsyl" %f)"},
    {"backslash-written-four-times", "/opt/a\\b/rozsyl", R"("/opt/a\\\\b/rozsyl" %f)"},
    {"reserved-characters-only-quoted", "/opt/a'b;c&d|e<f>g~h#i(j)k*l?m/rozsyl",
     R"("/opt/a'b;c&d|e<f>g~h#i(j)k*l?m/rozsyl" %f)"},
    {"non-ascii", "/home/jiří/Plocha/rozsyl", R"("/home/jiří/Plocha/rozsyl" %f)"},
};

// Parameterised fixture with no state of its own: each instance reads one ExecRow through
// GetParam.
class ExecLine : public ::testing::TestWithParam<ExecRow> {};

TEST_P(ExecLine, QuotedAndEscapedForTheDesktopEntry) {
    const ExecRow& row = GetParam();
    EXPECT_EQ(DesktopEntryExecValue(QString::fromUtf8(row.executable)).toStdString(), row.exec);
}

// The name generator turns each row's dashes into underscores, since GoogleTest accepts only
// letters, digits and "_" in parameter names; e.g. "plain-path" runs as plain_path.
INSTANTIATE_TEST_SUITE_P(Rows, ExecLine, ::testing::ValuesIn(kExecRows),
                         [](const auto& row) { return RowName(row.param.name); });

// A newline or tab cannot be carried in an Exec value at all, so DesktopEntryExecValue must throw
// EDesktopEntryError instead of returning text.
TEST(ExecLineRefused, ControlCharacterInThePath) {
    EXPECT_THROW(DesktopEntryExecValue(QStringLiteral("/opt/a\nb/rozsyl")), EDesktopEntryError);
    EXPECT_THROW(DesktopEntryExecValue(QStringLiteral("/opt/a\tb/rozsyl")), EDesktopEntryError);
}

// Gives each test an empty temporary folder and points XDG_DATA_HOME at its "data" subfolder, so
// DesktopEntryPath resolves inside that folder and the user's own data home is never touched.
class DesktopEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        dataHome_ = dir_.filePath(QStringLiteral("data"));
        // The "data" folder is not created here: the write tests depend on WriteDesktopEntry
        // creating every missing folder on the way.
        env_.Set(dataHome_);
    }

    QString EntryPath() const {
        return dataHome_ + QStringLiteral("/applications/rozsyl-mailing-file.desktop");
    }

    QTemporaryDir dir_;
    QString dataHome_;
    // Starts with the variable removed and SetUp then sets it; on destruction the value from
    // before the test is put back, even when an assertion ends the test early.
    ScopedEnv env_{"XDG_DATA_HOME", std::nullopt};
};

// A relative XDG_DATA_HOME is ignored and the path falls back to ~/.local/share, as the XDG
// base-directory rules require for relative values.
TEST_F(DesktopEntryTest, PathFollowsXdgDataHome) {
    EXPECT_EQ(DesktopEntryPath(), EntryPath());
    env_.Set(QStringLiteral("relative/data"));
    EXPECT_EQ(DesktopEntryPath(), QDir::homePath() + QStringLiteral("/.local/share/applications/"
                                                                    "rozsyl-mailing-file.desktop"));
}

// The file is compared byte for byte: five fixed keys, then Exec built exactly as in the ExecLine
// rows, here with the "%" doubled; the empty third argument gives no update tool.
TEST_F(DesktopEntryTest, WrittenWithEveryKeyAndTheFolderCreated) {
    // The temporary folder is fresh, so no entry exists before the first write.
    EXPECT_FALSE(DesktopEntryExists());
    WriteDesktopEntry(QStringLiteral("/opt/my apps/100% sure/rozsyl"), DesktopEntryPath(),
                      QString());
    EXPECT_TRUE(DesktopEntryExists());
    EXPECT_EQ(ReadBytes(EntryPath()).toStdString(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Rozsyl\n"
              "MimeType=text/plain;\n"
              "NoDisplay=true\n"
              "Exec=\"/opt/my apps/100%% sure/rozsyl\" %f\n");
}

// A second write must replace the first entry's whole content, not add to it or keep anything of
// it.
TEST_F(DesktopEntryTest, RewrittenWithTheCurrentExecutable) {
    WriteDesktopEntry(QStringLiteral("/old/place/rozsyl"), DesktopEntryPath(), QString());
    WriteDesktopEntry(QStringLiteral("/new/place/rozsyl"), DesktopEntryPath(), QString());
    const QByteArray text = ReadBytes(EntryPath());
    EXPECT_TRUE(text.contains("Exec=\"/new/place/rozsyl\" %f\n"));
    EXPECT_FALSE(text.contains("/old/place"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dataHome_ + QStringLiteral("/applications")).entryList(QDir::Files).size(), 1);
}

// Runs the real desktop-file-validate on entries with awkward paths; any output at all, even a
// warning, fails the test, as does a non-zero exit. Skipped where the tool is not installed.
TEST_F(DesktopEntryTest, AcceptedByDesktopFileValidate) {
    const QString validate =
        QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validate.isEmpty()) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is missing";
    for (const char* exe :
         {"/usr/bin/rozsyl", "/opt/my apps/100% sure/rozsyl", "/opt/a\"b$c`d\\e/rozsyl"}) {
        WriteDesktopEntry(QString::fromUtf8(exe), DesktopEntryPath(), QString());
        QProcess process;
        process.start(validate, {EntryPath()});
        // The 30-second bound makes a hanging tool fail the test instead of blocking the whole
        // run.
        ASSERT_TRUE(process.waitForFinished(30000));
        const QByteArray out = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), 0) << exe << ": " << out.toStdString();
        EXPECT_TRUE(out.trimmed().isEmpty()) << exe << ": " << out.toStdString();
    }
}

TEST_F(DesktopEntryTest, MimeCacheUpdatedWhenTheToolExists) {
    const QString update =
        QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (update.isEmpty()) GTEST_SKIP() << "update-desktop-database (desktop-file-utils) is missing";
    WriteDesktopEntry(QStringLiteral("/usr/bin/rozsyl"), DesktopEntryPath(), update);
    const QByteArray cache = ReadBytes(dataHome_ + QStringLiteral("/applications/mimeinfo.cache"));
    EXPECT_TRUE(cache.contains("text/plain=rozsyl-mailing-file.desktop;")) << cache.toStdString();

    RemoveDesktopEntry(DesktopEntryPath(), update);
    EXPECT_FALSE(ReadBytes(dataHome_ + QStringLiteral("/applications/mimeinfo.cache"))
                     .contains("rozsyl-mailing-file.desktop"));
}

// A tool path that does not exist must not throw, either on writing or on removing, and the entry
// itself is still written and then removed.
TEST_F(DesktopEntryTest, MissingUpdateToolIsNoError) {
    EXPECT_NO_THROW(WriteDesktopEntry(QStringLiteral("/usr/bin/rozsyl"), DesktopEntryPath(),
                                      dir_.filePath(QStringLiteral("no-such-tool"))));
    EXPECT_TRUE(DesktopEntryExists());
    EXPECT_NO_THROW(
        RemoveDesktopEntry(DesktopEntryPath(), dir_.filePath(QStringLiteral("no-such-tool"))));
    EXPECT_FALSE(DesktopEntryExists());
}

// The second removal finds no file and must stay silent rather than throw.
TEST_F(DesktopEntryTest, RemovedAndMissingRemovalIsSilent) {
    WriteDesktopEntry(QStringLiteral("/usr/bin/rozsyl"), DesktopEntryPath(), QString());
    RemoveDesktopEntry(DesktopEntryPath(), QString());
    EXPECT_FALSE(QFileInfo::exists(EntryPath()));
    EXPECT_NO_THROW(RemoveDesktopEntry(DesktopEntryPath(), QString()));
}

// DesktopEntryExists checks only that the file is there: an empty file, which is no valid entry,
// still counts.
TEST_F(DesktopEntryTest, ExistsWhateverItHolds) {
    ASSERT_TRUE(QDir().mkpath(dataHome_ + QStringLiteral("/applications")));
    WriteBytes(EntryPath(), QByteArray());
    EXPECT_TRUE(DesktopEntryExists());
}

// The error must carry the entry's full path in FileName and its file name in what(), and no
// partial entry may remain.
TEST_F(DesktopEntryTest, FailedWriteReportedWithTheFileName) {
    // The folder of the entry is a file, which no user may write into.
    ASSERT_TRUE(QDir().mkpath(dataHome_));
    // A plain file named "applications" stops the folder from being created.
    WriteBytes(dataHome_ + QStringLiteral("/applications"), "not a folder");
    try {
        WriteDesktopEntry(QStringLiteral("/usr/bin/rozsyl"), DesktopEntryPath(), QString());
        // Reached only when no exception was thrown.
        FAIL() << "no error";
    } catch (const EDesktopEntryError& e) {
        EXPECT_EQ(e.FileName(), EntryPath());
        EXPECT_NE(std::string(e.what()).find("rozsyl-mailing-file.desktop"), std::string::npos);
    }
    EXPECT_FALSE(DesktopEntryExists());
}

}  // namespace
