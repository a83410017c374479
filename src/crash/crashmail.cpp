/*
 * Mails the crash report through the user's mail program. The subject carries the program version,
 * and the body asks for a description, then gives the error's first line and the technical report.
 * Send is disabled between BeforeReport and AfterReport. During the hand-over, a scoped guard
 * disables the open windows.
 */
#include "crash/crashmail.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>

#include "config/inifile.h"
#include "delivery/mapimail.h"
#include "platform/programversion.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

// Disables the visible, enabled windows of the program while the mail
// program has the message, and enables them again however the hand-over
// ends.
class WindowsDisabled {
public:
    WindowsDisabled() {
        // Only windows that are visible and enabled are recorded, so a window that was already
        // disabled stays disabled afterwards.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->isEnabled()) {
                window->setEnabled(false);
                windows_ << window;
            }
    }
    ~WindowsDisabled() {
        // A window deleted meanwhile leaves its QPointer null and is skipped.
        for (const QPointer<QWidget>& window : windows_)
            if (window) window->setEnabled(true);
    }
    WindowsDisabled(const WindowsDisabled&) = delete;
    WindowsDisabled& operator=(const WindowsDisabled&) = delete;

private:
    QList<QPointer<QWidget>> windows_;
};

}  // namespace

QString TCrashMailDialog::MailReportText() const {
    const QString crLf = QStringLiteral("\r\n");
    const QStringList error = ErrorLines(Info().message);
    // The four line breaks after the prompt leave blank lines for the user's text. value(0) gives
    // an empty string if the message has no lines.
    return QStringLiteral(
               "\r\n***Zde, prosím, připojte popis chyby (jak k ní došlo, jak se jí povedlo "
               "vyvolat, atp.):***\r\n\r\n\r\n\r\n") +
           error.value(0) + crLf + crLf + crLf + DetailsText();
}

QString TCrashMailDialog::MailSubject() {
    return QStringLiteral("Bug Report (Rozsyl v.") +
           ProgramVersionOf(QString::fromLatin1(buildinfo::kVersion)) + u')';
}

void TCrashMailDialog::BeforeReport() { SendBtn()->setEnabled(false); }

void TCrashMailDialog::AfterReport() { SendBtn()->setEnabled(true); }

void TCrashMailDialog::SendBtnClick() {
    TMapiMail mail(TSubmissionCommands::FromSettings(TIniFile()));
    mail.AddRecipient(QString::fromUtf8(buildinfo::kMakerSupport));
    mail.SetSubject(MailSubject());
    mail.SetBody(MailReportText());
    // Made after the message is ready, so the windows come back whether Send returns or throws.
    const WindowsDisabled disabled;
    // Whether the user sent or cancelled the message is not examined.
    mail.Send(true);
}

}  // namespace rozsyl
