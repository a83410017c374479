// Writes a TMailMessage as the text that goes between SMTP's DATA and its
// final "." line (RFC 5322, MIME of RFC 2045/2046), or to any other byte sink.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>

#include "mail/headerlist.h"
#include "mail/mailmessage.h"
#include "platform/bytesink.h"

namespace rozsyl {

// What the writer takes from the system, injectable for stable output. A
// default-constructed environment reads the real clock, the system time zone,
// the system locale and the local host name.
struct WriterEnv {
    WriterEnv();

    // The moment of writing, asked once per message; empty: the real clock.
    std::function<QDateTime()> Clock;
    // The zone whose offset the date stamp shows at that moment.
    QTimeZone TimeZone;
    // Its language chooses the header charset (and the Japanese conversion)
    // of a message that declares no charset of its own, or the locale's.
    QLocale Locale;
    // The local host name (for the greeting of the SMTP client, and the
    // domain of a Message-ID when the message has no sender address).
    QByteArray HostName;
    // The part of each Message-ID before the "@", asked once per message;
    // empty: the time in milliseconds and 64 random bits.
    std::function<QByteArray()> UniqueId;

    QDateTime Now() const;
    QByteArray NewUniqueId() const;
};

// The multipart boundary of every message with attachments whose body does
// not hold it.
inline constexpr char kMimeBoundary[] = "=_NextPart_rozsyl9k2mwq7xv4ntb8phd3";

// The boundary of this message: kMimeBoundary, or, when a body line holds
// it, kMimeBoundary extended by characters drawn at random once per process
// until no body line holds the result. The same message gives the same
// boundary every time it is asked.
QByteArray MessageBoundary(const TMailMessage& message);

// The "Content-Type" value the header carries: the multipart type with
// `boundary` when there are attachments (the text part then declares the
// charset), else message.ContentType with the charset parameter.
QByteArray EffectiveContentType(const TMailMessage& message,
                                QByteArrayView boundary = kMimeBoundary);

// "<unique@domain>": env.NewUniqueId() and the domain of the sender's address
// (the host name when there is no sender address). Throws EMailError when
// the unique part holds anything but letters, digits, ".", "-" and "_".
QByteArray NewMessageId(const TMailMessage& message, const WriterEnv& env);

// The complete header of the message in its fixed order, folded, with a new
// Message-ID each time. The message is not changed. Throws ETimeZoneError when the zone is invalid
// and EMailError for an address, header name or value that could break a line.
THeaderList BuildHeader(const TMailMessage& message, const WriterEnv& env);

// The header lines, each followed by CR LF (without the empty line after them).
void WriteHeader(const TMailMessage& message, ByteSink& sink, const WriterEnv& env);

// The body: dot-stuffed text lines, or the multipart layout with every
// attachment read anew from its file and written in base64. A file that cannot
// be read throws EMailError at that point; what came before is already written
// and no closing boundary follows.
void WriteBody(const TMailMessage& message, ByteSink& sink, const WriterEnv& env);

// The body lines alone, dot-stuffed, each followed by CR LF; converted from
// Shift_JIS to ISO-2022-JP when `toIso2022Jp` is set (the dot-stuffing is
// done on the converted bytes).
void WriteBodyLines(const TMailMessage& message, ByteSink& sink, bool toIso2022Jp = false);

// The header, one empty line and, unless headersOnly, the body. Writes neither
// "DATA" nor the final "." line. The whole header is built before its first
// byte is written.
void WriteMessage(const TMailMessage& message, ByteSink& sink, const WriterEnv& env = WriterEnv(),
                  bool headersOnly = false);

}  // namespace rozsyl
