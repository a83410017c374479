#include "delivery/smtp.h"

#include <algorithm>

#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "config/inifile.h"
#include "config/password.h"
#include "config/settingskeys.h"
#include "mail/headerencoding.h"
#include "mail/mailerrors.h"
#include "mail/pop3client.h"
#include "mail/quotedprintable.h"
#include "mail/secretcommand.h"
#include "mail/smtpclient.h"
#include "platform/connection.h"
#include "platform/textcodec.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

// A failure after which the delivery stops; `what` says why.
class EDeliveryStop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TlsMode TlsModeOf(int value) {
    switch (value) {
        case 1:
            return TlsMode::StartTls;
        case 2:
            return TlsMode::Implicit;
        default:
            return TlsMode::None;
    }
}

// The host part of the maker's web address ("https://www.x.example/a" gives
// "www.x.example").
QString WebHost() {
    QString web = QString::fromUtf8(buildinfo::kMakerWeb);
    const qsizetype scheme = web.indexOf(QStringLiteral("://"));
    if (scheme >= 0) web = web.mid(scheme + 3);
    const qsizetype slash = web.indexOf(QLatin1Char('/'));
    if (slash >= 0) web.truncate(slash);
    return web;
}

// Splits text at CR LF, CR or LF; a final line break ends the last line and
// starts none, and empty text has no lines.
QStringList SplitTextLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
        lines.append(text.sliced(start, end - start));
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return lines;
}

