/*
 * Tests Zakoduj and Dekoduj, which store passwords either in a legacy hex form or sealed behind a
 * "~1:" marker. Dekoduj reads legacy hex without creating a key. Zakoduj gives printable ASCII
 * after the marker and a different result on every call. Empty passwords never touch the key.
 * Values that are malformed, sealed by another key, altered, or guarded by a refused key file
 * throw EPasswordError with a message naming the problem. PasswordTest points XDG_DATA_HOME at a
 * fresh folder so that each test starts without a key, and some tests pass a KeyStore explicitly.
 */
#include "config/password.h"

#include "platform/keystore.h"
#include "testenv.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

namespace rozsyl {
namespace {

using testing::RowName;
using testing::ScopedEnv;

// Each test has its own key folder.
class PasswordTest : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    // Members initialise in declaration order, so dir_ exists before data_ reads its path. data_
    // is destroyed first, restoring the environment before the folder goes.
    ScopedEnv data_{"XDG_DATA_HOME", dir_.filePath(QStringLiteral("data"))};
    // The key path the default store is expected to derive from data_.
    QString KeyFile() const { return dir_.filePath(QStringLiteral("data/rozsyl/key")); }
};

struct LegacyRow {
    const char* name;
    const char* stored;
    const char* password;  // UTF-8
    int size;              // of the password in UTF-8, for the rows holding a NUL
};

void PrintTo(const LegacyRow& row, std::ostream* os) { *os << row.name; }

// Each pair of hex digits is one byte, case-insensitive, and a trailing odd digit is a byte of its
// own, so "6162636" gives "abc" followed by byte 0x06. The expected texts are written in UTF-8.
const LegacyRow kLegacyRows[] = {
    {"pairs-are-bytes", "616263", "abc", 3},
    {"leftover-digit-is-one-byte", "6162636", "abc\x06", 4},
    {"lower-case-hex", "6a6b6C", "jkl", 3},
    {"empty-is-empty", "", "", 0},
    {"windows-1250-letters", "8A9EC8", "\xC5\xA0\xC5\xBE\xC4\x8C", 6},  // S, z and C with caron
    {"zero-byte-kept", "610062", "a\0b", 3},
    {"single-digit", "F", "\x0F", 1},
};

class PasswordLegacy : public PasswordTest, public ::testing::WithParamInterface<LegacyRow> {};

TEST_P(PasswordLegacy, Read) {
    const LegacyRow& row = GetParam();
    // Stored strings hold only ASCII, so Latin-1 is enough to read them. Passing row.size keeps an
    // embedded NUL, as in "a\0b".
    EXPECT_EQ(Dekoduj(QString::fromLatin1(row.stored)), QString::fromUtf8(row.password, row.size));
    // Reading the legacy form must never need the key.
    EXPECT_FALSE(QFileInfo::exists(KeyFile())) << "reading created a key";
}

INSTANTIATE_TEST_SUITE_P(Forms, PasswordLegacy, ::testing::ValuesIn(kLegacyRows),
                         [](const auto& p) { return RowName(p.param.name); });

struct SealRow {
    const char* name;
    const char* password;  // UTF-8
};

void PrintTo(const SealRow& row, std::ostream* os) { *os << row.name; }

// Some rows are themselves valid legacy hex or begin with the marker, so the stored form can never
// be taken for the password.
const SealRow kSealRows[] = {
    {"ascii", "abc"},
    {"czech-letters",
     "P\xC5\x99\xC3\xAD"
     "li\xC5\xA1 \xC5\xBEluou\xC4\x8Dk\xC3\xBD"},
    {"beyond-windows-1250", "\xE2\x98\x85 \xF0\x9F\x98\x80"},
    {"hex-digits-only", "616263"},
    {"looks-like-the-marker", "~1:abc"},
    {"blanks-and-symbols", " p@ss w0rd; =\"' "},
};

class PasswordSeal : public PasswordTest, public ::testing::WithParamInterface<SealRow> {};

TEST_P(PasswordSeal, RoundTrip) {
    const QString password = QString::fromUtf8(GetParam().password);
    const QString stored = Zakoduj(password);
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_TRUE(stored.startsWith(QStringLiteral("~1:"))) << stored.toStdString();
    EXPECT_TRUE(IsProtectedPassword(stored));
    EXPECT_FALSE(stored.contains(password)) << "the password stands in the clear";
    // Only characters strictly between space and DEL are allowed, which rules out blanks and
    // control characters in the stored value.
    for (const QChar c : stored)
        EXPECT_TRUE(c.unicode() > 32 && c.unicode() < 127) << "not printable: " << int{c.unicode()};
    EXPECT_EQ(Dekoduj(stored), password);
    // Sealing is randomised, so equal passwords do not show as equal stored values.
    EXPECT_NE(Zakoduj(password), stored) << "two seals of one password must differ";
}

INSTANTIATE_TEST_SUITE_P(Forms, PasswordSeal, ::testing::ValuesIn(kSealRows),
                         [](const auto& p) { return RowName(p.param.name); });

// Empty maps to empty both ways, and no key file appears.
TEST_F(PasswordTest, EmptyPasswordStoredEmptyWithoutAKey) {
    EXPECT_EQ(Zakoduj(QString()), QString());
    EXPECT_EQ(Dekoduj(QString()), QString());
    EXPECT_FALSE(QFileInfo::exists(KeyFile()));
}

TEST_F(PasswordTest, FirstSealCreatesThePrivateKey) {
    Zakoduj(QStringLiteral("abc"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(KeyFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(KeyFile()).absolutePath()).constData(), &st), 0);
    // The key's folder must be private as well as the file.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

struct RefusedRow {
    const char* name;
    const char* stored;
    const char* says;  // part of the message
};

void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.name; }

// The says column tells the failure kinds apart. "neither" is for values that are neither hex nor
// "~1:". "damaged" is for a marker with an empty or non-base64 rest. "not readable" is for base64
// too short to open.
const RefusedRow kRefusedRows[] = {
    {"letters-beyond-f", "61626z", "neither"},
    {"blank-inside", "61 62", "neither"},
    {"other-marker", "~2:YWJj", "neither"},
    {"marker-alone", "~1:", "damaged"},
    {"marker-with-bad-base64", "~1:@@@@", "damaged"},
    {"marker-with-too-little", "~1:YWJjZGVm", "not readable"},
};

class PasswordRefused : public PasswordTest, public ::testing::WithParamInterface<RefusedRow> {};

TEST_P(PasswordRefused, ClearError) {
    const RefusedRow& row = GetParam();
    // A key exists first, so each refusal comes from the value itself and not from a missing key.
    Zakoduj(QStringLiteral("make a key"));
    try {
        Dekoduj(QString::fromLatin1(row.stored));
        FAIL() << "read a value in neither form";
    } catch (const EPasswordError& e) {
        EXPECT_NE(std::string(e.what()).find(row.says), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PasswordRefused, ::testing::ValuesIn(kRefusedRows),
                         [](const auto& p) { return RowName(p.param.name); });

TEST_F(PasswordTest, SealedByAnotherUserIsNotReadable) {
    const QString stored = Zakoduj(QStringLiteral("secret"));

    // Another user or machine: first without any key, then with a key of its own.
    QTemporaryDir other;
    ScopedEnv elsewhere("XDG_DATA_HOME", other.path());
    // Round 0 has no key in the other folder; round 1 runs after Zakoduj made one. Both rounds
    // must say "not readable" and never echo the password.
    for (int round = 0; round < 2; ++round) {
        try {
            Dekoduj(stored);
            FAIL() << "opened under another key";
        } catch (const EPasswordError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("not readable"), std::string::npos) << message;
            EXPECT_EQ(message.find("secret"), std::string::npos) << message;
        }
        Zakoduj(QStringLiteral("their own"));
    }
}

TEST_F(PasswordTest, AlteredValueIsNotReadable) {
    QString stored = Zakoduj(QStringLiteral("secret"));
    const qsizetype i = stored.size() - 5;
    // The swap always changes the character and keeps it a base64 letter, so the failure comes
    // from opening, not from decoding.
    stored[i] = stored[i] == u'A' ? u'B' : u'A';
    EXPECT_THROW(Dekoduj(stored), EPasswordError);
}

TEST_F(PasswordTest, KeyFileOthersCanReadIsRefused) {
    const QString stored = Zakoduj(QStringLiteral("secret"));
    // Once others can read the key, reading and sealing both refuse, and the message names the key
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(KeyFile()).constData(), 0644), 0);
    try {
        Dekoduj(stored);
        FAIL() << "used a key file others can read";
    } catch (const EPasswordError& e) {
        EXPECT_NE(std::string(e.what()).find(KeyFile().toStdString()), std::string::npos)
            << e.what();
    }
    EXPECT_THROW(Zakoduj(QStringLiteral("secret")), EPasswordError);
}

TEST_F(PasswordTest, ExplicitKeyStore) {
    const KeyStore keys(dir_.filePath(QStringLiteral("elsewhere/key")));
    const QString stored = Zakoduj(QStringLiteral("abc"), keys);
    EXPECT_EQ(Dekoduj(stored, keys), QStringLiteral("abc"));
    // The default store under XDG_DATA_HOME has a different key, so it cannot open this value.
    EXPECT_THROW(Dekoduj(stored), EPasswordError);
    // Legacy hex ignores the store it is given.
    EXPECT_EQ(Dekoduj(QStringLiteral("616263"), keys), QStringLiteral("abc"));
}

}  // namespace
}  // namespace rozsyl
