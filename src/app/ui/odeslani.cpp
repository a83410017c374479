// The send command, the command-line send, the version check command, and
// the services the main window gives the deliveries.

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>

#include "app/journal.h"
#include "app/recipientmodel.h"
#include "app/sendrun.h"
#include "app/ui/about.h"
#include "app/ui/application.h"
#include "app/ui/helpsystem.h"
#include "app/ui/hlavni.h"
#include "app/ui/recipientview.h"
#include "config/inifile.h"
#include "config/settingskeys.h"
#include "config/ui/nastaveni.h"
#include "i18n/format.h"
#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "i18n/ui/qttranslation.h"
#include "update/verze.h"

namespace rozsyl {

namespace {

// The first command-line parameter is compared with these two values. Either one makes
// WmAfterCreate load the list and the message from the following parameters and send at once, and
// "-runc" also closes the window afterwards.
const QString kRun = QStringLiteral("-run");
const QString kRunc = QStringLiteral("-runc");

}  // namespace

// Copies the three send methods from ProgramDeliveries and adds a version check. onFailure is
// moved into ProgramDeliveries, so only those three methods receive it.
TRozsylMainForm::Deliveries TRozsylMainForm::DefaultDeliveries(
    std::function<void(const QString&)> onFailure) {
    const SendDeliveries program = ProgramDeliveries(std::move(onFailure));
    Deliveries d;
    d.oknem = program.oknem;
    d.mapi = program.mapi;
    d.smtp = program.smtp;
    // automatic is true when SendBtnClick runs the check after a send and false when it comes from
    // Novverze1Click. The check's texts are looked up through the same ui that shows them.
    d.versionCheck = [](const QString& version, DeliveryUi& ui, bool automatic) {
        VersionCheckOptions options;
        options.automatic = automatic;
        TestujVerzi(
            version, ui, [&ui](const QString& key) { return ui.LangString(key); }, options);
    };
    return d;
}

// Runs one send from start to end: it locks the window, reads the settings, asks for confirmation,
// hands the list, subject, body and attachments to RunSendCommand, and then shows the outcomes and
// may check for a new version. A click while sending_ is set only asks the running send to stop.
void TRozsylMainForm::SendBtnClick() {
    // While a send runs, the button stops it.
    if (sending_) {
        RequestStop();
        return;
    }
    Abluj(false);
    const QString saved = StatusText();
    const QString sendCaption = sendBtn_->text();
    SetStatusText(LangString(QStringLiteral("Sending")));
    sending_ = true;
    stopRequested_ = false;
    sendBtn_->setText(LangString(QStringLiteral("StopBtn")));
    sendBtn_->setEnabled(true);
    // Unlock and restore the status bar in every outcome.
    struct Restore {
        TRozsylMainForm* w;
        QString text;
        QString caption;
        ~Restore() {
            w->sending_ = false;
            w->stopRequested_ = false;
            w->sendBtn_->setText(caption);
            w->progress_->hide();
            w->SetStatusText(text);
            w->Abluj(true);
        }
    } restore{this, saved, sendCaption};

    Co_Nastaveni();
    TIniFile ini;
    const SendSettings settings = SendSettings::Read(ini);
    // A send from the button asks first; one from the command line does not,
    // nor one that has nobody to go to.
    if (!commandLineSend_ && settings.method != SendMethod::None && CheckedCount(*model_) > 0) {
        // Nothing is sent yet while the question is open.
        SetStatusText(saved);
        sendBtn_->setText(sendCaption);
        // If the user declines, this return still runs Restore, and nothing has been sent.
        if (!ConfirmSend(ini, settings)) return;
        SetStatusText(LangString(QStringLiteral("Sending")));
        sendBtn_->setText(LangString(QStringLiteral("StopBtn")));
    }
    SendCommandInput input;
    input.list = model_;
    // A list that has never been saved passes an empty path instead of a path resolved against the
    // working directory.
    input.listPath =
        CurrentFileName.isEmpty() ? QString() : QFileInfo(CurrentFileName).absoluteFilePath();
    input.subject = subject_->text();
    input.body = BodyText();
    input.attachments = CmdLineAttachmentFiles();
    const SendCommandResult result = RunSendCommand(
        input, settings, SendDeliveries{deliveries_.oknem, deliveries_.mapi, deliveries_.smtp},
        *this);
    // A cancelled command keeps lastSend_ from the previous run. Any other end stores the result,
    // even when the command did not reach Ran, so Zaskrtnoutneodeslane1Click sees that result
    // later.
    if (result.end == SendCommandEnd::Cancelled) return;
    lastSend_ = result.send;
    if (result.end != SendCommandEnd::Ran) return;
    // The list shows each recipient's outcome, and the status bar how the
    // run ended, once a method has run.
    if (settings.method != SendMethod::None && lastSend_.stop != SendStop::Input &&
        lastSend_.Total() > 0) {
        model_->SetOutcomes(lastSend_);
        // Replacing restore.text makes the destructor write this summary to the status bar in
        // place of the text from before the send.
        restore.text = EndOfRunText(lastSend_);
    }
    switch (lastSend_.stop) {
        case SendStop::None:
            break;
        case SendStop::Input:
            // An Input stop with an empty list is reported as having no recipients. With rows
            // present, the input counts as refused.
            ReportInput(model_->Count() == 0 ? InputProblem::NoRecipients : InputProblem::Refused);
            break;
        case SendStop::Connection:
        case SendStop::Refused:
            // Connection and Refused stops mark the send as failed, but they still go on to the
            // version check and the settings write below.
            sendFailed_ = true;
            break;
        case SendStop::Stopped:
            break;
        case SendStop::WrongSender:
            // Through the close sequence, so a modified list is still offered
            // for saving; the program ends once this command has returned.
            sendFailed_ = true;
            // close() is called while restore is still alive, so the destructor resets the window
            // after the close has been requested.
            close();
            return;
    }
    const QString first = params_.value(0);
    // The automatic check needs kAutover to be on. A send started by -run or -runc skips it.
    if (ini.ReadBool(keys::kAutover) && first != kRun && first != kRunc &&
        deliveries_.versionCheck) {
        SetStatusText(LangString(QStringLiteral("SearchingNewVer")));
        deliveries_.versionCheck(ProgramFullVersion, *this, true);
    }
    // Reached only when the command ran and did not stop on WrongSender.
    ini.UpdateFile();
}

// Returns true without asking when kPotvrzeni is off or no method is chosen. Otherwise the
// question shows the number of checked recipients and the method, and the answer is whether the
// user chose Yes. For SMTP the method reads "SMTP" alone, or "SMTP, " followed by the trimmed
// server name when one is set.
bool TRozsylMainForm::ConfirmSend(TIniFile& ini, const SendSettings& settings) {
    if (!ini.ReadBool(keys::kPotvrzeni)) return true;
    QString how;
    switch (settings.method) {
        case SendMethod::None:
            return true;
        case SendMethod::Oknem:
            how = LangString(QStringLiteral("ConfirmMethodOknem"));
            break;
        case SendMethod::Mapi:
            how = LangString(QStringLiteral("ConfirmMethodMapi"));
            break;
        case SendMethod::Smtp: {
            how = QStringLiteral("SMTP");
            const QString server = settings.smtp.server.trimmed();
            if (!server.isEmpty()) how += QStringLiteral(", ") + server;
            break;
        }
    }
    const QString text = FormatText(LangString(QStringLiteral("ConfirmSend")),
                                    {QString::number(CheckedCount(*model_)), how});
    bool dontAsk = false;
    const bool yes = ui_->QuestionWithCheck(
        BoxIcon::Question, QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("ConfirmTitle")),
        text, LangString(QStringLiteral("ConfirmDontAsk")), dontAsk);
    // Only a Yes is taken as leave to send without asking from now on.
    if (yes && dontAsk) {
        // Once kPotvrzeni is false, the first test in ConfirmSend returns true on every later
        // send.
        ini.WriteBool(keys::kPotvrzeni, false);
        ini.UpdateFile();
    }
    return yes;
}

