/*
 * Builds the read-only preview dialog for one message. The constructor keeps the raw bytes, parses
 * them once with ReadMailMessage, and lays out a label about the recipient, two tabs (the decoded
 * message and the source text), an attachments label and a Close button. MessageText renders the
 * parsed header fields and text for the first tab. AttachmentsText returns what the attachments
 * label shows. Every visible caption comes from the lang callback by key.
 */
#include "app/ui/nahled.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "i18n/format.h"

namespace rozsyl {

namespace {

// The edit is owned by parent and deleted with it.
QPlainTextEdit* ReadOnlyText(const QString& text, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    edit->setPlainText(text);
    return edit;
}

// The bytes as they are, in the charset they are in: UTF-8, else ISO-8859-2
// (the two this program writes in).
QString SourceText(const QByteArray& bytes) {
    // The UTF-8 reading is kept only if encoding it again gives back the same bytes. A byte such
    // as 0xE8 that is not valid UTF-8 fails that test, and the bytes are read as ISO-8859-2
    // instead.
    QString text = DecodeCharset(bytes, "UTF-8");
    if (text.toUtf8() != bytes) text = DecodeCharset(bytes, "ISO-8859-2");
    // Each CR LF pair becomes one line break, so the source tab shows one line per line of the
    // message.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

TNahledForm::TNahledForm(const QByteArray& message, const QStringList& about, bool attachmentsAsked,
                         const std::function<QString(const QString&)>& lang, QWidget* parent)
    : QDialog(parent), source_(message), read_(ReadMailMessage(message)) {
    setObjectName(QStringLiteral("NahledForm"));
    setWindowTitle(QStringLiteral("Rozsyl: ") + lang(QStringLiteral("PreviewTitle")));
    setSizeGripEnabled(true);

    AboutLbl = new QLabel(about.join(u'\n'), this);
    AboutLbl->setObjectName(QStringLiteral("AboutLbl"));
    AboutLbl->setTextFormat(Qt::PlainText);
    AboutLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);

    Tabs = new QTabWidget(this);
    Tabs->setObjectName(QStringLiteral("Tabs"));
    MessageEdit = ReadOnlyText(MessageText(), Tabs);
    MessageEdit->setObjectName(QStringLiteral("MessageEdit"));
    SourceEdit = ReadOnlyText(SourceText(message), Tabs);
    SourceEdit->setObjectName(QStringLiteral("SourceEdit"));
    // A fixed-width font without wrapping keeps the source lines as long as they are in the bytes.
    SourceEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    SourceEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    Tabs->addTab(MessageEdit, lang(QStringLiteral("PreviewTabMessage")));
    Tabs->addTab(SourceEdit, lang(QStringLiteral("PreviewTabSource")));

    QStringList attachments;
    // There are three cases: files chosen at the send give only that note, no attachments found
    // gives a no-attachments note, and otherwise a heading is followed by one indented line per
    // attachment with its name and its size written with the locale's digit grouping.
    if (attachmentsAsked) {
        attachments << lang(QStringLiteral("PreviewAttachmentsAsked"));
    } else if (read_.attachments.isEmpty()) {
        attachments << lang(QStringLiteral("PreviewNoAttachments"));
    } else {
        attachments << lang(QStringLiteral("PreviewAttachments"));
        const QLocale locale;
        for (const ReadAttachment& a : read_.attachments)
            attachments << QStringLiteral("  ") +
                               FormatTextLeniently(lang(QStringLiteral("PreviewAttachment")),
                                                   {a.name, locale.toString(a.size)});
    }
    AttachmentsLbl = new QLabel(attachments.join(u'\n'), this);
    AttachmentsLbl->setObjectName(QStringLiteral("AttachmentsLbl"));
    AttachmentsLbl->setTextFormat(Qt::PlainText);
    AttachmentsLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("CloseBtn"));
    close->setText(lang(QStringLiteral("PreviewClose")));
    // The Close button emits rejected, which closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AboutLbl);
    layout->addWidget(Tabs, 1);
    layout->addWidget(AttachmentsLbl);
    layout->addWidget(buttons);
    resize(640, 520);
}

QString TNahledForm::MessageText() const {
    QString text;
    for (const ReadHeaderField& field : read_.header)
        text += QString::fromLatin1(field.name) + QStringLiteral(": ") + field.value + u'\n';
    return text + u'\n' + read_.text;
}

// Returns the lines joined in the constructor, read back from the label.
QString TNahledForm::AttachmentsText() const { return AttachmentsLbl->text(); }

}  // namespace rozsyl
