// The main window: the recipient list, the subject and body of the message,
// the Send button, the menus, and the file commands on mailing files.
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>

#include <functional>

#include "app/dryrun.h"
#include "app/mailingfile.h"
#include "app/preflight.h"
#include "app/sendcommand.h"
#include "app/sendrun.h"
#include "delivery/deliveryui.h"
#include "platform/mainui.h"
#include "platform/programversion.h"
#include "platform/textcodec.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace rozsyl {

struct JournalState;
class RecipientModel;
class RecipientView;
class TNahledForm;
class TPreklad;
class WindowBoxes;

class TRozsylMainForm : public QMainWindow, public SendCommandUi {
    Q_OBJECT
public:
    // One delivery method: the recipient list, the body (lines joined with
    // CR LF), the subject, the footer switch, and the window's services.
    using Delivery = SendDelivery;
    struct Deliveries {
        Delivery oknem;
        Delivery mapi;
        Delivery smtp;
        // `automatic`: the check after a send, not the menu's.
        std::function<void(const QString& fullVersion, DeliveryUi&, bool automatic)> versionCheck;
    };
    // The program's own deliveries and version check; `onFailure`, when
    // set, is told why an SMTP send failed (unattended runs print it).
    static Deliveries DefaultDeliveries(std::function<void(const QString&)> onFailure = {});

    struct Options {
        // Command-line parameters, without the program name.
        QStringList params;
        // The four-number version; the build's own when empty.
        QString fileVersion;
        // Where boxes and file dialogs go; real ones over the window when null.
        MainUi* ui = nullptr;
        // The deliveries; the program's own when left empty.
        std::optional<Deliveries> deliveries;
        // Ends the program once the window has closed and no long work runs.
        std::function<void()> quit;
    };

    explicit TRozsylMainForm(Options options, QWidget* parent = nullptr);
    ~TRozsylMainForm() override;

    // Text of `key` in section MainApp (declared with DeliveryUi below);
    // empty once the translation engine is gone.
    TPreklad* Preklad() const { return preklad_.get(); }

    void ChybaBox(const QString& text);
    void InfoBox(const QString& text);
    void VarovaniBox(const QString& text);
    // A Yes/No question with the caption "Rozsyl: " + LangString(titleKey).
    bool OtazkaBox(BoxIcon icon, const QString& titleKey, const QString& text);

    void Abluj(bool enabled);
    void Co_Nastaveni();
    void RefreshCaption();
    void Podpis(const QString& fileName);

    // Mailing files.
    void Nacti(const QString& fileName);
    void Uloz(const QString& fileName);
    void JeSouborZmenen();
    void NastavTextASubject(const QString& fileName);
    // The first local file of a drop, loaded once the drop event has
    // returned.
    void DropFiles(const QStringList& paths);

    // Menu handlers.
    void Nov1Click();
    void Nast1Click();
    void Uloit1Click();
    void Uloitjako1Click();
    void Konec1Click();
    void Pidatadresu1Click();
    void Odebratadresu1Click();
    void Odebratvchny1Click();
    void Setdit1Click();
    void Nastaven1Click();
    void Novverze1Click();
    void Peklad1Click();
    void Npovda1Click();
    void Obsah1Click();
    void Oaplikaci1Click();
    // Import of addresses from CSV and vCard files, export to CSV.
    void Importovatadresy1Click();
    // Checks exactly the recipients of the last send that were not accepted,
    // so that Send continues the mailing.
    void Zaskrtnoutneodeslane1Click();
    void Exportovat1Click();
    // The preview of the selected recipient's message (or the first checked
    // one's), in a dialog of its own; PreviewDialog() is the one open.
    void Nhledzprvy1Click();
    TNahledForm* PreviewDialog() const;
    void SendBtnClick();
    void MailList_ZClickCheck();
    // The command-line send, started once after the first activation.
    void WmAfterCreate();

    // Program-wide state.
    QString ProgramVersion;
    QString ProgramFullVersion;
    QString CurrentFileName;
    bool ListModified = false;
    bool CmdLineAttachmentsSet = false;

    RecipientModel* MailList() const { return model_; }
    QListView* MailList_Z() const;
    QLineEdit* SubjectEdit() const { return subject_; }
    QPlainTextEdit* BodyEdit() const { return body_; }
    QPushButton* SendButton() const { return sendBtn_; }
    QString StatusText() const;
    void SetStatusText(const QString& text);
    // A passing notice over the status bar's text; StatusMessage() is the
    // one showing, empty when none.
    void ShowStatusMessage(const QString& text);
    QString StatusMessage() const;
    QString ApplicationTitle() const { return applicationTitle_; }
    const QStringList& Params() const { return params_; }
    bool FirstActivationDone() const { return activationRan_; }
    bool Locked() const { return locked_; }
    // The top menus (File, Addresses, Tools, Help), in order.
    QList<QMenu*> TopMenus() const;

