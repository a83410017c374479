// The seam between logic and the screen: message boxes, questions, file
// dialogs and the repaint between long steps. The main window implements it;
// tests answer it with a fake.
#pragma once

#include <QString>
#include <QStringList>

namespace rozsyl {

enum class BoxIcon { Error, Warning, Information, Question };

// The answer to a Yes/No/Cancel question.
enum class BoxAnswer { Yes, No, Cancel };

// Message texts break lines with LF CR (or CR LF); a box or a terminal shows
// one line break for either pair.
inline QString BoxLines(QString text) {
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

class MainUi {
public:
    virtual ~MainUi() = default;

    // A modal box with one OK button.
    virtual void MessageBox(BoxIcon icon, const QString& caption, const QString& text) = 0;
    // A modal Yes/No question; true for Yes.
    virtual bool Question(BoxIcon icon, const QString& caption, const QString& text) = 0;
    // A modal Yes/No/Cancel question, the Cancel button labelled
    // `cancelText` when given; by default the Yes or No of Question.
    virtual BoxAnswer QuestionOrCancel(BoxIcon icon, const QString& caption, const QString& text,
                                       const QString& cancelText = {}) {
        Q_UNUSED(cancelText);
        return Question(icon, caption, text) ? BoxAnswer::Yes : BoxAnswer::No;
    }
    // A modal Yes/No question with a check box labelled `checkText` under
    // the text; true for Yes. `checked` is the box's state, shown and then
    // set to what the user left it at. By default the Yes or No of
    // Question, the check box as it was.
    virtual bool QuestionWithCheck(BoxIcon icon, const QString& caption, const QString& text,
                                   const QString& checkText, bool& checked) {
        Q_UNUSED(checkText);
        Q_UNUSED(checked);
        return Question(icon, caption, text);
    }
    // A modal box with the buttons `buttons` (their captions, in order);
    // returns the index of the one pressed, `escape` when the box was closed
    // otherwise. `defaultButton` is the one Enter presses. By default
    // nobody is there to press one.
    virtual int Choice(BoxIcon icon, const QString& caption, const QString& text,
                       const QStringList& buttons, int defaultButton, int escape) {
        Q_UNUSED(icon);
        Q_UNUSED(caption);
        Q_UNUSED(text);
        Q_UNUSED(buttons);
        Q_UNUSED(defaultButton);
        return escape;
    }
    // File dialogs; an empty result means the user cancelled. `filter` holds
    // description|pattern pairs separated by vertical bars.
    virtual QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                                 const QString& folder) = 0;
    virtual QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                                 const QString& folder) = 0;
    // An open dialog for several existing files, in the dialog's order; an
    // empty list means the user cancelled. By default the one file of
    // OpenFileName.
    virtual QStringList OpenFileNames(const QString& filter, const QString& folder) {
        const QString name = OpenFileName(filter, QString(), folder);
        return name.isEmpty() ? QStringList() : QStringList{name};
    }
    // Let the window repaint and handle pending input between long steps.
    virtual void ProcessEvents() = 0;
};

}  // namespace rozsyl
