// The message preview command and the check of the addresses before a send.
#include <QAction>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/dryrun.h"
#include "app/preflight.h"
#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "app/ui/nahled.h"
#include "app/ui/recipientview.h"
#include "config/inifile.h"
#include "delivery/mapimail.h"
#include "i18n/format.h"

namespace rozsyl {

namespace {

// The window's boxes and texts for building one message: no highlight moves,
// no progress shows, and a dialog for attachments is not opened (the preview
// says the files are chosen at the send).
class PreviewUi : public DeliveryUi {
public:
    // Boxes, questions, language strings, the version and the command-line attachment queries go
    // to the window. File dialogs answer empty, and highlight and progress calls do nothing.
    explicit PreviewUi(DeliveryUi& window) : window_(window) {}

    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override {
        window_.MessageBox(icon, caption, text);
    }
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override {
        return window_.Question(icon, caption, text);
    }
    QString OpenFileName(const QString&, const QString&, const QString&) override {
        // Records that the send would have asked for files, so the preview can say so instead of
        // listing attachments.
        attachmentsAsked = true;
        return {};
    }
    QStringList OpenFileNames(const QString&, const QString&) override {
        attachmentsAsked = true;
        return {};
    }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return {}; }
    void ProcessEvents() override {}
    QString LangString(const QString& key) const override { return window_.LangString(key); }
    void Popojed(int) override {}
    void Progress(int, int) override {}
    QString ProgramVersionText() const override { return window_.ProgramVersionText(); }
    bool CmdLineAttachments() const override { return window_.CmdLineAttachments(); }
    QStringList CmdLineAttachmentFiles() const override { return window_.CmdLineAttachmentFiles(); }

    bool attachmentsAsked = false;

private:
    DeliveryUi& window_;
};

}  // namespace

void TRozsylMainForm::PreviewMenuCaption() {
    if (auto* preview = findChild<QAction*>(QStringLiteral("Nhledzprvy1")))
        preview->setText(LangString(QStringLiteral("PreviewMenu")));
}

QString TRozsylMainForm::BodyText() const {
    QString body = body_->toPlainText();
    // The editor's LF line ends become CR LF: "a\nb" becomes "a\r\nb".
    body.replace(u'\n', QStringLiteral("\r\n"));
    return body;
}

TNahledForm* TRozsylMainForm::PreviewDialog() const {
    // Finds only a direct child named "NahledForm", the object name TNahledForm gives itself.
    return findChild<TNahledForm*>(QStringLiteral("NahledForm"), Qt::FindDirectChildrenOnly);
}

void TRozsylMainForm::Nhledzprvy1Click() {
    // One preview at a time: a new one replaces the one open.
    delete PreviewDialog();
    const SendSettings settings = SendSettings::Read(TIniFile());
    // A method that writes no message bytes has nothing to preview.
    if (!WritesMessages(settings.method)) {
        InfoBox(LangString(QStringLiteral("PreviewWindowMethod")));
        return;
    }
    const QModelIndex current = view_->selectionModel()->currentIndex();
    // Passes -1 when the view has no current index; PreviewRow's negative answer means there is no
    // recipient to show.
    const int row = PreviewRow(*model_, current.isValid() ? current.row() : -1);
    if (row < 0) {
        InfoBox(LangString(QStringLiteral("PreviewNoRecipient")));
        return;
    }

    QByteArray message;
    PreviewUi ui(*this);
    const OneRowOf one(*model_, row);
    // Runs the normal send path on just this row, with DryRunDeliveries storing the built bytes in
    // message instead of delivering them.
    const SendResult result = RunSend(
        one, subject_->text(), BodyText(), settings,
        DryRunDeliveries([&message](int, const QByteArray& bytes) { message = bytes; }), ui);
    // A message that cannot be built has had its box.
    if (result.stop != SendStop::None || message.isEmpty()) return;

    QStringList about;
    about << FormatTextLeniently(LangString(QStringLiteral("PreviewRecipient")),
                                 {model_->Address(row), QString::number(row + 1)});
    if (settings.method == SendMethod::Smtp) {
        about << FormatTextLeniently(LangString(QStringLiteral("PreviewMethodSmtp")),
                                     {settings.smtp.server, QString::number(settings.smtp.port)});
    } else {
        const TSubmissionCommands& commands = settings.mapi.commands;
        // For the mail-program method, the Compose command is shown when okno is set, and the
        // Sendmail command otherwise.
        about << FormatTextLeniently(LangString(QStringLiteral("PreviewMethodMapi")),
                                     {settings.mapi.okno ? commands.Compose : commands.Sendmail});
    }
    auto* dialog = new TNahledForm(
        message, about, ui.attachmentsAsked, [this](const QString& key) { return LangString(key); },
        this);
    // With WA_DeleteOnClose and open(), the dialog is deleted when closed, so PreviewDialog finds
    // only a preview that is still open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Returns false only for Cancel. Uncheck clears the check of every listed row and then returns
// true. Send all returns true and leaves the list as it is.
bool TRozsylMainForm::AddressProblems(const QList<AddressProblem>& problems) {
    const QString text = FormatTextLeniently(
        LangString(QStringLiteral("PreflightQuestion")),
        {QString::number(problems.size()),
         AddressProblemsText(problems, [this](const QString& key) { return LangString(key); })});
    enum { kUncheck, kSendAll, kCancel };
    const int choice =
        ui_->Choice(BoxIcon::Warning,
                    QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("PreflightTitle")), text,
                    {LangString(QStringLiteral("PreflightUncheck")),
                     LangString(QStringLiteral("PreflightSendAll")),
                     LangString(QStringLiteral("PreflightCancel"))},
                    kUncheck, kCancel);
    if (choice == kCancel) return false;
    if (choice == kUncheck)
        for (const AddressProblem& p : problems) model_->SetChecked(p.row, false);
    return true;
}

}  // namespace rozsyl
