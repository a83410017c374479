/*
 * Builds and checks the text that goes into messages and mailto: links. ReplacePlaceholders fills
 * in a body per recipient. PercentEncode and TMailtoLink build a link while keeping a "counted"
 * length, which is what KontrolaDelky tests against kMaxMailtoLength. The address helpers refuse
 * control characters and anything that is not one mailbox, and bring domains to ASCII form.
 * UnsubscribeUrl turns the unsubscribe setting into the escaped bytes for the List-Unsubscribe
 * header.
 */
#include "delivery/textrules.h"

#include <QUrl>

#include <algorithm>

#include "config/messagefields.h"
#include "platform/controlchars.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

// The time format with its time-zone part dropped: the body shows the time
// the way a clock does, with seconds, not the zone's name.
QString TimeFormatWithoutZone(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    out.reserve(format.size());
    bool quoted = false;
    // The quote state flips on each apostrophe and the apostrophe itself is copied, so only a 't'
    // outside quoted literal text is dropped; for example "HH:mm:ss t" becomes "HH:mm:ss " and
    // then, after trimming, "HH:mm:ss".
    for (QChar c : format) {
        if (c == u'\'') quoted = !quoted;
        if (!quoted && c == u't') continue;
        out.append(c);
    }
    return out.trimmed();
}

QString VisibleControls(const QString& text) {
    QString out;
    for (QChar c : text) {
        // A control character is shown as a backslash, x and at least two hex digits, so a line
        // feed becomes "\x0a".
        if (IsControlCharacter(c.unicode()))
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Characters of a body that the length limit counts as their escape.
qsizetype CountedBodyLength(QStringView text) {
    qsizetype n = text.size();
    // CR, LF and tab count three each, like their %XX escape, so "a\r\nb" counts 8; any other
    // character counts one, whatever its encoded length.
    for (QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t') n += 2;
    return n;
}

}  // namespace

QDateTime TextEnv::Now() const { return Clock ? Clock() : QDateTime::currentDateTime(); }

QString ReplacePlaceholders(const QString& text, const QString& email, const TextEnv& env) {
    return ReplacePlaceholders(text, email, QString(), env);
}

QString ReplacePlaceholders(const QString& text, const QString& email, const QString& name,
                            const TextEnv& env) {
    // Each placeholder is replaced over the text as it stands after the previous one, so text
    // inserted for %email% or %jmeno% is searched for the later placeholders too.
    QString out = text;
    out.replace(QStringLiteral("%email%"), email);
    out.replace(QStringLiteral("%jmeno%"), name);
    // The clock is read only when %date% or %time% is present; with a memoizing Clock both see the
    // same moment.
    if (out.contains(QStringLiteral("%date%")))
        out.replace(QStringLiteral("%date%"),
                    env.Locale.toString(env.Now().date(), QLocale::ShortFormat));
    if (out.contains(QStringLiteral("%time%")))
        out.replace(QStringLiteral("%time%"),
                    env.Locale.toString(env.Now().time(), TimeFormatWithoutZone(env.Locale)));
    out.replace(QStringLiteral("%rozsyl%"), QStringLiteral("Rozsyl v.") + env.ProgramVersion);
    out.replace(QStringLiteral("%rozsylver%"), env.ProgramVersion);
    return out;
}

QString IdentificationFooter() {
    return QStringLiteral("\r\n--\r\nGenerated with Rozsyl.\r\nInfo: ") +
           QString::fromUtf8(buildinfo::kMakerWeb);
}

QString IdentificationFooterLink() {
    // This is the same footer as IdentificationFooter, with CR LF already percent-encoded, so it
    // can be appended unchanged after an encoded body.
    return QStringLiteral("%0D%0A--%0D%0AGenerated with Rozsyl.%0D%0AInfo: ") +
           QString::fromUtf8(buildinfo::kMakerWeb);
}

QString PercentEncode(QStringView text) { return PercentEncode(text, {}); }

QString PercentEncodeAddress(QStringView address) {
    return PercentEncode(address, QByteArrayView("@:"));
}

QString PercentEncode(QStringView text, QByteArrayView literal) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    // The text is encoded byte by byte in UTF-8. For example, a space becomes "%20" and a two-byte
    // character gives two %XX escapes. The `b < 0x80` test keeps a non-ASCII byte from ever
    // matching `literal`.
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~' || (b < 0x80 && literal.contains(ch));
        if (unreserved) {
            out += QLatin1Char(ch);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 15]);
        }
    }
    return out;
}

