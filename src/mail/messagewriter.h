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
    // Its language chooses the header charset (and the Japanese conversion).
    QLocale Locale;
    // The local host name (for the greeting of the SMTP client).
    QByteArray HostName;

    QDateTime Now() const;
};

// The multipart boundary of every message with attachments.
inline constexpr char kMimeBoundary[] = "=_NextPart_rozsyl9k2mwq7xv4ntb8phd3";

// The "Content-Type" value the header carries: the multipart type when there
// are attachments, else message.ContentType; then the charset parameter.
QByteArray EffectiveContentType(const TMailMessage& message);

// The complete header of the message in its fixed order, folded. The message
// is not changed. Throws ETimeZoneError when the zone is invalid and
// EMailError for an address, header name or value that could break a line.
THeaderList BuildHeader(const TMailMessage& message, const WriterEnv& env);

// The header lines, each followed by CR LF (without the empty line after them).
void WriteHeader(const TMailMessage& message, ByteSink& sink, const WriterEnv& env);

// The body: dot-stuffed text lines, or the multipart layout with every
// attachment read anew from its file and written in base64. A file that cannot
// be read throws EMailError at that point; what came before is already written
// and no closing boundary follows.
void WriteBody(const TMailMessage& message, ByteSink& sink, const WriterEnv& env);

// The body lines alone, dot-stuffed, each followed by CR LF; converted to
// ISO-2022-JP when `toIso2022Jp` is set.
void WriteBodyLines(const TMailMessage& message, ByteSink& sink, bool toIso2022Jp = false);

// The header, one empty line and, unless headersOnly, the body. Writes neither
// "DATA" nor the final "." line. The whole header is built before its first
// byte is written.
void WriteMessage(const TMailMessage& message, ByteSink& sink, const WriterEnv& env = WriterEnv(),
                  bool headersOnly = false);

}  // namespace rozsyl
