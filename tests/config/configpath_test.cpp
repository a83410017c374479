/*
 * Checks the order in which ConfigFilePath picks the settings file: a non-empty ROZSYL_INI first,
 * then rozsyl.ini beside the running executable, then rozsyl/rozsyl.ini under an absolute
 * XDG_CONFIG_HOME, else under HOME/.config. Each test sets the variables it relies on through
 * ScopedEnv, and PortableFile keeps the executable-side file only for its own lifetime.
 */
#include "config/configpath.h"

#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace rozsyl {
namespace {

using testing::ScopedEnv;

// Resolves the /proc/self/exe link to the running test binary and returns its folder, which is
// where the portable file must sit to be found.
QString ExecutableFolder() {
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
        .absolutePath();
}

// Removes the portable settings file beside the test executable on every way out.
struct PortableFile {
    QString path = ExecutableFolder() + QStringLiteral("/rozsyl.ini");
    PortableFile() { testing::WriteBytes(path, "[Config]\n"); }
    // Copying is deleted so exactly one destructor removes the file.
    PortableFile(const PortableFile&) = delete;
    PortableFile& operator=(const PortableFile&) = delete;
    ~PortableFile() { QFile::remove(path); }
};

TEST(ConfigFilePath, EnvironmentVariableWins) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("any-name.ini"));
    ScopedEnv env("ROZSYL_INI", ini);
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    // Created last, so the variable has to win even with a portable file present.
    const PortableFile portable;
    EXPECT_EQ(ConfigFilePath(), ini);
}

TEST(ConfigFilePath, PortableFileBesideTheExecutable) {
    QTemporaryDir dir;
    ScopedEnv env("ROZSYL_INI", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", dir.path());
    // A leftover portable file from an interrupted run would spoil the first expectation, so its
    // absence is checked up front.
    ASSERT_FALSE(QFileInfo::exists(ExecutableFolder() + QStringLiteral("/rozsyl.ini")));
    EXPECT_EQ(ConfigFilePath(), dir.path() + QStringLiteral("/rozsyl/rozsyl.ini"));
    const PortableFile portable;
    EXPECT_EQ(ConfigFilePath(), portable.path);
}

TEST(ConfigFilePath, UserConfigFolder) {
    QTemporaryDir dir;
    ScopedEnv env("ROZSYL_INI", QString());  // empty counts as unset
    ScopedEnv home("HOME", dir.path());
    ScopedEnv config("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("cfg")));
    EXPECT_EQ(ConfigFilePath(), dir.path() + QStringLiteral("/cfg/rozsyl/rozsyl.ini"));
    config.Set(std::nullopt);
    EXPECT_EQ(ConfigFilePath(), dir.path() + QStringLiteral("/.config/rozsyl/rozsyl.ini"));
    // A relative XDG_CONFIG_HOME is ignored as if unset.
    config.Set(QStringLiteral("relative"));
    EXPECT_EQ(ConfigFilePath(), dir.path() + QStringLiteral("/.config/rozsyl/rozsyl.ini"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral(".config"))))
        << "finding the path created something";
}

}  // namespace
}  // namespace rozsyl
