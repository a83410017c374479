#include "mail/mailmessage.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

namespace rozsyl {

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

TAttachment::TAttachment(QString filePath)
    : FilePath(std::move(filePath)), FileName(QFile::encodeName(QFileInfo(FilePath).fileName())) {}

TAttachment& TMessageParts::Add(const QString& filePath) {
    items_.push_back(std::make_unique<TAttachment>(filePath));
    return *items_.back();
}

void TMailMessage::SetBodyText(QByteArrayView text) { Body = SplitLines(text); }

void TMailMessage::DoHeaderCharset(THeaderTransfer& transfer, char& encoding,
                                   QByteArray& charset) const {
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
    Date = QDateTime();
    Priority = TPriority::prNormal;
}

void TMailMessage::ClearBody() {
    Parts.Clear();
    Body.clear();
}

QList<QByteArray> SplitLines(QByteArrayView text) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') continue;
        lines.append(text.sliced(start, i - start).toByteArray());
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.sliced(start).toByteArray());
    return lines;
}

}  // namespace rozsyl
