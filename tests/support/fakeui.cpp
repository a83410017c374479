/*
 * Implements the test MainUi by recording every box in `boxes` and taking each answer from the
 * front of its own queue. An empty queue reports a failure through Unanswered and yields No, the
 * escape index or a cancelled dialog. QuestionOrCancel and QuestionWithCheck go through Question,
 * so they can consume `answers` too.
 */
#include "support/fakeui.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace rozsyl::test {

void FakeUi::Unanswered(const QString& what) {
    unanswered.append(what);
    const QByteArray message = "The fake UI was asked without an answer queued: " + what.toUtf8();
    // Qt Test and GoogleTest programs both use this fake; the one that runs
    // the current test records the failure.
    if (QTest::currentTestFunction() != nullptr) {
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    } else {
        ADD_FAILURE() << message.constData();
    }
}

void FakeUi::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    boxes.append({icon, caption, text, false});
}

bool FakeUi::Question(BoxIcon icon, const QString& caption, const QString& text) {
    boxes.append({icon, caption, text, true});
    // An unqueued question counts as No after the failure is recorded, so the code under test
    // keeps running and its next steps can still be seen.
    if (answers.isEmpty()) {
        Unanswered(QStringLiteral("question \"%1\"").arg(text));
        return false;
    }
    return answers.dequeue();
}

BoxAnswer FakeUi::QuestionOrCancel(BoxIcon icon, const QString& caption, const QString& text,
                                   const QString&) {
    // A queued three-way answer wins; otherwise the call falls back to Question, which records the
    // box itself and can only give Yes or No, never Cancel.
    if (!answersOrCancel.isEmpty()) {
        boxes.append({icon, caption, text, true});
        return answersOrCancel.dequeue();
    }
    return Question(icon, caption, text) ? BoxAnswer::Yes : BoxAnswer::No;
}

bool FakeUi::QuestionWithCheck(BoxIcon icon, const QString& caption, const QString& text,
                               const QString& checkText, bool& checked) {
    lastCheckText = checkText;
    const bool yes = Question(icon, caption, text);
    // Taken after Question, so a queued check state is still consumed when the question itself
    // went unanswered.
    if (!checks.isEmpty()) checked = checks.dequeue();
    return yes;
}

int FakeUi::Choice(BoxIcon icon, const QString& caption, const QString& text,
                   const QStringList& buttons, int, int escape) {
    boxes.append({icon, caption, text, true});
    lastButtons = buttons;
    if (choices.isEmpty()) {
        Unanswered(QStringLiteral("choice \"%1\"").arg(text));
        // With no queued choice the escape index is returned, as if the box had been dismissed.
        return escape;
    }
    return choices.dequeue();
}

QString FakeUi::OpenFileName(const QString& filter, const QString&, const QString&) {
    ++openDialogs;
    lastFilter = filter;
    if (openNames.isEmpty()) {
        Unanswered(QStringLiteral("open dialog \"%1\"").arg(filter));
        return {};
    }
    return openNames.dequeue();
}

QStringList FakeUi::OpenFileNames(const QString& filter, const QString&) {
    ++openDialogs;
    lastFilter = filter;
    if (!openNameLists.isEmpty()) return openNameLists.dequeue();
    // A queued single name stands for a one-file selection; an empty name means cancelled and
    // gives an empty list rather than a list holding an empty name.
    if (!openNames.isEmpty()) {
        const QString name = openNames.dequeue();
        return name.isEmpty() ? QStringList() : QStringList{name};
    }
    Unanswered(QStringLiteral("open dialog for several files \"%1\"").arg(filter));
    return {};
}

QString FakeUi::SaveFileName(const QString& filter, const QString&, const QString&) {
    ++saveDialogs;
    lastFilter = filter;
    if (saveNames.isEmpty()) {
        Unanswered(QStringLiteral("save dialog \"%1\"").arg(filter));
        return {};
    }
    return saveNames.dequeue();
}

void FakeUi::ProcessEvents() {
    ++processEvents;
    QCoreApplication::processEvents();
}

}  // namespace rozsyl::test
