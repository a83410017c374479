// The outgoing mail message: envelope addresses, header fields, body lines and
// file attachments, all as byte strings (callers convert text before they set
// it).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "mail/headerlist.h"

namespace rozsyl {

enum class TPriority { prHighest, prHigh, prNormal, prLow, prLowest };
enum class TMessageEncoding { encMime, encUu };
// How header words are carried: plain 7 bit, 8 bit, or converted from
// Shift_JIS to ISO-2022-JP first.
enum class THeaderTransfer { tr7bit, tr8bit, trIso2022Jp };

// One mailbox: the bare address and an optional display name.
struct TAddressItem {
    QByteArray Address;
    QByteArray Name;

    // "Name <address>" when there is a name, else the address alone.
    QByteArray Text() const;
    void Clear() {
        Address.clear();
        Name.clear();
    }
    bool IsEmpty() const { return Address.isEmpty() && Name.isEmpty(); }
};

// An ordered list of mailboxes. References returned by Add stay valid until
// the list is cleared.
class TAddressList {
public:
    TAddressItem& Add();
    TAddressItem& Add(QByteArrayView address, QByteArrayView name = {});
    qsizetype Count() const { return static_cast<qsizetype>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TAddressItem& operator[](qsizetype i) { return *items_[static_cast<size_t>(i)]; }
    const TAddressItem& operator[](qsizetype i) const { return *items_[static_cast<size_t>(i)]; }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TAddressItem>> items_;
};

// A file attached to a message. The file is opened and read from FilePath
// every time the message is written, so it must stay in place until the last
// message that carries it has gone out.
struct TAttachment {
    explicit TAttachment(QString filePath);

    QString FilePath;
    // The file-name part of FilePath, in the file system's encoding.
    QByteArray FileName;
    // Empty fields are written as "application/octet-stream", "base64" and
    // "attachment"; the content is always base64.
    QByteArray ContentType;
    QByteArray TransferEncoding;
    QByteArray Disposition;
    THeaderList ExtraHeaders;
};

class TMessageParts {
public:
    TAttachment& Add(const QString& filePath);
    qsizetype Count() const { return static_cast<qsizetype>(items_.size()); }
    bool IsEmpty() const { return items_.empty(); }
    TAttachment& operator[](qsizetype i) { return *items_[static_cast<size_t>(i)]; }
    const TAttachment& operator[](qsizetype i) const { return *items_[static_cast<size_t>(i)]; }
    void Clear() { items_.clear(); }

private:
    std::vector<std::unique_ptr<TAttachment>> items_;
};

// Lets the owner change the header charset that ChooseHeaderCharset picked.
using THeaderCharsetEvent =
    std::function<void(THeaderTransfer& transfer, char& encoding, QByteArray& charset)>;

class TMailMessage {
public:
    TMailMessage() = default;
    TMailMessage(const TMailMessage&) = delete;
    TMailMessage& operator=(const TMailMessage&) = delete;

    TAddressItem From;        // "From"; also the SMTP sender
    TAddressList Recipients;  // "To"; SMTP recipients
    TAddressList CcList;      // "Cc"; SMTP recipients
    TAddressList BccList;     // SMTP recipients only, never in the header
    QByteArray Subject;
    QByteArray CharSet;      // charset parameter of "Content-Type"
    QByteArray ContentType;  // "text/plain"; multipart messages get their own type
    QByteArray ContentTransferEncoding;
    QList<QByteArray> Body;  // text lines; a line holding CR or LF is split there
    TMessageParts Parts;
    THeaderList ExtraHeaders;  // appended after the generated lines
    TPriority Priority = TPriority::prNormal;
    QDateTime Date;  // invalid: the moment of writing
    TMessageEncoding Encoding = TMessageEncoding::encMime;
    TAddressItem Sender;
    TAddressList ReplyTo;
    QByteArray Organization;
    TAddressItem NotifyTo;  // "Disposition-Notification-To"
    QByteArray References;
    QList<QByteArray> Newsgroups;
    THeaderCharsetEvent OnHeaderCharset;

    // Layout choice for a message that is not sent over SMTP but handed to a
    // local submission program; the default writes the SMTP form.
    // Dot-stuffing of body lines (RFC 5321, section 4.5.2); off for a program
    // that reads the message up to the end of its input.
    bool DotStuffing = true;

    bool DateIsNow() const { return !Date.isValid(); }

    // Replaces Body with the lines of `text`, split at CR LF, CR or LF.
    void SetBodyText(QByteArrayView text);

    // Calls OnHeaderCharset when it is set.
    void DoHeaderCharset(THeaderTransfer& transfer, char& encoding, QByteArray& charset) const;

    // ClearHeader, then ClearBody. Encoding, OnHeaderCharset and DotStuffing
    // stay.
    void Clear();
    void ClearHeader();
    void ClearBody();
};

}  // namespace rozsyl
