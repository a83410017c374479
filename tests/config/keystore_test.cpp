/*
 * Tests the per-user key store that seals and opens byte values. The tests cover where the key
 * file lives under XDG_DATA_HOME or HOME, and that the first Seal creates a 32-byte key with mode
 * 0600 inside 0700 folders. They check that Open never creates a key. A tampered value, another
 * user's key, or a key file with loose permissions, wrong size, foreign owner or blocked folder
 * each throws EKeyStoreError with its own fault. Each test works in its own QTemporaryDir, given
 * through ScopedEnv or straight to the KeyStore constructor.
 */
#include "platform/keystore.h"

#include "testenv.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace rozsyl {
namespace {

using testing::ReadBytes;
using testing::ScopedEnv;
using testing::WriteBytes;

// Keeps the permission and special bits only. A failed stat gives 0, which matches no expected
// mode, so a missing file fails the comparison instead of aborting the test.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

TEST(KeyStore, KeyFileFollowsXdgDataHome) {
    QTemporaryDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path());
    EXPECT_EQ(KeyFilePath(), dir.path() + QStringLiteral("/rozsyl/key"));
    // With XDG_DATA_HOME unset, the path falls back to HOME plus .local/share.
    data.Set(std::nullopt);
    ScopedEnv home("HOME", dir.path());
    EXPECT_EQ(KeyFilePath(), dir.path() + QStringLiteral("/.local/share/rozsyl/key"));
    // A relative XDG_DATA_HOME is ignored just like an unset one.
    data.Set(QStringLiteral("relative/path"));
    EXPECT_EQ(KeyFilePath(), dir.path() + QStringLiteral("/.local/share/rozsyl/key"));
}

TEST(KeyStore, FirstSealCreatesPrivateKeyInPrivateFolder) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("deep/data"));
    ScopedEnv data("XDG_DATA_HOME", base);
    const KeyStore keys;
    EXPECT_FALSE(QFileInfo::exists(keys.KeyFile()));

    const QByteArray sealed = keys.Seal("secret");
    // "secret" is 6 bytes, so the sealed value is the fixed overhead plus 6.
    EXPECT_EQ(sealed.size(), KeyStore::kOverhead + 6);
    EXPECT_EQ(ModeOf(keys.KeyFile()), 0600u);
    EXPECT_EQ(QFileInfo(keys.KeyFile()).size(), 32);
    EXPECT_EQ(ModeOf(base + QStringLiteral("/rozsyl")), 0700u);
    EXPECT_EQ(ModeOf(base), 0700u);
    // Hidden files are listed too, so a leftover temporary file from writing the key would show up
    // here.
    EXPECT_EQ(QDir(base + QStringLiteral("/rozsyl")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("key")})
        << "a temporary key file was left behind";

    // The key is captured so the second Seal can be shown to reuse it, and the first sealed value
    // must still open afterwards.
    const QByteArray key = ReadBytes(keys.KeyFile());
    EXPECT_EQ(keys.Open(keys.Seal("again")), QByteArray("again"));
    EXPECT_EQ(ReadBytes(keys.KeyFile()), key) << "the key changed";
    EXPECT_EQ(keys.Open(sealed), QByteArray("secret"));
}

TEST(KeyStore, OpeningNeverCreatesAKey) {
    QTemporaryDir dir;
    const KeyStore keys(dir.filePath(QStringLiteral("rozsyl/key")));
    try {
        // The input is kOverhead + 3 bytes, long enough to pass a length check, so the Missing
        // fault comes from the absent key.
        keys.Open(QByteArray(KeyStore::kOverhead + 3, 'x'));
        FAIL() << "opened without a key";
    } catch (const EKeyStoreError& e) {
        EXPECT_EQ(e.Fault(), KeyStoreFault::Missing);
    }
    // Open must not create even the key's folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("rozsyl"))));
}

TEST(KeyStore, SealedUnderAnotherKeyDoesNotOpen) {
    QTemporaryDir dir;
    const KeyStore mine(dir.filePath(QStringLiteral("a/key")));
    const KeyStore theirs(dir.filePath(QStringLiteral("b/key")));
    const QByteArray sealed = theirs.Seal("secret");
    // Because mine has a key, the failure is NotOpened rather than Missing.
    mine.Seal("x");  // this user has a key of their own
    try {
        mine.Open(sealed);
        FAIL() << "opened under another key";
    } catch (const EKeyStoreError& e) {
        EXPECT_EQ(e.Fault(), KeyStoreFault::NotOpened);
    }
}

