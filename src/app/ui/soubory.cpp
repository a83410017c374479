// The main window's commands on mailing files and on the recipient list.
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "app/ui/pridani.h"
#include "app/ui/recipientview.h"
#include "i18n/format.h"

namespace rozsyl {

namespace {
const QString kOpenFilter = QStringLiteral("(*.txt)|*.txt|(*.*)|*.*");
const QString kSaveFilter =
    QStringLiteral("Textové soubory (*.txt)|*.txt|Všechny soubory (*.*)|*.*");
const QString kTxt = QStringLiteral("txt");

QString EncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8:
            return QStringLiteral("UTF-8");
        case TextEncoding::Utf8Bom:
            return QStringLiteral("UTF-8 (BOM)");
        case TextEncoding::Windows1250:
            return QStringLiteral("Windows-1250");
    }
    return {};
}
}  // namespace

void TRozsylMainForm::Nacti(const QString& fileName) {
    if (fileName.isEmpty()) return;
    // A folder is no mailing file: it is missing like any other, and the
    // list stays as it was.
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        VarovaniBox(FormatText(LangString(QStringLiteral("LastUsedNotFound")), {fileName}));
        ReportInput(InputProblem::MissingFile);
        return;
    }
    try {
        JeSouborZmenen();
        // From here on the old list is gone, so nothing of it is offered for
        // saving if the file turns out unreadable.
        model_->Clear();
        ListModified = false;
        MailingFile file = ReadMailingFile(fileName);
        model_->Assign(std::move(file.recipients));
        encoding_ = file.encoding;
        CurrentFileName = fileName;
        ListModified = false;
        RefreshCaption();
    } catch (const EMailingFileEmptyLine& e) {
        // Where the empty line is, so it can be found in a long list.
        ChybaBox(FormatText(LangString(QStringLiteral("LoadingErrorEmptyLine")),
                            {fileName, QString::number(e.Line())}));
        ReportInput(InputProblem::Unreadable);
        Nov1Click();
    } catch (const std::exception&) {
        ChybaBox(FormatText(LangString(QStringLiteral("LoadingError")), {fileName}));
        ReportInput(InputProblem::Unreadable);
        Nov1Click();
    }
}

void TRozsylMainForm::Uloz(const QString& fileName) {
    // A failure leaves the old file, the name and the modified mark as they
    // were, and reaches the caller.
    TextEncoding encoding = encoding_;
    WriteMailingFile(fileName, model_->Recipients(), encoding);
    const TextEncoding loaded = encoding_;
    encoding_ = encoding;
    ListModified = false;
    CurrentFileName = fileName;
    RefreshCaption();
    // The writer says which encoding it wrote; a file that changed its
    // encoding (a legacy list that gained a character its code page lacks)
    // must not do so silently.
    if (encoding != loaded)
        ShowStatusMessage(FormatText(
            LangString(QStringLiteral("SavedInEncoding")),
            {QFileInfo(fileName).fileName(), EncodingName(encoding), EncodingName(loaded)}));
}

void TRozsylMainForm::JeSouborZmenen() {
    if (!ListModified) return;
    const QString name =
        CurrentFileName.isEmpty() ? LangString(QStringLiteral("InitialName")) : CurrentFileName;
    if (OtazkaBox(BoxIcon::Question, QStringLiteral("ClosingFileTitle"),
                  FormatText(LangString(QStringLiteral("ClosingFile")), {name})))
        Uloit1Click();
}

void TRozsylMainForm::NastavTextASubject(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        ChybaBox(FormatText(LangString(QStringLiteral("FileNotFound")), {fileName}));
        ReportInput(InputProblem::MissingFile);
        return;
    }
    try {
        const MessageFile message = ReadMessageFile(fileName);
        subject_->setText(message.subject);
        body_->setPlainText(message.body.join(u'\n'));
    } catch (const std::exception&) {
        ChybaBox(FormatText(LangString(QStringLiteral("LoadingError")), {fileName}));
        ReportInput(InputProblem::Unreadable);
    }
}

void TRozsylMainForm::DropFiles(const QStringList& paths) {
    if (paths.isEmpty() || !view_->AcceptsFiles()) return;
    // The load (with its save question) runs once the drop has returned, so
    // the program the file was dragged from is not kept waiting meanwhile.
    const QString path = paths.first();
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            if (view_->AcceptsFiles() && !closed_) Nacti(path);
        },
        Qt::QueuedConnection);
}

QString TRozsylMainForm::FileDialogFolder() const {
    return CurrentFileName.isEmpty() ? QString() : QFileInfo(CurrentFileName).absolutePath();
}

void TRozsylMainForm::Nov1Click() {
    JeSouborZmenen();
    model_->Clear();
    CurrentFileName.clear();
    ListModified = false;
    encoding_ = TextEncoding::Utf8;
    RefreshCaption();
}

void TRozsylMainForm::Nast1Click() {
    const QString name = ui_->OpenFileName(kOpenFilter, kTxt, FileDialogFolder());
    if (!name.isEmpty()) Nacti(name);
}

void TRozsylMainForm::Uloit1Click() {
    if (!CurrentFileName.isEmpty()) {
        Uloz(CurrentFileName);
        return;
    }
    const QString name = ui_->SaveFileName(kSaveFilter, kTxt, FileDialogFolder());
    if (!name.isEmpty()) Uloz(name);
}

void TRozsylMainForm::Uloitjako1Click() {
    const QString name = ui_->SaveFileName(kSaveFilter, kTxt, FileDialogFolder());
    if (!name.isEmpty()) Uloz(name);
}

void TRozsylMainForm::Konec1Click() { close(); }

void TRozsylMainForm::Pidatadresu1Click() {
    TInputForm dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    ListModified = true;
    RefreshCaption();
}

void TRozsylMainForm::Odebratadresu1Click() {
    const QModelIndex current = view_->selectionModel()->currentIndex();
    if (current.isValid() && view_->selectionModel()->isSelected(current))
        model_->Remove(current.row());
    // Nothing stays selected, so a second Remove removes nothing.
    view_->selectionModel()->clear();
    RefreshCaption();
    ListModified = true;
}

void TRozsylMainForm::Odebratvchny1Click() {
    model_->Clear();
    ListModified = true;
    RefreshCaption();
}

void TRozsylMainForm::Setdit1Click() {
    model_->Sort();
    ListModified = true;
}

void TRozsylMainForm::MailList_ZClickCheck() {
    // The display list and the data list share their rows, so the check
    // marks are already the same in both.
    ListModified = true;
}

}  // namespace rozsyl
