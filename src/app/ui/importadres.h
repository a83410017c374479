// The import dialog: a preview of the file, the columns that give the
// address and the name, whether the list is replaced or added to, and a line
// that says what the import adds and skips, and why.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "app/importer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace rozsyl {

class TImportForm : public QDialog {
    Q_OBJECT
public:
    // Puts the recipients into the list: replacing it, or after it.
    using Apply = std::function<void(std::vector<Recipient> recipients, bool replace)>;

    // `list` is the list as it is now, for the addresses it already holds
    // (the dialog keeps a copy).
    TImportForm(ImportTable table, const QString& fileName, const std::vector<Recipient>& list,
                LangLookup lang, Apply apply, QWidget* parent = nullptr);

    // Rows the preview shows at most.
    static constexpr int kPreviewRows = 20;

    QLabel* FileLbl = nullptr;
    QTableWidget* PreviewTbl = nullptr;
    QCheckBox* HeaderChB = nullptr;
    QComboBox* AddressColumnCB = nullptr;
    QComboBox* NameColumnCB = nullptr;
    QComboBox* NameColumn2CB = nullptr;
    QRadioButton* AddRB = nullptr;
    QRadioButton* ReplaceRB = nullptr;
    QLabel* ResultLbl = nullptr;
    QPushButton* ImportBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    // The choice the controls show now.
    ImportChoice Choice() const;
    // The import has run.
    bool Imported() const { return imported_; }

private:
    void FillColumns(const ImportChoice& choice);
    void Refresh();
    void ImportBtnClick();

    ImportTable table_;
    const std::vector<Recipient> list_;
    LangLookup lang_;
    Apply apply_;
    ImportResult result_;
    bool usable_ = false;
    bool imported_ = false;
    bool filling_ = false;
};

}  // namespace rozsyl
