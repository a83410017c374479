// The password/token command: what it gives and how it fails, without a
// shell and with its output never in an error.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>
#include <string>

#include "config/inifile.h"
#include "config/settingskeys.h"

#include "mail/mailerrors.h"
#include "mail/secretcommand.h"
#include "platform/texterror.h"

namespace rozsyl {
namespace {

// One helper-command case: the command line, the wait in milliseconds, and either the secret
// expected or a piece of the error text expected on failure.
struct SecretRow {
    const char* name;
    const char* command;
    // Milliseconds; the time-limit row passes 1000 and expects the error to report it as 1
    // seconds.
    int waitMs;
    const char* secret;  // nullptr: the command fails
    const char* error;   // what the error text holds
};

void PrintTo(const SecretRow& row, std::ostream* out) { *out << row.name; }

class SecretCommandTable : public ::testing::TestWithParam<SecretRow> {};

// Successful rows compare the returned secret whole. Failing rows look for part of the message and
// then check that "s3cret" appears nowhere in it.
TEST_P(SecretCommandTable, GivesTheFirstLineOrAClearError) {
    const SecretRow& row = GetParam();
    const QString command = QString::fromUtf8(row.command);
    if (row.secret != nullptr) {
        EXPECT_EQ(RunSecretCommand(command, row.waitMs), QString::fromUtf8(row.secret));
        return;
    }
    std::string text;
    try {
        RunSecretCommand(command, row.waitMs);
        FAIL() << "the command gave a secret";
    } catch (const ETextError& e) {
        text = e.what();
    } catch (const EMailError& e) {
        text = e.what();
    }
    EXPECT_NE(text.find(row.error), std::string::npos) << text;
    // The shell row prints s3cret on its standard output before exiting with status 3, so this
    // shows that output stays out of the error text while the status is reported.
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

// From the output "s3cret\r\nnext\n" the first row gets "s3cret": only the first line, without CR
// LF. The second gets "$HOME;x" back unchanged, so no shell expands the variable or reads the
// semicolon. The sleep row's 1000 ms wait ends it long before its 20 seconds.
INSTANTIATE_TEST_SUITE_P(
    Commands, SecretCommandTable,
    ::testing::Values(
        SecretRow{"first_line_without_its_line_break", "/usr/bin/printf \"s3cret\\r\\nnext\\n\"",
                  10000, "s3cret", nullptr},
        SecretRow{"no_shell_interprets_the_words", "/usr/bin/printf \"%s\" \"$HOME;x\"", 10000,
                  "$HOME;x", nullptr},
        SecretRow{"nothing_printed", "/bin/true", 10000, nullptr, "printed no password or token"},
        SecretRow{"failure_with_its_error_output_and_not_its_output",
                  "/bin/sh -c \"echo s3cret; echo locked >&2; exit 3\"", 10000, nullptr,
                  "ended with status 3"},
        SecretRow{"time_limit", "/bin/sleep 20", 1000, nullptr, "did not end within 1 seconds"},
        SecretRow{"program_missing", "/nonexistent/secret-helper", 10000, nullptr,
                  "cannot be started"}),
    [](const ::testing::TestParamInfo<SecretRow>& row) { return row.param.name; });

// A helper in a folder with blanks, named in the settings file as the user
// writes it: quoted whole (the reader drops those quotes), quoted with an
// argument, or as the settings dialog stores it.
struct QuotedRow {
    // Only a name ending in "argument" makes the test expect "tok-x", so rows that pass x must
    // keep that ending.
    const char* name;
    // "%1" is replaced by the helper's full path, which has blanks in both the folder and the file
    // name.
    const char* stored;  // "%1" is the helper's path
};
void PrintTo(const QuotedRow& row, std::ostream* out) { *out << row.name; }

class SecretCommandPath : public ::testing::TestWithParam<QuotedRow> {};

TEST_P(SecretCommandPath, HelperWithBlanksInItsPathRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The blanks in "my tools" and "token helper" are what the rows exercise.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("my tools")));
    const QString helper = dir.filePath(QStringLiteral("my tools/token helper"));
    QFile script(helper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints "tok", then "-" and its first argument only when one is given, so a call
    // with x prints "tok-x".
    script.write("#!/bin/sh\necho \"tok${1:+-$1}\"\n");
    script.close();
    // Without the owner's execute bit the helper could not be started.
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString iniPath = dir.filePath(QStringLiteral("rozsyl.ini"));
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // Written under [smtp] in the row's stored form, so the value goes through the settings reader
    // the way a user's file would.
    ini.write("[smtp]\nheslocmd=" + QString::fromUtf8(GetParam().stored).arg(helper).toUtf8() +
              "\n");
    ini.close();

    // The value is read back through TIniFile, which drops one pair of surrounding quotes, so
    // RunSecretCommand gets the command as the reader leaves it.
    const QString command = TIniFile(iniPath).ReadString(keys::kHesloCmd);
    const QString expected = QString::fromUtf8(GetParam().name).endsWith(QLatin1String("argument"))
                                 ? QStringLiteral("tok-x")
                                 : QStringLiteral("tok");
    // On failure the command read back is printed, to show how the row's quoting reached the
    // runner.
    EXPECT_EQ(RunSecretCommand(command, 10000), expected) << command.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SecretCommandPath,
    ::testing::Values(QuotedRow{"quoted_whole", "\"%1\""},
                      QuotedRow{"quoted_with_an_argument", "\"%1\" x"},
                      QuotedRow{"quoted_twice_as_the_dialog_stores_it", "\"\"%1\"\""},
                      QuotedRow{"quoted_twice_with_an_argument", "\"\"%1\" x\""}),
    [](const ::testing::TestParamInfo<QuotedRow>& row) { return row.param.name; });

// Quoted words keep their blanks and lose their quotes. A path with blanks that names no file
// falls apart into three words, while the path rows above, whose helper exists, run as one
// program.
TEST(SecretCommandWords, PathWithoutBlanksIsStillSplit) {
    EXPECT_EQ(SecretCommandWords(QStringLiteral("/usr/bin/printf \"a b\"")),
              (QStringList{QStringLiteral("/usr/bin/printf"), QStringLiteral("a b")}));
    // A path with blanks that names no file is split as words.
    EXPECT_EQ(SecretCommandWords(QStringLiteral("/nonexistent dir/x y")),
              (QStringList{QStringLiteral("/nonexistent"), QStringLiteral("dir/x"),
                           QStringLiteral("y")}));
}

}  // namespace
}  // namespace rozsyl
