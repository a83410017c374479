// The send command, the command-line send, the version check command, and
// the services the main window gives the deliveries.
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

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
        TestujVerzi(version, ui, options);
    };
    return d;
}

void TRozsylMainForm::SendBtnClick() {
    Abluj(false);
    const QString saved = StatusText();
    SetStatusText(LangString(QStringLiteral("Sending")));
    // Unlock and restore the status bar in every outcome.
    struct Restore {
        TRozsylMainForm* w;
        QString text;
        ~Restore() {
            w->progress_->hide();
            w->SetStatusText(text);
            w->Abluj(true);
        }
    } restore{this, saved};

    Co_Nastaveni();
    TIniFile ini;
    const SendSettings settings = SendSettings::Read(ini);
    if (dryRun_ && !WritesMessages(settings.method)) {
        ChybaBox(LangString(QStringLiteral("PreviewWindowMethod")));
        ReportInput(InputProblem::NoMessages);
        lastSend_ = NothingTried(*model_, SendStop::Input);
        return;
    }
    // Addresses that cannot work are found before anything goes out.
    if (settings.method != SendMethod::None && !PreflightCheck()) {
        lastSend_ = NothingTried(*model_, SendStop::Input);
        return;
    }
    const SendDeliveries deliveries =
        dryRun_ ? DryRunDeliveries(dryRun_)
                : SendDeliveries{deliveries_.oknem, deliveries_.mapi, deliveries_.smtp};
    lastSend_ = RunSend(*model_, subject_->text(), BodyText(), settings, deliveries, *this);
    switch (lastSend_.stop) {
        case SendStop::None:
            break;
        case SendStop::Input:
            ReportInput(model_->Count() == 0 ? InputProblem::NoRecipients : InputProblem::Refused);
            break;
        case SendStop::Connection:
        case SendStop::Refused:
        case SendStop::Stopped:
            sendFailed_ = true;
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

void TRozsylMainForm::Popojed(int index) {
    const QModelIndex idx = model_->index(index);
    view_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    // Scrolling lays the view out; a hidden window (an unattended run) has
    // nothing to show.
    if (view_->isVisible()) view_->scrollTo(idx);
}

void TRozsylMainForm::Progress(int done, int total) {
    progress_->setMaximum(std::max(total, 1));
    progress_->setValue(done);
    progress_->show();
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
