#include "mail/messagewriter.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QUrl>
#include <string>

#include "mail/base64.h"
#include "mail/headerencoding.h"
#include "mail/mailerrors.h"
#include "platform/controlchars.h"

namespace rozsyl {

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

// Collects lines and hands them to the sink in bounded pieces, so a message
// costs a few writes instead of one per line.
class LineWriter {
public:
    explicit LineWriter(ByteSink& sink) : sink_(sink) { buffer_.reserve(8 * 1024); }
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void Line(std::string_view text) {
        buffer_.append(text);
        buffer_.append("\r\n");
        if (buffer_.size() >= kFlushAt) Flush();
    }
    void Line(QByteArrayView text) {
        Line(std::string_view(text.data(), static_cast<std::size_t>(text.size())));
    }
    void Line(const QByteArray& text) { Line(QByteArrayView(text)); }
    void Line(const char* text) { Line(std::string_view(text)); }
    void Flush() {
        if (buffer_.empty()) return;
        sink_.Write(buffer_);
        buffer_.clear();
    }
    ByteSink& Sink() { return sink_; }

private:
    ByteSink& sink_;
    std::string buffer_;
};

// The charset of raw 8-bit header words: the message's own when it declares
// one (its header text is written in it, as its body is), else the locale's.
// Only a message in the locale's own charset goes through the locale's
// conversion: text in another charset would lose bytes in it.
THeaderCharset HeaderCharsetOf(const TMailMessage& message, const WriterEnv& env) {
    THeaderCharset hc = ChooseHeaderCharset(env.Locale);
    if (!message.CharSet.isEmpty() &&
        message.CharSet.compare(hc.Charset, Qt::CaseInsensitive) != 0) {
        static constexpr const char* kWideCharsets[] = {"ISO-2022-JP", "GB2312", "Big5", "EUC-KR"};
        char encoding = 'Q';
        for (const char* wide : kWideCharsets) {
            if (message.CharSet.compare(wide, Qt::CaseInsensitive) == 0) encoding = 'B';
        }
        hc = {THeaderTransfer::tr8bit, encoding, message.CharSet};
    }
    message.DoHeaderCharset(hc.Transfer, hc.Encoding, hc.Charset);
    return hc;
}

bool IsMime(const TMailMessage& message) { return message.Encoding == TMessageEncoding::encMime; }

// Body lines, each split again at any CR or LF it holds, so that every line
// break of the text goes out as CR LF and every line is dot-stuffed.
void PutBodyLines(const TMailMessage& message, LineWriter& out, bool toIso2022Jp) {
    QByteArray stuffed;
    const auto put = [&](QByteArrayView line) {
        // Dot-stuffing (RFC 5321, section 4.5.2): a line that starts with "."
        // gets one more, so that no body line can end the DATA section. The
        // test is made on the bytes written: the conversion drops bytes that
        // are no Shift_JIS character, which can leave a "." in front.
        if (toIso2022Jp) {
            const QByteArray converted = ToIso2022Jp(line);
            const bool dot = message.DotStuffing && converted.startsWith('.');
            stuffed = dot ? "." + converted : converted;
            out.Line(stuffed);
            return;
        }
        const bool dot = message.DotStuffing && line.startsWith('.');
        if (dot) {
            stuffed = "." + line.toByteArray();
            out.Line(stuffed);
        } else {
            out.Line(line);
        }
    };
    for (const QByteArray& entry : message.Body) {
        qsizetype start = 0;
        for (qsizetype i = 0; i < entry.size(); ++i) {
            const char c = entry[i];
            if (c != '\r' && c != '\n') continue;
            put(QByteArrayView(entry).sliced(start, i - start));
            if (c == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ++i;
            start = i + 1;
        }
        put(QByteArrayView(entry).sliced(start));
    }
}

// A file name for a quoted MIME parameter: control bytes (a Linux file name
// may hold a line break) become "_", and a backslash or double quote gets a
// backslash before it (RFC 2045 quoted-string).
QByteArray QuotedFileName(const QByteArray& name) {
    QByteArray out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (IsControlCharacter(b)) {
            out.append('_');
            continue;
        }
        if (c == '"' || c == '\\') out.append('\\');
        out.append(c);
    }
    return out;
}

// The transfer encoding the text part declares: the message's own, else
// "8bit" when a body byte is above 127 and "7bit" otherwise.
QByteArray TextPartTransferEncoding(const TMailMessage& message) {
    if (!message.ContentTransferEncoding.isEmpty()) return message.ContentTransferEncoding;
    for (const QByteArray& line : message.Body) {
        for (const char c : line) {
            if (static_cast<unsigned char>(c) >= 128) return "8bit";
        }
    }
    return "7bit";
}

bool IsAsciiName(QByteArrayView name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 128) return false;
    }
    return true;
}