// The body of every message, converted once: the lines of the body field
// (each ended by CR LF) and the footer. Only lines holding a "%" can hold a
// placeholder, and no value a placeholder inserts holds a line break, so
// replacing line by line gives the text that replacing over the whole body
// would give; the other lines are sent as converted here. Every line is kept
// in ISO-8859-2 and in UTF-8: a message goes in ISO-8859-2 when all its
// characters fit it, else in UTF-8, which only the lines with a placeholder
// need deciding anew for each recipient.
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
              const TextEnv& env) const {
        QDateTime moment;
        TextEnv messageEnv = env;
        messageEnv.Clock = [&moment, &env] {
            if (!moment.isValid()) moment = env.Now();
            return moment;
        };
        if (!fits_ || needUtf8) {
            body = utf8_;
            for (qsizetype i : withPercent_)
                body[i] = ReplacePlaceholders(lines_[i], email, messageEnv).toUtf8();
            return true;
        }
        if (body.size() != iso_.size() || wasUtf8) body = iso_;
        if (withPercent_.isEmpty()) return false;
        // The placeholders are replaced before the conversion, so what they
        // insert arrives in the message's charset too.
        QStringList replaced;
        bool fits = true;
        for (qsizetype i : withPercent_) {
            replaced.append(ReplacePlaceholders(lines_[i], email, messageEnv));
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

void Attach(TMailMessage& message, const QStringList& files) {
    message.Parts.Clear();
    for (const QString& file : files) {
        // Refused before the first message, so a mailing never stops half way
        // for a file that was missing from the start.
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            throw EDeliveryStop(
                QStringLiteral("The attachment %1 cannot be read.").arg(file).toStdString());
        message.Parts.Add(file);
    }
}

}  // namespace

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

namespace {

// Connects and logs in to the POP3 server, then says goodbye.
void PopBeforeSmtp(const TIniFile& ini, const QString& password, int timeout,
                   const SmtpSendEnv& env, DeliveryUi& ui) {
    auto pop = std::make_unique<TPop3Client>();
    pop->SetHost(ini.ReadString(keys::kPopServer));
    pop->SetPort(ini.ReadInteger(keys::kPopPort));
    pop->SetUsername(ini.ReadString(keys::kLogin));
    pop->SetPassword(password);
    pop->SetTls(TlsModeOf(ini.ReadInteger(keys::kPopTls)));
    pop->SetTimeout(timeout);
    pop->SetTlsCaFile(env.TlsCaFile);
    pop->SetEnv(env.Writer);
    try {
        pop->Connect();
    } catch (const std::exception& e) {
        pop->Disconnect();
        ChybaBox(ui, ui.LangString(QStringLiteral("POP3ConnectionError")));
        throw EDeliveryStop(e.what());
    }
    pop->Disconnect();
}

struct Delivery {
    Delivery(const TMailList& l, const QString& b, const QString& s, bool id, DeliveryUi& u,
             const SmtpSendEnv& e)
        : list(l), body(b), subject(s), identifikace(id), ui(u), env(e) {}

    const TMailList& list;
    const QString& body;
    const QString& subject;
    bool identifikace;
    DeliveryUi& ui;
    const SmtpSendEnv& env;

    TSmtpClient client;
    TMailMessage message;
    // The row whose message is under way, -1 between messages.
    int current = -1;

    void Run();
};

void Delivery::Run() {
    const TIniFile ini;
    TextEnv textEnv = env.Text;
    if (textEnv.ProgramVersion.isEmpty()) textEnv.ProgramVersion = ui.ProgramVersionText();

    client.SetEnv(env.Writer);
    client.SetMailAgent(MailAgentText(textEnv.ProgramVersion));
    client.SetPort(ini.ReadInteger(keys::kPort));
    client.SetHost(ini.ReadString(keys::kServer));
    client.SetTls(TlsModeOf(ini.ReadInteger(keys::kTls)));
    client.SetPipelining(ini.ReadBool(keys::kPipelining));
    const int timeout = ini.ReadInteger(keys::kTimeout);
    client.SetTimeout(timeout);
    client.SetTlsCaFile(env.TlsCaFile);

    if (ini.ReadBool(keys::kOvereni)) {
        const bool smtpAuth = ini.ReadBool(keys::kSmtpAuth);
        const bool popFirst = ini.ReadBool(keys::kAPop);
        if (smtpAuth || popFirst) {
            // An unreadable stored password stops the delivery before any
            // connection is made.
            const QString command = ini.ReadString(keys::kHesloCmd);
            const bool token =
                ini.ReadString(keys::kAuth).compare(QLatin1String("oauth2"), Qt::CaseInsensitive) ==
                0;
            QString password;
            if (command.trimmed().isEmpty()) {
                password = Dekoduj(ini.ReadString(keys::kPasswd));
            } else {
                try {
                    password = RunSecretCommand(command);
                } catch (const std::exception& e) {
                    ChybaBox(ui, ui.LangString(QStringLiteral("SMTPConnectionError")));
                    throw EDeliveryStop(e.what());
                }
            }
            if (smtpAuth) {
                client.SetAuthType(token ? TAuthType::authOAuth2 : TAuthType::authLogin);
                client.SetPassword(password);
                client.SetUsername(ini.ReadString(keys::kLogin));
            }
            if (popFirst) PopBeforeSmtp(ini, password, timeout, env, ui);
        }
    }

    try {
        client.Connect();
    } catch (const std::exception& e) {
        ChybaBox(ui, ui.LangString(QStringLiteral("SMTPConnectionError")));
        throw EDeliveryStop(e.what());
    }
    ui.ProcessEvents();

    message.Clear();
    message.CharSet = "ISO-8859-2";
    const QString sender = ini.ReadString(keys::kSender);
    if (IsMakersSender(sender)) {
        // The box text is fixed on purpose: no language file may soften it.
        ChybaBox(ui, QStringLiteral("Chybný odesílatel!"));
        throw EWrongSender();
    }
    RefuseNonMailbox(TrimBlanks(sender));
    message.From.Address = TrimBlanks(sender).toUtf8();
    message.ContentType = "text/plain";

    if (ui.CmdLineAttachments()) {
        Attach(message, ui.CmdLineAttachmentFiles());
    } else if (ini.ReadBool(keys::kSmtpPriloha)) {
        const QStringList files = ui.OpenFileNames(kAttachmentFilter, QString());
        if (!files.isEmpty()) Attach(message, files);
    }

    TAddressItem& recipient = message.Recipients.Add();
    bool subjectFits = true;
    ToIso88592(subject, &subjectFits);
    const QByteArray isoSubject = EncodeSubject(subject);
    const QByteArray utf8Subject = Utf8EncodedWords(subject, 'Q').join(' ');
    const BodyTemplate bodyTemplate(body, identifikace);
    message.Body.clear();
    QList<QByteArray> lines;
    bool utf8 = false;

    const int total = CheckedCount(list);
    const int count = list.Count();
    int done = 0;
    ui.Progress(done, total);

    for (int i = 0; i < count; ++i) {
        if (!list.Checked(i)) continue;
        current = i;
        // "%email%" gets the item as it stands in the list; the envelope and
        // the header get the address without the blanks around it.
        const QString item = list.Address(i);
        const QString address = TrimBlanks(item);
        // A line break in an address could forge a command, and "<", ">" or
        // a blank could add parameters to it; it ends the delivery like a
        // refused recipient.
        RefuseNonMailbox(address);
        message.ContentType = "text/plain";
        recipient.Address = address.toUtf8();
        utf8 = bodyTemplate.Fill(lines, utf8, !subjectFits, item, textEnv);
        // A message in UTF-8 has its subject in UTF-8 too.
        message.Subject = utf8 ? utf8Subject : isoSubject;
        // UTF-8 text goes as it is to a server that takes 8-bit text
        // (8BITMIME), else in quoted-printable.
        const bool quotedPrintable =
            SetMessageText(message, lines, utf8, client.EightBitMimeOffered());
        // The next recipient's envelope can go out behind this message when
        // the server pipelines; an address the next round refuses is not
        // announced.
        int next = i + 1;
        while (next < count && !list.Checked(next)) ++next;
        const QString nextAddress = next < count ? TrimBlanks(list.Address(next)) : QString();
        if (next < count && IsMailbox(nextAddress)) {
            const TEnvelope nextEnvelope{message.From.Address, {nextAddress.toUtf8()}};
            client.Send(message, &nextEnvelope);
        } else {
            client.Send(message);
        }
        // The plain lines come back for the next recipient.
        if (!quotedPrintable) lines = std::move(message.Body);
        current = -1;
        ui.RecipientAccepted(i);
        ++done;
        ui.Popojed(i);
        ui.Progress(done, total);
        ui.ProcessEvents();
    }
}

QString FailureText(const std::exception& e) {
    if (const auto* reply = dynamic_cast<const EReplyError*>(&e))
        return QStringLiteral("%1 %2").arg(reply->Code()).arg(reply->Message().trimmed());
    return QString::fromUtf8(e.what());
}

}  // namespace

QByteArray EncodeSubject(const QString& subject) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kSpecials = "\"(),./:;<=>?@[\\]_";
    static constexpr char kOpen[] = "=?ISO-8859-2?Q?";
    // RFC 2047 allows 75 characters per encoded word; a longer subject goes
    // on in further words, separated by a blank, which decoders join again.
    constexpr qsizetype kMaxPayload = 75 - (sizeof(kOpen) - 1) - 2;
    const QByteArray bytes = ToIso88592(subject);
    QByteArray out(kOpen);
    out.reserve(out.size() + bytes.size() * 3 + 2);
    qsizetype payload = 0;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        const bool encode = b < 32 || b >= 127 || kSpecials.find(ch) != std::string_view::npos;
        const qsizetype width = encode ? 3 : 1;
        if (payload + width > kMaxPayload) {
            out += "?= ";
            out += kOpen;
            payload = 0;
        }
        payload += width;
        if (encode) {
            out += '=';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else if (b == 32) {
            out += '_';
        } else {
            out += ch;
        }
    }
    out += "?=";
    return out;
}

