// The message preview: one recipient's message as it will go out, read
// back the way the recipient's mail program shows it, beside the bytes
// themselves. Read-only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QStringList>

#include <functional>

#include "mail/messagereader.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;

namespace rozsyl {

class TNahledForm : public QDialog {
    Q_OBJECT
public:
    // `message`: the bytes the method writes; `about`: lines on the
    // recipient and the method shown above it; `attachmentsAsked`: the
    // files are chosen only when the send starts.
    TNahledForm(const QByteArray& message, const QStringList& about, bool attachmentsAsked,
                const std::function<QString(const QString&)>& lang, QWidget* parent = nullptr);

    const QByteArray& Source() const { return source_; }
    const ReadMessage& Message() const { return read_; }
    // The text of the message tab: the header fields decoded, an empty line,
    // the text.
    QString MessageText() const;
    QString AttachmentsText() const;

    QLabel* AboutLbl = nullptr;
    QTabWidget* Tabs = nullptr;
    QPlainTextEdit* MessageEdit = nullptr;
    QPlainTextEdit* SourceEdit = nullptr;
    QLabel* AttachmentsLbl = nullptr;

private:
    QByteArray source_;
    ReadMessage read_;
};

}  // namespace rozsyl