    // DeliveryUi: boxes and dialogs go to the window's MainUi.
    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override;
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override;
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QStringList OpenFileNames(const QString& filter, const QString& folder) override;
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    void ProcessEvents() override;
    QString LangString(const QString& key) const override;
    void Popojed(int index) override;
    void Progress(int done, int total) override;
    QString ProgramVersionText() const override { return ProgramVersion; }
    bool CmdLineAttachments() const override { return CmdLineAttachmentsSet; }
    QStringList CmdLineAttachmentFiles() const override;
    void AddressRefused(const QString&) override { ReportInput(InputProblem::Refused); }
    bool StopRequested() const override;

    // Asks a running send to stop once the message under way is done (the
    // Send button, which reads "Zastavit" meanwhile, and Esc); nothing
    // without a send.
    void RequestStop();
    bool Sending() const { return sending_; }

    // What went wrong with the input of a send: the first problem counts.
    using InputProblem = SendInputProblem;
    InputProblem FirstInputProblem() const { return inputProblem_; }
    // SendCommandUi.
    void ReportInput(InputProblem problem) override {
        if (inputProblem_ == InputProblem::None) inputProblem_ = problem;
    }
    // The window asks whether to uncheck them first.
    bool AddressProblems(const QList<AddressProblem>& problems) override;
    // Asks what to do with an unfinished run in the journal.
    bool DecideResume(const JournalState& state, QSet<QString>& skip, bool& resume) override;
    // A warning box.
    void JournalFailed(const QString& text) override;
    // A delivery method failed (its error box was shown).
    bool SendFailed() const { return sendFailed_; }

    // Every checked recipient's outcome in the last send, and what stopped it.
    const SendResult& LastSend() const { return lastSend_; }
    // True once a close has run while long work went on; the program ends
    // when that work returns.
    bool ClosedDuringWork() const { return closed_ && locked_; }

signals:
    // Posted to itself after the first activation when the command line has
    // three or more parameters; the command-line send starts here.
    void AfterCreate();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Asks before a send from the Send button, unless the user said not to:
    // how many checked recipients, by which method (and SMTP server). False
    // when the user answered No. Yes with "Příště se neptat" checked writes
    // `potvrzeni=0`.
    bool ConfirmSend(TIniFile& ini, const SendSettings& settings);
    void BuildControls();
    void BuildMenus();
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    // The close sequence's settings writes; reports a failure, never throws.
    void RecordAtClose();
    void FormClose();
    void LayoutControls();
    // Captions of the import and export commands in the current language.
    void ImportMenuCaptions();
    // The colours and tool tips of a send's outcomes in the list, and the
    // captions of the commands on them.
    void SetupOutcomeMarks();
    void OutcomeCaptions();
    // The status bar's text once a send has ended: how many were sent, and
    // how many refused, not tried or unknown.
    QString EndOfRunText(const SendResult& result) const;
    void PreviewMenuCaption();
    // The body as a delivery takes it: the lines joined with CR LF.
    QString BodyText() const;
    void UpdateSendButton();
    int MeasureText(QStringView text) const;
    QString FileDialogFolder() const;
    void SetCaption(const QString& text);

    std::unique_ptr<WindowBoxes> boxes_;
    MainUi* ui_;
    Deliveries deliveries_;
    std::function<void()> quit_;
    QProgressBar* progress_ = nullptr;
    SendResult lastSend_;
    QElapsedTimer repaintClock_;
    // A send is running, and the user asked it to stop.
    bool sending_ = false;
    bool stopRequested_ = false;
    // Since the run's first progress report, and since the rate was last
    // shown.
    QElapsedTimer runClock_;
    QElapsedTimer rateClock_;
    QStringList params_;
    std::unique_ptr<TPreklad> preklad_;
    RecipientModel* model_ = nullptr;
    RecipientView* view_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QPushButton* sendBtn_ = nullptr;
    QLabel* status_ = nullptr;
    // A caption text that did not fit its values and has been reported.
    QString reportedCaptionFormat_;
    QList<QMenu*> topMenus_;
    QList<QActionGroup*> menuGroups_;
    QAction* obsah_ = nullptr;
    QString applicationTitle_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    mutable std::vector<int> advances_;
    InputProblem inputProblem_ = InputProblem::None;
    bool sendFailed_ = false;
    // The send under way was started from the command line (-run, -runc).
    bool commandLineSend_ = false;
    bool activated_ = false;
    bool activationRan_ = false;
    bool locked_ = false;
    bool closed_ = false;
};

}  // namespace rozsyl