// A non-ASCII file name as UTF-8 text with its control characters as "_".
QString FileNameText(const QByteArray& name) {
    QString text = QString::fromUtf8(name);
    for (QChar& c : text) {
        if (IsControlCharacter(c.unicode())) c = u'_';
    }
    return text;
}

// The parameter `attribute` of a non-ASCII file name by RFC 2231: the UTF-8
// bytes percent-encoded, in sections of at most 60 characters that never
// split a character ("name*0*=",
// "name*1*=", ...) when it is longer; each section a line of its own.
QList<QByteArray> Rfc2231Parameter(const QByteArray& attribute, const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kAttributeChars = "!#$&+-.^_`|~";
    constexpr qsizetype kSection = 60;
    QList<QByteArray> sections{QByteArray("UTF-8''")};
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // One character at a time, so that no section ends inside one.
        const qsizetype len =
            (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) ? 2 : 1;
        QByteArray piece;
        for (const char c : QStringView(text).sliced(i, len).toUtf8()) {
            const auto b = static_cast<unsigned char>(c);
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                (b < 128 && kAttributeChars.find(c) != std::string_view::npos)) {
                piece += c;
            } else {
                piece += '%';
                piece += kHex[b >> 4];
                piece += kHex[b & 15];
            }
        }
        i += len;
        if (sections.last().size() + piece.size() > kSection) sections.append(QByteArray());
        sections.last() += piece;
    }
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < sections.size(); ++i) {
        const QByteArray name =
            sections.size() == 1 ? attribute + "*" : attribute + "*" + QByteArray::number(i) + "*";
        lines.append("        " + name + "=" + sections[i] + (i + 1 < sections.size() ? ";" : ""));
    }
    return lines;
}

// The "name" parameter of a non-ASCII file name for readers that know no
// RFC 2231: encoded words inside the quotes, one per line.
QList<QByteArray> EncodedWordParameter(const QString& text) {
    const QList<QByteArray> words = Utf8EncodedWords(text, 'B');
    QList<QByteArray> lines;
    for (qsizetype i = 0; i < words.size(); ++i) {
        lines.append("        " + QByteArray(i == 0 ? "name=\"" : "") + words[i] +
                     (i + 1 < words.size() ? "" : "\""));
    }
    return lines;
}

void PutMultipartBody(const TMailMessage& message, LineWriter& out, const QByteArray& boundary) {
    const QByteArray boundaryLine = "--" + boundary;
    out.Line("This is a multi-part message in MIME format");
    out.Line("");
    out.Line(boundaryLine);
    // The text part declares what it is, as a message without attachments
    // does in its header.
    CheckNoControlBytes(message.ContentType, "content type");
    CheckNoControlBytes(message.CharSet, "charset");
    CheckNoControlBytes(message.ContentTransferEncoding, "transfer encoding");
    QByteArray type =
        message.ContentType.isEmpty() ? QByteArray("text/plain") : message.ContentType;
    if (!message.CharSet.isEmpty()) type += "; charset=\"" + message.CharSet + "\"";
    out.Line("Content-Type: " + type);
    out.Line("Content-Transfer-Encoding: " + TextPartTransferEncoding(message));
    out.Line("");
    PutBodyLines(message, out, false);
    for (qsizetype i = 0; i < message.Parts.Count(); ++i) {
        const TAttachment& part = message.Parts[i];
        CheckNoControlBytes(part.ContentType, "attachment content type");
        CheckNoControlBytes(part.Disposition, "attachment disposition");
        // The content always goes out in base64, so that is what the part says.
        const QByteArray contentType =
            part.ContentType.isEmpty() ? QByteArray("application/octet-stream") : part.ContentType;
        const QByteArray disposition =
            part.Disposition.isEmpty() ? QByteArray("attachment") : part.Disposition;
        out.Line("");
        out.Line(boundaryLine);
        out.Line("Content-Type: " + contentType + ";");
        if (IsAsciiName(part.FileName)) {
            const QByteArray fileName = QuotedFileName(part.FileName);
            out.Line("        name=\"" + fileName + "\"");
            out.Line("Content-Transfer-Encoding: base64");
            out.Line("Content-Disposition: " + disposition + ";");
            out.Line("        filename=\"" + fileName + "\"");
        } else {
            const QString text = FileNameText(part.FileName);
            for (const QByteArray& line : EncodedWordParameter(text)) out.Line(line);
            out.Line("Content-Transfer-Encoding: base64");
            out.Line("Content-Disposition: " + disposition + ";");
            for (const QByteArray& line : Rfc2231Parameter("filename", text)) out.Line(line);
        }
        for (const QByteArray& line : part.ExtraHeaders.Lines()) out.Line(line);
        out.Line("");
        out.Flush();
        TBase64FileEncoder::Encode(part.FilePath, out.Sink());
        out.Line("");
    }
    out.Line(boundaryLine + "--");
}

