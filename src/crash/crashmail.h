// The crash report dialog that mails its report to the maker's support
// address through the user's mail program.
#pragma once

#include "crash/crashdlg.h"

namespace rozsyl {

class TCrashMailDialog : public TCrashDialog {
    Q_OBJECT
public:
    using TCrashDialog::TCrashDialog;

    // The mailed body: a request for the user's description, the first
    // line of the error's message and the technical report.
    QString MailReportText() const;
    // "Bug Report (Rozsyl v.<version less its last number>)".
    static QString MailSubject();

protected:
    // Send stays disabled until the report is complete.
    void BeforeReport() override;
    void AfterReport() override;
    int ReportWidth() const override { return 78; }
    void SendBtnClick() override;
};

}  // namespace rozsyl
