/*
 * Implements the outgoing message types: address text, list items created in place, attachment
 * names taken from their paths, body splitting and clearing. The lists own each item through
 * unique_ptr, so a reference returned by Add keeps pointing at the same item while the vector
 * grows.
 */
#include "mail/mailmessage.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

#include "platform/textlines.h"

namespace rozsyl {

// The name is put before the address as it stands, with no quoting or encoding. An item with only
// a name gives "Name <>".
QByteArray TAddressItem::Text() const {
    if (Name.isEmpty()) return Address;
    return Name + " <" + Address + ">";
}

TAddressItem& TAddressList::Add() {
    items_.push_back(std::make_unique<TAddressItem>());
    return *items_.back();
}

TAddressItem& TAddressList::Add(QByteArrayView address, QByteArrayView name) {
    TAddressItem& item = Add();
    item.Address = address.toByteArray();
    item.Name = name.toByteArray();
    return item;
}

// FileName is built from the FilePath member, not from the moved-from parameter. This works
// because FilePath is declared before FileName, and members are initialised in declaration order.
TAttachment::TAttachment(QString filePath)
    : FilePath(std::move(filePath)), FileName(QFile::encodeName(QFileInfo(FilePath).fileName())) {}

TAttachment& TMessageParts::Add(const QString& filePath) {
    items_.push_back(std::make_unique<TAttachment>(filePath));
    return *items_.back();
}

void TMailMessage::SetBodyText(QByteArrayView text) { Body = SplitTextLines(text); }

void TMailMessage::DoHeaderCharset(THeaderTransfer& transfer, char& encoding,
                                   QByteArray& charset) const {
    // With no handler set, the three values stay as the caller passed them.
    if (OnHeaderCharset) OnHeaderCharset(transfer, encoding, charset);
}

void TMailMessage::Clear() {
    ClearHeader();
    ClearBody();
}

void TMailMessage::ClearHeader() {
    CcList.Clear();
    BccList.Clear();
    Recipients.Clear();
    ReplyTo.Clear();
    Newsgroups.clear();
    Organization.clear();
    References.clear();
    Subject.clear();
    ContentType.clear();
    CharSet.clear();
    ContentTransferEncoding.clear();
    ExtraHeaders.Clear();
    From.Clear();
    Sender.Clear();
    NotifyTo.Clear();
    // An invalid date makes DateIsNow true, so the message is stamped at the moment it is written.
    Date = QDateTime();
    Priority = TPriority::prNormal;
}

void TMailMessage::ClearBody() {
    Parts.Clear();
    Body.clear();
}


}  // namespace rozsyl