void TRozsylMainForm::JournalFailed(const QString& text) { VarovaniBox(text); }

// Returns false to cancel the send. No returns true and leaves skip and resume as they were
// passed, so the send starts afresh. Yes sets resume and fills skip with the addresses the journal
// records as sent.
bool TRozsylMainForm::DecideResume(const JournalState& state, QSet<QString>& skip, bool& resume) {
    // Checked recipients of the list as it is now, recorded or in doubt.
    int left = 0;
    const QStringList unknown = RecipientsInDoubt(*model_, state, &left);
    const QString when = state.last.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    const QString text = FormatText(LangString(QStringLiteral("ResumeQuestion")),
                                    {QString::number(state.sent.size()),
                                     QString::number(state.total), when, QString::number(left)});
    switch (ui_->QuestionOrCancel(
        BoxIcon::Question, QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("ResumeTitle")),
        text, LangString(QStringLiteral("InputBtnCancel")))) {
        case BoxAnswer::Cancel:
            return false;
        case BoxAnswer::No:
            return true;
        case BoxAnswer::Yes:
            break;
    }
    skip = state.sent;
    resume = true;
    if (!unknown.isEmpty()) {
        // The server may have these: sending again is the user's choice.
        constexpr int kShown = 10;
        // With 13 addresses in doubt, the first ten are named and ", …" is appended, while the
        // count shown stays 13.
        QString names = unknown.mid(0, kShown).join(QStringLiteral(", "));
        if (unknown.size() > kShown) names += QStringLiteral(", …");
        const QString question = FormatText(LangString(QStringLiteral("ResumeUnknown")),
                                            {QString::number(unknown.size()), names});
        // A No here adds every address in doubt to skip, so none of them is sent again. A Yes
        // leaves them to be sent.
        if (!OtazkaBox(BoxIcon::Question, QStringLiteral("ResumeTitle"), question))
            for (const QString& address : unknown) skip.insert(address);
    }
    return true;
}