EAddressError::EAddressError(const QString& address)
    : ETextError(
          QStringLiteral("AddressRefused"), {VisibleControls(address)},
          QStringLiteral("The address \"%1\" holds a line break or another control character.")
              .arg(VisibleControls(address))) {}

void RefuseControlCharacters(const QString& address) {
    for (QChar c : address)
        if (IsControlCharacter(c.unicode())) throw EAddressError(address);
}

QString PrintableText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // The CR of a CR LF pair is skipped and the LF becomes a blank, so "a\r\nb\t" becomes "a
        // b" after trimming.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        if (c == u'\r' || c == u'\n' || c == u'\t')
            out += u' ';
        else if (IsTerminalControl(c))
            out += u'?';
        else
            out += QChar(c);
    }
    return out.trimmed();
}

QString MaskControls(QString text) {
    for (QChar& c : text)
        if (IsTerminalControl(c.unicode())) c = u'?';
    return text;
}

QString TrimBlanks(const QString& address) {
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && (address[start] == u' ' || address[start] == u'\t')) ++start;
    while (end > start && (address[end - 1] == u' ' || address[end - 1] == u'\t')) --end;
    // Nothing to trim: the same string, shared rather than copied.
    if (start == 0 && end == address.size()) return address;
    return address.sliced(start, end - start);
}

QString PlainName(const QString& name) {
    QString out = name;
    for (QChar& c : out) {
        // Control characters become blanks rather than being removed, so the words around a line
        // break stay apart while the name stays on one header line.
        if (IsControlCharacter(c.unicode())) c = u' ';
    }
    return out.trimmed();
}

namespace {

class ENotAMailbox : public EAddressError {
public:
    explicit ENotAMailbox(const QString& address)
        : EAddressError(QStringLiteral("AddressNotMailbox"), {address.left(80)},
                        QStringLiteral("The address \"%1\" is not one e-mail address: it holds "
                                       "\"<\", \">\" or a blank, or is longer than 254 "
                                       "characters.")
                            .arg(address.left(80))) {}
};

}  // namespace

void RefuseNonMailbox(const QString& address) {
    // Control characters are refused first, with EAddressError's own message. Then '<', '>' or a
    // space gives ENotAMailbox, and so does more than 254 bytes in UTF-8.
    RefuseControlCharacters(address);
    for (QChar c : address) {
        if (c == u'<' || c == u'>' || c == u' ') throw ENotAMailbox(address);
    }
    if (address.toUtf8().size() > 254) throw ENotAMailbox(address);
}

// This applies the same rules as RefuseNonMailbox, but reports them as false instead of throwing.
bool IsMailbox(const QString& address) {
    for (QChar c : address) {
        const char16_t u = c.unicode();
        if (IsControlCharacter(u) || u == u'<' || u == u'>' || u == u' ') return false;
    }
    return address.toUtf8().size() <= 254;
}

namespace {

bool IsAscii(QStringView text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
}

}  // namespace

QString AsciiDomainAddress(const QString& address) {
    // The domain starts after the last '@'. The address comes back unchanged when it has no '@',
    // when its domain is already ASCII, or when QUrl::toAce gives an empty result.
    const qsizetype at = address.lastIndexOf(u'@');
    if (at < 0) return address;
    const QString domain = address.sliced(at + 1);
    if (IsAscii(domain)) return address;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty()) return address;
    return address.first(at + 1) + QString::fromLatin1(ace);
}

bool HasNonAsciiLocalPart(const QString& address) {
    const qsizetype at = address.lastIndexOf(u'@');
    // Without an '@', the whole address is taken as the local part.
    return !IsAscii(at < 0 ? QStringView(address) : QStringView(address).first(at));
}

TLinkText UvarMail(const QString& body, bool identifikace, const QString& email, const TextEnv& env,
                   const QString& name) {
    const QString text = ReplacePlaceholders(body, email, name, env);
    // The counted length is taken from the text before encoding. The footer, being already
    // encoded, counts each "%0D%0A" as six, which agrees with three per line break.
    TLinkText out{PercentEncode(text), CountedBodyLength(text)};
    if (identifikace) {
        const QString footer = IdentificationFooterLink();
        out.Text += footer;
        out.Counted += footer.size();
    }
    return out;
}

