#include "platform/textcodec.h"

#include <QStringDecoder>
#include <array>
#include <cstdint>

namespace rozsyl {

namespace {

// Windows-1250, bytes 0x80 to 0xFF. The five bytes the code page leaves
// undefined (0x81, 0x83, 0x88, 0x90, 0x98) stand for the C1 controls of the
// same number, as Windows itself reads them, so that every byte string comes
// back unchanged after a read and a write.
constexpr std::array<char16_t, 128> kWindows1250High = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039,
    0x015A, 0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141,
    0x00A4, 0x0104, 0x00A6, 0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB,
    0x013D, 0x02DD, 0x013E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3,
    0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, 0x010D, 0x00E9, 0x0119, 0x00EB,
    0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// ISO-8859-2, bytes 0xA0 to 0xFF; below 0xA0 a byte is the character of the
// same number (ASCII and the C1 controls).
constexpr std::array<char16_t, 96> kIso88592High = {
    0x00A0, 0x0104, 0x02D8, 0x0141, 0x00A4, 0x013D, 0x015A, 0x00A7, 0x00A8, 0x0160, 0x015E, 0x0164,
    0x0179, 0x00AD, 0x017D, 0x017B, 0x00B0, 0x0105, 0x02DB, 0x0142, 0x00B4, 0x013E, 0x015B, 0x02C7,
    0x00B8, 0x0161, 0x015F, 0x0165, 0x017A, 0x02DD, 0x017E, 0x017C, 0x0154, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA, 0x0170,
    0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Every character of both tables lies below this.
constexpr char16_t kReverseLimit = 0x2200;

// Character to byte for the characters from 0x80 up; 0 where the code page
// has no byte for it.
struct ReverseTable {
    std::array<std::uint8_t, kReverseLimit> bytes{};
};

template <std::size_t N>
constexpr ReverseTable MakeReverse(const std::array<char16_t, N>& high, unsigned firstByte) {
    ReverseTable table;
    for (unsigned b = 0x80; b < firstByte; ++b) table.bytes[b] = static_cast<std::uint8_t>(b);
    for (std::size_t i = 0; i < N; ++i)
        table.bytes[high[i]] = static_cast<std::uint8_t>(firstByte + i);
    return table;
}

constexpr ReverseTable kWindows1250Reverse = MakeReverse(kWindows1250High, 0x80);
constexpr ReverseTable kIso88592Reverse = MakeReverse(kIso88592High, 0xA0);

// The byte for `ch`, or -1 when the table has none.
int LookUp(const ReverseTable& table, char16_t ch) {
    if (ch < 0x80) return ch;
    if (ch >= kReverseLimit) return -1;
    const std::uint8_t b = table.bytes[ch];
    return b == 0 ? -1 : b;
}

// Converts `text` through `table`. Each character the table lacks becomes
// one `missing` byte (a surrogate pair is one character); returns whether
// every character was there.
bool Convert(QStringView text, const ReverseTable& table, char missing, QByteArray& out) {
    out.resize(text.size());
    char* dst = out.data();
    bool complete = true;
    const char16_t* src = text.utf16();
    const qsizetype n = text.size();
    qsizetype used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ch = src[i];
        const int b = LookUp(table, ch);
        if (b >= 0) {
            dst[used++] = static_cast<char>(b);
            continue;
        }
        complete = false;
        if (QChar::isHighSurrogate(ch) && i + 1 < n && QChar::isLowSurrogate(src[i + 1])) ++i;
        dst[used++] = missing;
    }
    out.resize(used);
    return complete;
}

constexpr char kBom[] = "\xEF\xBB\xBF";

bool IsAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

QString FromWindows1250(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(text.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = src[i];
        dst[i] = b < 0x80 ? char16_t(b) : kWindows1250High[b - 0x80];
    }
    return text;
}

QString FromIso88592(QByteArrayView bytes) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(text.data());
    const auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char b = src[i];
        dst[i] = b < 0xA0 ? char16_t(b) : kIso88592High[b - 0xA0];
    }
    return text;
}

QByteArray ToWindows1250(QStringView text, bool* ok) {
    QByteArray out;
    const bool complete = Convert(text, kWindows1250Reverse, '?', out);
    if (ok) *ok = complete;
    return out;
}

QByteArray ToIso88592(QStringView text, bool* ok) {
    QByteArray out;
    const bool complete = Convert(text, kIso88592Reverse, '_', out);
    if (ok) *ok = complete;
    return out;
}

DecodedText DecodeText(QByteArrayView bytes) {
    TextEncoding encoding = TextEncoding::Utf8;
    QByteArrayView body = bytes;
    if (bytes.startsWith(QByteArrayView(kBom, 3))) {
        encoding = TextEncoding::Utf8Bom;
        body = bytes.sliced(3);
    }
    // A second mark right after the first is text, not another mark.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                       QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (!decoder.hasError()) return {std::move(text), encoding};
    // Not UTF-8: a legacy file, the mark (if it looked like one) included.
    return {FromWindows1250(bytes), TextEncoding::Windows1250};
}

QByteArray EncodeText(QStringView text, TextEncoding& encoding) {
    switch (encoding) {
        case TextEncoding::Windows1250: {
            bool ok = false;
            QByteArray bytes = ToWindows1250(text, &ok);
            // A reader takes bytes that are valid UTF-8 for UTF-8 ("Ă©" would
            // come back as "é"), so legacy bytes are kept only when they will
            // read back as legacy text, or are plain ASCII and read the same
            // either way.
            if (ok && (IsAscii(bytes) || !QByteArrayView(bytes).isValidUtf8())) return bytes;
            // Never lose or change a character: the file becomes UTF-8.
            encoding = TextEncoding::Utf8;
            return text.toUtf8();
        }
        case TextEncoding::Utf8Bom: {
            QByteArray bytes = text.toUtf8();
            bytes.prepend(kBom, 3);
            return bytes;
        }
        case TextEncoding::Utf8:
            break;
    }
    return text.toUtf8();
}

}  // namespace rozsyl
