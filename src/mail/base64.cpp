#include "mail/base64.h"

#include <QFile>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "mail/mailerrors.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define ROZSYL_BASE64_SSSE3 1
#endif

namespace rozsyl {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two base64 characters, so three input bytes take
// two table reads.
struct PairTable {
    std::array<char, 4096 * 2> chars{};
    constexpr PairTable() {
        for (std::size_t v = 0; v < 4096; ++v) {
            chars[2 * v] = kAlphabet[v >> 6];
            chars[2 * v + 1] = kAlphabet[v & 63];
        }
    }
};
constexpr PairTable kPairs;

inline void EncodeGroup(const std::uint8_t* in, char* out) {
    const std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, &kPairs.chars[2 * (v >> 12)], 2);
    std::memcpy(out + 2, &kPairs.chars[2 * (v & 0xFFF)], 2);
}

// Whole groups of three, scalar; returns the end of the output.
inline char* EncodeGroupsScalar(const std::uint8_t* in, std::size_t groups, char* out) {
    // Four groups per round: twelve bytes in, sixteen characters out.
    while (groups >= 4) {
        EncodeGroup(in, out);
        EncodeGroup(in + 3, out + 4);
        EncodeGroup(in + 6, out + 8);
        EncodeGroup(in + 9, out + 12);
        in += 12;
        out += 16;
        groups -= 4;
    }
    while (groups > 0) {
        EncodeGroup(in, out);
        in += 3;
        out += 4;
        --groups;
    }
    return out;
}

#ifdef ROZSYL_BASE64_SSSE3
// Twelve bytes (of the sixteen loaded) to sixteen characters with byte
// shuffles: split into 6-bit values, then add the offset of each value's
// alphabet range.
__attribute__((target("ssse3"))) inline __m128i EncodeBlock(__m128i in) {
    in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i high =
        _mm_mulhi_epu16(_mm_and_si128(in, _mm_set1_epi32(0x0FC0FC00)), _mm_set1_epi32(0x04000040));
    const __m128i low =
        _mm_mullo_epi16(_mm_and_si128(in, _mm_set1_epi32(0x003F03F0)), _mm_set1_epi32(0x01000010));
    const __m128i values = _mm_or_si128(high, low);
    // Range index: 0 for "a"-"z" and "A"-"Z" (corrected below), 1..11 for
    // digits, "+" and "/"; 13 marks "A"-"Z".
    __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), values);
    range = _mm_or_si128(range, _mm_and_si128(upper, _mm_set1_epi8(13)));
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values);
}

__attribute__((target("ssse3"))) char* EncodeGroupsSsse3(const std::uint8_t* in, std::size_t groups,
                                                         char* out) {
    // Each block consumes twelve bytes but loads sixteen: stop while four
    // bytes beyond the block still belong to the input.
    while (groups >= 6) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), EncodeBlock(block));
        in += 12;
        out += 16;
        groups -= 4;
    }
    return EncodeGroupsScalar(in, groups, out);
}

const bool kHasSsse3 = __builtin_cpu_supports("ssse3");
#endif

// Whole groups of three; returns the end of the output.
inline char* EncodeGroups(const std::uint8_t* in, std::size_t groups, char* out) {
#ifdef ROZSYL_BASE64_SSSE3
    if (kHasSsse3) return EncodeGroupsSsse3(in, groups, out);
#endif
    return EncodeGroupsScalar(in, groups, out);
}

// The last one or two bytes, padded with "=".
inline char* EncodeTail(const std::uint8_t* in, std::size_t size, char* out) {
    if (size == 0) return out;
    const std::uint32_t v =
        (std::uint32_t{in[0]} << 16) | (size > 1 ? std::uint32_t{in[1]} << 8 : 0);
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = size > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
    return out + 4;
}

}  // namespace

char* TBase64Encoder::Encode(const std::uint8_t* in, std::size_t size, char* out) {
    out = EncodeGroups(in, size / 3, out);
    return EncodeTail(in + size / 3 * 3, size % 3, out);
}

char* TBase64Encoder::EncodeLines(const std::uint8_t* in, std::size_t size, char* out) {
    while (size >= kLineBytes) {
        out = EncodeGroups(in, kLineBytes / 3, out);
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
        in += kLineBytes;
        size -= kLineBytes;
    }
    if (size > 0) {
        out = Encode(in, size, out);
        out[0] = '\r';
        out[1] = '\n';
        out += 2;
    }
    return out;
}

QByteArray TBase64Encoder::EncodeString(QByteArrayView text) {
    QByteArray result(static_cast<qsizetype>(EncodedSize(static_cast<std::size_t>(text.size()))),
                      Qt::Uninitialized);
    Encode(reinterpret_cast<const std::uint8_t*>(text.data()),
           static_cast<std::size_t>(text.size()), result.data());
    return result;
}

void TBase64FileEncoder::Encode(const QString& path, ByteSink& destination) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw EMailError("The attachment \"" + path.toStdString() +
                         "\" cannot be opened: " + file.errorString().toStdString());
    }
    const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(kPieceBytes);
    const auto output =
        std::make_unique_for_overwrite<char[]>(TBase64Encoder::LinesSize(kPieceBytes));
    while (true) {
        // Fill the piece completely (a read may return less), so that every
        // line but the file's last holds exactly 57 bytes.
        std::size_t filled = 0;
        while (filled < kPieceBytes) {
            const qint64 got = file.read(reinterpret_cast<char*>(input.get()) + filled,
                                         static_cast<qint64>(kPieceBytes - filled));
            if (got < 0) {
                throw EMailError("The attachment \"" + path.toStdString() +
                                 "\" cannot be read: " + file.errorString().toStdString());
            }
            if (got == 0) break;
            filled += static_cast<std::size_t>(got);
        }
        if (filled == 0) break;
        const char* end = TBase64Encoder::EncodeLines(input.get(), filled, output.get());
        destination.Write(
            std::string_view(output.get(), static_cast<std::size_t>(end - output.get())));
        if (filled < kPieceBytes) break;
    }
}

}  // namespace rozsyl
