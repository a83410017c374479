// Base64 (RFC 2045, section 6.8).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>

#include "platform/bytesink.h"

namespace rozsyl {

class TBase64Encoder {
public:
    // Bytes per line of the line form, and characters per line without CR LF.
    static constexpr std::size_t kLineBytes = 57;
    static constexpr std::size_t kLineChars = 76;

    // The encoding of the whole text on one line; empty text gives empty.
    static QByteArray EncodeString(QByteArrayView text);

    // Characters that Encode writes for `size` bytes.
    static constexpr std::size_t EncodedSize(std::size_t size) { return (size + 2) / 3 * 4; }
    // Encodes without line breaks into `out` (EncodedSize(size) characters);
    // returns the end of the output.
    static char* Encode(const std::uint8_t* in, std::size_t size, char* out);

    // Characters that EncodeLines writes for `size` bytes.
    static constexpr std::size_t LinesSize(std::size_t size) {
        return size / kLineBytes * (kLineChars + 2) +
               (size % kLineBytes ? EncodedSize(size % kLineBytes) + 2 : 0);
    }
    // Encodes as lines of 76 characters (57 bytes each), every line followed
    // by CR LF, the last one shorter and padded; no bytes give no line.
    // Returns the end of the output.
    static char* EncodeLines(const std::uint8_t* in, std::size_t size, char* out);
};

// Streams a file as base64 lines into a sink, reading it in pieces: the file
// is never held whole in memory.
class TBase64FileEncoder {
public:
    // Bytes read per piece: a multiple of 57, so every piece is whole lines.
    static constexpr std::size_t kPieceBytes = TBase64Encoder::kLineBytes * 1024;

    // Opens the file for reading and writes its content as base64 lines.
    // Throws EMailError naming the file when it cannot be opened or read.
    static void Encode(const QString& path, ByteSink& destination);
};

}  // namespace rozsyl
