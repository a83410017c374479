// vCard address books (RFC 2426 for 3.0, RFC 6350 for 4.0, and the 2.1
// form that many mail programs still export): names and e-mail addresses.
#include <QByteArray>

#include "app/importer.h"
#include "platform/textcodec.h"

namespace rozsyl {

namespace {

struct Property {
    QString name;  // upper case, group removed
    bool quotedPrintable = false;
    QString charset;  // upper case; empty when not given
    QString value;    // raw, still escaped
};

bool IsQuotedPrintable(QStringView line) {
    const qsizetype colon = line.indexOf(u':');
    const QStringView head = colon < 0 ? line : line.first(colon);
    return head.contains(u"QUOTED-PRINTABLE", Qt::CaseInsensitive);
}

// Splits at `sep` outside double quotes.
QList<QStringView> SplitOutsideQuotes(QStringView text, QChar sep) {
    QList<QStringView> parts;
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"') quoted = !quoted;
        if (!quoted && text[i] == sep) {
            parts << text.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << text.sliced(start);
    return parts;
}

// "item1.EMAIL;TYPE=INTERNET:a@b" to its parts; false for a line without ":".
bool ParseProperty(QStringView line, Property& out) {
    qsizetype colon = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"') quoted = !quoted;
        if (!quoted && line[i] == u':') {
            colon = i;
            break;
        }
    }
    if (colon < 0) return false;
    const QList<QStringView> head = SplitOutsideQuotes(line.first(colon), u';');
    QStringView name = head.front().trimmed();
    if (const qsizetype dot = name.lastIndexOf(u'.'); dot >= 0) name = name.sliced(dot + 1);
    out = Property{};
    out.name = name.toString().toUpper();
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QStringView param = head[i].trimmed();
        const qsizetype eq = param.indexOf(u'=');
        const QString key = (eq < 0 ? param : param.first(eq)).toString().toUpper();
        QString value = eq < 0 ? QString() : param.sliced(eq + 1).toString();
        value.remove(u'"');
        if (key == u"QUOTED-PRINTABLE" ||
            (key == u"ENCODING" && value.compare(u"QUOTED-PRINTABLE", Qt::CaseInsensitive) == 0))
            out.quotedPrintable = true;
        else if (key == u"CHARSET")
            out.charset = value.toUpper();
    }
    out.value = line.sliced(colon + 1).toString();
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Quoted-printable (RFC 2045, 6.7) to bytes; a "=" not followed by two hex
// digits stays as it is.
QByteArray DecodeQuotedPrintable(const QByteArray& in) {
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            const int hi = HexValue(in[i + 1]);
            const int lo = HexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

QString DecodeCharset(const QByteArray& bytes, const QString& charset) {
    if (charset == u"UTF-8" || charset == u"UTF8") return QString::fromUtf8(bytes);
    if (charset == u"WINDOWS-1250" || charset == u"CP1250" || charset == u"X-CP1250")
        return FromWindows1250(bytes);
    if (charset == u"ISO-8859-2" || charset == u"ISO8859-2" || charset == u"LATIN2")
        return FromIso88592(bytes);
    if (charset == u"ISO-8859-1" || charset == u"LATIN1" || charset == u"US-ASCII")
        return QString::fromLatin1(bytes);
    // None given, or one we do not know: UTF-8 when the bytes are, else the
    // Central European code page.
    return DecodeText(bytes).text;
}

// The value with quoted-printable and its character set undone.
QString RawValue(const Property& p) {
    if (!p.quotedPrintable) return p.value;
    return DecodeCharset(DecodeQuotedPrintable(p.value.toLatin1()), p.charset);
}

// "\," "\;" "\:" "\\" and "\n" (RFC 6350, 3.4).
QString Unescape(QStringView value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            out += (next == u'n' || next == u'N') ? QChar(u'\n') : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

// Splits a structured value at ";" that are not escaped.
QList<QStringView> SplitComponents(QStringView value) {
    QList<QStringView> parts;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\') {
            ++i;
        } else if (value[i] == u';') {
            parts << value.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << value.sliced(start);
    return parts;
}

// N is family;given;additional;prefixes;suffixes: "prefix given additional
// family suffix".
QString NameFromN(QStringView value) {
    const QList<QStringView> parts = SplitComponents(value);
    QStringList words;
    for (int i : {3, 1, 2, 0, 4}) {
        if (i < parts.size()) {
            const QString word = Unescape(parts[i]).replace(u',', u' ').simplified();
            if (!word.isEmpty()) words << word;
        }
    }
    return words.join(u' ');
}

}  // namespace

std::vector<QStringList> ParseVCards(QStringView text) {
    // Physical lines without their line ends.
    QList<QStringView> lines;
    for (QStringView line : text.tokenize(u'\n')) {
        if (line.endsWith(u'\r')) line.chop(1);
        lines << line;
    }

    std::vector<QStringList> cards;
    bool inCard = false;
    bool version21 = false;
    QStringList emails;
    QString fn;
    QString n;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i].toString();
        // Unfold: a line starting with a blank continues the one before (2.1
        // keeps the blank, later versions drop it); in 2.1 quoted-printable a
        // "=" at the end is a soft line break.
        for (;;) {
            if (i + 1 >= lines.size()) break;
            const QStringView next = lines[i + 1];
            if (IsQuotedPrintable(line) && line.endsWith(u'=')) {
                line.chop(1);
                line += next;
            } else if (next.startsWith(u' ') || next.startsWith(u'\t')) {
                line += version21 ? next : next.sliced(1);
            } else {
                break;
            }
            ++i;
        }
        Property p;
        if (!ParseProperty(line, p)) continue;
        if (p.name == u"BEGIN" && p.value.trimmed().compare(u"VCARD", Qt::CaseInsensitive) == 0) {
            inCard = true;
            version21 = false;
            emails.clear();
            fn.clear();
            n.clear();
        } else if (!inCard) {
            continue;
        } else if (p.name == u"END") {
            inCard = false;
            QString name = fn.isEmpty() ? n : fn;
            cards.push_back({emails.join(QStringLiteral("; ")), name});
        } else if (p.name == u"VERSION") {
            version21 = p.value.trimmed() == u"2.1";
        } else if (p.name == u"EMAIL") {
            const QString email = Unescape(RawValue(p)).trimmed();
            if (!email.isEmpty()) emails << email;
        } else if (p.name == u"FN") {
            fn = Unescape(RawValue(p)).simplified();
        } else if (p.name == u"N") {
            n = NameFromN(RawValue(p));
        }
    }
    return cards;
}

}  // namespace rozsyl
