// The send command, the command-line send, the version check command, and
// the services the main window gives the deliveries.
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "app/recipientmodel.h"
#include "app/ui/about.h"
#include "app/ui/application.h"
#include "app/ui/helpsystem.h"
#include "app/ui/hlavni.h"
#include "app/ui/recipientview.h"
#include "config/inifile.h"
#include "config/ui/nastaveni.h"
#include "delivery/mapi.h"
#include "delivery/oknem.h"
#include "delivery/smtp.h"
#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "i18n/ui/qttranslation.h"
#include "update/verze.h"

namespace rozsyl {

namespace {

const QString kRun = QStringLiteral("-run");
const QString kRunc = QStringLiteral("-runc");

// A false result counts as an error of the method; the text stays inside.
class EMethodFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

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
    lastProgress_ = {0, 0};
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
    bool wrongSender = false;
    const QString config = QStringLiteral("Config");
    if (model_->Count() == 0) {
        VarovaniBox(LangString(QStringLiteral("NoRecipients")));
        ReportInput(InputProblem::NoRecipients);
    } else {
        const bool identifikace = ini.ReadBool(config, QStringLiteral("identifikace"), true);
        // Lines joined with CR LF, as a delivery expects them.
        QString body = body_->toPlainText();
        body.replace(u'\n', QStringLiteral("\r\n"));
        const QString subject = subject_->text();
        auto run = [&](const Delivery& delivery, const char* failure, const char* errorKey) {
            try {
                if (!delivery || !delivery(*model_, body, subject, identifikace, *this))
                    throw EMethodFailed(failure);
            } catch (const EWrongSender&) {
                // The delivery has shown its own box; the program ends.
                sendFailed_ = true;
                wrongSender = true;
            } catch (...) {
                ChybaBox(LangString(QString::fromLatin1(errorKey)));
                sendFailed_ = true;
            }
        };
        if (ini.ReadBool(config, QStringLiteral("oknem"), true)) {
            if (body.contains(u'"')) {
                ChybaBox(LangString(QStringLiteral("MailToCharError")));
                ReportInput(InputProblem::Refused);
            } else {
                run(deliveries_.oknem, "mailto chyba", "MailToSendError");
            }
        } else if (ini.ReadBool(config, QStringLiteral("mapi"), false)) {
            run(deliveries_.mapi, "MAPI chyba", "MapiSendError");
        } else if (ini.ReadBool(config, QStringLiteral("smtp"), false)) {
            run(deliveries_.smtp, "SMTP chyba", "SMTPSendError");
        }
    }
    if (wrongSender) {
        // Through the close sequence, so a modified list is still offered
        // for saving; the program ends once this command has returned.
        close();
        return;
    }
    const QString first = params_.value(0);
    if (ini.ReadBool(config, QStringLiteral("autover"), true) && first != kRun && first != kRunc &&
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
    } closeAfterwards{this, first == kRunc || closeAfterRun_};
    Nacti(params_.value(1));
    NastavTextASubject(params_.value(2));
    CmdLineAttachmentsSet = !params_.value(3).isEmpty();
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
    lastProgress_ = {done, total};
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
