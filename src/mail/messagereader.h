// Reads a message as this program writes it back into what a reader's mail
// program shows: the header fields with their encoded words decoded, the
// text, and the attached files' names and sizes (RFC 5322, MIME of RFC
// 2045-2047 and 2231).
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace rozsyl {

struct ReadHeaderField {
    QByteArray name;
    // Unfolded, encoded words decoded.
    QString value;
};

struct ReadAttachment {
    QString name;
    QByteArray type;
    // Of the decoded contents.
    qint64 size = 0;
};

struct ReadMessage {
    QList<ReadHeaderField> header;
    // The first text part, decoded from its transfer encoding and charset,
    // lines ended by LF.
    QString text;
    QList<ReadAttachment> attachments;

    // The first field named `name` (letter case aside); empty when none.
    QString Field(QByteArrayView name) const;
};

// Never throws: what cannot be decoded is shown as it stands.
ReadMessage ReadMailMessage(QByteArrayView bytes);

// An unfolded header value with its RFC 2047 encoded words decoded; blanks
// between two encoded words go.
QString DecodeHeaderText(QByteArrayView value);

// `bytes` in the charset named `charset` (UTF-8, ISO-8859-2, or any that Qt
// knows); Latin-1 for an unknown one.
QString DecodeCharset(QByteArrayView bytes, QByteArrayView charset);

}  // namespace rozsyl
