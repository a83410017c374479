// Delivery through the installed mail program: one hand-over per checked
// recipient, each addressed to that recipient alone, to the system's
// submission program or, with the compose window, to the mail client.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "config/settingskeys.h"
#include "delivery/deliveryui.h"
#include "delivery/mapimail.h"
#include "delivery/recipientloop.h"
#include "delivery/textrules.h"
#include "mail/messagewriter.h"

namespace rozsyl {

class TIniFile;

// What the mail-program delivery takes from the settings file (section mapi,
// and the SMTP message settings it shares), read once by the caller before
// the send. The defaults are those of a file without the keys.
struct MapiSettings {
    // The compose window instead of the submission program.
    bool okno = keys::kMapiOkno.def;
    // Ask for attachments when the command line names none.
    bool priloha = keys::kMapiPriloha.def;
    TSubmissionCommands commands;
    // The recipient's name in To; the unsubscribe address.
    bool nameInTo = keys::kKomuJmeno.def;
    QString unsubscribe;
    // Going on past a recipient the program refuses.
    RecipientLoopSettings loop;

    static MapiSettings Read(const TIniFile& ini);
    bool operator==(const MapiSettings&) const = default;
};

// What a send takes from the system; tests inject fixed values.
struct MapiSendEnv {
    // Clock, time zone and locale of the message writer.
    WriterEnv Writer;
    // Clock and locale of the placeholders; the version is set by Send_MAPI
    // from the user interface when empty.
    TextEnv Text;
    // The commands; those of the settings when not set.
    std::optional<TSubmissionCommands> Commands;
    // The clock of the shared recipient loop.
    RecipientLoopEnv Loop;
    // Told why the delivery failed (the mail program's error output, the
    // missing attachment, the refused address, a cancelled message), once,
    // before Send_MAPI returns false.
    std::function<void(const QString&)> OnFailure;
    // When set, no program runs: every checked row's message is handed here
    // instead, as the submission program would read it but with CR LF line
    // ends, also when the settings choose the compose window.
    std::function<void(int row, const QByteArray& message)> DryRun;
};

// Hands `body` (ended by CR LF, then the footer when `identifikace` is on,
// then the placeholders replaced with the item's text as "%email%") under
// `subject` (as typed) to the mail program once for every checked recipient
// of `mailList`, addressed to the item's text with its blanks and control
// characters trimmed, with `settings`: okno chooses the compose window,
// priloha the attachment dialog (ui.OpenFileNames); a command-line send
// attaches ui.CmdLineAttachmentFiles instead.
//
// Moves the highlight (Popojed), reports Progress(done, total) and lets the
// window repaint after each recipient. After a cancelled message no further
// message is handed over, while the walk goes on to the end of the list.
// Returns true when every checked recipient's message was taken; false when
// one was cancelled, or at the first failure (a program that cannot start
// or exits with a status other than 0, a missing attachment, a refused
// address, reported to ui.AddressRefused), later recipients getting none.
// Raises nothing.
bool Send_MAPI(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, const MapiSettings& settings, DeliveryUi& ui,
               const MapiSendEnv& env = MapiSendEnv());

}  // namespace rozsyl
