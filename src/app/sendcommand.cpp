/*
 * Runs the send command shared by the window and the unattended run, and supplies the program's
 * delivery functions and a count of recipients still to send. RunSendCommand goes in a fixed
 * order: refuse a dry run whose method writes no messages, check the checked addresses, choose the
 * deliveries, read the journal of this mailing and ask about resuming, then run the send with the
 * journal recording it. Each early return leaves a result whose send reports nothing tried.
 */
#include "app/sendcommand.h"

#include "app/journal.h"
#include "delivery/mapi.h"
#include "delivery/oknem.h"
#include "delivery/smtp.h"
#include "i18n/format.h"

namespace rozsyl {

// Each lambda adapts one delivery to the common signature; the window method takes no failure
// callback, and the other two get their own copy of `onFailure`.
SendDeliveries ProgramDeliveries(std::function<void(const QString&)> onFailure) {
    SendDeliveries d;
    d.oknem = [](const TMailList& list, const QString& body, const QString& subject,
                 const SendSettings& settings, DeliveryUi& ui) {
        return Send_Oknem(list, body, subject, settings.identifikace, settings.oknem, ui);
    };
    d.smtp = [onFailure](const TMailList& list, const QString& body, const QString& subject,
                         const SendSettings& settings, DeliveryUi& ui) {
        SmtpSendEnv env;
        env.OnFailure = onFailure;
        return Send_SMTP(list, body, subject, settings.identifikace, settings.smtp, ui, env);
    };
    d.mapi = [onFailure](const TMailList& list, const QString& body, const QString& subject,
                         const SendSettings& settings, DeliveryUi& ui) {
        MapiSendEnv env;
        env.OnFailure = onFailure;
        return Send_MAPI(list, body, subject, settings.identifikace, settings.mapi, ui, env);
    };
    return d;
}

QStringList RecipientsInDoubt(const TMailList& list, const JournalState& state, int* left) {
    int notSent = 0;
    QStringList unknown;
    for (int i = 0; i < list.Count(); ++i) {
        if (!list.Checked(i)) continue;
        // Addresses are compared in the form the journal records them.
        const QString address = JournalAddress(list.Address(i));
        if (state.sent.contains(address)) continue;
        ++notSent;
        // `unknown.contains` keeps each doubtful address once, at its first checked row.
        if (state.unknown.contains(address) && !unknown.contains(address)) unknown << address;
    }
    if (left) *left = notSent;
    return unknown;
}

SendCommandResult RunSendCommand(const SendCommandInput& input, const SendSettings& settings,
                                 const SendDeliveries& deliveries, SendCommandUi& ui) {
    const TMailList& list = *input.list;
    SendCommandResult out;
    if (input.dryRun && !WritesMessages(settings.method)) {
        ui.MessageBox(BoxIcon::Error,
                      QStringLiteral("Rozsyl: ") + ui.LangString(QStringLiteral("ErrorTitle")),
                      ui.LangString(QStringLiteral("PreviewWindowMethod")));
        ui.ReportInput(SendInputProblem::NoMessages);
        // `out.end` stays NotRun, its default.
        out.send = NothingTried(list, SendStop::Input);
        return out;
    }
    // Addresses that cannot work are found before anything goes out.
    if (settings.method != SendMethod::None) {
        // A window stays live while a long list is checked.
        const QList<AddressProblem> problems =
            FindAddressProblems(list, [&ui] { ui.ProcessEvents(); });
        if (!problems.isEmpty() && !ui.AddressProblems(problems)) {
            out.send = NothingTried(list, SendStop::Input);
            return out;
        }
        // A long list's check ends with work of its own (the rows after its
        // last pause): a repaint before the journal and the run are set up.
        ui.ProcessEvents();
    }
    // A dry run swaps every method for writers into `input.dryRun`; the checks above have already
    // run.
    const SendDeliveries run = input.dryRun ? DryRunDeliveries(input.dryRun) : deliveries;

    // The journal of this mailing: the list file and the message with its
    // command-line attachments.
    const QByteArray hash = MailingHash(input.subject, input.body, input.attachments);
    const JournalStore store(JournalStore::DefaultFolder());
    store.RemoveOld();
    const JournalState state = store.Read(input.listPath, hash);
    QSet<QString> skip;
    bool resume = false;
    // A dry run never asks about resuming; the UI fills `skip` and `resume` before anything is
    // recorded.
    if (!input.dryRun && state.Unfinished() && !ui.DecideResume(state, skip, resume)) {
        out.end = SendCommandEnd::Cancelled;
        return out;
    }
    Journal journal(store, input.listPath, hash, [&ui](const QString& file, const QString& reason) {
        ui.JournalFailed(FormatText(ui.LangString(QStringLiteral("JournalError")), {file, reason}));
    });
    const SkipRecorded walked(list, skip);
    // Nobody checked: nothing to record.
    const bool journaled = !input.dryRun && CheckedCount(list) > 0;
    // A resumed run keeps the total it recorded; a new one counts the rows checked now.
    if (journaled) journal.Begin(resume ? state.total : CheckedCount(list), resume);
    // `walked` leaves out the skipped addresses; when none is left, the journal is closed as
    // finished and `out.end` stays NotRun.
    if (resume && CheckedCount(walked) == 0) {
        // Everybody has it: the mailing is done.
        journal.End(true);
        out.send = NothingTried(walked, SendStop::None);
        return out;
    }
    out.send = RunSend(walked, input.subject, input.body, settings, run, ui,
                       journaled ? &journal : nullptr);
    out.end = SendCommandEnd::Ran;
    return out;
}

}  // namespace rozsyl
