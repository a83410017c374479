/*
 * Builds a fixed-size, window-modal dialog with an address field, the check box beside it, a name
 * field, and OK and Cancel buttons. OK checks both fields against what a mailing file can hold,
 * and only when both fit does it append one recipient to the owner's list and accept. Cancel
 * rejects without touching the list.
 */
#include "app/ui/pridani.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/mailingfile.h"
#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"

namespace rozsyl {

// All geometry is in fixed pixels. Every widget is parented to the dialog, so Qt deletes them
// together.
TInputForm::TInputForm(TRozsylMainForm* owner) : QDialog(owner), owner_(owner) {
    setObjectName(QStringLiteral("InputForm"));
    setWindowTitle(QStringLiteral("Přidat adresu"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(247, 130);
    // Modal to the main window only, so that the help window it opens can be used.
    setWindowModality(Qt::WindowModal);
    setProperty("helpKeyword", QStringLiteral("menu.htm"));

    Label1 = new QLabel(owner->LangString(QStringLiteral("InputAddress")), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label1->setGeometry(0, 16, 49, 17);

    ChB1 = new QCheckBox(this);
    ChB1->setObjectName(QStringLiteral("ChB1"));
    ChB1->setChecked(true);
    ChB1->setGeometry(54, 16, 17, 17);

    // The fields start with sample contents, not placeholders, so OK without editing appends that
    // text, provided the checks accept it.
    adresaE = new QLineEdit(QStringLiteral("jmeno@domena.example"), this);
    adresaE->setObjectName(QStringLiteral("adresaE"));
    adresaE->setGeometry(72, 14, 161, 21);

    Label2 = new QLabel(owner->LangString(QStringLiteral("InputName")), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label2->setGeometry(0, 46, 49, 17);

    NameE = new QLineEdit(QStringLiteral("Text"), this);
    NameE->setObjectName(QStringLiteral("NameE"));
    NameE->setGeometry(56, 44, 177, 21);

    Button1 = new QPushButton(owner->LangString(QStringLiteral("InputBtnOK")), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(40, 88, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &TInputForm::Button1Click);

    Button2 = new QPushButton(owner->LangString(QStringLiteral("InputBtnCancel")), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(136, 88, 75, 25);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

    setTabOrder(ChB1, adresaE);
    setTabOrder(adresaE, NameE);
    setTabOrder(NameE, Button1);
    setTabOrder(Button1, Button2);
    adresaE->setFocus();
}

void TInputForm::Button1Click() {
    // What a mailing file cannot hold is refused here, where it can still be
    // corrected, rather than by the writer at the next save.
    const auto refuse = [this](QLineEdit* field, const char* key) {
        owner_->VarovaniBox(owner_->LangString(QString::fromLatin1(key)));
        field->setFocus();
        field->selectAll();
    };
    // The address is checked first, so when both fields are invalid only the address warning
    // appears. The refused field gets the focus with its text selected, and the dialog stays open.
    if (!AddressFitsMailingFile(adresaE->text())) return refuse(adresaE, "InputAddressRefused");
    if (!NameFitsMailingFile(NameE->text())) return refuse(NameE, "InputNameRefused");
    // The check box state becomes the new recipient's check mark.
    owner_->MailList()->Append({adresaE->text(), NameE->text(), ChB1->isChecked()});
    accept();
}

}  // namespace rozsyl