// The transfer encoding of the header: the message's own, except that a
// multipart body (whose text part declares its own) may only be labelled
// "8bit" or "binary" (RFC 2045, section 6.4), and is left unlabelled (7bit)
// otherwise.
QByteArray HeaderTransferEncoding(const TMailMessage& message) {
    const QByteArray& cte = message.ContentTransferEncoding;
    if (message.Parts.IsEmpty()) return cte;
    if (cte.compare("8bit", Qt::CaseInsensitive) == 0 ||
        cte.compare("binary", Qt::CaseInsensitive) == 0)
        return cte;
    return {};
}

// The plain text lines, or the multipart layout when there are attachments.
// The lines are converted to ISO-2022-JP only when the message declares that
// charset: text in any other charset would lose bytes in the conversion.
void PutBody(const TMailMessage& message, LineWriter& out, const WriterEnv& env,
             const QByteArray& boundary) {
    if (message.Parts.IsEmpty()) {
        PutBodyLines(message, out,
                     message.CharSet.compare("ISO-2022-JP", Qt::CaseInsensitive) == 0 &&
                         HeaderCharsetOf(message, env).Transfer == THeaderTransfer::trIso2022Jp);
    } else {
        PutMultipartBody(message, out, boundary);
    }
}

// The domain of a Message-ID: the sender's, else the host name, else
// "localhost"; a non-ASCII domain in its ASCII form.
QByteArray MessageIdDomain(const TMailMessage& message, const WriterEnv& env) {
    const qsizetype at = message.From.Address.lastIndexOf('@');
    QByteArray domain = at >= 0 ? message.From.Address.mid(at + 1) : env.HostName;
    if (!IsAsciiName(domain)) domain = QUrl::toAce(QString::fromUtf8(domain));
    for (const char c : domain) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) return "localhost";
    }
    return domain.isEmpty() ? QByteArray("localhost") : domain;
}

THeaderList BuildHeaderWith(const TMailMessage& message, const WriterEnv& env,
                            const QByteArray& boundary);

void PutHeader(const THeaderList& header, LineWriter& out) {
    for (const QByteArray& line : header.Lines()) out.Line(line);
}

}  // namespace

WriterEnv::WriterEnv()
    : TimeZone(QTimeZone::systemTimeZone()),
      Locale(QLocale::system()),
      HostName(QHostInfo::localHostName().toUtf8()) {}

QDateTime WriterEnv::Now() const { return Clock ? Clock() : QDateTime::currentDateTimeUtc(); }

QByteArray WriterEnv::NewUniqueId() const {
    if (UniqueId) return UniqueId();
    return QByteArray::number(QDateTime::currentMSecsSinceEpoch(), 36) + "." +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

QByteArray MessageBoundary(const TMailMessage& message) {
    if (message.Parts.IsEmpty()) return kMimeBoundary;
    const auto held = [&](QByteArrayView boundary) {
        for (const QByteArray& line : message.Body) {
            if (line.contains(boundary)) return true;
        }
        return false;
    };
    QByteArray boundary(kMimeBoundary);
    if (!held(boundary)) return boundary;
    // Drawn once, so the header and the body of one message agree; a body
    // cannot know them in advance.
    static const QByteArray kExtension = [] {
        static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
        QByteArray chars;
        for (int i = 0; i < 64; ++i) chars += kChars[QRandomGenerator::system()->bounded(36)];
        return chars;
    }();
    boundary += '_';
    for (qsizetype i = 0; held(boundary); i = (i + 16) % kExtension.size())
        boundary += kExtension.mid(i, 16);
    return boundary;
}

QByteArray NewMessageId(const TMailMessage& message, const WriterEnv& env) {
    const QByteArray unique = env.NewUniqueId();
    for (const char c : unique) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        if (!ok) throw EMailError("The unique part of a Message-ID may not hold that character.");
    }
    return "<" + unique + "@" + MessageIdDomain(message, env) + ">";
}

