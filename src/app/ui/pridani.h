// The add-address dialog: appends one recipient to the list on OK.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QLabel;
class QPushButton;

namespace rozsyl {

class TRozsylMainForm;

class TInputForm : public QDialog {
    Q_OBJECT
public:
    explicit TInputForm(TRozsylMainForm* owner);

    QCheckBox* ChB1 = nullptr;
    QLineEdit* adresaE = nullptr;
    QLineEdit* NameE = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    void Button1Click();

    TRozsylMainForm* owner_;
};

}  // namespace rozsyl
