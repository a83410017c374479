#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace rozsyl {

enum class TextEncoding { Utf8, Utf8Bom, Windows1250 };

struct DecodedText {
    QString text;
    TextEncoding encoding;
};

// UTF-8 (a leading byte-order mark dropped, remembered as Utf8Bom); bytes
// that are not valid UTF-8 are a legacy Windows-1250 file.
DecodedText DecodeText(QByteArrayView bytes);

// Encodes in `encoding`; Windows1250 text holding a character that code page
// lacks, or whose Windows-1250 bytes (not all ASCII) would be valid UTF-8 and
// so read back as other text, is written as UTF-8 instead and `encoding` is
// updated to Utf8. Utf8Bom writes the mark back.
QByteArray EncodeText(QStringView text, TextEncoding& encoding);

// Windows-1250 bytes to text and back (own table). `ok` false when a
// character is missing.
QString FromWindows1250(QByteArrayView bytes);
QByteArray ToWindows1250(QStringView text, bool* ok = nullptr);
// ISO-8859-2 bytes to text (vCard values that name that character set).
QString FromIso88592(QByteArrayView bytes);

// Mail conversion: every character ISO-8859-2 has becomes its byte, every
// other one "_". `ok` false when a character is missing.
QByteArray ToIso88592(QStringView text, bool* ok = nullptr);

}  // namespace rozsyl