// Pending events are handled before anything else. Parameter 1 is the mailing file, parameter 2
// the message file, and parameters from 3 on are attachments.
void TRozsylMainForm::WmAfterCreate() {
    ui_->ProcessEvents();
    const QString first = params_.value(0);
    if (first != kRun && first != kRunc) return;
    // The close comes whatever happens on the way, so a run that closes
    // always ends.
    struct CloseAfterwards {
        TRozsylMainForm* w;
        bool close;
        ~CloseAfterwards() {
            if (close) w->close();
        }
    } closeAfterwards{this, first == kRunc};
    Nacti(params_.value(1));
    NastavTextASubject(params_.value(2));
    CmdLineAttachmentsSet = !params_.value(3).isEmpty();
    // commandLineSend_ stays true only while SendBtnClick runs, which skips its confirmation. The
    // previous value comes back when this method returns.
    const QScopedValueRollback<bool> fromCommandLine(commandLineSend_, true);
    SendBtnClick();
}

QStringList TRozsylMainForm::CmdLineAttachmentFiles() const {
    // Example: with "-run list.txt msg.txt a.pdf b.pdf" the attachments are a.pdf and b.pdf. When
    // the fourth parameter is empty, there are none.
    return CmdLineAttachmentsSet ? params_.mid(3) : QStringList();
}

// The guard unlocks the window however the manual check returns.
void TRozsylMainForm::Novverze1Click() {
    Abluj(false);
    struct Unlock {
        TRozsylMainForm* w;
        ~Unlock() { w->Abluj(true); }
    } unlock{this};
    if (deliveries_.versionCheck) deliveries_.versionCheck(ProgramFullVersion, *this, false);
}

void TRozsylMainForm::Popojed(int index) {
    const QModelIndex idx = model_->index(index);
    // Makes row index the current row and the only selected one.
    view_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    // Scrolling lays the view out; a hidden window (an unattended run) has
    // nothing to show.
    if (view_->isVisible()) view_->scrollTo(idx);
}

bool TRozsylMainForm::StopRequested() const { return stopRequested_; }

void TRozsylMainForm::RequestStop() {
    // Only the first request made while a send runs counts. Disabling the button keeps a second
    // click from arriving here.
    if (!sending_ || stopRequested_) return;
    stopRequested_ = true;
    sendBtn_->setEnabled(false);
    SetStatusText(LangString(QStringLiteral("Stopping")));
}

