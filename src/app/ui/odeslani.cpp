// The send command, the command-line send, the version check command, and
// the services the main window gives the deliveries.
#include <signal.h>

#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextStream>
#include <csignal>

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
#include "delivery/mapi.h"
#include "delivery/oknem.h"
#include "delivery/smtp.h"
#include "i18n/format.h"
#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "i18n/ui/qttranslation.h"
#include "update/verze.h"

namespace rozsyl {

namespace {

const QString kRun = QStringLiteral("-run");
const QString kRunc = QStringLiteral("-runc");

}  // namespace

TRozsylMainForm::Deliveries TRozsylMainForm::DefaultDeliveries(
    std::function<void(const QString&)> onFailure) {
    Deliveries d;
    d.oknem = [](const TMailList& list, const QString& body, const QString& subject, bool footer,
                 DeliveryUi& ui) { return Send_Oknem(list, body, subject, footer, ui); };
    d.smtp = [onFailure](const TMailList& list, const QString& body, const QString& subject,
                         bool footer, DeliveryUi& ui) {
        SmtpSendEnv env;
        env.OnFailure = onFailure;
        return Send_SMTP(list, body, subject, footer, ui, env);
    };
    d.mapi = [onFailure](const TMailList& list, const QString& body, const QString& subject,
                         bool footer, DeliveryUi& ui) {
        MapiSendEnv env;
        env.OnFailure = onFailure;
        return Send_MAPI(list, body, subject, footer, ui, env);
    };
    d.versionCheck = [](const QString& version, DeliveryUi& ui, bool automatic) {
        VersionCheckOptions options;
        options.automatic = automatic;
        TestujVerzi(
            version, ui, [&ui](const QString& key) { return ui.LangString(key); }, options);
    };
    return d;
}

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
    if (dryRun_ && !WritesMessages(settings.method)) {
        ChybaBox(LangString(QStringLiteral("PreviewWindowMethod")));
        ReportInput(InputProblem::NoMessages);
        lastSend_ = NothingTried(*model_, SendStop::Input);
        return;
    }
    // A send from the button asks first; one from the command line does not,
    // nor one that has nobody to go to.
    if (!commandLineSend_ && !unattended_ && !dryRun_ && settings.method != SendMethod::None &&
        CheckedCount(*model_) > 0 && !ConfirmSend(ini, settings.method))
        return;
    // Addresses that cannot work are found before anything goes out.
    if (settings.method != SendMethod::None && !PreflightCheck()) {
        lastSend_ = NothingTried(*model_, SendStop::Input);
        return;
    }
    const QString body = BodyText();
    const SendDeliveries deliveries =
        dryRun_ ? DryRunDeliveries(dryRun_)
                : SendDeliveries{deliveries_.oknem, deliveries_.mapi, deliveries_.smtp};

