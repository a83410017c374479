/*
 * Runs one send and reports its result recipient by recipient. NothingTried first fills a
 * SendResult with one NotTried entry per checked row. Run then picks the delivery for the chosen
 * method and passes it an OutcomeRecorder instead of the real interface. The recorder forwards
 * every call and writes each reported outcome into that shared result, and into the journal when
 * one is given. After the delivery returns or throws, Run works out the stop kind and the reason,
 * and RunSend ends the journal. CountsText and ReportCsv turn the finished result into text.
 */
#include "app/sendrun.h"

#include <QHash>

#include <exception>

#include "app/importer.h"
#include "app/journal.h"
#include "config/inifile.h"
#include "config/settingskeys.h"
#include "delivery/smtp.h"
#include "delivery/textrules.h"

namespace rozsyl {

namespace {

// Passes everything on to the real user interface and records what the
// delivery says of each recipient.
class OutcomeRecorder : public DeliveryUi {
public:
    // Indexes each recipient's list row to its position in result.recipients, so the row-numbered
    // callbacks find their entry without a scan. For example, checked rows 0, 2 and 5 give {0→0,
    // 2→1, 5→2}. The result must already hold every recipient, and the recorder keeps references
    // to the result and the interface.
    OutcomeRecorder(DeliveryUi& inner, SendResult& result, Journal* journal)
        : inner_(inner), result_(result), journal_(journal) {
        rows_.reserve(result_.Total());
        for (int i = 0; i < result_.Total(); ++i) rows_.insert(result_.recipients[i].row, i);
    }

    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override {
        inner_.MessageBox(icon, caption, text);
    }
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override {
        return inner_.Question(icon, caption, text);
    }
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override {
        return inner_.OpenFileName(filter, defaultSuffix, folder);
    }
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override {
        return inner_.SaveFileName(filter, defaultSuffix, folder);
    }
    QStringList OpenFileNames(const QString& filter, const QString& folder) override {
        return inner_.OpenFileNames(filter, folder);
    }
    void ProcessEvents() override { inner_.ProcessEvents(); }
    bool StopRequested() const override { return inner_.StopRequested(); }
    QString LangString(const QString& key) const override { return inner_.LangString(key); }
    void Popojed(int index) override { inner_.Popojed(index); }
    void Progress(int done, int total) override { inner_.Progress(done, total); }
    QString ProgramVersionText() const override { return inner_.ProgramVersionText(); }
    bool CmdLineAttachments() const override { return inner_.CmdLineAttachments(); }
    QStringList CmdLineAttachmentFiles() const override { return inner_.CmdLineAttachmentFiles(); }
    void AddressRefused(const QString& reason) override { inner_.AddressRefused(reason); }
    void Notice(const QString& text) override { inner_.Notice(text); }

    // A row missing from the index makes Set return null, so nothing is journaled for it. The
    // inner interface is still told.
    void RecipientAccepted(int row) override {
        // On disk before the next message starts.
        if (const RecipientResult* r = Set(row, RecipientOutcome::Accepted, 0, QString());
            r && journal_)
            journal_->Accepted(JournalAddress(r->address));
        inner_.RecipientAccepted(row);
    }
    // A refused recipient is recorded only in the result, not in the journal.
    void RecipientRefused(int row, int code, const QString& reason) override {
        Set(row, RecipientOutcome::Refused, code, reason);
        inner_.RecipientRefused(row, code, reason);
    }
    void RecipientUnknown(int row, const QString& reason) override {
        if (const RecipientResult* r = Set(row, RecipientOutcome::Unknown, 0, reason);
            r && journal_)
            journal_->Unknown(JournalAddress(r->address));
        inner_.RecipientUnknown(row, reason);
    }
    // Only the latest failure text is kept. StopReason falls back on it when no recipient was
    // refused or unknown.
    void DeliveryFailed(const QString& why) override {
        failure_ = PrintableText(why);
        inner_.DeliveryFailed(why);
    }

    const QString& Failure() const { return failure_; }

private:
    // Returns null and changes nothing for an unknown row. Otherwise it overwrites the entry's
    // outcome, code and reason and stamps it with the current local time. A second report for the
    // same row replaces the first.
    const RecipientResult* Set(int row, RecipientOutcome outcome, int code, const QString& reason) {
        const auto at = rows_.constFind(row);
        if (at == rows_.constEnd()) return nullptr;
        RecipientResult& r = result_.recipients[*at];
        r.outcome = outcome;
        r.code = code;
        r.reason = PrintableText(reason);
        r.time = QDateTime::currentDateTime();
        return &r;
    }

