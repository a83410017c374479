// What a delivery needs of the main window: its boxes and dialogs, its texts,
// the progress highlight, and what the command line said about attachments.
// The main window implements it; tests fake it.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/mainui.h"

namespace rozsyl {

// The recipient list as the deliveries walk it: row i is sent to at
// Address(i) when Checked(i). Name(i) is the name the mailing file gives that
// row ("%jmeno%", and "To: Name <address>" when asked); a list without names
// gives empty ones.
class TMailList {
public:
    virtual ~TMailList() = default;
    virtual int Count() const = 0;
    virtual QString Address(int i) const = 0;
    virtual bool Checked(int i) const = 0;
    virtual QString Name(int i) const {
        Q_UNUSED(i);
        return QString();
    }
};

class DeliveryUi : public MainUi {
public:
    // The text of `key` in section MainApp.
    virtual QString LangString(const QString& key) const = 0;
    // Moves the display list's highlight to row `index`.
    virtual void Popojed(int index) = 0;
    // `done` of `total` checked recipients are handled.
    virtual void Progress(int done, int total) = 0;
    // The program's version without its last number ("1.14.6").
    virtual QString ProgramVersionText() const = 0;
    // True when the command line named attachments: the deliveries then
    // attach these files instead of asking for them.
    virtual bool CmdLineAttachments() const = 0;
    virtual QStringList CmdLineAttachmentFiles() const = 0;
    // A recipient's address was refused before anything was written for it
    // (it holds a control character); the delivery then ends as it does when
    // the server refuses a recipient.
    virtual void AddressRefused(const QString& reason) { Q_UNUSED(reason); }
    // The message to row `row` was accepted: by the server, or taken by the
    // mail program or a compose window.
    virtual void RecipientAccepted(int row) { Q_UNUSED(row); }
    // Row `row` was refused: the server's reply `code` and text, or a local
    // reason with code 0.
    virtual void RecipientRefused(int row, int code, const QString& reason) {
        Q_UNUSED(row);
        Q_UNUSED(code);
        Q_UNUSED(reason);
    }
    // The connection failed while the message to row `row` was under way:
    // the server may or may not have it.
    virtual void RecipientUnknown(int row, const QString& reason) {
        Q_UNUSED(row);
        Q_UNUSED(reason);
    }
    // Why the delivery failed (the server's reply, the connection failure,
    // the mail program's error output), once, before it returns false.
    virtual void DeliveryFailed(const QString& why) { Q_UNUSED(why); }
    // The user asked the run to stop: a delivery starts no further message
    // once the one under way is done, and returns as after its last.
    virtual bool StopRequested() const { return false; }
    // A warning that does not stop the delivery (the password going over the
    // network readable). An unattended run prints it; the window has said
    // it in the settings dialog already.
    virtual void Notice(const QString& text) { Q_UNUSED(text); }
};

// How many rows of `list` are checked.
int CheckedCount(const TMailList& list);

// The filter of the attachment dialog: one entry whose description and
// pattern are both "*.*".
inline const QString kAttachmentFilter = QStringLiteral("*.*|*.*");

// The boxes every delivery shows, with the caption "Rozsyl: " and the title
// of their kind.
void ChybaBox(DeliveryUi& ui, const QString& text);
void VarovaniBox(DeliveryUi& ui, const QString& text);
void InfoBox(DeliveryUi& ui, const QString& text);

}  // namespace rozsyl
