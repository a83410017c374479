// The password/token command: what it gives and how it fails, without a
// shell and with its output never in an error.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "mail/mailerrors.h"
#include "mail/secretcommand.h"
#include "platform/texterror.h"

namespace rozsyl {
namespace {

struct SecretRow {
    const char* name;
    const char* command;
    int waitMs;
    const char* secret;  // nullptr: the command fails
    const char* error;   // what the error text holds
};

void PrintTo(const SecretRow& row, std::ostream* out) { *out << row.name; }

class SecretCommandTable : public ::testing::TestWithParam<SecretRow> {};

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
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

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

}  // namespace
}  // namespace rozsyl
