// Header words and addresses: encoded words (RFC 2047), address formatting and
// the date stamp (RFC 5322, section 3.3).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QStringView>
#include <QTimeZone>

#include <string_view>

#include "mail/headerlist.h"
#include "mail/mailerrors.h"
#include "mail/mailmessage.h"

namespace rozsyl {

// The specials of RFC 822: the characters that may not stand unquoted in a
// display name.
inline constexpr std::string_view kRfc822Specials = "\"(),.:;<>@[\\]";

struct THeaderCharset {
    THeaderTransfer Transfer = THeaderTransfer::tr8bit;
    char Encoding = 'Q';  // 'Q', 'B', or '8' for no encoding at all
    QByteArray Charset = "ISO-8859-1";
};

// The charset, encoding letter and transfer for header words, from the
// locale's language: simplified Chinese "GB2312"/B, other Chinese "Big5"/B,
// Japanese "ISO-2022-JP"/B (Shift_JIS converted first), Korean "EUC-KR"/B,
// everything else "ISO-8859-1"/Q.
THeaderCharset ChooseHeaderCharset(const QLocale& locale);

// The two-byte lead bytes of the legacy code page of the locale's language.
TLeadBytes LeadBytesOf(const QLocale& locale);

// Turns every word of `value` that needs it into encoded words (RFC 2047):
// a byte needs encoding when it is below 32, 127 or above, or one of
// `specials`. Adjacent words that need encoding form one run; no encoded word
// exceeds 75 characters, longer runs continue after CR LF TAB. A value of
// printable ASCII without specials comes back unchanged. CR and LF count as
// bytes that need encoding, never as white space between words, so a caller's
// line break always ends up inside an encoded word and never breaks the line.
// In UTF-8 the words are those of Utf8EncodedWords, which never split a
// character.
QByteArray EncodeHeaderValue(QByteArrayView value, std::string_view specials, char encoding,
                             THeaderTransfer transfer, QByteArrayView charset);

// The whole of `run` (bytes in `charset`) as encoded words, written as
// EncodeHeaderValue writes a run that needs encoding, blanks included ("_"
// in Q words), but with `separator` between the words. Empty `run` gives one
// empty word.
QByteArray EncodedWordRun(QByteArrayView run, std::string_view specials, char encoding,
                          QByteArrayView charset, QByteArrayView separator);

// The address alone when the item has no name; else the name (quoted, or
// encoded words when it holds bytes outside 32-126) and the address in angle
// brackets. Throws EMailError when the address or the name holds a byte below
// 32 or the byte 127: such a text could start a header line or an SMTP command
// of its own.
QByteArray FormatAddress(const TAddressItem& item, char encoding, THeaderTransfer transfer,
                         QByteArrayView charset);
// The items joined by ", "; an empty list gives an empty value.
QByteArray FormatAddressList(const TAddressList& list, char encoding, THeaderTransfer transfer,
                             QByteArrayView charset);

// Throws EMailError naming `what` when `text` holds a byte below 32 or 127.
void CheckNoControlBytes(QByteArrayView text, const char* what);

// The longest address a mailbox may have (RFC 5321, section 4.5.3.1.3).
inline constexpr qsizetype kMaxAddressLength = 254;

// Throws EMailError when `address` cannot be one mailbox on a command or a
// header line: a control byte, "<", ">", a blank or TAB inside, or more than
// kMaxAddressLength bytes.
void CheckAddressForm(QByteArrayView address);

// The text as encoded words "=?UTF-8?B?...?=" or "=?UTF-8?Q?...?=" (RFC 2047,
// `encoding` 'B' or 'Q'), none longer than 69 characters and none splitting
// a character (a surrogate pair is one character); empty text gives none. In
// Q words every byte outside printable ASCII, a blank and the specials of
// RFC 2047, section 5 (3), are written "=XX" (a blank "_").
QList<QByteArray> Utf8EncodedWords(QStringView text, char encoding);

// Raised when the time zone of the system cannot be read.
class ETimeZoneError : public EMailError {
public:
    ETimeZoneError() : EMailError("The time zone information is not available.") {}
};

// The offset from UTC, in seconds, that `zone` has at `moment`. Throws
// ETimeZoneError for an invalid zone.
int LocalUtcOffset(const QDateTime& moment, const QTimeZone& zone);

// "+hhmm" or "-hhmm" ("+" also for zero); "GMT" when isGmt and the offset is 0.
QByteArray FormatUtcOffset(int offsetSeconds, bool isGmt = false);

// "Mon, 7 Dec 2020 09:05:03 +0100": `moment` shown as local time at the given
// offset from UTC.
QByteArray FormatDateStamp(const QDateTime& moment, int offsetSeconds, bool isGmt = false);

// Converts Shift_JIS bytes to ISO-2022-JP (RFC 1468): JIS X 0208 between
// ESC "$B" and ESC "(B", half-width katakana as their full-width forms,
// user-defined and unmapped bytes dropped.
QByteArray ToIso2022Jp(QByteArrayView shiftJis);

}  // namespace rozsyl
