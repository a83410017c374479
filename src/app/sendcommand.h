// The send command without its window: what a press of Send and an
// unattended run both do between reading the settings and the end of the
// run (the method the dry run can take, the check of addresses, the journal
// and resume, the run itself).
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/dryrun.h"
#include "app/preflight.h"
#include "app/sendrun.h"

namespace rozsyl {

struct JournalState;

// What went wrong with the input of a send, for an unattended run's exit
// status: the first problem counts. BadAddresses: the check before the send
// found addresses that cannot work and stopped it; NoMessages: a dry run
// with a method that builds no messages.
enum class SendInputProblem {
    None,
    MissingFile,
    Unreadable,
    NoRecipients,
    Refused,
    BadAddresses,
    NoMessages
};

// What the command needs of the one who runs it, beyond a delivery's
// services: the window, or the unattended run.
class SendCommandUi : public DeliveryUi {
public:
    // An input of the send cannot be used.
    virtual void ReportInput(SendInputProblem problem) = 0;
    // Checked addresses that cannot work were found: true lets the send go
    // on (the window may uncheck them first), false stops it.
    virtual bool AddressProblems(const QList<AddressProblem>& problems) = 0;
    // The journal shows an unfinished run of this mailing: false cancels the
    // send; `skip` gets the addresses to leave out, `resume` whether the run
    // continues the recorded one.
    virtual bool DecideResume(const JournalState& state, QSet<QString>& skip, bool& resume) = 0;
    // The journal cannot be written: `text` says which and why (once).
    virtual void JournalFailed(const QString& text) = 0;
};

struct SendCommandInput {
    // The recipients, the check marks as they are now.
    const TMailList* list = nullptr;
    // The mailing file's absolute path; empty for a list never saved.
    QString listPath;
    QString subject;
    // The body's lines joined with CR LF.
    QString body;
    // The attachments named on the command line.
    QStringList attachments;
    // When set, every message is written here instead of being sent.
    MessageOut dryRun;
};

// How far the command went.
enum class SendCommandEnd {
    // The run went (its result holds every outcome).
    Ran,
    // Stopped before the run: a check refused the input, or the journal
    // shows every recipient already sent to; nothing was tried.
    NotRun,
    // The resume question was cancelled: nothing was tried or recorded.
    Cancelled,
};

struct SendCommandResult {
    SendCommandEnd end = SendCommandEnd::NotRun;
    SendResult send;
};

// The checked recipients of `list` that the journal's `state` does not
// record as sent: how many (`left`, when given), and the addresses of those
// among them whose message was in doubt ("unknown"), each once, in list
// order.
QStringList RecipientsInDoubt(const TMailList& list, const JournalState& state,
                              int* left = nullptr);

// The program's own deliveries: mail-client windows, the mail program,
// SMTP. `onFailure`, when set, is told why the SMTP or mail-program method
// failed.
SendDeliveries ProgramDeliveries(std::function<void(const QString&)> onFailure = {});

// Runs the send of `input` by `settings`' method with `deliveries`: a dry
// run with a method that writes no messages is refused (error box
// PreviewWindowMethod), the checked addresses are checked, the journal of
// the mailing is read (old journals removed) and its unfinished run offered
// for resuming, and the run is recorded in it.
SendCommandResult RunSendCommand(const SendCommandInput& input, const SendSettings& settings,
                                 const SendDeliveries& deliveries, SendCommandUi& ui);

}  // namespace rozsyl
