// The main window's boxes and file dialogs, and the commands whose work is
// done elsewhere.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "app/ui/about.h"
#include "app/ui/hlavni.h"

namespace rozsyl {

namespace {

QMessageBox::Icon ToQt(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Message texts break lines with LF CR; a box shows one break for either pair.
QString BoxText(QString text) {
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

// "desc|pattern|desc|pattern" to a Qt file-dialog filter.
QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& desc = parts.at(i);
        const QString wanted = u'(' + parts.at(i + 1) + u')';
        out << (desc.contains(wanted) ? desc : desc + u' ' + wanted);
    }
    return out.join(QStringLiteral(";;"));
}

QWidget* BoxParent(QWidget* fallback) {
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    return active ? active : fallback;
}

}  // namespace

void TRozsylMainForm::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    QMessageBox box(ToQt(icon), caption, BoxText(text), QMessageBox::Ok, BoxParent(this));
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TRozsylMainForm::Question(BoxIcon icon, const QString& caption, const QString& text) {
    QMessageBox box(ToQt(icon), caption, BoxText(text), QMessageBox::Yes | QMessageBox::No,
                    BoxParent(this));
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QString TRozsylMainForm::OpenFileName(const QString& filter, const QString& defaultSuffix,
                                      const QString& folder) {
    QFileDialog dialog(BoxParent(this), QString(), folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QString TRozsylMainForm::SaveFileName(const QString& filter, const QString& defaultSuffix,
                                      const QString& folder) {
    QFileDialog dialog(BoxParent(this), QString(), folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

void TRozsylMainForm::ProcessEvents() { QCoreApplication::processEvents(); }

void TRozsylMainForm::Oaplikaci1Click() {
    TAboutForm dialog(this);
    dialog.exec();
}

// The send command, the settings dialog, the version check, language files
// and help are built on top of this window; until they are, their commands
// do nothing.
void TRozsylMainForm::SendBtnClick() {}
void TRozsylMainForm::Nastaven1Click() {}
void TRozsylMainForm::Novverze1Click() {}
void TRozsylMainForm::Peklad1Click() {}
void TRozsylMainForm::Npovda1Click() {}
void TRozsylMainForm::Obsah1Click() {}

}  // namespace rozsyl
