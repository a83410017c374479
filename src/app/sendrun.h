// One send run, without widgets: the send command of the window and the
// unattended run both hand it the recipients, the message, the settings
// and their user interface, and get back one result, recipient by recipient.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

#include "delivery/deliveryui.h"
#include "delivery/mapi.h"
#include "delivery/oknem.h"
#include "delivery/smtp.h"

namespace rozsyl {

class Journal;
class TIniFile;

// The delivery method: the first true of oknem, mapi and smtp in section
// Config; None when all three are off.
enum class SendMethod { None, Oknem, Mapi, Smtp };

// What the run and its deliveries need of the settings file, read once by
// the caller through the settings-key table.
struct SendSettings {
    SendMethod method = SendMethod::Oknem;
    // The identification footer under the body.
    bool identifikace = true;
    // Each method's own settings.
    OknemSettings oknem;
    MapiSettings mapi;
    SmtpSettings smtp;

    static SendSettings Read(const TIniFile& ini);
};

// One delivery method: the recipient list, the body (lines joined with
// CR LF), the subject, the settings and the user interface. False, or an
// exception, when it failed; it reports each recipient's outcome to the
// user interface as it goes.
using SendDelivery = std::function<bool(const TMailList&, const QString&, const QString&,
                                        const SendSettings&, DeliveryUi&)>;

struct SendDeliveries {
    SendDelivery oknem;
    SendDelivery mapi;
    SendDelivery smtp;
};

enum class RecipientOutcome {
    NotTried,
    Accepted,
    Refused,
    // The connection failed while the message was under way.
    Unknown,
};

struct RecipientResult {
    // Row in the list, and its address.
    int row = -1;
    QString address;
    RecipientOutcome outcome = RecipientOutcome::NotTried;
    // The server's reply code, 0 for a local reason or none.
    int code = 0;
    // Printable on one line (PrintableText).
    QString reason;
    // When the outcome became known; invalid for not tried.
    QDateTime time;
};

// What ended the run before every checked recipient was tried.
enum class SendStop {
    None,
    // No recipients, a text the method cannot carry, an input file.
    Input,
    // The connection, the login, the mail program, a failure of the method.
    Connection,
    // A recipient was refused.
    Refused,
    // The user stopped the run.
    Stopped,
    // The sender lies in the maker's domain; the program ends.
    WrongSender,
};

struct SendResult {
    SendStop stop = SendStop::None;
    // Every checked recipient, in list order.
    QList<RecipientResult> recipients;
    // Why the run stopped, printable: the refused recipient and the reply,
    // or what the delivery said of its failure; empty when unknown.
    QString reason;

    int Count(RecipientOutcome outcome) const;
    int Total() const { return static_cast<int>(recipients.size()); }
    // "N sent, N refused, N not tried of N", with ", N unknown" before "of"
    // when there are such.
    QString CountsText() const;
};

// The outcome as the report and the terminal name it: "sent", "refused",
// "not tried", "unknown".
QString OutcomeName(RecipientOutcome outcome);

// Every recipient's outcome as CSV for a spreadsheet, in the form of the
// list export (UTF-8 with a byte-order mark, commas, CR LF): a header row
// "E-mail,Name,Outcome,Code,Reply,Time", then one row per recipient with its
// name from `nameOf(row)`, the reply code (empty when none) and the time in
// ISO 8601 with the offset from UTC.
QByteArray ReportCsv(const SendResult& result, const std::function<QString(int row)>& nameOf);

// Every checked row of `list` not tried, the run stopped by `stop`.
SendResult NothingTried(const TMailList& list, SendStop stop);

// Sends `subject` and `body` (lines joined with CR LF) to the checked rows
// of `list` by the method of `settings`, with the boxes of a failed or
// refused send shown through `ui`. The error box of the method follows a
// failure, with the reason on its own line after the method's text;
// EWrongSender's own box has been shown by the delivery.
// With a `journal` (its run begun by the caller), each accepted recipient
// and each one in doubt is recorded the moment the delivery reports it, and
// the run is ended in it, finished when every checked recipient was tried.
SendResult RunSend(const TMailList& list, const QString& subject, const QString& body,
                   const SendSettings& settings, const SendDeliveries& deliveries, DeliveryUi& ui,
                   Journal* journal = nullptr);

// The address as the journal records it and resume compares it.
QString JournalAddress(const QString& item);

// `inner` with the recipients whose address is in `skip` unchecked, the
// rows and everything else as they are: a resumed run walks it.
class SkipRecorded : public TMailList {
public:
    SkipRecorded(const TMailList& inner, QSet<QString> skip)
        : inner_(inner), skip_(std::move(skip)) {}
    int Count() const override { return inner_.Count(); }
    QString Address(int i) const override { return inner_.Address(i); }
    QString Name(int i) const override { return inner_.Name(i); }
    bool Checked(int i) const override {
        return inner_.Checked(i) &&
               (skip_.isEmpty() || !skip_.contains(JournalAddress(inner_.Address(i))));
    }

private:
    const TMailList& inner_;
    QSet<QString> skip_;
};

}  // namespace rozsyl
