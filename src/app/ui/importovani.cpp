// The main window's import of addresses from CSV and vCard files and its
// export of the list to CSV.
#include <QAction>

#include "app/importer.h"
#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "app/ui/importadres.h"
#include "i18n/format.h"

namespace rozsyl {

// Each caption is set only when an action with that object name is found; a missing action is
// skipped without error.
void TRozsylMainForm::ImportMenuCaptions() {
    if (auto* import = findChild<QAction*>(QStringLiteral("Importovatadresy1")))
        import->setText(LangString(QStringLiteral("ImportMenu")));
    if (auto* export_ = findChild<QAction*>(QStringLiteral("Exportovat1")))
        export_->setText(LangString(QStringLiteral("ExportMenu")));
}

// Reads the chosen file into a table and hands it to TImportForm, along with the current
// recipients; the list changes only through the dialog's callback below.
void TRozsylMainForm::Importovatadresy1Click() {
    const QString name = ui_->OpenFileName(LangString(QStringLiteral("ImportFilter")),
                                           QStringLiteral("csv"), FileDialogFolder());
    // An empty name ends the command with nothing read.
    if (name.isEmpty()) return;
    const LangLookup lang = [this](const QString& key) { return LangString(key); };
    ImportTable table;
    try {
        // Any EImportError from reading is shown with the file name, and nothing is imported.
        table = ReadImportFile(name);
    } catch (const EImportError& e) {
        // Nothing of the file is taken; the list stays as it was.
        ChybaBox(ImportErrorText(e, name, {}, lang));
        return;
    }
    TImportForm dialog(
        std::move(table), name, model_->Recipients(), lang,
        [this](std::vector<Recipient> recipients, bool replace) {
            // Without replace, the chosen recipients go after the current ones. For example, 10
            // present and 3 chosen gives 13, the old order first.
            if (!replace) {
                std::vector<Recipient> all = model_->Recipients();
                all.insert(all.end(), std::make_move_iterator(recipients.begin()),
                           std::make_move_iterator(recipients.end()));
                recipients = std::move(all);
            }
            model_->Assign(std::move(recipients));
            // Marks the list as changed and refreshes the caption so it reflects the change.
            ListModified = true;
            RefreshCaption();
        },
        this);
    dialog.exec();
}

void TRozsylMainForm::Exportovat1Click() {
    const QString name = ui_->SaveFileName(LangString(QStringLiteral("ExportFilter")),
                                           QStringLiteral("csv"), FileDialogFolder());
    if (name.isEmpty()) return;
    try {
        // The whole current list is written as CSV through SaveFileAtomically; any std::exception
        // is shown with the file name and its text, and the list is left as it was.
        SaveFileAtomically(name, ExportCsv(model_->Recipients()));
    } catch (const std::exception& e) {
        ChybaBox(FormatText(LangString(QStringLiteral("ExportWriteError")),
                            {name, QString::fromLocal8Bit(e.what())}));
    }
}

}  // namespace rozsyl
