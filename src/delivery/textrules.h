// The text rules every delivery shares: the five placeholders of the body,
// the identification footer in its plain and its link form, the body and the
// addresses of a mailto: link (RFC 6068), the length limit of such a link and
// the joined text of all checked addresses.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <stdexcept>
#include <utility>

#include "delivery/deliveryui.h"
#include "platform/texterror.h"

namespace rozsyl {

// What the placeholder substitution takes from the system; tests inject a
// fixed clock and locale.
struct TextEnv {
    TextEnv() = default;
    explicit TextEnv(QString programVersion) : ProgramVersion(std::move(programVersion)) {}

    // The moment of sending, asked once for "%date%" and once for "%time%";
    // empty: the real clock.
    std::function<QDateTime()> Clock;
    // Its short date format and long time format (with seconds) are used.
    QLocale Locale = QLocale::system();
    // The version without its last number ("1.14.6").
    QString ProgramVersion;

    QDateTime Now() const;
};

// Replaces, in this order and each over the whole result of the step before,
// "%email%" by `email`, "%jmeno%" by `name` (the recipient's name in the
// mailing file; empty when there is none), "%date%" by the date, "%time%" by
// the time, "%rozsyl%" by "Rozsyl v." and the version, "%rozsylver%" by the
// version. Letter case counts: "%EMAIL%" stays.
QString ReplacePlaceholders(const QString& text, const QString& email, const QString& name,
                            const TextEnv& env);
// The same with no name: "%jmeno%" becomes empty.
QString ReplacePlaceholders(const QString& text, const QString& email, const TextEnv& env);

// The footer of the messages sent by the program itself: CR LF, "--", CR LF,
// "Generated with Rozsyl.", CR LF, "Info: " and the maker's web address.
QString IdentificationFooter();
// The same footer as it ends the body of a mailto: link, line breaks written
// "%0D%0A".
QString IdentificationFooterLink();

// The percent-encoding of RFC 6068: the text as UTF-8, every byte outside
// the unreserved characters (letters, digits, "-", ".", "_", "~") written
// "%XX". Line breaks thus become "%0D%0A".
QString PercentEncode(QStringView text);
// The same, with the ASCII characters of `literal` also left as they are.
QString PercentEncode(QStringView text, QByteArrayView literal);
// An address in a mailto: link: "@" and ":" stay literal, as RFC 6068 allows
// in an addr-spec (strict mail clients see no domain in "a%40b"); the rest as
// PercentEncode.
QString PercentEncodeAddress(QStringView address);

// An address holding a line break or another control character, refused
// before it reaches a link, a command line or a header. The message names
// the address with its controls made visible.
class EAddressError : public ETextError {
public:
    explicit EAddressError(const QString& address);
    QString Message() const { return QString::fromUtf8(what()); }

protected:
    using ETextError::ETextError;
};

// Raises EAddressError when `address` holds a character below 32 or 127.
void RefuseControlCharacters(const QString& address);

// Text from outside (a server's reply, a program's error output) made safe
// to print on a terminal or show in a box on one line: each line break and
// tab becomes a blank, every other control character (escape sequences
// included) a "?".
QString PrintableText(const QString& text);

// `text` with every control character (IsTerminalControl) as "?", line
// breaks too: an address on one line of a box or a terminal.
QString MaskControls(QString text);

// The address without the blanks and TABs around it.
QString TrimBlanks(const QString& address);

// A name from the mailing file or the settings as it goes into a message:
// every control character (a line break among them) a blank, the blanks
// around it dropped.
QString PlainName(const QString& name);

// Raises EAddressError when `address` cannot be one mailbox in a command or
// a header: a control character, "<", ">", a blank or TAB, or more than 254
// bytes in UTF-8.
void RefuseNonMailbox(const QString& address);
// True when RefuseNonMailbox lets `address` pass.
bool IsMailbox(const QString& address);

// The address with the domain after its last "@" in its ASCII form (IDNA,
// "xn--" labels): "jan@háj.example" gives "jan@xn--hj-mia.example". An
// address without "@", with an ASCII domain or with a domain IDNA cannot
// convert is returned as it is.
QString AsciiDomainAddress(const QString& address);
// True when the part before the last "@" (the whole address when there is
// none) holds a character outside ASCII: such an address needs SMTPUTF8.
bool HasNonAsciiLocalPart(const QString& address);

// A piece of a mailto: link: its text as it goes into the link, and the
// number of characters it counts towards the length limit. The limit counts
// a link as the user knows it, before percent-encoding (only line breaks and
// tabs of a body count as their three-character escapes), so a Czech body is
// not cut to a third of what fits.
struct TLinkText {
    QString Text;
    qsizetype Counted = 0;
};

// The body of a mailto: link: the placeholders replaced with `email` as the
// "%email%" value and `name` as the "%jmeno%" one, percent-encoded, then the
// link form of the footer when `identifikace` is on.
TLinkText UvarMail(const QString& body, bool identifikace, const QString& email, const TextEnv& env,
                   const QString& name = QString());

// Builds a mailto: link piece by piece and counts it for the length limit.
//
//   TMailtoLink link;                        // "mailto:"
//   link.Addresses({own});                   // P
//   link.Literal(u"?bcc=").Addresses(list)   // A
//       .Literal(u"&Subject=").Text(subject)
//       .Literal(u"&body=").Body(UvarMail(...));
//   ShellOpen(KontrolaDelky(link).Link());
class TMailtoLink {
public:
    TMailtoLink();