    DeliveryUi& inner_;
    SendResult& result_;
    Journal* journal_;
    QHash<int, int> rows_;
    QString failure_;
};

// The first recipient refused or in doubt with its reason, else the
// delivery's own word.
QString StopReason(const SendResult& result, const QString& failure) {
    // The scan runs in list order, so the earliest refused or unknown recipient wins. Code 550
    // gives "address: 550 reason", and code 0 gives "address: reason".
    for (const RecipientResult& r : result.recipients) {
        if (r.outcome != RecipientOutcome::Refused && r.outcome != RecipientOutcome::Unknown)
            continue;
        QString text = r.address + QStringLiteral(": ");
        if (r.code > 0) text += QString::number(r.code) + u' ';
        return text + r.reason;
    }
    return failure;
}

}  // namespace

// The method flags are checked in order oknem, mapi, smtp, so the first true one wins. When all
// are false the result is None, even though the struct defaults to Oknem.
SendSettings SendSettings::Read(const TIniFile& ini) {
    SendSettings s;
    if (ini.ReadBool(keys::kMethodOknem))
        s.method = SendMethod::Oknem;
    else if (ini.ReadBool(keys::kMethodMapi))
        s.method = SendMethod::Mapi;
    else if (ini.ReadBool(keys::kMethodSmtp))
        s.method = SendMethod::Smtp;
    else
        s.method = SendMethod::None;
    s.identifikace = ini.ReadBool(keys::kIdentifikace);
    s.oknem = OknemSettings::Read(ini);
    s.mapi = MapiSettings::Read(ini);
    s.smtp = SmtpSettings::Read(ini);
    return s;
}

int SendResult::Count(RecipientOutcome outcome) const {
    int n = 0;
    for (const RecipientResult& r : recipients)
        if (r.outcome == outcome) ++n;
    return n;
}

// Three accepted, one refused, two not tried and none unknown give "3 sent, 1 refused, 2 not tried
// of 6". One unknown adds ", 1 unknown" before " of". Each Count walks the whole list.
QString SendResult::CountsText() const {
    QString text = QStringLiteral("%1 sent, %2 refused, %3 not tried")
                       .arg(Count(RecipientOutcome::Accepted))
                       .arg(Count(RecipientOutcome::Refused))
                       .arg(Count(RecipientOutcome::NotTried));
    if (const int unknown = Count(RecipientOutcome::Unknown); unknown > 0)
        text += QStringLiteral(", %1 unknown").arg(unknown);
    return text + QStringLiteral(" of %1").arg(Total());
}

// NotTried leaves the switch and shares the final return, as would any value outside the enum.
QString OutcomeName(RecipientOutcome outcome) {
    switch (outcome) {
        case RecipientOutcome::Accepted:
            return QStringLiteral("sent");
        case RecipientOutcome::Refused:
            return QStringLiteral("refused");
        case RecipientOutcome::Unknown:
            return QStringLiteral("unknown");
        case RecipientOutcome::NotTried:
            break;
    }
    return QStringLiteral("not tried");
}

// When nameOf is empty the Name column stays empty. A code of 0 leaves the Code column empty, and
// an invalid time leaves Time empty. Outcome names are fixed words and are not quoted.
QByteArray ReportCsv(const SendResult& result, const std::function<QString(int row)>& nameOf) {
    QString text = QStringLiteral("E-mail,Name,Outcome,Code,Reply,Time\r\n");
    for (const RecipientResult& r : result.recipients) {
        text += CsvField(r.address) + u',' + CsvField(nameOf ? nameOf(r.row) : QString()) + u',' +
                OutcomeName(r.outcome) + u',';
        if (r.code > 0) text += QString::number(r.code);
        text += u',' + CsvField(r.reason) + u',';
        // With the offset from UTC, so a spreadsheet elsewhere reads the same moment.
        if (r.time.isValid())
            text += r.time.toOffsetFromUtc(r.time.offsetFromUtc()).toString(Qt::ISODate);
        text += QStringLiteral("\r\n");
    }
    // Prepends the UTF-8 byte-order mark, three bytes, before the encoded text.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// Only checked rows get an entry, and each keeps its list index as row. For example, four rows
// with rows 1 and 3 checked give two entries, with rows 1 and 3.
SendResult NothingTried(const TMailList& list, SendStop stop) {
    SendResult result;
    result.stop = stop;
    const int count = list.Count();
    // Room for every row at once: grown row by row, a list of 100,000 took
    // long enough to hold up a repaint.
    result.recipients.reserve(count);
    for (int i = 0; i < count; ++i)
        if (list.Checked(i)) {
            RecipientResult& r = result.recipients.emplaceBack();
            r.row = i;
            r.address = list.Address(i);
        }
    return result;
}

// Trimming keeps surrounding spaces from making the journal's copy of an address differ from the
// list's.
QString JournalAddress(const QString& item) { return item.trimmed(); }

namespace {

SendResult Run(const TMailList& list, const QString& subject, const QString& body,
               const SendSettings& settings, const SendDeliveries& deliveries, DeliveryUi& ui,
               Journal* journal) {
    SendResult result = NothingTried(list, SendStop::None);
    // This tests all rows, not the checked ones. A list whose rows are all unchecked passes and
    // goes on with an empty result.
    if (list.Count() == 0) {
        VarovaniBox(ui, ui.LangString(QStringLiteral("NoRecipients")));
        result.stop = SendStop::Input;
        return result;
    }

    const SendDelivery* delivery = nullptr;
    // Holds the language key of the method's error box. It stays empty only for None, which
    // returns before the key is used.
    const char* errorKey = "";
    switch (settings.method) {
        case SendMethod::None:
            // No box is shown, the stop stays None and every recipient stays NotTried.
            return result;
        case SendMethod::Oknem:
            // A mailto: link cannot carry the double quote in every mail
            // client.
            if (body.contains(u'"')) {
                ChybaBox(ui, ui.LangString(QStringLiteral("MailToCharError")));
                result.stop = SendStop::Input;
                return result;
            }
            delivery = &deliveries.oknem;
            errorKey = "MailToSendError";
            break;
        case SendMethod::Mapi:
            delivery = &deliveries.mapi;
            errorKey = "MapiSendError";
            break;
        case SendMethod::Smtp:
            delivery = &deliveries.smtp;
            errorKey = "SMTPSendError";
            break;
    }

    // A long list's outcomes took a while to set up, and the recorder's
    // index of their rows takes a while too: a repaint in between.
    ui.ProcessEvents();
    // Must come after the result is filled, since the constructor indexes its rows.
    OutcomeRecorder recorder(ui, result, journal);
    // A long list took a while to get here: let a window repaint before the
    // delivery starts.
    ui.ProcessEvents();
    bool ok = false;
    try {
        // An empty std::function counts as a failure and is never called.
        ok = *delivery && (*delivery)(list, body, subject, settings, recorder);
    } catch (const EWrongSender&) {
        // The delivery has shown its own box; the program ends.
        result.stop = SendStop::WrongSender;
        return result;
    } catch (...) {
        ok = false;
    }
    // On success the stop stays None unless the user asked to stop and some recipient is still
    // NotTried.
    if (ok) {
        // Stopped by the user before every recipient was tried.
        if (ui.StopRequested() && result.Count(RecipientOutcome::NotTried) > 0)
            result.stop = SendStop::Stopped;
        return result;
    }
    result.reason = StopReason(result, recorder.Failure());
    QString text = ui.LangString(QString::fromLatin1(errorKey));
    if (!result.reason.isEmpty()) text += u'\n' + result.reason;
    ChybaBox(ui, text);
    // One or more refused recipients give Refused. Otherwise, for example when only Unknown
    // outcomes or a failure text exist, the stop is Connection.
    result.stop =
        result.Count(RecipientOutcome::Refused) > 0 ? SendStop::Refused : SendStop::Connection;
    return result;
}

}  // namespace

// The journal's finished flag is true only when the result is not empty, no recipient is NotTried
// and the stop is not WrongSender. For example, 10 checked and 10 tried gives true, while 9 tried
// gives false.
SendResult RunSend(const TMailList& list, const QString& subject, const QString& body,
                   const SendSettings& settings, const SendDeliveries& deliveries, DeliveryUi& ui,
                   Journal* journal) {
    SendResult result = Run(list, subject, body, settings, deliveries, ui, journal);
    // Finished when nobody was left out.
    if (journal)
        journal->End(result.stop != SendStop::WrongSender && result.Total() > 0 &&
                     result.Count(RecipientOutcome::NotTried) == 0);
    return result;
}

}  // namespace rozsyl
