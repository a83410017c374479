// The main window: the recipient list, the subject and body of the message,
// the Send button, the menus, and the file commands on mailing files.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "app/mailingfile.h"
#include "platform/mainui.h"
#include "platform/textcodec.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QPushButton;

namespace rozsyl {

class RecipientModel;
class RecipientView;
class TPreklad;

class TRozsylMainForm : public QMainWindow, public MainUi {
    Q_OBJECT
public:
    struct Options {
        // Command-line parameters, without the program name.
        QStringList params;
        // The four-number version; the build's own when empty.
        QString fileVersion;
        // Where boxes and file dialogs go; the window itself when null.
        MainUi* ui = nullptr;
    };

    explicit TRozsylMainForm(Options options, QWidget* parent = nullptr);
    ~TRozsylMainForm() override;

    // Text of `key` in section MainApp; empty once the translation engine is gone.
    QString LangString(const QString& key) const;
    TPreklad* Preklad() const { return preklad_.get(); }

    void ChybaBox(const QString& text);
    void InfoBox(const QString& text);
    void VarovaniBox(const QString& text);
    // A Yes/No question with the caption "Rozsyl: " + LangString(titleKey).
    bool OtazkaBox(BoxIcon icon, const QString& titleKey, const QString& text);

    void Abluj(bool enabled);
    void Popojed(int index);
    void Co_Nastaveni();
    void RefreshCaption();
    void Podpis(const QString& fileName);

    // Mailing files.
    void Nacti(const QString& fileName);
    void Uloz(const QString& fileName);
    void JeSouborZmenen();
    void NastavTextASubject(const QString& fileName);
    // The first local file of a drop, its path cut to 255 characters.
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
    void SendBtnClick();
    void MailList_ZClickCheck();

    // Program-wide state.
    QString ProgramVersion;
    QString ProgramFullVersion;
    QString CurrentFileName;
    bool ListModified = false;
    QStringList CmdLineAttachments;

    RecipientModel* MailList() const { return model_; }
    QListView* MailList_Z() const;
    QLineEdit* SubjectEdit() const { return subject_; }
    QPlainTextEdit* BodyEdit() const { return body_; }
    QPushButton* SendButton() const { return sendBtn_; }
    QString StatusText() const;
    void SetStatusText(const QString& text);
    QString ApplicationTitle() const { return applicationTitle_; }
    const QStringList& Params() const { return params_; }
    bool FirstActivationDone() const { return activated_; }
    bool Locked() const { return locked_; }
    // The top menus (File, Addresses, Tools, Help), in order.
    QList<QMenu*> TopMenus() const;

    // MainUi, the window's own boxes and dialogs.
    void MessageBox(BoxIcon icon, const QString& caption, const QString& text) override;
    bool Question(BoxIcon icon, const QString& caption, const QString& text) override;
    QString OpenFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    QString SaveFileName(const QString& filter, const QString& defaultSuffix,
                         const QString& folder) override;
    void ProcessEvents() override;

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
    void BuildControls();
    void BuildMenus();
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void FormClose();
    void LayoutControls();
    void UpdateSendButton();
    int MeasureText(QStringView text) const;
    QString FileDialogFolder() const;

    MainUi* ui_;
    QStringList params_;
    std::unique_ptr<TPreklad> preklad_;
    RecipientModel* model_ = nullptr;
    RecipientView* view_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* body_ = nullptr;
    QPushButton* sendBtn_ = nullptr;
    QLabel* status_ = nullptr;
    QList<QMenu*> topMenus_;
    QList<QActionGroup*> menuGroups_;
    QAction* obsah_ = nullptr;
    QString applicationTitle_;
    TextEncoding encoding_ = TextEncoding::Utf8;
    mutable std::vector<int> advances_;
    bool activated_ = false;
    bool locked_ = false;
    bool closed_ = false;
};

}  // namespace rozsyl