    // The journal of this mailing: the list file and the message with its
    // command-line attachments.
    const QString listPath =
        CurrentFileName.isEmpty() ? QString() : QFileInfo(CurrentFileName).absoluteFilePath();
    const QByteArray hash = MailingHash(subject_->text(), body, CmdLineAttachmentFiles());
    const JournalStore store(JournalStore::DefaultFolder());
    store.RemoveOld();
    const JournalState state = store.Read(listPath, hash);
    QSet<QString> skip;
    bool resume = false;
    if (!dryRun_ && state.Unfinished() && !DecideResume(state, skip, resume)) return;
    Journal journal(store, listPath, hash, [this](const QString& file, const QString& reason) {
        const QString text = FormatText(LangString(QStringLiteral("JournalError")), {file, reason});
        if (notice_)
            notice_(QStringLiteral("Rozsyl: ") + BoxLines(text).replace(u'\n', u' '));
        else
            VarovaniBox(text);
    });
    const SkipRecorded list(*model_, skip);
    // Nobody checked: nothing to record.
    const bool journaled = !dryRun_ && CheckedCount(*model_) > 0;
    if (journaled) journal.Begin(resume ? state.total : CheckedCount(*model_), resume);
    if (resume && CheckedCount(list) == 0) {
        // Everybody has it: the mailing is done.
        journal.End(true);
        lastSend_ = NothingTried(list, SendStop::None);
        return;
    }
    lastSend_ = RunSend(list, subject_->text(), body, settings, deliveries, *this,
                        journaled ? &journal : nullptr);
    // The list shows each recipient's outcome, and the status bar how the
    // run ended, once a method has run.
    if (settings.method != SendMethod::None && lastSend_.stop != SendStop::Input &&
        lastSend_.Total() > 0) {
        model_->SetOutcomes(lastSend_);
        restore.text = EndOfRunText(lastSend_);
    }
    switch (lastSend_.stop) {
        case SendStop::None:
            break;
        case SendStop::Input:
            ReportInput(model_->Count() == 0 ? InputProblem::NoRecipients : InputProblem::Refused);
            break;
        case SendStop::Connection:
        case SendStop::Refused:
            sendFailed_ = true;
            break;
        case SendStop::Stopped:
            break;
        case SendStop::WrongSender:
            // Through the close sequence, so a modified list is still offered
            // for saving; the program ends once this command has returned.
            sendFailed_ = true;
            close();
            return;
    }
    const QString first = params_.value(0);
    if (ini.ReadBool(keys::kAutover) && first != kRun && first != kRunc &&
        deliveries_.versionCheck) {
        SetStatusText(LangString(QStringLiteral("SearchingNewVer")));
        deliveries_.versionCheck(ProgramFullVersion, *this, true);
    }
    ini.UpdateFile();
}

bool TRozsylMainForm::ConfirmSend(TIniFile& ini, SendMethod method) {
    if (!ini.ReadBool(keys::kPotvrzeni)) return true;
    QString how;
    switch (method) {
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
            const QString server = ini.ReadString(keys::kServer).trimmed();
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
        ini.WriteBool(keys::kPotvrzeni, false);
        ini.UpdateFile();
    }
    return yes;
}

bool TRozsylMainForm::DecideResume(const JournalState& state, QSet<QString>& skip, bool& resume) {
    // Checked recipients of the list as it is now, recorded or in doubt.
    int left = 0;
    QStringList unknown;
    for (int i = 0; i < model_->Count(); ++i) {
        if (!model_->Checked(i)) continue;
        const QString address = JournalAddress(model_->Address(i));
        if (state.sent.contains(address)) continue;
        ++left;
        if (state.unknown.contains(address) && !unknown.contains(address)) unknown << address;
    }
    const QString when = state.last.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    switch (resume_) {
        case Resume::SendToAll:
            if (notice_)
                notice_(QStringLiteral("Rozsyl: warning: the journal %1 records %2 of %3 "
                                       "recipients as sent (%4); sending to every checked "
                                       "recipient again (--resume sends only to the rest)")
                            .arg(state.file)
                            .arg(state.sent.size())
                            .arg(state.total)
                            .arg(when));
            return true;
        case Resume::SkipRecorded:
            for (const QString& address : unknown)
                if (notice_)
                    notice_(QStringLiteral("Rozsyl: skipped unknown %1: the connection failed "
                                           "before the server confirmed the message (%2)")
                                .arg(address, state.file));
            skip = state.sent;
            for (const QString& address : unknown) skip.insert(address);
            resume = true;
            return true;
        case Resume::Ask:
            break;
    }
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
        QString names = unknown.mid(0, kShown).join(QStringLiteral(", "));
        if (unknown.size() > kShown) names += QStringLiteral(", …");
        const QString question = FormatText(LangString(QStringLiteral("ResumeUnknown")),
                                            {QString::number(unknown.size()), names});
        if (!OtazkaBox(BoxIcon::Question, QStringLiteral("ResumeTitle"), question))
            for (const QString& address : unknown) skip.insert(address);
    }
    return true;
}

