// The unattended send (--batch), without a window: loads the mailing file
// and the message file as the window's command-line send does, sends with
// the send command, and keeps what the exit status and the summary need.
// Every box is printed by the batch user interface and takes its default
// answer.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/batchui.h"
#include "app/mailingfile.h"
#include "app/sendcommand.h"

namespace rozsyl {

class TPreklad;

struct BatchOptions {
    // -run or -runc, the mailing file, the message file, the attachments.
    QStringList params;
    // Send only to the recipients the journal of an unfinished run does
    // not record as sent (and skip those in doubt); else send to all and
    // warn.
    bool resume = false;
    // Told the checked addresses that cannot work: true sends anyway.
    std::function<bool(const QList<AddressProblem>&)> addressProblems;
    // When set, the messages are written here instead of being sent.
    MessageOut dryRun;
    // The deliveries; the program's own when empty.
    std::optional<SendDeliveries> deliveries;
};

class BatchSend : public SendCommandUi, private TMailList {
public:
    BatchSend(BatchUi& boxes, BatchOptions options);
    ~BatchSend() override;

    // The whole run: the signature file's check, the two files, the
    // attachments, the send, and the settings the window records when it
    // closes.
    void Run();

    const SendResult& LastSend() const { return lastSend_; }
    SendInputProblem FirstInputProblem() const { return inputProblem_; }
    // A delivery method failed (its error box was printed).
    bool SendFailed() const { return sendFailed_; }
    // The mailing file's name of row `row`.
    QString NameOf(int row) const { return Name(row); }

    // SIGINT and SIGTERM stop the send once the message under way is sent;
    // a second one ends the program at once.
    static void StopOnSignals();

    // MainUi: the batch boxes.
    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override;
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override;
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    void ProcessEvents() override;
    // DeliveryUi.
    QString LangString(const QString& key) const override;
    void Popojed(int) override {}
    void Progress(int, int) override {}
    QString ProgramVersionText() const override;
    bool CmdLineAttachments() const override;
    QStringList CmdLineAttachmentFiles() const override;
    void AddressRefused(const QString&) override { ReportInput(SendInputProblem::Refused); }
    bool StopRequested() const override;
    void Notice(const QString& text) override;
    // SendCommandUi.
    void ReportInput(SendInputProblem problem) override {
        if (inputProblem_ == SendInputProblem::None) inputProblem_ = problem;
    }
    bool AddressProblems(const QList<AddressProblem>& problems) override;
    bool DecideResume(const JournalState& state, QSet<QString>& skip, bool& resume) override;
    void JournalFailed(const QString& text) override;

private:
    // TMailList: the loaded recipients.
    int Count() const override { return static_cast<int>(rows_.size()); }
    QString Address(int i) const override { return rows_[static_cast<size_t>(i)].address; }
    bool Checked(int i) const override { return rows_[static_cast<size_t>(i)].checked; }
    QString Name(int i) const override { return rows_[static_cast<size_t>(i)].name; }

    void CheckSignature();
    void LoadList(const QString& fileName);
    void LoadMessage(const QString& fileName);
    void CheckAttachments();
    void Send();
    void RecordAtClose();

    BatchUi& boxes_;
    BatchOptions options_;
    std::unique_ptr<TPreklad> preklad_;
    std::vector<Recipient> rows_;
    QString listFile_;
    QString subject_;
    QString body_;
    SendResult lastSend_;
    SendInputProblem inputProblem_ = SendInputProblem::None;
    bool sendFailed_ = false;
    QElapsedTimer repaintClock_;
};

}  // namespace rozsyl
