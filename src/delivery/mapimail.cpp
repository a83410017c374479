#include "delivery/mapimail.h"

#include <QFileInfo>
#include <algorithm>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "delivery/textrules.h"
#include "mail/headerencoding.h"
#include "mail/quotedprintable.h"
#include "platform/submission.h"
#include "platform/textlines.h"

namespace rozsyl {

namespace {

// The longest run of characters without a blank that a plain subject may
// hold: "Subject: " and such a run fit the 78 columns of a header line.
constexpr qsizetype kMaxPlainRun = 69;

bool IsBlankOrControl(QChar c) { return c.unicode() <= 32 || c.unicode() == 127; }

// The writer's CR LF line ends as the LF that a local program's standard
// input expects; a CR LF split between two writes is still one line end.
class LfSink : public ByteSink {
public:
    void Write(std::string_view bytes) override {
        for (const char c : bytes) {
            if (pendingCr_) {
                pendingCr_ = false;
                if (c == '\n') {
                    data.append('\n');
                    continue;
                }
                data.append('\r');
            }
            if (c == '\r') {
                pendingCr_ = true;
            } else {
                data.append(c);
            }
        }
    }
    QByteArray Take() {
        if (pendingCr_) data.append('\r');
        pendingCr_ = false;
        return std::move(data);
    }

    QByteArray data;

private:
    bool pendingCr_ = false;
};

// Headers in UTF-8 whatever the locale says; the subject arrives already
// encoded.
void Utf8Headers(THeaderTransfer& transfer, char& encoding, QByteArray& charset) {
    transfer = THeaderTransfer::tr8bit;
    encoding = 'B';
    charset = "UTF-8";
}

QString LfLineEnds(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

}  // namespace

TSubmissionCommands TSubmissionCommands::FromSettings(const TIniFile& ini) {
    TSubmissionCommands commands;
    // An emptied setting means the default command.
    commands.Sendmail = ini.ReadString(keys::kMapiSendmail).trimmed();
    if (commands.Sendmail.isEmpty()) commands.Sendmail = keys::kMapiSendmail.def;
    commands.Compose = ini.ReadString(keys::kMapiCompose).trimmed();
    if (commands.Compose.isEmpty()) commands.Compose = keys::kMapiCompose.def;
    // Seconds; a value of 0 or less, or none, is the default.
    const int seconds = ini.ReadInteger(keys::kMapiTimeout);
    commands.SubmitWaitMs =
        (seconds > 0 ? std::min(seconds, keys::kMapiTimeout.max) : keys::kMapiTimeout.def) * 1000;
    return commands;
}

QString TrimmedRecipient(const QString& address) {
    qsizetype start = 0;
    qsizetype end = address.size();
    while (start < end && IsBlankOrControl(address[start])) ++start;
    while (end > start && IsBlankOrControl(address[end - 1])) --end;
    return address.sliced(start, end - start);
}

QByteArray EncodeUtf8Subject(const QString& subject) {
    // Plain printable ASCII stays as it is, unless a run without blanks is
    // too long to fold, which encoded words can split.
    bool plain = !subject.contains(QStringLiteral("=?"));
    qsizetype run = 0;
    for (const QChar c : subject) {
        if (c.unicode() < 32 || c.unicode() > 126) plain = false;
        run = c == u' ' ? 0 : run + 1;
        if (run > kMaxPlainRun) plain = false;
    }
    if (plain) return subject.toLatin1();
    return Utf8EncodedWords(subject, 'B').join(' ');
}

TMapiMail::TMapiMail(TSubmissionCommands commands) : commands_(std::move(commands)) {}

TMapiMail::TMapiMail(TSubmissionCommands commands, WriterEnv env)
    : commands_(std::move(commands)), env_(std::move(env)) {}

void TMapiMail::ClearRecipients() {
    recipients_.clear();
    names_.clear();
}

void TMapiMail::AddRecipient(const QString& address, const QString& name) {
    recipients_.append(address);
    names_.append(PlainName(name));
}

void TMapiMail::SetSubject(const QString& subject) { subject_ = subject; }

void TMapiMail::SetBody(const QString& body) {
    body_ = body;
    if (!body_.endsWith(QStringLiteral("\r\n"))) body_ += QStringLiteral("\r\n");
}

const QString& TMapiMail::Body() const { return body_; }

QStringList& TMapiMail::Attachments() { return attachments_; }

QStringList TMapiMail::CheckedRecipients(const QString& command) const {
    if (recipients_.isEmpty()) throw EMapiAddressError("The message has no recipient.");
    // After "--" a word cannot be an option; without it an address starting
    // with "-" would be read as one.
    const QStringList words = CommandWords(command);
    const bool optionsEnded = !words.isEmpty() && words.last() == QStringLiteral("--");
    QStringList out;
    for (const QString& recipient : recipients_) {
        const QString address = TrimmedRecipient(recipient);
        if (address.isEmpty()) throw EMapiAddressError("A recipient's address is empty.");
        try {
            RefuseNonMailbox(address);
        } catch (const EAddressError& e) {
            throw EMapiAddressError(e);
        }
        if (address.startsWith(u'-') && !optionsEnded) {
            throw KeyedError<EMapiAddressError>(
                "AddressStartsWithDash", {address},
                QStringLiteral("The address \"%1\" starts with \"-\", which the mail program "
                               "would read as an option.")
                    .arg(address));
        }
        // The submission program and the servers after it get a non-ASCII
        // domain in its ASCII form.
        out.append(AsciiDomainAddress(address));
    }
    return out;
}

void TMapiMail::CheckAttachments() const {
    for (const QString& file : attachments_) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable()) {
            throw KeyedError<EMapiError>(
                "AttachmentUnreadable", {file},
                QStringLiteral("The attachment %1 does not exist or cannot be read.").arg(file));
        }
    }
}

