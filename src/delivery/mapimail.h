// The mail object of the hand-over to the installed mail program: one
// recipient, a subject, a body and attached files, handed to the system's
// submission program (a complete MIME message on its standard input) or, with
// the compose window, to the compose command that opens the mail client.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

#include "config/settingskeys.h"
#include "mail/messagewriter.h"
#include "platform/texterror.h"

namespace rozsyl {

class TIniFile;

// The hand-over failed: the program could not be started, exited with a
// status other than 0 (its error output is part of the text), or an attached
// file does not exist.
class EMapiError : public ETextError {
public:
    explicit EMapiError(const std::string& message)
        : ETextError(QString(), {}, QString::fromStdString(message)) {}
    explicit EMapiError(const ETextError& text) : ETextError(text) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

// The submission program ran and exited with a status other than 0: it
// refused this message (its error output is part of the text).
class EMapiRefused : public EMapiError {
public:
    using EMapiError::EMapiError;
};

// A recipient's address was refused before any program ran: it is empty,
// holds a control character, or starts with "-" where the command would read
// it as an option.
class EMapiAddressError : public EMapiError {
public:
    using EMapiError::EMapiError;
};

// The same error whose English message is `english`, shown through the
// string table's `key` filled with `args`.
template <typename Error>
Error KeyedError(const char* key, const QStringList& args, const QString& english) {
    return Error(ETextError(QString::fromLatin1(key), args, english));
}

// The two commands, each split into words and run without a shell; the
// recipient's address is their last argument.
struct TSubmissionCommands {
    QString Sendmail{keys::kMapiSendmail.def};
    QString Compose{keys::kMapiCompose.def};
    // How long a compose command may take to fail; still running after
    // that, it is showing its window and counts as taken.
    int ComposeWaitMs = 10000;
    // How long the submission program may take to take a message (a real
    // one may deliver it at once); it is stopped after that. The setting
    // mapi/timeout, in seconds.
    int SubmitWaitMs = keys::kMapiTimeout.def * 1000;

    // The commands of the settings file.
    static TSubmissionCommands FromSettings(const TIniFile& ini);
    bool operator==(const TSubmissionCommands&) const = default;
};

// The recipient as it is handed over: leading and trailing blanks and
// control characters removed.
QString TrimmedRecipient(const QString& address);

// The subject as encoded words of RFC 2047 in UTF-8 ("=?UTF-8?B?...?="),
// each at most 75 characters, separated by blanks; a word always ends
// between two characters, never inside one (RFC 2047, section 5). A subject
// of printable ASCII that holds no "=?" and no run of more than 69
// characters without a blank stays as it is.
QByteArray EncodeUtf8Subject(const QString& subject);

class TMapiMail {
public:
    explicit TMapiMail(TSubmissionCommands commands);
    // With the writer's clock, time zone and locale injected (tests).
    TMapiMail(TSubmissionCommands commands, WriterEnv env);

    // The recipients, each of class "To"; `name` goes beside the address in
    // the "To" of the submitted message when not empty.
    void ClearRecipients();
    void AddRecipient(const QString& address, const QString& name = QString());
    // The List-Unsubscribe address of the submitted message (see
    // UnsubscribeUrl); empty: none. An https: address also gets
    // List-Unsubscribe-Post. The compose window carries no header of its own.
    void SetListUnsubscribe(const QByteArray& url) { unsubscribe_ = url; }
    void SetSubject(const QString& subject);
    // Stored so that it ends with CR LF.
    void SetBody(const QString& body);
    const QString& Body() const;
    // Full paths of the files that go with every message.
    QStringList& Attachments();

    // Hands the message over; with `dialog` through the compose command,
    // else to the submission command. True when the mail program took it,
    // false when the user cancelled. Throws EMapiError (EMapiAddressError
    // for a refused address) before any program runs when a recipient or
    // an attachment is wrong.
    bool Send(bool dialog);

    // The message as the submission command reads it: a complete MIME
    // message in UTF-8 with LF line ends (CR LF with `crlf`, as a file of
    // the message holds it), without dot-stuffing. Throws EMapiError like
    // Send.
    QByteArray SubmissionMessage(bool crlf = false) const;

private:
    // The trimmed recipients, each checked for the command that gets them,
    // a non-ASCII domain in its ASCII form (IDNA).
    QStringList CheckedRecipients(const QString& command) const;
    void CheckAttachments() const;

    TSubmissionCommands commands_;
    WriterEnv env_;
    QStringList recipients_;
    QStringList names_;
    QByteArray unsubscribe_;
    QString subject_;
    QString body_;
    QStringList attachments_;
};

}  // namespace rozsyl