void TRozsylMainForm::WmAfterCreate() {
    ui_->ProcessEvents();
    const QString first = params_.value(0);
    if (first != kRun && first != kRunc) return;
    // The close comes whatever happens on the way, so an unattended run
    // always ends.
    struct CloseAfterwards {
        TRozsylMainForm* w;
        bool close;
        ~CloseAfterwards() {
            if (close) w->close();
        }
    } closeAfterwards{this, first == kRunc || unattended_};
    Nacti(params_.value(1));
    NastavTextASubject(params_.value(2));
    CmdLineAttachmentsSet = !params_.value(3).isEmpty();
    const QScopedValueRollback<bool> fromCommandLine(commandLineSend_, true);
    if (unattended_) {
        // Nobody is there to notice the built-in texts going out, or a
        // mailing without its attachment: an input that cannot be read
        // stops the run before anything is sent.
        for (const QString& file : CmdLineAttachmentFiles()) {
            const QFileInfo info(file);
            if (!info.exists()) {
                ChybaBox(FormatText(LangString(QStringLiteral("FileNotFound")), {file}));
                ReportInput(InputProblem::MissingFile);
            } else if (!info.isFile() || !info.isReadable()) {
                ChybaBox(FormatText(LangString(QStringLiteral("LoadingError")), {file}));
                ReportInput(InputProblem::Unreadable);
            }
        }
        if (inputProblem_ == InputProblem::MissingFile ||
            inputProblem_ == InputProblem::Unreadable) {
            lastSend_ = NothingTried(*model_, SendStop::Input);
            return;
        }
    }
    SendBtnClick();
}

QStringList TRozsylMainForm::CmdLineAttachmentFiles() const {
    return CmdLineAttachmentsSet ? params_.mid(3) : QStringList();
}

void TRozsylMainForm::Novverze1Click() {
    Abluj(false);
    struct Unlock {
        TRozsylMainForm* w;
        ~Unlock() { w->Abluj(true); }
    } unlock{this};
    if (deliveries_.versionCheck) deliveries_.versionCheck(ProgramFullVersion, *this, false);
}

void TRozsylMainForm::Notice(const QString& text) {
    if (!unattended_) return;
    QTextStream err(stderr);
    err << QStringLiteral("Rozsyl: ") << PrintableText(text) << Qt::endl;
}

void TRozsylMainForm::Popojed(int index) {
    const QModelIndex idx = model_->index(index);
    view_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    // Scrolling lays the view out; a hidden window (an unattended run) has
    // nothing to show.
    if (view_->isVisible()) view_->scrollTo(idx);
}

namespace {

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

}  // namespace

void TRozsylMainForm::StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks for the stop; the second one acts as usual.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool TRozsylMainForm::StopRequested() const { return stopRequested_ || stopSignal != 0; }

void TRozsylMainForm::RequestStop() {
    if (!sending_ || stopRequested_) return;
    stopRequested_ = true;
    sendBtn_->setEnabled(false);
    SetStatusText(LangString(QStringLiteral("Stopping")));
}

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
    if (repaintClock_.isValid() && repaintClock_.elapsed() < kRepaintMs) return;
    ui_->ProcessEvents();
    repaintClock_.start();
}

void TRozsylMainForm::Oaplikaci1Click() {
    TAboutForm dialog(this);
    dialog.exec();
}

void TRozsylMainForm::Nastaven1Click() {
    TNastavForm::Init(
        this, preklad_.get(), *ui_, [this](const QString& sig) { Podpis(sig); },
        [](std::exception_ptr e) { RozsylApplication::ReportError(e); },
        [](const QString& topic) { THelpSystem::Instance().ShowHelp(topic); });
}
void TRozsylMainForm::Peklad1Click() {
    if (preklad_ && LoadLanguageFile(*preklad_, *ui_, this, [this] { RefreshCaption(); }))
        UseQtTranslationFor(*preklad_);
}

}  // namespace rozsyl