QByteArray TMapiMail::SubmissionMessage(bool crlf) const {
    const QStringList recipients = CheckedRecipients(commands_.Sendmail);
    CheckAttachments();

    TMailMessage message;
    message.OnHeaderCharset = Utf8Headers;
    message.DotStuffing = false;
    // No From: the submission program writes its user's own address.
    for (qsizetype i = 0; i < recipients.size(); ++i)
        message.Recipients.Add(recipients[i].toUtf8(), names_.value(i).toUtf8());
    if (!unsubscribe_.isEmpty()) {
        message.ExtraHeaders.SetValue("List-Unsubscribe", "<" + unsubscribe_ + ">");
        if (IsOneClickUnsubscribe(unsubscribe_))
            message.ExtraHeaders.SetValue("List-Unsubscribe-Post", "List-Unsubscribe=One-Click");
    }
    message.Subject = EncodeUtf8Subject(subject_);
    message.ContentType = "text/plain";
    message.CharSet = "UTF-8";

    const QList<QByteArray> lines = SplitTextLines(QByteArrayView(body_.toUtf8()));
    bool eightBit = false;
    bool needsQp = HasOverlongLine(lines);
    for (const QByteArray& line : lines) {
        if (line.contains('\0')) needsQp = true;
        for (const char c : line) {
            if (static_cast<unsigned char>(c) >= 128) eightBit = true;
        }
    }
    if (needsQp) {
        // 8bit allows no line over 998 bytes and no NUL (RFC 2045, 2.8).
        message.ContentTransferEncoding = "quoted-printable";
        message.Body = QuotedPrintableBody(lines);
    } else {
        message.ContentTransferEncoding = eightBit ? "8bit" : "7bit";
        message.Body = lines;
    }
    for (const QString& file : attachments_) message.Parts.Add(QFileInfo(file).absoluteFilePath());

    LfSink lfSink;
    ByteArraySink crlfSink;
    try {
        WriteMessage(message, crlf ? static_cast<ByteSink&>(crlfSink) : lfSink, env_);
    } catch (const EMapiError&) {
        throw;
    } catch (const std::exception& e) {
        throw EMapiError(e.what());
    }
    return crlf ? std::move(crlfSink.data) : lfSink.Take();
}

bool TMapiMail::Send(bool dialog) {
    if (!dialog) {
        // The whole message is written before the program starts, so a file
        // that cannot be read never leaves it half a message to send.
        const QByteArray input = SubmissionMessage();
        QStringList words = CommandWords(commands_.Sendmail);
        if (!words.isEmpty()) words += CheckedRecipients(commands_.Sendmail);
        const TCommandResult result = RunCommand(words, input, commands_.SubmitWaitMs);
        if (result.outcome == TCommandResult::Outcome::Exited && result.exitCode != 0)
            throw EMapiRefused(result.Failure());
        if (!result.Ok()) throw EMapiError(result.Failure());
        return true;
    }

    const QStringList recipients = CheckedRecipients(QString());
    CheckAttachments();
    QStringList words = CommandWords(commands_.Compose);
    if (!words.isEmpty()) {
        if (!subject_.isEmpty()) words << QStringLiteral("--subject") << subject_;
        words << QStringLiteral("--body") << LfLineEnds(body_);
        for (const QString& file : attachments_)
            words << QStringLiteral("--attach") << QFileInfo(file).absoluteFilePath();
        words += recipients;
    }
    // This platform cannot tell a cancelled compose window from a sent one:
    // a window that opened counts as taken.
    const TCommandResult result = StartCommand(words, commands_.ComposeWaitMs);
    if (!result.Ok()) throw EMapiError(result.Failure());
    return true;
}

}  // namespace rozsyl