// The count starts at 7 for "mailto:", which KontrolaDelky subtracts again.
TMailtoLink::TMailtoLink() : link_(QStringLiteral("mailto:")), counted_(7) {}

TMailtoLink& TMailtoLink::Literal(QStringView text) {
    link_ += text;
    counted_ += text.size();
    afterAddress_ = false;
    return *this;
}

TMailtoLink& TMailtoLink::Addresses(const QStringList& addresses, bool separatorAfterEach) {
    // Every address is checked before any is appended, so a refusal leaves the link as it was.
    for (const QString& address : addresses) RefuseControlCharacters(address);
    for (const QString& address : addresses) {
        // A comma goes in only between addresses appended one after another; Literal, Text and
        // Body reset this, so the next address starts without one.
        if (afterAddress_) link_ += QLatin1Char(',');
        link_ += PercentEncodeAddress(address);
        // The address counts by its unencoded length, plus 2 per address when `separatorAfterEach`
        // is set.
        counted_ += address.size() + (separatorAfterEach ? 2 : 0);
        afterAddress_ = true;
    }
    return *this;
}

TMailtoLink& TMailtoLink::Text(QStringView text) {
    link_ += PercentEncode(text);
    counted_ += text.size();
    afterAddress_ = false;
    return *this;
}

TMailtoLink& TMailtoLink::Body(const TLinkText& body) {
    link_ += body.Text;
    counted_ += body.Counted;
    afterAddress_ = false;
    return *this;
}

const TMailtoLink& KontrolaDelky(const TMailtoLink& link) {
    // The limit applies to the counted length of what follows "mailto:", not to the encoded
    // string; the QString overload below measures the string itself.
    if (link.CountedLength() - 7 > kMaxMailtoLength) throw EMailTo_ToLong();
    return link;
}

const QString& KontrolaDelky(const QString& link) {
    if (link.size() - 7 > kMaxMailtoLength) throw EMailTo_ToLong();
    return link;
}

QString PripravAdresy(const TMailList& list, DeliveryUi& ui, QStringList* addresses) {
    QString text;
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        // Only checked rows are taken. Each is followed by "; " in the text, reported to `ui` by
        // its row index, and appended to `addresses` when that list is given.
        if (!list.Checked(i)) continue;
        const QString address = list.Address(i);
        text += address;
        text += QStringLiteral("; ");
        if (addresses) addresses->append(address);
        ui.Popojed(i);
    }
    return text;
}

QByteArray UnsubscribeUrl(const QString& address, const QString& email) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const QString trimmed = address.trimmed();
    if (!IsUnsubscribeAddress(trimmed)) {
        throw ETextError(QStringLiteral("UnsubscribeNotUrl"), {trimmed.left(80)},
                         QStringLiteral("The unsubscribe address \"%1\" is neither a mailto: nor "
                                        "an https: address.")
                             .arg(trimmed.left(80)));
    }
    const bool mailto = trimmed.startsWith(QLatin1StringView("mailto:"), Qt::CaseInsensitive);
    // The recipient loses its blanks and is encoded; "@" and ":" stay literal only in a mailto:
    // address.
    const QString encodedEmail =
        mailto ? PercentEncodeAddress(TrimBlanks(email)) : PercentEncode(TrimBlanks(email));
    QString text = trimmed;
    text.replace(QStringLiteral("%email%"), encodedEmail);
    QByteArray url;
    url.reserve(text.size());
    for (const char c : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 32 || b >= 127 || c == '<' || c == '>' || c == '"' || c == ',') {
            url += '%';
            url += kHex[b >> 4];
            url += kHex[b & 15];
        } else {
            url += c;
        }
    }
    // The length limit is checked on the escaped bytes; the template calls this with an empty
    // email only to validate the setting.
    if (url.size() > kMaxUnsubscribeLength) {
        throw ETextError(QStringLiteral("UnsubscribeTooLong"),
                         {QString::number(kMaxUnsubscribeLength)},
                         QStringLiteral("The unsubscribe address is longer than %1 characters.")
                             .arg(kMaxUnsubscribeLength));
    }
    return url;
}

bool IsOneClickUnsubscribe(QByteArrayView url) {
    // Only an https: address, in any letter case, gets the one-click header; the size test comes
    // before first(6).
    return url.size() >= 6 &&
           QByteArrayView(url.first(6)).compare("https:", Qt::CaseInsensitive) == 0;
}

}  // namespace rozsyl
