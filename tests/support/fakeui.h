// A MainUi for tests: records every box, answers questions and file dialogs
// from queues the test fills, and fails the test when asked something it was
// not told to answer (the question is then answered No, the dialog
// cancelled).
#pragma once

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

#include "platform/mainui.h"

namespace rozsyl::test {

struct ShownBox {
    BoxIcon icon;
    QString caption;
    QString text;
    bool question = false;
};

class FakeUi : public MainUi {
public:
    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override;
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override;
    BoxAnswer QuestionOrCancel(BoxIcon icon, const QString& caption, const QString& text,
                               const QString& cancelText = {}) override;
    bool QuestionWithCheck(BoxIcon icon, const QString& caption, const QString& text,
                           const QString& checkText, bool& checked) override;
    int Choice(BoxIcon icon, const QString& caption, const QString& text,
               const QStringList& buttons, int defaultButton, int escape) override;
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QStringList OpenFileNames(const QString& filter, const QString& folder) override;
    void ProcessEvents() override;

    QList<ShownBox> boxes;
    QQueue<bool> answers;  // for Question
    // For QuestionOrCancel, before answers (true Yes, false No).
    QQueue<BoxAnswer> answersOrCancel;
    // For QuestionWithCheck: the answer comes from answers, the check box's
    // state from here (left as shown when empty).
    QQueue<bool> checks;
    QString lastCheckText;      // the check box of the latest QuestionWithCheck
    QQueue<int> choices;        // for Choice: the index of the button pressed
    QStringList lastButtons;    // the buttons of the latest Choice
    QQueue<QString> openNames;  // for OpenFileName; an empty name = cancelled
    QQueue<QString> saveNames;  // for SaveFileName; an empty name = cancelled
    // For OpenFileNames, before openNames (one file each); an empty list =
    // cancelled. Both kinds of open dialog count in openDialogs.
    QQueue<QStringList> openNameLists;
    int openDialogs = 0;
    int saveDialogs = 0;
    int processEvents = 0;
    QString lastFilter;
    // What was asked with no answer queued, in order; each one has failed
    // the running test.
    QStringList unanswered;

private:
    void Unanswered(const QString& what);
};

}  // namespace rozsyl::test