QByteArray MailAgentText(const QString& programVersion) {
    return QStringLiteral("Rozsyl ver. %1 [%2 (%3; %4)]")
        .arg(programVersion, QString::fromUtf8(buildinfo::kMakerName), WebHost(),
             QString::fromUtf8(buildinfo::kMakerSupport))
        .toUtf8();
}

bool IsMakersSender(const QString& sender) {
    const QString domain = QString::fromUtf8(buildinfo::kMakerMailDomain);
    if (domain.isEmpty()) return false;
    const qsizetype at = sender.indexOf(domain, 0, Qt::CaseSensitive);
    if (at < 0) return false;
    const qsizetype firstAt = sender.indexOf(QLatin1Char('@'));
    return firstAt < 0 || firstAt < at;
}

bool Send_SMTP(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, DeliveryUi& ui) {
    return Send_SMTP(mailList, body, subject, identifikace, ui, SmtpSendEnv());
}

bool Send_SMTP(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, DeliveryUi& ui, const SmtpSendEnv& env) {
    auto delivery = std::make_unique<Delivery>(mailList, body, subject, identifikace, ui, env);
    bool ok = false;
    const auto fail = [&](const QString& why) {
        ui.DeliveryFailed(why);
        if (env.OnFailure) env.OnFailure(why);
    };
    try {
        delivery->Run();
        ok = true;
    } catch (const EWrongSender&) {
        delivery->client.Disconnect();
        throw;
    } catch (const EAddressError& e) {
        ui.AddressRefused(e.Message());
        if (delivery->current >= 0) ui.RecipientRefused(delivery->current, 0, e.Message());
        fail(FailureText(e));
    } catch (const EReplyError& e) {
        if (delivery->current >= 0)
            ui.RecipientRefused(delivery->current, e.Code(), e.Message().trimmed());
        fail(FailureText(e));
    } catch (const std::exception& e) {
        if (delivery->current >= 0)
            ui.RecipientUnknown(delivery->current, QString::fromUtf8(e.what()));
        fail(FailureText(e));
    } catch (...) {
        fail(QStringLiteral("Unknown error."));
    }
    // QUIT after the last message, or at the first failure.
    if (delivery->client.Connected()) delivery->client.Disconnect();
    return ok;
}

}  // namespace rozsyl