QByteArray EffectiveContentType(const TMailMessage& message, QByteArrayView boundary) {
    QByteArray type = message.Parts.IsEmpty()
                          ? message.ContentType
                          : "multipart/mixed; boundary=\"" + boundary.toByteArray() + "\"";
    // With attachments the text part declares the charset itself.
    if (!message.CharSet.isEmpty() && message.Parts.IsEmpty()) {
        CheckNoControlBytes(message.CharSet, "charset");
        if (type.isEmpty()) {
            type = "charset=\"" + message.CharSet + "\"";
        } else {
            type += ";\r\n\tcharset=\"" + message.CharSet + "\"";
        }
    }
    return type;
}

THeaderList BuildHeader(const TMailMessage& message, const WriterEnv& env) {
    return BuildHeaderWith(message, env, MessageBoundary(message));
}

namespace {

THeaderList BuildHeaderWith(const TMailMessage& message, const WriterEnv& env,
                            const QByteArray& boundary) {
    if (!IsMime(message) && !message.Parts.IsEmpty()) {
        throw EMailError("Attachments can only be written in a MIME message.");
    }
    // The stamp first: a zone that cannot be read fails before anything else.
    const QDateTime moment = message.DateIsNow() ? env.Now() : message.Date;
    const int offset = LocalUtcOffset(moment, env.TimeZone);

    const THeaderCharset hc = HeaderCharsetOf(message, env);
    const auto address = [&](const TAddressItem& item) {
        return FormatAddress(item, hc.Encoding, hc.Transfer, hc.Charset);
    };
    const auto addressList = [&](const TAddressList& list) {
        return FormatAddressList(list, hc.Encoding, hc.Transfer, hc.Charset);
    };
    const auto encoded = [&](const QByteArray& value) {
        return EncodeHeaderValue(value, {}, hc.Encoding, hc.Transfer, hc.Charset);
    };

    THeaderList header(LeadBytesOf(env.Locale));
    header.SetValue("From", address(message.From));
    header.SetValue("Subject", encoded(message.Subject));
    header.SetValue("To", addressList(message.Recipients));
    header.SetValue("Cc", addressList(message.CcList));
    header.SetValue("Newsgroups", message.Newsgroups.join(','));
    if (IsMime(message)) {
        header.SetValue("Content-Type", EffectiveContentType(message, boundary));
        header.SetValue("MIME-Version", "1.0");
        header.SetValue("Content-Transfer-Encoding", HeaderTransferEncoding(message));
    }
    CheckNoControlBytes(message.Sender.Address, "address");
    CheckNoControlBytes(message.Sender.Name, "display name");
    header.SetValue("Sender", message.Sender.Text());
    header.SetValue("Reply-To", addressList(message.ReplyTo));
    header.SetValue("Organization", encoded(message.Organization));
    header.SetValue("Disposition-Notification-To", address(message.NotifyTo));
    header.SetValue("References", message.References);
    header.SetValue("Date", FormatDateStamp(moment, offset));
    header.SetValue("Message-ID", NewMessageId(message, env));
    header.SetValue("X-Priority", QByteArray::number(static_cast<int>(message.Priority) + 1));
    header.AppendLines(message.ExtraHeaders);
    return header;
}

}  // namespace

void WriteHeader(const TMailMessage& message, ByteSink& sink, const WriterEnv& env) {
    const THeaderList header = BuildHeader(message, env);
    LineWriter out(sink);
    PutHeader(header, out);
    out.Flush();
}

void WriteBodyLines(const TMailMessage& message, ByteSink& sink, bool toIso2022Jp) {
    LineWriter out(sink);
    PutBodyLines(message, out, toIso2022Jp);
    out.Flush();
}

void WriteBody(const TMailMessage& message, ByteSink& sink, const WriterEnv& env) {
    LineWriter out(sink);
    PutBody(message, out, env, MessageBoundary(message));
    out.Flush();
}

void WriteMessage(const TMailMessage& message, ByteSink& sink, const WriterEnv& env,
                  bool headersOnly) {
    // The whole header is built before its first byte is written, so an error
    // in it leaves nothing half written.
    const QByteArray boundary = MessageBoundary(message);
    const THeaderList header = BuildHeaderWith(message, env, boundary);
    LineWriter out(sink);
    PutHeader(header, out);
    out.Line("");
    if (!headersOnly) PutBody(message, out, env, boundary);
    out.Flush();
}

}  // namespace rozsyl
