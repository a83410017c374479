/*
 * Prints every box to standard error as "caption: text" and takes its default answer: questions
 * get No, file dialogs return an empty name, and error or warning boxes set the flag ShowedProblem
 * reports.
 */
#include "app/batchui.h"

#include <QCoreApplication>
#include <cstdio>

namespace rozsyl {

BatchUi::BatchUi() : err_(stderr) {}

void BatchUi::Print(const QString& caption, const QString& text) {
    err_ << caption << QStringLiteral(": ") << BoxLines(text) << Qt::endl;
}

void BatchUi::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    // Once set, the flag stays set; information boxes leave it as it was.
    if (icon == BoxIcon::Error || icon == BoxIcon::Warning) problem_ = true;
    Print(caption, text);
}

bool BatchUi::Question(BoxIcon, const QString& caption, const QString& text) {
    // The appended " [Ne]" shows the answer taken.
    Print(caption, text + QStringLiteral(" [Ne]"));
    return false;
}

QString BatchUi::OpenFileName(const QString&, const QString&, const QString&) { return {}; }

QString BatchUi::SaveFileName(const QString&, const QString&, const QString&) { return {}; }

void BatchUi::ProcessEvents() { QCoreApplication::processEvents(); }

}  // namespace rozsyl
