#include "support/fakeui.h"

#include <QCoreApplication>

namespace rozsyl::test {

void FakeUi::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    boxes.append({icon, caption, text, false});
}

bool FakeUi::Question(BoxIcon icon, const QString& caption, const QString& text) {
    boxes.append({icon, caption, text, true});
    return answers.isEmpty() ? false : answers.dequeue();
}

QString FakeUi::OpenFileName(const QString& filter, const QString&, const QString&) {
    ++openDialogs;
    lastFilter = filter;
    return openNames.isEmpty() ? QString() : openNames.dequeue();
}

QStringList FakeUi::OpenFileNames(const QString& filter, const QString&) {
    ++openDialogs;
    lastFilter = filter;
    if (!openNameLists.isEmpty()) return openNameLists.dequeue();
    if (!openNames.isEmpty()) return {openNames.dequeue()};
    return {};
}

QString FakeUi::SaveFileName(const QString& filter, const QString&, const QString&) {
    ++saveDialogs;
    lastFilter = filter;
    return saveNames.isEmpty() ? QString() : saveNames.dequeue();
}

void FakeUi::ProcessEvents() {
    ++processEvents;
    QCoreApplication::processEvents();
}

}  // namespace rozsyl::test
