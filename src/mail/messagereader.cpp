/*
 * Parses a received message into a decoded header, its text and a list of attachments.
 * ReadMailMessage splits the bytes at the first empty line with SplitPart, decodes each top-level
 * header value, then hands the whole to ReadPart. ReadPart walks the MIME tree: multipart bodies
 * are cut at their boundary lines, and each piece is split and read again, down to a depth of 8.
 * The first inline text part becomes the text once its transfer encoding and charset are undone;
 * every other leaf is listed by name, media type and decoded size. Field values are stored with
 * fromLatin1, so toLatin1 gives back their exact bytes.
 */
#include "mail/messagereader.h"

#include <QStringDecoder>

#include "platform/textcodec.h"

namespace rozsyl {

namespace {

// Returns -1 for any byte that is not a hexadecimal digit, so DecodeQuoted keeps such an "=" as it
// is.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "=XX" as the byte; with `underscore`, "_" as a blank (encoded words).
QByteArray DecodeQuoted(QByteArrayView text, bool underscore) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An "=" needs two hex digits after it, and i then steps past both: "=3D" becomes "=",
        // while "=G1", or an "=" with fewer than two bytes after it, is copied unchanged.
        if (c == '=' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else if (underscore && c == '_') {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// The quoted-printable body: a "=" at the end of a line joins it to the next.
QByteArray DecodeQuotedPrintable(QByteArrayView body) {
    QByteArray out;
    // Splitting on LF and dropping a trailing CR accepts both CR LF and bare LF. Example:
    // "ab=\r\ncd\r\n" splits into "ab=", "cd" and "", which decode to "abcd\r\n". The soft break
    // joins its lines, the hard break is written back as CR LF, and nothing follows the last
    // piece.
    const QList<QByteArray> lines = body.toByteArray().split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const bool soft = line.endsWith('=');
        if (soft) line.chop(1);
        out += DecodeQuoted(line, false);
        if (!soft && i + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

QString Utf8OrLatin1(QByteArrayView bytes) {
    // The whole input is decoded in one stateless pass, so one invalid UTF-8 sequence turns the
    // entire input into Latin-1. Latin-1 maps every byte to a character and cannot fail.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

struct Part {
    QList<ReadHeaderField> header;
    QByteArray body;
};

Part SplitPart(QByteArrayView bytes) {
    Part part;
    // The header ends at the first empty line, looked for as CR LF first and bare LF second.
    // Without one, the whole input is header and the body is empty.
    qsizetype end = bytes.indexOf("\r\n\r\n");
    qsizetype bodyStart = end + 4;
    if (end < 0) {
        end = bytes.indexOf("\n\n");
        bodyStart = end + 2;
    }
    if (end < 0) {
        end = bytes.size();
        bodyStart = bytes.size();
    }
    QByteArray raw = bytes.first(end).toByteArray();
    raw.replace("\r\n", "\n");
    for (const QByteArray& line : raw.split('\n')) {
        // A line that starts with a blank or TAB continues the previous field with its leading
        // white space kept, so "Subject: a" followed by " b" gives "a b".
        if ((line.startsWith(' ') || line.startsWith('\t')) && !part.header.isEmpty()) {
            // Unfolding takes out the line break alone.
            part.header.last().value += QString::fromLatin1(line);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon, or with nothing before it, are dropped.
        if (colon <= 0) continue;
        part.header.append(
            {line.first(colon).trimmed(), QString::fromLatin1(line.mid(colon + 1).trimmed())});
    }
    part.body = bytes.sliced(bodyStart).toByteArray();
    return part;
}

QByteArray FieldOf(const QList<ReadHeaderField>& header, QByteArrayView name) {
    for (const ReadHeaderField& f : header)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return f.value.toLatin1();
    return {};
}

// "type/sub; a=b; c=\"d\"": the value before the first ";" in lower case,
// and the parameters by their lower-case names, RFC 2231 sections joined and
// decoded.
struct Parameters {
    QByteArray value;
    QList<std::pair<QByteArray, QString>> params;

    QString Get(QByteArrayView name) const {
        for (const auto& p : params)
            if (p.first == name) return p.second;
        return {};
    }
};

Parameters ParseParameters(const QByteArray& field) {
    Parameters out;
    QList<QByteArray> pieces;
    QByteArray piece;
    bool quoted = false;
    // A ";" inside double quotes stays in the piece, so boundary="a;b" is read as one parameter.
    for (const char c : field) {
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) {
            pieces.append(piece.trimmed());
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.append(piece.trimmed());
    out.value = pieces.value(0).toLower();
    QList<std::pair<QByteArray, QByteArray>> extended;  // name*, value in order
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const qsizetype eq = pieces[i].indexOf('=');
        // Pieces with no "=" or with an empty name are skipped. When a name repeats, Get returns
        // its first value.
        if (eq <= 0) continue;
        QByteArray name = pieces[i].first(eq).trimmed().toLower();
        QByteArray value = pieces[i].mid(eq + 1).trimmed();
        // Surrounding double quotes are removed. An unstarred value may still hold RFC 2047
        // encoded words, which DecodeHeaderText decodes.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.sliced(1, value.size() - 2);
        const qsizetype star = name.indexOf('*');
        if (star < 0) {
            out.params.append({name, DecodeHeaderText(value)});
            continue;
        }
        extended.append({name, value});
    }
    // "filename*=UTF-8''..." or "filename*0*=UTF-8''...", "filename*1*=...".
    QList<QByteArray> done;
    // Each base name is assembled once from all of its starred pieces, in whatever order they
    // appear in the field.
    for (const auto& [name, ignored] : extended) {
        const QByteArray base = name.left(name.indexOf('*'));
        if (done.contains(base)) continue;
        done.append(base);
        QByteArray joined;
        QByteArray charset;
        // Section -1 matches the single form "name*", section 0 matches "name*0" or "name*0*", and
        // then 1, 2 and so on until a number above 0 is missing, at most 99. Example:
        // filename*0*=UTF-8''a%20 and filename*1=b give charset "UTF-8" and the name "a b".
        for (int section = -1; section < 100; ++section) {
            const QByteArray plain =
                section < 0 ? base + '*' : base + '*' + QByteArray::number(section);
            bool found = false;
            for (const auto& [n, v] : extended) {
                if (n != plain && n != plain + '*') continue;
                found = true;
                QByteArray value = v;
                // Only the first section carries charset'language'. The language between the
                // quotes is discarded, and a value without two quotes is taken whole.
                if (section <= 0 && n.endsWith('*')) {
                    const qsizetype first = value.indexOf('\'');
                    const qsizetype second = first < 0 ? -1 : value.indexOf('\'', first + 1);
                    if (second > 0) {
                        charset = value.first(first);
                        value = value.mid(second + 1);
                    }
                }
                // Starred sections are percent-decoded; unstarred ones are appended as written.
                joined += n.endsWith('*') ? QByteArray::fromPercentEncoding(value) : value;
            }
            if (!found && section > 0) break;
        }
        // Without a declared charset, the joined bytes are read as US-ASCII, which DecodeCharset
        // handles as UTF-8 with a Latin-1 fallback.
        out.params.append({base, DecodeCharset(joined, charset.isEmpty() ? "US-ASCII" : charset)});
    }
    return out;
}

QByteArray TransferDecoded(const Part& part) {
    const QByteArray encoding =
        FieldOf(part.header, "Content-Transfer-Encoding").trimmed().toLower();
    // Only base64 and quoted-printable are decoded; any other value, or no field at all, returns
    // the body unchanged.
    if (encoding == "base64") return QByteArray::fromBase64(part.body);
    if (encoding == "quoted-printable") return DecodeQuotedPrintable(part.body);
    return part.body;
}

QString TextOf(const QByteArray& bytes, const QString& charset) {
    QString text = DecodeCharset(bytes, charset.toLatin1());
    // Line breaks in the text come out as LF alone.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

void ReadPart(const Part& part, ReadMessage& out, bool& textFound, int depth) {
    const Parameters type = ParseParameters(FieldOf(part.header, "Content-Type"));
    const Parameters disposition = ParseParameters(FieldOf(part.header, "Content-Disposition"));
    // A part without a Content-Type is read as text/plain.
    QByteArray mediaType = type.value.isEmpty() ? QByteArray("text/plain") : type.value;
    // Beyond depth 8, a multipart part is read as a leaf, which bounds the recursion on deeply
    // nested input.
    if (mediaType.startsWith("multipart/") && depth < 8) {
        const QByteArray boundary = "--" + type.Get("boundary").toLatin1();
        // A missing or empty boundary parameter leaves only "--", and the part is then read as a
        // leaf.
        if (boundary.size() > 2) {
            QByteArray body = part.body;
            body.replace("\r\n", "\n");
            const QList<QByteArray> lines = body.split('\n');
            QByteArray current;
            bool inPart = false;
            for (const QByteArray& line : lines) {
                // A boundary line closes the piece gathered so far. Only the plain form starts a
                // new piece, so text after the closing "--" line is ignored, like text before the
                // first boundary.
                if (line == boundary || line == boundary + "--") {
                    if (inPart) {
                        // The line break just before a boundary belongs to the boundary, not to
                        // the piece's content.
                        if (current.endsWith('\n')) current.chop(1);
                        // Pieces now use bare LF, so SplitPart finds the end of their header
                        // through the LF LF form.
                        ReadPart(SplitPart(current), out, textFound, depth + 1);
                    }
                    current.clear();
                    inPart = line == boundary;
                    continue;
                }
                if (inPart) current += line + '\n';
            }
            return;
        }
    }
    // The file name comes from Content-Disposition, or else from the name parameter of
    // Content-Type. Either one makes the part an attachment.
    QString name = disposition.Get("filename");
    if (name.isEmpty()) name = type.Get("name");
    const QByteArray decoded = TransferDecoded(part);
    const bool attachment = disposition.value == "attachment" || !name.isEmpty();
    // Only the first inline text part becomes the text. Later text parts are listed as attachments
    // with an empty name.
    if (!attachment && mediaType.startsWith("text/") && !textFound) {
        textFound = true;
        QString charset = type.Get("charset");
        // A text part with no charset is read as US-ASCII, that is, UTF-8 with a Latin-1 fallback.
        out.text = TextOf(decoded, charset.isEmpty() ? QStringLiteral("US-ASCII") : charset);
        return;
    }
    out.attachments.append({name, mediaType, decoded.size()});
}

}  // namespace

QString ReadMessage::Field(QByteArrayView name) const {
    for (const ReadHeaderField& f : header)
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) return f.value;
    return {};
}

QString DecodeCharset(QByteArrayView bytes, QByteArrayView charset) {
    const QByteArray name = charset.toByteArray().trimmed().toUpper();
    // The name is trimmed and upper-cased before comparing, so "utf-8 " and "UTF-8" match.
    // ISO-8859-2 and its aliases go to FromIso88592.
    if (name == "ISO-8859-2" || name == "ISO8859-2" || name == "LATIN2") return FromIso88592(bytes);
    if (name == "UTF-8" || name == "UTF8" || name == "US-ASCII" || name.isEmpty())
        return Utf8OrLatin1(bytes);
    // Any other name is looked up by QStringDecoder. A name it does not know falls back to
    // Latin-1, which keeps every byte.
    QStringDecoder decoder(name.constData());
    if (decoder.isValid()) return decoder.decode(bytes);
    return QString::fromLatin1(bytes);
}

QString DecodeHeaderText(QByteArrayView value) {
    QString out;
    QString pendingBlank;
    // lastWasWord drops white space between two encoded words but keeps it everywhere else.
    // Example: "=?UTF-8?Q?a?= =?UTF-8?Q?b?=" gives "ab", while "x =?UTF-8?Q?a?=" gives "x a".
    bool lastWasWord = false;
    qsizetype i = 0;
    while (i < value.size()) {
        // An encoded word is recognised only where a token starts: at the beginning, after white
        // space, or right after another encoded word.
        if (value.sliced(i).startsWith("=?")) {
            // =?charset?E?text?=
            const qsizetype q1 = value.indexOf('?', i + 2);
            const qsizetype q2 = q1 < 0 ? -1 : value.indexOf('?', q1 + 1);
            const qsizetype end = q2 < 0 ? -1 : value.indexOf("?=", q2 + 1);
            // q2 == q1 + 2 demands exactly one encoding letter between the question marks.
            if (q1 > 0 && q2 == q1 + 2 && end > 0) {
                QByteArrayView charset = value.sliced(i + 2, q1 - i - 2);
                // RFC 2231 adds "*language" to the charset.
                if (const qsizetype star = charset.indexOf('*'); star >= 0)
                    charset = charset.first(star);
                // OR-ing with 0x20 lower-cases the letter, so "B" and "b" both select base64.
                const char encoding = static_cast<char>(value[q1 + 1] | 0x20);
                const QByteArrayView text = value.sliced(q2 + 1, end - q2 - 1);
                QByteArray bytes;
                if (encoding == 'b')
                    bytes = QByteArray::fromBase64(text.toByteArray());
                else if (encoding == 'q')
                    bytes = DecodeQuoted(text, true);
                // Any other letter leaves "=?" to be read as the start of a plain run.
                if (encoding == 'b' || encoding == 'q') {
                    if (!lastWasWord) out += pendingBlank;
                    pendingBlank.clear();
                    out += DecodeCharset(bytes, charset);
                    lastWasWord = true;
                    i = end + 2;
                    continue;
                }
            }
        }
        const char c = value[i];
        if (c == ' ' || c == '\t') {
            pendingBlank += QLatin1Char(c);
            ++i;
            continue;
        }
        // A plain run up to the next blank.
        qsizetype j = i;
        while (j < value.size() && value[j] != ' ' && value[j] != '\t') ++j;
        out += pendingBlank;
        pendingBlank.clear();
        // Each plain run is decoded on its own, so invalid UTF-8 turns only that run into Latin-1.
        out += Utf8OrLatin1(value.sliced(i, j - i));
        lastWasWord = false;
        i = j;
    }
    // Trailing white space is kept.
    out += pendingBlank;
    return out;
}

ReadMessage ReadMailMessage(QByteArrayView bytes) {
    ReadMessage out;
    const Part top = SplitPart(bytes);
    for (const ReadHeaderField& f : top.header)
        out.header.append({f.name, DecodeHeaderText(f.value.toLatin1())});
    bool textFound = false;
    ReadPart(top, out, textFound, 0);
    return out;
}

}  // namespace rozsyl
