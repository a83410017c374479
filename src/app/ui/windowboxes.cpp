/*
 * Implements the MainUi boxes and file dialogs with Qt widgets. Each call builds a modal
 * QMessageBox or QFileDialog on the stack, runs it with exec(), and turns the Qt result into the
 * interface's own answer type. Every box gets its parent from BoxParent, which prefers an open
 * modal dialog, then the active window, and only then the window given at construction, so a box
 * raised from inside another dialog stacks above it. Message texts pass through BoxLines and are
 * shown as plain text, and file filters pass through QtFilter.
 */
#include "app/ui/windowboxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace rozsyl {

namespace {

// Maps each icon kind one to one onto Qt's; the return after the switch covers a value outside the
// enumerators, which then shows no icon.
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

// Prefers the active modal widget so that a box opened while another dialog runs belongs to that
// dialog and is not hidden behind it; `fallback` may itself be null, and the box is then
// top-level.
QWidget* BoxParent(QWidget* fallback) {
    QWidget* active = QApplication::activeModalWidget();
    if (!active) active = QApplication::activeWindow();
    return active ? active : fallback;
}

}  // namespace

QString QtFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // Parts are read in pairs; a trailing description without a pattern is dropped, and an empty
    // input gives an empty string.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts.at(i);
        QString pattern = parts.at(i + 1);
        // "*.*" meant every file; as a Qt pattern it would hide names without
        // a dot ("README", "seznam"), so it becomes "*", in the shown
        // description too, where Qt reads the patterns from.
        if (pattern == u"*.*") {
            pattern = QStringLiteral("*");
            desc.replace(QStringLiteral("(*.*)"), QStringLiteral("(*)"));
            // A description that was only "*.*" becomes "*", so the pattern appended below makes
            // it "* (*)".
            if (desc == u"*.*") desc = QStringLiteral("*");
        }
        const QString wanted = u'(' + pattern + u')';
        // Example: "Text|*.txt|All (*.*)|*.*" gives "Text (*.txt);;All (*)"; the first gets its
        // pattern appended, the second already shows "(*)" after the replacement and stays.
        out << (desc.contains(wanted) ? desc : desc + u' ' + wanted);
    }
    return out.join(QStringLiteral(";;"));
}

void WindowBoxes::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    QMessageBox box(ToQt(icon), caption, BoxLines(text), QMessageBox::Ok, BoxParent(window_));
    // Plain text, so text that looks like markup is shown as written, not rendered; the other
    // boxes do the same.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool WindowBoxes::Question(BoxIcon icon, const QString& caption, const QString& text) {
    QMessageBox box(ToQt(icon), caption, BoxLines(text), QMessageBox::Yes | QMessageBox::No,
                    BoxParent(window_));
    box.setTextFormat(Qt::PlainText);
    // Any result other than Yes counts as false.
    return box.exec() == QMessageBox::Yes;
}

BoxAnswer WindowBoxes::QuestionOrCancel(BoxIcon icon, const QString& caption, const QString& text,
                                        const QString& cancelText) {
    QMessageBox box(ToQt(icon), caption, BoxLines(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, BoxParent(window_));
    box.setTextFormat(Qt::PlainText);
    // Esc and the title bar's close button cancel.
    box.setEscapeButton(QMessageBox::Cancel);
    // An empty cancelText keeps Qt's standard label for Cancel.
    if (!cancelText.isEmpty()) box.button(QMessageBox::Cancel)->setText(cancelText);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return BoxAnswer::Yes;
        case QMessageBox::No:
            return BoxAnswer::No;
        // Anything but Yes or No, including an escape or close, maps to Cancel.
        default:
            return BoxAnswer::Cancel;
    }
}

// `checked` is both input and output: it sets the initial state and receives the final one
// whichever way the box closes, also on No.
bool WindowBoxes::QuestionWithCheck(BoxIcon icon, const QString& caption, const QString& text,
                                    const QString& checkText, bool& checked) {
    QMessageBox box(ToQt(icon), caption, BoxLines(text), QMessageBox::Yes | QMessageBox::No,
                    BoxParent(window_));
    box.setTextFormat(Qt::PlainText);
    // The box owns the check box.
    auto* check = new QCheckBox(checkText);
    check->setObjectName(QStringLiteral("QuestionCheck"));
    check->setChecked(checked);
    box.setCheckBox(check);
    const bool yes = box.exec() == QMessageBox::Yes;
    // Read after exec() returns, while the box, and with it the check box, still exists.
    checked = check->isChecked();
    return yes;
}

// Returns the index into `buttons` of the clicked button; out-of-range `defaultButton` or
// `escape`, such as -1, mean none. Example: {"Save","Discard","Cancel"} with default 0 and escape
// 2 gets the roles Accept, Action, Reject.
int WindowBoxes::Choice(BoxIcon icon, const QString& caption, const QString& text,
                        const QStringList& buttons, int defaultButton, int escape) {
    QMessageBox box(ToQt(icon), caption, BoxLines(text), QMessageBox::NoButton, BoxParent(window_));
    box.setTextFormat(Qt::PlainText);
    QList<QPushButton*> pushButtons;
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        // The roles only order the buttons as the desktop expects; the
        // answer is the button itself.
        const QMessageBox::ButtonRole role =
            i == escape ? QMessageBox::RejectRole
                        : (i == defaultButton ? QMessageBox::AcceptRole : QMessageBox::ActionRole);
        QPushButton* button = box.addButton(buttons.at(i), role);
        // ChoiceButton0, ChoiceButton1 and so on, by index, so each button can be found by name.
        button->setObjectName(QStringLiteral("ChoiceButton%1").arg(i));
        pushButtons.append(button);
    }
    if (defaultButton >= 0 && defaultButton < pushButtons.size())
        box.setDefaultButton(pushButtons.at(defaultButton));
    if (escape >= 0 && escape < pushButtons.size()) box.setEscapeButton(pushButtons.at(escape));
    box.exec();
    const qsizetype chosen = pushButtons.indexOf(box.clickedButton());
    // clickedButton() is null when no button was clicked; indexOf then gives -1 and the answer
    // falls back to `escape`, even when that is out of range.
    return chosen >= 0 ? static_cast<int>(chosen) : escape;
}

QString WindowBoxes::OpenFileName(const QString& filter, const QString& defaultSuffix,
                                  const QString& folder) {
    QFileDialog dialog(BoxParent(window_), QString(), folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    // Cancelling, or accepting with nothing selected, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

QStringList WindowBoxes::OpenFileNames(const QString& filter, const QString& folder) {
    // Owned by the window, resizable, several existing files.
    QFileDialog dialog(BoxParent(window_), QString(), folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Lets the dialog be enlarged, which helps when many files are listed.
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString WindowBoxes::SaveFileName(const QString& filter, const QString& defaultSuffix,
                                  const QString& folder) {
    QFileDialog dialog(BoxParent(window_), QString(), folder, QtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    // An existing file is returned without an overwrite prompt from the dialog.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// Handles the calling thread's pending events once and returns, without waiting for more.
void WindowBoxes::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace rozsyl
