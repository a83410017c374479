// Boxes and dialogs of an unattended run: nobody is there to answer, so every
// box is written to standard error and takes its default answer.
#pragma once

#include <QTextStream>

#include "platform/mainui.h"

namespace rozsyl {

class BatchUi : public MainUi {
public:
    BatchUi();

    // Prints "caption: text" and goes on (OK).
    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override;
    // Prints the question and answers No.
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override;
    // File dialogs are cancelled.
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    void ProcessEvents() override;

    // An error or warning box was shown.
    bool ShowedProblem() const { return problem_; }

private:
    void Print(const QString& caption, const QString& text);

    QTextStream err_;
    bool problem_ = false;
};

}  // namespace rozsyl
