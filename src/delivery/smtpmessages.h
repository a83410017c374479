// Every recipient's message of one SMTP mailing, built as it goes on the
// wire: the body converted once, the placeholders replaced per recipient,
// and the charset and transfer encoding chosen per message.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "delivery/textrules.h"
#include "mail/messagewriter.h"

namespace rozsyl {

class BodyTemplate;

// The header fields of a mailing beyond the subject, from the settings.
struct SmtpHeaderFields {
    // "From: Name <address>" when not empty (smtp/odesilateljmeno).
    QString SenderName;
    // "To: Name <address>" with the name of the list's row (smtp/komujmeno).
    bool NameInTo = false;
    // A mailto: or https: address, "%email%" replaced per recipient, for
    // List-Unsubscribe (smtp/odhlaseni); empty: no such header.
    QString Unsubscribe;

    bool operator==(const SmtpHeaderFields&) const = default;
};

// What every message of a mailing shares: the subject in both charsets and
// the body converted once. Built once, then read by any number of
// SmtpMessageSlot objects.
class SmtpMessageTemplate {
public:
    // `body`: the lines of the body field (each ended by CR LF in the
    // message), then the footer when `identifikace` is on.
    // `fields`: the sender name, the recipient names in To and the
    // unsubscribe address; throws ETextError when the unsubscribe address is
    // neither a mailto: nor an https: one.
    SmtpMessageTemplate(const QString& body, const QString& subject, bool identifikace,
                        const TextEnv& env, const SmtpHeaderFields& fields = {});
    ~SmtpMessageTemplate();
    SmtpMessageTemplate(const SmtpMessageTemplate&) = delete;
    SmtpMessageTemplate& operator=(const SmtpMessageTemplate&) = delete;

private:
    friend class SmtpMessageSlot;
    std::unique_ptr<BodyTemplate> body_;
    TextEnv env_;
    bool subjectFits_ = true;
    QByteArray isoSubject_;
    QByteArray utf8Subject_;
    SmtpHeaderFields fields_;
    bool senderNameFits_ = true;
    QByteArray isoSenderName_;
    QByteArray utf8SenderName_;
};

// One message under way, reused from recipient to recipient: the sender,
// the attachments and the header fields set once stay, the recipient and the
// text change. Keeps the converted lines between recipients so that only
// lines with a placeholder are converted again.
class SmtpMessageSlot {
public:
    explicit SmtpMessageSlot(const SmtpMessageTemplate& messages);

    // The message itself: From, the attachments and the writer's settings
    // are the caller's to set before the first Fill.
    TMailMessage& Message() { return message_; }

    // Builds the message for one list item: `item` as it stands goes to
    // "%email%", the address without the blanks around it (which the caller
    // has checked) to the recipient, `name` (the row's name in the list) to
    // "%jmeno%" and, when asked, to "To". `eightBitMime`: the server takes
    // 8-bit text, so UTF-8 text goes as it is rather than in quoted-printable.
    // The message goes in UTF-8 when the text, the subject or a name in its
    // header does not fit ISO-8859-2.
    void Fill(const QString& item, const QString& address, bool eightBitMime,
              const QString& name = QString());
    // Takes the text lines back once the message is written, for the next
    // Fill.
    void Done();

private:
    const SmtpMessageTemplate& messages_;
    TMailMessage message_;
    TAddressItem* recipient_ = nullptr;
    QList<QByteArray> lines_;
    bool utf8_ = false;
    bool quotedPrintable_ = false;
};

// Puts the text lines of one message into `message`: the charset (UTF-8 or
// ISO-8859-2) and, for UTF-8 text without `eightBitMime` or for a line over
// 998 bytes, quoted-printable; else the lines themselves, taken from `lines`
// ("8bit" declared for UTF-8). Returns whether the text went in
// quoted-printable (`lines` is then left as it was).
bool SetMessageText(TMailMessage& message, QList<QByteArray>& lines, bool utf8, bool eightBitMime);

}  // namespace rozsyl
