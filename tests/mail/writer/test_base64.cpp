// The base64 encoder: one-line strings, 76-character lines, and files streamed
// in pieces.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "mail/base64.h"
#include "mail/mailerrors.h"
#include "writertestutil.h"

namespace rozsyl {
namespace {

// One row for the one-line encoder: its name, the input bytes, and the exact encoding expected.
struct StringCase {
    const char* name;
    QByteArray text;
    QByteArray expected;
};

// Test names and failure messages show the row name.
void PrintTo(const StringCase& row, std::ostream* os) { *os << row.name; }

class Base64String : public ::testing::TestWithParam<StringCase> {};

TEST_P(Base64String, EncodeString) {
    // The long-text row means EncodeString must never break its output into lines, at any length.
    EXPECT_EQ(TBase64Encoder::EncodeString(GetParam().text), GetParam().expected);
}

// RFC 4648, section 10, and the AUTH LOGIN credentials of RFC 4954's examples.
const StringCase kStringCases[] = {
    {"empty-gives-empty", "", ""},
    {"one-byte-two-pads", "f", "Zg=="},
    {"two-bytes-one-pad", "fo", "Zm8="},
    {"three-bytes-no-pad", "foo", "Zm9v"},
    {"four-bytes", "foob", "Zm9vYg=="},
    {"five-bytes", "fooba", "Zm9vYmE="},
    {"six-bytes", "foobar", "Zm9vYmFy"},
    {"high-bytes-use-plus-and-slash", "\xFB\xFF\xBF", "+/+/"},
    {"long-text-stays-on-one-line", QByteArray(100, 'a'), QByteArray(100, 'a').toBase64()},
};

// gtest accepts only letters, digits and underscores in test names, so hyphens become underscores;
// for example "one-byte-two-pads" becomes one_byte_two_pads.
INSTANTIATE_TEST_SUITE_P(Strings, Base64String, ::testing::ValuesIn(kStringCases),
                         [](const auto& row) {
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

// With a fixed seed, the same size gives the same bytes on every run, so a failure can be
// repeated; each byte is the low 8 bits of one generator output.
QByteArray RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    // Skipping the zero fill is fine because the loop below writes every byte.
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// What the line form must be: 57 bytes per 76-character line, CR LF after each.
QByteArray ReferenceLines(const QByteArray& bytes) {
    QByteArray out;
    // 57 input bytes are 19 groups of three and encode to exactly 76 characters. The last line may
    // be shorter and padded, and empty input gives empty output with no CR LF.
    for (qsizetype at = 0; at < bytes.size(); at += 57)
        out += bytes.mid(at, 57).toBase64() + "\r\n";
    return out;
}

TEST(Base64Lines, EveryLengthUpToSeveralLinesMatchesReference) {
    // Sizes 0 to 231 cover four full lines plus a partial one, so every remainder modulo 3 and
    // modulo 57 is tried.
    for (std::size_t size = 0; size <= 4 * 57 + 3; ++size) {
        const QByteArray bytes = RandomBytes(size, static_cast<unsigned>(size));
        // The buffer is sized by LinesSize, and the end pointer returned by EncodeLines must land
        // exactly on its end. For 58 bytes that is 76+2 for the first line and 4+2 for the second,
        // 84 in all.
        QByteArray out(static_cast<qsizetype>(TBase64Encoder::LinesSize(size)), Qt::Uninitialized);
        const char* end = TBase64Encoder::EncodeLines(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), size, out.data());
        ASSERT_EQ(end - out.constData(), out.size()) << size;
        ASSERT_EQ(out, ReferenceLines(bytes)) << size;
        ASSERT_EQ(TBase64Encoder::EncodeString(bytes), bytes.toBase64()) << size;
    }
}

class Base64File : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Base64File, StreamedFileMatchesReference) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    const QByteArray bytes = RandomBytes(GetParam(), 7);
    {
        // The inner scope closes the file, so its bytes are written out before Encode opens it
        // again by path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    ByteArraySink sink;
    TBase64FileEncoder::Encode(path, sink);
    EXPECT_TRUE(sink.data == ReferenceLines(bytes)) << "size " << GetParam();
}

// Around the piece size, so that pieces join without a short line.
INSTANTIATE_TEST_SUITE_P(Sizes, Base64File,
                         ::testing::Values(0, 1, 57, 58, TBase64FileEncoder::kPieceBytes - 1,
                                           TBase64FileEncoder::kPieceBytes,
                                           TBase64FileEncoder::kPieceBytes + 1,
                                           3 * TBase64FileEncoder::kPieceBytes + 100));

// The error must name the path that failed, and the sink must stay empty, showing nothing is
// written before the open fails.
TEST(Base64File, MissingFileNamesThePath) {
    ByteArraySink sink;
    try {
        TBase64FileEncoder::Encode(QStringLiteral("/nonexistent/folder/file.bin"), sink);
        FAIL() << "no error";
    } catch (const EMailError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/folder/file.bin"), std::string::npos);
    }
    EXPECT_TRUE(sink.data.isEmpty());
}

// A path that names a folder must throw the same error type as a missing file.
TEST(Base64File, FolderIsAnError) {
    QTemporaryDir dir;
    ByteArraySink sink;
    EXPECT_THROW(TBase64FileEncoder::Encode(dir.path(), sink), EMailError);
}

}  // namespace
}  // namespace rozsyl