    // Fixed text of the layout ("?bcc=", "&Subject=", "&body="), the same in
    // the link and in the count.
    TMailtoLink& Literal(QStringView text);
    // Addresses, each encoded by PercentEncodeAddress, separated by "," in the
    // link; a "," also joins them to addresses added just before (the own
    // address and the recipients of the To part). Each counts as itself followed by "; " when
    // `separatorAfterEach`, else as itself. Raises EAddressError for an address
    // with a control character; nothing is added then.
    TMailtoLink& Addresses(const QStringList& addresses, bool separatorAfterEach = true);
    // A text field (the subject): percent-encoded, counted as typed.
    TMailtoLink& Text(QStringView text);
    // The body from UvarMail.
    TMailtoLink& Body(const TLinkText& body);

    // The link as it is handed to the mail client.
    const QString& Link() const { return link_; }
    // Its length as the limit counts it.
    qsizetype CountedLength() const { return counted_; }

private:
    QString link_;
    qsizetype counted_ = 0;
    bool afterAddress_ = false;
};

// A mailto: link too long for a mail client's window. Silent: the window
// delivery shows its own box for it.
class EMailTo_ToLong : public std::runtime_error {
public:
    EMailTo_ToLong() : std::runtime_error("Msg je prilis dlouha.") {}
};

// The longest a link may be after its "mailto:".
inline constexpr qsizetype kMaxMailtoLength = 2048;

// Returns the link unchanged, or raises EMailTo_ToLong when its counted
// length minus the 7 characters of "mailto:" exceeds 2048 (2055 passes, 2056
// does not).
const TMailtoLink& KontrolaDelky(const TMailtoLink& link);
// The same for a link already in its counted form.
const QString& KontrolaDelky(const QString& link);

// The checked addresses of `list`, first to last, each followed by "; "
// (empty when none is checked); moves the progress highlight (Popojed) to
// each in turn. `addresses`, when given, receives them one by one.
QString PripravAdresy(const TMailList& list, DeliveryUi& ui, QStringList* addresses = nullptr);

// The longest unsubscribe address a message carries, so that its header
// line stays far below the 998 bytes a line may have.
inline constexpr qsizetype kMaxUnsubscribeLength = 900;

// The unsubscribe address of one message: `address` (a "mailto:" or "https:"
// address, the blanks around it dropped) with "%email%" replaced by
// `email` percent-encoded (in a mailto: address "@" stays as it is), and
// every character that may not stand in a header's "<...>" (blanks, controls,
// "<", ">", double quote, ",", anything beyond ASCII) percent-encoded as
// UTF-8. Throws ETextError when `address` is neither a mailto: nor an https:
// address, or when the result is longer than kMaxUnsubscribeLength.
QByteArray UnsubscribeUrl(const QString& address, const QString& email);

// Whether an unsubscribe address asks for the one-click form (RFC 8058):
// true for an https: address.
bool IsOneClickUnsubscribe(QByteArrayView url);

}  // namespace rozsyl
