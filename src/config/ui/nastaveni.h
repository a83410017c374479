// The settings dialog: every setting of the settings file on four pages, and
// the right-click verb for text files.
//
// The dialog keeps nothing of its own: it loads its controls from the file
// when it is created and writes all of them back, in one pass, on OK. A key
// that cannot be written does not stop the others; what failed is reported
// and the dialog stays open. Storno and the window's close button write
// nothing and leave the verb alone.
#pragma once

#include <QDialog>
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace rozsyl {

class MainUi;
class TIniFile;
class TPreklad;

class TNastavForm : public QDialog {
    Q_OBJECT
public:
    using PodpisHandler = std::function<void(const QString& fileName)>;
    using ErrorReport = std::function<void(std::exception_ptr)>;
    using HelpHandler = std::function<void(const QString& topic)>;

    // Builds the controls, translates them when a language file is loaded and
    // loads them from the settings file. An error while loading stops the
    // loading there (the controls not reached keep their initial state) and
    // is kept in LoadError(); the dialog can still be shown.
    TNastavForm(QWidget* parent, TPreklad* preklad, MainUi& ui);
    ~TNastavForm() override;

    // The whole opening, as the main window needs it: creates the dialog,
    // hands a loading error to `report`, shows the dialog modally on the first
    // page, and frees it. On OK the new signature file goes to `podpis` as
    // soon as it is saved; when a step of the save fails, one report of
    // every failure goes to `report` and the dialog stays open. Nápověda
    // goes to `help` with the dialog's topic.
    static void Init(QWidget* parent, TPreklad* preklad, MainUi& ui, const PodpisHandler& podpis,
                     const ErrorReport& report, const HelpHandler& help = {});

    // Text of `key` in section Setup; empty without a translation engine.
    QString LangString(const QString& key) const;

    // Writes (true) or removes (false) the right-click verb for text files,
    // with the running executable. Throws EDesktopEntryError when it cannot be
    // written; a failed removal is silent.
    void IntegrujNaPrave(bool enable);

    // Called with the signature file when OK has saved it; without a handler
    // the caller reads NewSignature() after the dialog closed.
    void SetPodpis(PodpisHandler handler) { podpis_ = std::move(handler); }
    // Called with the report of a save that failed in some step (a
    // std::runtime_error naming every failure); the first failure itself is
    // kept in SaveError().
    void SetErrorReport(ErrorReport report) { report_ = std::move(report); }
    // Runs when Nápověda is pressed, with the dialog's help topic.
    void SetHelpHandler(HelpHandler handler) { help_ = std::move(handler); }

    std::exception_ptr LoadError() const { return loadError_; }
    std::exception_ptr SaveError() const { return saveError_; }
    // True once OK has written every key.
    bool Saved() const { return saved_; }
    // The signature file OK saved; nothing when OK was not pressed or its
    // step failed.
    const std::optional<QString>& NewSignature() const { return newSignature_; }
    // The running executable the verb starts; tests may replace it.
    void SetExecutablePath(const QString& path) { executable_ = path; }

    // Event handlers, named after their controls.
    void OKBtnClick();
    void StornoBtnClick();
    void HelpBtnClick();
    void TabSheet1Show();
    void SigPathBtnClick();
    void adresaChBClick();
    void OvereniChBClick();
    void SMTP_POP_RBClick();
    void SMTP_Auth_RBClick();
    void TlsCBChange(int index);
    void POPtlsCBChange(int index);
    // Key filters: true when the typed character is dropped.
    bool OknaEKeyPress(QChar key);
    bool POPportKeyPress(QChar key);
    void OknaEExit();

    // Pages and buttons.
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* StornoBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Obecné.
    QCheckBox* PosledniChB = nullptr;
    QCheckBox* identifikaceChB = nullptr;
    QCheckBox* praveChB = nullptr;
    QCheckBox* autoVerzeChB = nullptr;
    QRadioButton* mailtoRB = nullptr;
    QRadioButton* mapiRB = nullptr;
    QRadioButton* smtpRB = nullptr;
    QLabel* SigFileLbl = nullptr;
    QLineEdit* SigFile = nullptr;
    QPushButton* SigPathBtn = nullptr;

    // Otevření okna.
    QLabel* adresatLbl = nullptr;
    QRadioButton* skryta_mailtoRB = nullptr;
    QRadioButton* komu_mailtoRB = nullptr;
    QRadioButton* kopie_mailtoRB = nullptr;
    QLabel* Label1 = nullptr;
    QSpinBox* OknaUpDown = nullptr;
    QLineEdit* OknaE = nullptr;
    QCheckBox* adresaChB = nullptr;
    QLineEdit* adresaE = nullptr;

    // Rovnou do prog.
    QCheckBox* otev_oknoChB = nullptr;
    QCheckBox* prilohaChB = nullptr;
    QLabel* sendmailLbl = nullptr;
    QLineEdit* sendmailE = nullptr;
    QLabel* composeLbl = nullptr;
    QLineEdit* composeE = nullptr;
    QLabel* MapiTimeoutLbl = nullptr;
    QSpinBox* MapiTimeoutSipky = nullptr;
    QLineEdit* MapiTimeoutE = nullptr;
    QLabel* JeMapiLbl = nullptr;
    QLabel* MapiInfoLbl = nullptr;
    QLabel* Label8 = nullptr;
    QListWidget* MapiListBox = nullptr;

    // SMTP.
    QCheckBox* prilohaChB_smtp = nullptr;
    QLabel* PortLbl = nullptr;
    QSpinBox* PortSipky = nullptr;
    QLineEdit* PortE = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* PortRangeLbl = nullptr;
    QLabel* SenderLbl = nullptr;
    QLineEdit* senderE = nullptr;
    QLabel* ServerLbl = nullptr;
    QLineEdit* smtpE = nullptr;
    QLabel* TlsLbl = nullptr;
    QComboBox* TlsCB = nullptr;
    QCheckBox* OvereniChB = nullptr;
    QLabel* LoginLbl = nullptr;
    QLineEdit* JmenoE = nullptr;
    QLabel* HesloLbl = nullptr;
    QLineEdit* HesloE = nullptr;
    QRadioButton* SMTP_POP_RB = nullptr;
    QRadioButton* SMTP_Auth_RB = nullptr;
    QLabel* Pop3Lbl = nullptr;
    QLineEdit* POPEdit = nullptr;
    QSpinBox* POPsipky = nullptr;
    QLineEdit* POPport = nullptr;
    QLabel* POPtlsLbl = nullptr;
    QComboBox* POPtlsCB = nullptr;
    QLabel* TimeoutLbl = nullptr;
    QSpinBox* TimeoutSipky = nullptr;
    QLineEdit* TimeoutE = nullptr;
    // Connections at once (smtp/spojeni).
    QLabel* SpojeniLbl = nullptr;
    QSpinBox* SpojeniSipky = nullptr;
    // Past refused recipients and within the provider's limits
    // (smtp/pokracovat, maxzprav, zaminutu).
    QCheckBox* pokracovatChB = nullptr;
    QLabel* MaxZpravLbl = nullptr;
    QSpinBox* MaxZpravSipky = nullptr;
    QLabel* ZaMinutuLbl = nullptr;
    QSpinBox* ZaMinutuSipky = nullptr;

    // SMTP: the login kind, the password/token command, and the warning
    // that the password goes readable.
    QLabel* AuthKindLbl = nullptr;
    QComboBox* AuthKindCB = nullptr;
    QLabel* HesloCmdLbl = nullptr;
    QLineEdit* HesloCmdE = nullptr;
    QWidget* ClearWarning = nullptr;
    QLabel* ClearWarningLbl = nullptr;

    // SMTP: the header fields of the messages.
    QLabel* SenderNameLbl = nullptr;
    QLineEdit* senderNameE = nullptr;
    QCheckBox* komuJmenoChB = nullptr;
    QLabel* UnsubscribeLbl = nullptr;
    QLineEdit* odhlaseniE = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildObecne();
    QWidget* BuildOknem();
    QWidget* BuildMapi();
    QWidget* BuildSmtp();
    void TranslateOwnControls();
    void FormCreate();
    void LoadMapiInfo();
    // Writes every key; the errors of the steps that failed, in order.
    std::vector<std::exception_ptr> Save();
    QString SaveReport(const std::vector<std::exception_ptr>& errors) const;
    void PlaceOknaField();
    void SetPopEnabled(bool enabled);
    // The login kind, command and warning (nastavenilogin.cpp).
    void BuildLoginControls(QWidget* page);
    void PlaceLoginControls(QGridLayout* grid, int& row);
    void TranslateLoginControls();
    void LoadLoginControls(const TIniFile& ini);
    void SaveLoginControls(TIniFile& ini);
    void UpdateLoginControls();
    // The sender name, the recipient's name in To and the unsubscribe
    // address: built, laid out in `grid` from `row` on (returns the next row),
    // loaded, saved, translated, and checked before a save (false, with the
    // field shown and a box saying why, when the sender or the unsubscribe
    // address is not what it must be).
    void BuildMessageFields(QWidget* page);
    int AddMessageFieldRows(QGridLayout* grid, int row);
    void LoadMessageFields(const TIniFile& ini);
    void SaveMessageFields(const std::function<void(const std::function<void()>&)>& step,
                           TIniFile& ini);
    void TranslateMessageFields();
    bool CheckMessageFields();

    TPreklad* preklad_;
    MainUi& ui_;
    QButtonGroup* methodGroup_ = nullptr;
    QButtonGroup* fieldGroup_ = nullptr;
    QButtonGroup* loginGroup_ = nullptr;
    PodpisHandler podpis_;
    ErrorReport report_;
    std::function<void(const QString&)> help_;
    std::exception_ptr loadError_;
    std::exception_ptr saveError_;
    std::optional<QString> newSignature_;
    // A stored password this user cannot open, kept as it is unless the
    // user types a new one.
    std::optional<QString> unreadablePassword_;
    QString executable_;
    bool saved_ = false;
    bool loading_ = false;
    int tlsMode_ = 0;
    int popTlsMode_ = 0;
};

}  // namespace rozsyl