// std::max(total, 1) keeps the maximum above zero for an empty run. A call with done == 0, or one
// made before the clock has started, only starts the clocks.
void TRozsylMainForm::Progress(int done, int total) {
    progress_->setMaximum(std::max(total, 1));
    progress_->setValue(done);
    progress_->show();
    if (done == 0 || !runClock_.isValid()) {
        runClock_.start();
        rateClock_.start();
        return;
    }
    // The rate and the time left, from the second on and at most four times
    // a second: a long list reports progress after every message.
    constexpr qint64 kShowEveryMs = 250;
    const qint64 elapsed = runClock_.elapsed();
    if (!sending_ || stopRequested_ || elapsed < 1000 || rateClock_.elapsed() < kShowEveryMs)
        return;
    rateClock_.start();
    // Example: 50 messages done after 20000 ms gives a rate of 2.5 per second. With a total of
    // 500, the 450 left take 180 s, shown as "3:00". The rate is shown with one decimal because it
    // is below 10.
    const double rate = done * 1000.0 / static_cast<double>(elapsed);
    const qint64 left = static_cast<qint64>((total - done) / rate);
    const QString time = left >= 3600 ? QStringLiteral("%1:%2:%3")
                                            .arg(left / 3600)
                                            .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                            .arg(left % 60, 2, 10, QLatin1Char('0'))
                                      : QStringLiteral("%1:%2").arg(left / 60).arg(
                                            left % 60, 2, 10, QLatin1Char('0'));
    SetStatusText(FormatText(LangString(QStringLiteral("SendingRate")),
                             {QLocale().toString(rate, 'f', rate < 10 ? 1 : 0), time}));
}

// These wrappers forward the dialog services to ui_ unchanged.
void TRozsylMainForm::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    ui_->MessageBox(icon, caption, text);
}

bool TRozsylMainForm::Question(BoxIcon icon, const QString& caption, const QString& text) {
    return ui_->Question(icon, caption, text);
}

QString TRozsylMainForm::OpenFileName(const QString& filter, const QString& defaultSuffix,
                                      const QString& folder) {
    return ui_->OpenFileName(filter, defaultSuffix, folder);
}

QStringList TRozsylMainForm::OpenFileNames(const QString& filter, const QString& folder) {
    return ui_->OpenFileNames(filter, folder);
}

QString TRozsylMainForm::SaveFileName(const QString& filter, const QString& defaultSuffix,
                                      const QString& folder) {
    return ui_->SaveFileName(filter, defaultSuffix, folder);
}

void TRozsylMainForm::ProcessEvents() {
    // Deliveries ask after every recipient; a repaint every few
    // milliseconds keeps the window live without costing each message a
    // pass through the event loop.
    constexpr qint64 kRepaintMs = 15;
    // Example: calls made 5 ms and 12 ms after the last pass return at once. A call at 16 ms
    // processes events and restarts the clock. While the clock is not valid, every call processes
    // events.
    if (repaintClock_.isValid() && repaintClock_.elapsed() < kRepaintMs) return;
    ui_->ProcessEvents();
    repaintClock_.start();
}

void TRozsylMainForm::Oaplikaci1Click() {
    TAboutForm dialog(this);
    dialog.exec();
}

void TRozsylMainForm::Nastaven1Click() {
    // The settings dialog gets three callbacks: a changed signature goes to Podpis, errors go to
    // RozsylApplication::ReportError, and help topics go to the help system.
    TNastavForm::Init(
        this, preklad_.get(), *ui_, [this](const QString& sig) { Podpis(sig); },
        [](std::exception_ptr e) { RozsylApplication::ReportError(e); },
        [](const QString& topic) { THelpSystem::Instance().ShowHelp(topic); });
}
void TRozsylMainForm::Peklad1Click() {
    // The Qt translation is switched only when LoadLanguageFile reports success. RefreshCaption is
    // handed to it as its callback.
    if (preklad_ && LoadLanguageFile(*preklad_, *ui_, this, [this] { RefreshCaption(); }))
        UseQtTranslationFor(*preklad_);
}

}  // namespace rozsyl