TEST(KeyStore, AlteredValueDoesNotOpen) {
    QTemporaryDir dir;
    const KeyStore keys(dir.filePath(QStringLiteral("key")));
    QByteArray sealed = keys.Seal("secret");
    sealed[sealed.size() - 1] = static_cast<char>(sealed[sealed.size() - 1] ^ 1);
    EXPECT_THROW(keys.Open(sealed), EKeyStoreError);
    EXPECT_THROW(keys.Open(QByteArray(KeyStore::kOverhead - 1, 'x')), EKeyStoreError);
}

struct RefusedKeyRow {
    const char* name;
    mode_t mode;
    int size;
};

// Makes gtest print the row name instead of raw struct bytes.
void PrintTo(const RefusedKeyRow& row, std::ostream* os) { *os << row.name; }

const RefusedKeyRow kRefusedKeyRows[] = {
    {"readable-by-others", 0644, 32}, {"readable-by-group", 0640, 32},
    {"writable-by-others", 0602, 32}, {"too-short", 0600, 31},
    {"too-long", 0600, 33},
};

class KeyStoreRefused : public ::testing::TestWithParam<RefusedKeyRow> {};

TEST_P(KeyStoreRefused, KeyFileRefusedWithClearError) {
    const RefusedKeyRow& row = GetParam();
    QTemporaryDir dir;
    const KeyStore keys(dir.filePath(QStringLiteral("key")));
    WriteBytes(keys.KeyFile(), QByteArray(row.size, 'k'));
    // chmod runs after the write so that the file gets exactly row.mode, whatever the umask was at
    // creation.
    ASSERT_EQ(::chmod(QFile::encodeName(keys.KeyFile()).constData(), row.mode), 0);
    // Attempt 0 seals and attempt 1 opens; both must refuse and name the key file's path.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            if (attempt == 0)
                keys.Seal("secret");
            else
                keys.Open(QByteArray(KeyStore::kOverhead + 1, 'x'));
            FAIL() << "the key file was used";
        } catch (const EKeyStoreError& e) {
            EXPECT_EQ(e.Fault(), KeyStoreFault::Refused);
            EXPECT_NE(std::string(e.what()).find(keys.KeyFile().toStdString()), std::string::npos)
                << e.what();
        }
    }
    // Neither refusal may rewrite, repair or delete the file.
    EXPECT_EQ(ReadBytes(keys.KeyFile()), QByteArray(row.size, 'k')) << "the key file was touched";
}

INSTANTIATE_TEST_SUITE_P(Rules, KeyStoreRefused, ::testing::ValuesIn(kRefusedKeyRows),
                         [](const auto& p) { return testing::RowName(p.param.name); });

// The message must quote the mode it found and the chmod 600 command to cure it.
TEST(KeyStore, OpenKeyFileNamesTheModeAndTheCure) {
    QTemporaryDir dir;
    const KeyStore keys(dir.filePath(QStringLiteral("key")));
    keys.Seal("x");
    ASSERT_EQ(::chmod(QFile::encodeName(keys.KeyFile()).constData(), 0644), 0);
    try {
        keys.Seal("x");
        FAIL();
    } catch (const EKeyStoreError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("0644"), std::string::npos) << message;
        EXPECT_NE(message.find("chmod 600"), std::string::npos) << message;
    }
}

TEST(KeyStore, ForeignKeyFileRefused) {
    // Only root can chown a file to another owner, so the test is skipped for anyone else.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    QTemporaryDir dir;
    const KeyStore keys(dir.filePath(QStringLiteral("key")));
    keys.Seal("x");
    ASSERT_EQ(::chown(QFile::encodeName(keys.KeyFile()).constData(), 65534, 65534), 0);
    try {
        keys.Seal("x");
        FAIL();
    } catch (const EKeyStoreError& e) {
        EXPECT_EQ(e.Fault(), KeyStoreFault::Refused);
    }
}

TEST(KeyStore, KeyFolderThatIsAFileIsASystemError) {
    QTemporaryDir dir;
    WriteBytes(dir.filePath(QStringLiteral("blocker")), "x");
    // blocker is a regular file, so the folder cannot be created; this is a System fault, kept
    // apart from Refused.
    const KeyStore keys(dir.filePath(QStringLiteral("blocker/rozsyl/key")));
    try {
        keys.Seal("x");
        FAIL();
    } catch (const EKeyStoreError& e) {
        EXPECT_EQ(e.Fault(), KeyStoreFault::System);
    }
}

}  // namespace
}  // namespace rozsyl
