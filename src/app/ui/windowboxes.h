// The real boxes and file dialogs, over a window.
#pragma once

#include <QString>

#include "platform/mainui.h"

// A declaration is enough here, since the class only keeps a pointer to it.
class QWidget;

namespace rozsyl {

// "desc|pattern|desc|pattern" to a Qt file-dialog filter; the pattern "*.*"
// (every file) becomes "*".
QString QtFilter(const QString& filter);

// MainUi over real Qt dialogs; each call blocks in the dialog's own event loop until it closes.
class WindowBoxes : public MainUi {
public:
    // `window` is only a fallback parent; it is stored, not owned, so it must outlive every box
    // call.
    explicit WindowBoxes(QWidget* window) : window_(window) {}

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

private:
    // Not owned; may be null, in which case boxes without an active window open top-level.
    QWidget* window_;
};

}  // namespace rozsyl
