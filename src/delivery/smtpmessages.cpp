#include "delivery/smtpmessages.h"

#include <QDateTime>
#include <QStringList>

#include <utility>

#include "delivery/smtp.h"
#include "mail/headerencoding.h"
#include "mail/quotedprintable.h"
#include "platform/textcodec.h"
#include "platform/textlines.h"

namespace rozsyl {

namespace {

// The body of every message, converted once: the lines of the body field
// (each ended by CR LF) and the footer. Only lines holding a "%" can hold a
// placeholder, and no value a placeholder inserts holds a line break, so
// replacing line by line gives the text that replacing over the whole body
// would give; the other lines are sent as converted here. Every line is kept
// in ISO-8859-2 and in UTF-8: a message goes in ISO-8859-2 when all its
// characters fit it, else in UTF-8, which only the lines with a placeholder
// need deciding anew for each recipient.
}  // namespace

class BodyTemplate {
public:
    BodyTemplate(const QString& body, bool identifikace) {
        QString text;
        for (const QString& line : SplitTextLines(body)) text += line + QStringLiteral("\r\n");
        if (identifikace) text += IdentificationFooter();
        lines_ = SplitTextLines(text);
        iso_.reserve(lines_.size());
        utf8_.reserve(lines_.size());
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            bool ok = true;
            iso_.append(ToIso88592(lines_[i], &ok));
            utf8_.append(lines_[i].toUtf8());
            if (lines_[i].contains(u'%')) {
                withPercent_.append(i);
            } else {
                fits_ = fits_ && ok;
            }
        }
    }

    // The body lines for one recipient, in ISO-8859-2 or, when a character
    // does not fit it or `needUtf8` is set, in UTF-8; returns whether they
    // are UTF-8. `wasUtf8` says what `body` holds from the recipient before. The clock is read at
    // most once per message, so its date and time belong together.
    bool Fill(QList<QByteArray>& body, bool wasUtf8, bool needUtf8, const QString& email,
              const QString& name, const TextEnv& env) const {
        QDateTime moment;
        TextEnv messageEnv = env;
        messageEnv.Clock = [&moment, &env] {
            if (!moment.isValid()) moment = env.Now();
            return moment;
        };
        if (!fits_ || needUtf8) {
            body = utf8_;
            for (qsizetype i : withPercent_)
                body[i] = ReplacePlaceholders(lines_[i], email, name, messageEnv).toUtf8();
            return true;
        }
        if (body.size() != iso_.size() || wasUtf8) body = iso_;
        if (withPercent_.isEmpty()) return false;
        // The placeholders are replaced before the conversion, so what they
        // insert arrives in the message's charset too.
        QStringList replaced;
        bool fits = true;
        for (qsizetype i : withPercent_) {
            replaced.append(ReplacePlaceholders(lines_[i], email, name, messageEnv));
            bool ok = true;
            body[i] = ToIso88592(replaced.last(), &ok);
            fits = fits && ok;
        }
        if (fits) return false;
        body = utf8_;
        for (qsizetype k = 0; k < withPercent_.size(); ++k)
            body[withPercent_[k]] = replaced[k].toUtf8();
        return true;
    }

private:
    QStringList lines_;
    QList<QByteArray> iso_;
    QList<QByteArray> utf8_;
    QList<qsizetype> withPercent_;
    bool fits_ = true;  // every line without a placeholder fits ISO-8859-2
};

SmtpMessageTemplate::SmtpMessageTemplate(const QString& body, const QString& subject,
                                         bool identifikace, const TextEnv& env,
                                         const SmtpHeaderFields& fields)
    : body_(std::make_unique<BodyTemplate>(body, identifikace)),
      env_(env),
      isoSubject_(EncodeSubject(subject)),
      utf8Subject_(Utf8EncodedWords(subject, 'Q').join(' ')),
      fields_(fields) {
    ToIso88592(subject, &subjectFits_);
    fields_.SenderName = PlainName(fields.SenderName);
    fields_.Unsubscribe = fields.Unsubscribe.trimmed();
    // The sender name goes as raw text in the message's charset; the writer
    // makes encoded words of it in that charset.
    isoSenderName_ = ToIso88592(fields_.SenderName, &senderNameFits_);
    utf8SenderName_ = fields_.SenderName.toUtf8();
    // A wrong address stops the mailing before its first message.
    if (!fields_.Unsubscribe.isEmpty()) UnsubscribeUrl(fields_.Unsubscribe, QString());
}

SmtpMessageTemplate::~SmtpMessageTemplate() = default;

SmtpMessageSlot::SmtpMessageSlot(const SmtpMessageTemplate& messages) : messages_(messages) {
    message_.Clear();
    message_.CharSet = "ISO-8859-2";
    message_.ContentType = "text/plain";
    recipient_ = &message_.Recipients.Add();
}

void SmtpMessageSlot::Fill(const QString& item, const QString& address, bool eightBitMime,
                           const QString& name) {
    const SmtpHeaderFields& fields = messages_.fields_;
    message_.ContentType = "text/plain";
    recipient_->Address = address.toUtf8();
    const QString plainName = PlainName(name);
    bool toNameFits = true;
    const QByteArray isoToName =
        fields.NameInTo ? ToIso88592(plainName, &toNameFits) : QByteArray();
    const bool headerNeedsUtf8 =
        !messages_.subjectFits_ || !messages_.senderNameFits_ || !toNameFits;
    utf8_ = messages_.body_->Fill(lines_, utf8_, headerNeedsUtf8, item, plainName, messages_.env_);
    // A message in UTF-8 has its subject and names in UTF-8 too.
    message_.Subject = utf8_ ? messages_.utf8Subject_ : messages_.isoSubject_;
    message_.From.Name = utf8_ ? messages_.utf8SenderName_ : messages_.isoSenderName_;
    recipient_->Name = fields.NameInTo ? (utf8_ ? plainName.toUtf8() : isoToName) : QByteArray();
    if (!fields.Unsubscribe.isEmpty()) {
        const QByteArray url = UnsubscribeUrl(fields.Unsubscribe, address);
        message_.ExtraHeaders.SetValue("List-Unsubscribe", "<" + url + ">");
        if (IsOneClickUnsubscribe(url))
            message_.ExtraHeaders.SetValue("List-Unsubscribe-Post", "List-Unsubscribe=One-Click");
    }
    quotedPrintable_ = SetMessageText(message_, lines_, utf8_, eightBitMime);
}

void SmtpMessageSlot::Done() {
    // The plain lines come back for the next recipient.
    if (!quotedPrintable_) lines_ = std::move(message_.Body);
}

bool SetMessageText(TMailMessage& message, QList<QByteArray>& lines, bool utf8, bool eightBitMime) {
    message.CharSet = utf8 ? "UTF-8" : "ISO-8859-2";
    // A line over the limit would be refused or cut by a server, so such a
    // message goes out in quoted-printable, and so does UTF-8 text unless the
    // server takes 8-bit text; every other message stays as it always was.
    const bool overlong = HasOverlongLine(lines);
    const bool quotedPrintable = overlong || (utf8 && !eightBitMime);
    if (quotedPrintable) {
        message.ContentTransferEncoding = "quoted-printable";
        message.Body = QuotedPrintableBody(lines);
    } else {
        message.ContentTransferEncoding = utf8 ? "8bit" : "";
        message.Body = std::move(lines);
    }
    return quotedPrintable;
}

}  // namespace rozsyl
