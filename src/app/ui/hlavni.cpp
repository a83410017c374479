/*
 * The program's main window: a recipient list (RecipientModel shown in RecipientView), a subject
 * line, a body editor, a send button and a status bar with a progress bar, under four menus built
 * from tables. The constructor builds the controls, then the menus and outcome marks, then runs
 * FormCreate, which sets up the language, the help file, the status text and the caption. The
 * first show queues FormActivate, which loads the last list and the signature and then acts on the
 * command-line parameters. LayoutControls places the controls by hand from design constants
 * shifted by the client size. Abluj locks and unlocks the window around long work. closeEvent and
 * Abluj together decide when quit_ runs: at once, or when the window is next unlocked.
 */
#include "app/ui/hlavni.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>

#include "app/closerecord.h"
#include "app/podpis.h"
#include "app/recipientmodel.h"
#include "app/ui/about.h"
#include "app/ui/application.h"
#include "app/ui/helpsystem.h"
#include "app/ui/pridani.h"
#include "app/ui/recipientview.h"
#include "app/ui/windowboxes.h"
#include "config/inifile.h"
#include "config/settingskeys.h"
#include "i18n/format.h"
#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "i18n/ui/qttranslation.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

// Places of the design, in pixels of the window's client area.
constexpr int kMargin = 8;
// LayoutControls shifts every bottom edge by the real client height minus this value; a client
// height of 276 gives a shift of 40.
constexpr int kDesignClientHeight = 236;
// This is also the bottom edge of the send button.
constexpr int kListBottom = 225;
constexpr int kSubjectTop = 8;
constexpr int kSubjectHeight = 21;
// The body runs from kBodyTop to kBodyBottom plus the bottom shift, so the extra height goes to
// the body.
constexpr int kBodyTop = 40;
constexpr int kBodyBottom = 177;
constexpr int kSendHeight = 33;
// These bounds limit the width of the send button through std::clamp in LayoutControls.
constexpr int kSendMinWidth = 137;
constexpr int kSendMaxWidth = 274;
// The status bar is fixed at this height plus 4, and the progress bar is at most this height minus
// 2.
constexpr int kStatusHeight = 19;

// This is the section that every LangString lookup of this window reads.
const QString kMainApp = QStringLiteral("MainApp");

// The pictures of the menu items that show one: the desktop theme's when it
// has them, else the program's own (resources under :/rozsyl/icons/).
const char* MenuIcon(const char* item) {
    // The keys are object names of menu actions, and the values are icon theme names, also used as
    // file names of the fallback pictures.
    static const std::pair<const char*, const char*> icons[] = {
        {"Nov1", "document-new"},
        {"Nast1", "document-open"},
        {"Uloit1", "document-save"},
        {"Setdit1", "view-sort-ascending"},
        {"Nastaven1", "preferences-system"},
        {"Novverze2", "system-software-update"},
        {"Novverze1", "system-software-update"}};
    // The names are compared exactly; an item that is not listed gets nullptr and no icon.
    for (const auto& [name, icon] : icons)
        if (qstrcmp(name, item) == 0) return icon;
    return nullptr;
}

}  // namespace

// Each option left empty falls back: ui to the window's own WindowBoxes, deliveries to
// DefaultDeliveries() and quit to QCoreApplication::quit. ui_ reads boxes_.get(), so boxes_ must
// be initialized first.
TRozsylMainForm::TRozsylMainForm(Options options, QWidget* parent)
    : QMainWindow(parent),
      boxes_(std::make_unique<WindowBoxes>(this)),
      ui_(options.ui ? options.ui : boxes_.get()),
      deliveries_(options.deliveries ? std::move(*options.deliveries) : DefaultDeliveries()),
      quit_(options.quit ? std::move(options.quit) : [] { QCoreApplication::quit(); }),
      params_(std::move(options.params)) {
    setObjectName(QStringLiteral("RozsylMainForm"));
    // An empty fileVersion takes the version from build info.
    ProgramFullVersion = options.fileVersion.isEmpty() ? QString::fromLatin1(buildinfo::kVersion)
                                                       : options.fileVersion;
    // The controls come first because the menus, the outcome marks and FormCreate, which
    // translates this widget tree and uses view_ and model_, work on them.
    BuildControls();
    BuildMenus();
    SetupOutcomeMarks();
    FormCreate();
    // Errors that reach the error report read in the window's language.
    RozsylApplication::SetTextLookup([this](const QString& key) { return LangString(key); });
}

// The lookup captured `this`; clearing it keeps later error reports from calling into a destroyed
// window.
TRozsylMainForm::~TRozsylMainForm() { RozsylApplication::SetTextLookup({}); }

QListView* TRozsylMainForm::MailList_Z() const { return view_; }

void TRozsylMainForm::BuildControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("client"));
    // The filter lets eventFilter lay the controls out on each resize of the client area.
    central->installEventFilter(this);
    setCentralWidget(central);

    model_ = new RecipientModel(this);
    // Row widths come from MeasureText's cached character advances, not from whole-text
    // measurement.
    model_->SetMeasure([this](QStringView text) { return MeasureText(text); });
    view_ = new RecipientView(central);
    view_->setObjectName(QStringLiteral("MailList_Z"));
    view_->setModel(model_);
    // Rows are as tall as one line of the list's font.
    model_->SetItemHeight(view_->fontMetrics().height());
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(model_, &RecipientModel::CheckToggled, this, [this] { MailList_ZClickCheck(); });
    connect(view_, &RecipientView::FilesDropped, this, &TRozsylMainForm::DropFiles);
    // Enter in the list sends only when the send button is enabled, just as Return in the subject
    // line does.
    connect(view_, &RecipientView::EnterPressed, this, [this] {
        if (sendBtn_->isEnabled()) sendBtn_->click();
    });

    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("Adresy_Popup"));
    auto* add = popup->addAction(QStringLiteral("Přidat"));
    add->setObjectName(QStringLiteral("Pidatadresu1"));
    connect(add, &QAction::triggered, this, &TRozsylMainForm::Pidatadresu1Click);
    auto* remove = popup->addAction(QStringLiteral("Odebrat"));
    remove->setObjectName(QStringLiteral("Odebratadresu1"));
    connect(remove, &QAction::triggered, this, &TRozsylMainForm::Odebratadresu1Click);
    connect(view_, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& pos) {
        // A disabled list, as in a locked window, shows no context menu.
        if (view_->isEnabled()) popup->exec(view_->viewport()->mapToGlobal(pos));
    });

    subject_ = new QLineEdit(QStringLiteral("Předmět"), central);
    subject_->setObjectName(QStringLiteral("Subject"));
    subject_->setProperty(kDefaultTextProperty, subject_->text());
    // Key releases in the subject line and the body go to UpdateSendButton through eventFilter.
    subject_->installEventFilter(this);
    connect(subject_, &QLineEdit::returnPressed, this, [this] {
        if (sendBtn_->isEnabled()) sendBtn_->click();
    });

    body_ = new QPlainTextEdit(central);
    body_->setObjectName(QStringLiteral("Body"));
    body_->setPlainText(QStringLiteral("Obsah"));
    body_->setProperty(kDefaultTextProperty, body_->toPlainText());
    body_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    body_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab types a tab character in the body instead of moving the focus.
    body_->setTabChangesFocus(false);
    body_->installEventFilter(this);

    sendBtn_ = new QPushButton(QStringLiteral("Odešli !"), central);
    sendBtn_->setObjectName(QStringLiteral("SendBtn"));
    sendBtn_->setMinimumWidth(kSendMinWidth);
    sendBtn_->setDefault(true);
    connect(sendBtn_, &QPushButton::clicked, this, &TRozsylMainForm::SendBtnClick);
    // Esc stops a running send.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("StopShortcut"));
    // RequestStop is bound to Esc regardless of whether a send is running.
    connect(escape, &QShortcut::activated, this, &TRozsylMainForm::RequestStop);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(true);
    // The status bar is fixed at the status height plus 4.
    statusBar()->setFixedHeight(kStatusHeight + 4);
    statusBar()->addWidget(status_, 1);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("SendProgress"));
    progress_->setMaximumWidth(120);
    progress_->setMaximumHeight(kStatusHeight - 2);
    progress_->setTextVisible(true);
    // With 3 of 10 done, the bar reads "3 / 10".
    progress_->setFormat(QStringLiteral("%v / %m"));
    progress_->hide();
    statusBar()->addPermanentWidget(progress_);
    // FormActivate emits AfterCreate through a queued call when there are three or more
    // parameters.
    connect(this, &TRozsylMainForm::AfterCreate, this, &TRozsylMainForm::WmAfterCreate);

    // The largest window is twice the smallest in each dimension.
    setMinimumSize(465, 309);
    setMaximumSize(930, 618);
    resize(465, 309);
}

void TRozsylMainForm::BuildMenus() {
    // An item whose handler is null becomes a separator, which still takes the item's name as its
    // object name.
    struct Item {
        const char* name;
        QString caption;
        QKeySequence shortcut;
        void (TRozsylMainForm::*handler)();
    };
    auto addMenu = [this](const char* name, const QString& caption,
                          std::initializer_list<Item> items) {
        QMenu* menu = menuBar()->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        // A group so that locking the window disables every item and its
        // shortcut, while an item disabled on its own stays so on unlock.
        auto* group = new QActionGroup(menu);
        // The group is used only to enable and disable its actions together; with no exclusion its
        // items are not made to exclude one another.
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        for (const Item& item : items) {
            if (!item.handler) {
                menu->addSeparator()->setObjectName(QString::fromLatin1(item.name));
                continue;
            }
            QAction* action = menu->addAction(item.caption);
            action->setObjectName(QString::fromLatin1(item.name));
            action->setShortcut(item.shortcut);
            // The shortcuts work from any widget of the main window.
            action->setShortcutContext(Qt::WindowShortcut);
            if (const char* icon = MenuIcon(item.name)) {
                const QString iconName = QString::fromLatin1(icon);
                // The theme's icon is used when the theme has one; otherwise the picture from the
                // program's resources is used.
                action->setIcon(QIcon::fromTheme(
                    iconName,
                    QIcon(QStringLiteral(":/rozsyl/icons/") + iconName + QStringLiteral(".png"))));
            }
            group->addAction(action);
            connect(action, &QAction::triggered, this, item.handler);
        }
        // The menus and the groups are appended in pairs, so index i names the same menu in both;
        // Abluj relies on this.
        topMenus_ << menu;
        menuGroups_ << group;
        return menu;
    };
    using M = TRozsylMainForm;
    addMenu(
        "Soubor1", QStringLiteral("Soubor"),
        {{"Nov1", QStringLiteral("Nový"), QKeySequence(Qt::CTRL | Qt::Key_N), &M::Nov1Click},
         {"Nast1", QStringLiteral("Načíst..."), QKeySequence(Qt::CTRL | Qt::Key_O), &M::Nast1Click},
         {"Uloit1", QStringLiteral("Uložit..."), QKeySequence(Qt::CTRL | Qt::Key_S),
          &M::Uloit1Click},
         {"Uloitjako1", QStringLiteral("Uložit jako..."),
          QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_S), &M::Uloitjako1Click},
         {"Nhledzprvy1", QStringLiteral("Náhled zprávy"),
          QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_P), &M::Nhledzprvy1Click},
         {"N3", {}, {}, nullptr},
         {"Importovatadresy1", {}, {}, &M::Importovatadresy1Click},
         {"Exportovat1", {}, {}, &M::Exportovat1Click},
         {"N1", {}, {}, nullptr},
         {"Konec1", QStringLiteral("Konec"), {}, &M::Konec1Click}});
    addMenu("Adresy1", QStringLiteral("Adresy"),
            {{"Pidat1", QStringLiteral("Přidat..."), QKeySequence(Qt::Key_Insert),
              &M::Pidatadresu1Click},
             {"Odebrat1", QStringLiteral("Odebrat"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
              &M::Odebratadresu1Click},
             {"Odebratvchny1", QStringLiteral("Odebrat všechny"), {}, &M::Odebratvchny1Click},
             {"Setdit1", QStringLiteral("Setřídit"), QKeySequence(Qt::ALT | Qt::Key_S),
              &M::Setdit1Click},
             {"N4", {}, {}, nullptr},
             {"Zaskrtnoutneodeslane1",
              QStringLiteral("Zaškrtnout neodeslané"),
              {},
              &M::Zaskrtnoutneodeslane1Click}});
    addMenu("Monostu1", QStringLiteral("Nástroje"),
            {{"Nastaven1", QStringLiteral("Nastavení..."), QKeySequence(Qt::CTRL | Qt::Key_P),
              &M::Nastaven1Click},
             {"Novverze2", QStringLiteral("Nová verze?"), {}, &M::Novverze1Click},
             {"Peklad1", QStringLiteral("Překlad..."), {}, &M::Peklad1Click}});
    QMenu* help =
        addMenu("Npovda1", QStringLiteral("Nápověda"),
                {{"Obsah1", QStringLiteral("Obsah"), {}, &M::Obsah1Click},
                 {"Novverze1", QStringLiteral("Nová verze?"), {}, &M::Novverze1Click},
                 {"N2", {}, {}, nullptr},
                 {"Oaplikaci1", QStringLiteral("O aplikaci..."), {}, &M::Oaplikaci1Click}});
    // "Contents" is found by its object name, which was set in addMenu.
    obsah_ = help->findChild<QAction*>(QStringLiteral("Obsah1"));
    // Opening the help menu first runs Npovda1Click, which brings its items up to date.
    connect(help, &QMenu::aboutToShow, this, &TRozsylMainForm::Npovda1Click);
    // F1 first brings "Obsah" up to date, as opening the menu would, and acts
    // only when the menu and the item are enabled.
    obsah_->setShortcut(QKeySequence(Qt::Key_F1));
    obsah_->setShortcutContext(Qt::WidgetShortcut);  // shown in the menu, handled below
    auto* f1 = new QAction(this);
    f1->setObjectName(QStringLiteral("F1"));
    f1->setShortcut(QKeySequence(Qt::Key_F1));
    f1->setShortcutContext(Qt::WindowShortcut);
    addAction(f1);
    connect(f1, &QAction::triggered, this, [this] {
        // Index 3 is the help menu, the fourth addMenu call above.
        if (locked_ || !topMenus_.at(3)->menuAction()->isEnabled()) return;
        Npovda1Click();
        // Npovda1Click may have changed whether "Obsah1" is enabled, so the check follows it.
        if (obsah_->isEnabled()) Obsah1Click();
    });
}

void TRozsylMainForm::FormCreate() {
    {
        // The settings file is read only for the name of the language file.
        preklad_ = std::make_unique<TPreklad>(TIniFile().ReadString(keys::kTrans));
    }
    // Qt's own texts (box buttons, file dialogs) in the same language.
    UseQtTranslationFor(*preklad_);
    // A language file for this program translates the window at once; any
    // other file has been set aside and the built-in texts answer.
    if (preklad_->WhatApp() == u"Rozsyl") Preloz(*preklad_, this, [this] { RefreshCaption(); });
    // The help file is taken once, here: a language file loaded later does
    // not change it.
    THelpSystem& help = THelpSystem::Instance();
    // A relative name is looked up beside the executable or under share/rozsyl, an absolute one is
    // used as given, and an empty one gives an empty help file.
    help.SetHelpFile(
        ResolveHelpFile(help.ExecutablePath(), LangString(QStringLiteral("HelpFilePath"))));
    // HelpKeywordOf stops at the window, so this page is the topic for any widget of this window
    // that names none itself.
    setProperty("helpKeyword", QStringLiteral("mainpage.htm"));

    ProgramVersion = ProgramVersionOf(ProgramFullVersion);
    SetStatusText(QStringLiteral("Rozsyl ver. ") + ProgramVersion + QStringLiteral(" [© ") +
                  QString::fromUtf8(buildinfo::kMakerName) + QStringLiteral(", ") +
                  QString::fromUtf8(buildinfo::kMakerWeb) + QStringLiteral(", ") +
                  QString::fromUtf8(buildinfo::kMakerSupport) + u']');
    applicationTitle_ = QStringLiteral("Rozsyl ver. ") + ProgramVersion;
    // The application's title from here on, for windows that name it (the
    // crash report); "Rozsyl" until now.
    QCoreApplication::instance()->setProperty("applicationTitle", applicationTitle_);
    setWindowIcon(QIcon(QStringLiteral(":/rozsyl/rozsyl.png")));
    // Dropped files are accepted from here on; FormCloseQuery turns this off, and a failed close
    // turns it back on.
    view_->SetAcceptFiles(true);
    RefreshCaption();
}

QString TRozsylMainForm::LangString(const QString& key) const {
    // After FormClose resets preklad_, every lookup gives an empty string, so a later box title
    // reads "Rozsyl: " alone.
    return preklad_ ? preklad_->LangString(key, kMainApp) : QString();
}

void TRozsylMainForm::ChybaBox(const QString& text) {
    ui_->MessageBox(BoxIcon::Error,
                    QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("ErrorTitle")), text);
}

void TRozsylMainForm::InfoBox(const QString& text) {
    ui_->MessageBox(BoxIcon::Information,
                    QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("InfoTitle")), text);
}

void TRozsylMainForm::VarovaniBox(const QString& text) {
    ui_->MessageBox(BoxIcon::Warning,
                    QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("WarningTitle")), text);
}

bool TRozsylMainForm::OtazkaBox(BoxIcon icon, const QString& titleKey, const QString& text) {
    // Returns the user's answer from ui_->Question, with the title built from the language string
    // under titleKey.
    return ui_->Question(icon, QStringLiteral("Rozsyl: ") + LangString(titleKey), text);
}

void TRozsylMainForm::Abluj(bool enabled) {
    // locked_ is set before anything else; the menus are disabled both at their menu action and
    // through their group, so the shortcuts stop as well.
    locked_ = !enabled;
    sendBtn_->setEnabled(enabled);
    subject_->setEnabled(enabled);
    body_->setEnabled(enabled);
    view_->setEnabled(enabled);
    for (qsizetype i = 0; i < topMenus_.size(); ++i) {
        topMenus_.at(i)->menuAction()->setEnabled(enabled);
        menuGroups_.at(i)->setEnabled(enabled);
    }
    // Pending events run at once, so the new enabled state takes effect before the caller goes on.
    ui_->ProcessEvents();
    // A close that came while the window was locked left the quit to this point; unlocking now
    // ends the program.
    if (enabled && closed_) quit_();
}

void TRozsylMainForm::Co_Nastaveni() {
    // Only a missing settings file asks; a yes opens the settings dialog.
    if (TIniFile().FileExists()) return;
    if (OtazkaBox(BoxIcon::Warning, QStringLiteral("WarningTitle"),
                  LangString(QStringLiteral("NoSetupFound"))))
        Nastaven1Click();
}

void TRozsylMainForm::RefreshCaption() {
    // With no current file the caption shows "(NaF)".
    const QString name =
        CurrentFileName.isEmpty() ? QStringLiteral("(NaF)") : QFileInfo(CurrentFileName).fileName();
    const QString format = LangString(QStringLiteral("RecordsTitle"));
    // 12 records in "a.txt" give the arguments {"12", "a.txt"}.
    const QStringList args{QString::number(model_->Count()), name};
    QString text;
    try {
        text = FormatText(format, args);
    } catch (const EFormatError&) {
        // The window keeps a caption; the broken text is reported once the
        // running command has returned.
        text = FormatTextLeniently(format, args);
        // The caption is rebuilt often: one report per broken text.
        if (reportedCaptionFormat_ == format) return SetCaption(text);
        reportedCaptionFormat_ = format;
        // The exception is captured inside the catch and reported by a queued call, after the
        // current command has returned.
        QMetaObject::invokeMethod(
            qApp, [error = std::current_exception()] { RozsylApplication::ReportError(error); },
            Qt::QueuedConnection);
    }
    SetCaption(text);
}

void TRozsylMainForm::SetCaption(const QString& text) {
    setWindowTitle(QStringLiteral("Rozsyl: ") + text);
    // MaxDelka's 20 pixels stood for the check box beside the text; where the
    // style's check box and margins take more, the extent grows by the
    // difference, so the widest row is never cut short.
    constexpr int kMaxDelkaMargin = 20;
    // A decoration 26 pixels wide gives MaxDelka plus 6; one 18 pixels wide gives MaxDelka alone.
    model_->SetExtent(model_->MaxDelka() +
                      std::max(0, view_->ItemDecorationWidth() - kMaxDelkaMargin));
    // The menu and outcome captions are rebuilt together with the window caption, in the current
    // language.
    ImportMenuCaptions();
    OutcomeCaptions();
    PreviewMenuCaption();
}

int TRozsylMainForm::MeasureText(QStringView text) const {
    // Sum of cached advances of the characters: measuring every text whole
    // costs far too much for lists of a hundred thousand rows. Kerning only
    // narrows a text, so the sum is never too small.
    if (advances_.empty()) advances_.assign(0x10000, -1);
    // Widths are cached per character code, so the first font's advances are reused for all later
    // calls.
    const QFontMetrics fm(view_->font());
    int width = 0;
    for (QChar c : text) {
        // The table has one slot per UTF-16 code unit, 65536 in all, and -1 marks a character not
        // yet measured.
        int& adv = advances_[c.unicode()];
        if (adv < 0) adv = fm.horizontalAdvance(c);
        width += adv;
    }
    return width;
}

void TRozsylMainForm::Podpis(const QString& fileName) {
    // An empty name or a missing file is skipped silently; only a file that exists but cannot be
    // opened throws.
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) return;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Soubor %1 nelze otevřít.").arg(fileName).toStdString());
    // The file is decoded to text and split into lines, and ApplySignature combines them with the
    // current body.
    const QStringList lines = SplitFileLines(DecodeText(file.readAll()).text);
    body_->setPlainText(ApplySignature(body_->toPlainText(), lines));
}

void TRozsylMainForm::LayoutControls() {
    QWidget* client = centralWidget();
    const int w = width();
    const int h = client->height();
    // At the design height of 236 the shift is 0.
    const int bottomShift = h - kDesignClientHeight;

    // At a width of 465 the list is 170 wide, the subject and body start at 190 and are 260 wide,
    // and the send button is clamp(260*137/249 = 143, 137, 274) = 143 wide, starting at 190 + 130
    // - 71 = 249.
    const int listWidth = w / 3 + 15;
    // The list reaches kListBottom plus the shift, 217 pixels tall at the design height.
    view_->setGeometry(kMargin, kMargin, listWidth, kListBottom - kMargin + bottomShift);

    const int left = listWidth + 20;
    const int width2 = (2 * w) / 3 - 50;
    subject_->setGeometry(left, kSubjectTop, width2, kSubjectHeight);
    body_->setGeometry(left, kBodyTop, width2, kBodyBottom - kBodyTop + bottomShift);

    // The ratio gives exactly the minimum width, 137, when width2 is 249.
    const int sendWidth = std::clamp(width2 * 137 / 249, kSendMinWidth, kSendMaxWidth);
    const int sendLeft = left + width2 / 2 - sendWidth / 2;
    sendBtn_->setGeometry(sendLeft, kListBottom - kSendHeight + bottomShift, sendWidth,
                          kSendHeight);
}

void TRozsylMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutControls();
}

bool TRozsylMainForm::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == subject_ || watched == body_) && event->type() == QEvent::KeyRelease)
        UpdateSendButton();
    // The client area gets its size from the window's layout after the
    // window's own resize; lay the controls out when it does.
    if (watched == centralWidget() && event->type() == QEvent::Resize) LayoutControls();
    return QMainWindow::eventFilter(watched, event);
}

void TRozsylMainForm::UpdateSendButton() {
    // Send is possible only when both the subject and the body are non-empty.
    sendBtn_->setEnabled(!subject_->text().isEmpty() && !body_->toPlainText().isEmpty());
}

void TRozsylMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    LayoutControls();
    // activated_ keeps FormActivate to the first show only; the queued call runs it after the show
    // event has finished.
    if (!activated_) {
        activated_ = true;
        QMetaObject::invokeMethod(this, &TRozsylMainForm::FormActivate, Qt::QueuedConnection);
    }
}

void TRozsylMainForm::FormActivate() {
    activationRan_ = true;
    {
        TIniFile ini;
        model_->Clear();
        // The last list is loaded only when there are no command-line parameters and the kPosledni
        // setting is on.
        if (params_.isEmpty() && ini.ReadBool(keys::kPosledni))
            Nacti(ini.ReadString(keys::kLastFile));
        // A signature file that cannot be read is reported and start-up goes
        // on: the command-line send below must still start (and end).
        const QString sig = ini.ReadString(keys::kSig);
        try {
            Podpis(sig);
        } catch (const std::exception&) {
            ChybaBox(FormatText(LangString(QStringLiteral("LoadingError")), {sig}));
        }
    }
    RefreshCaption();
    // One parameter is a file to load, three or more start the queued AfterCreate, and exactly two
    // do nothing here.
    if (params_.size() == 1) {
        Nacti(params_.at(0));
    } else if (params_.size() >= 3) {
        QMetaObject::invokeMethod(this, &TRozsylMainForm::AfterCreate, Qt::QueuedConnection);
    }
}

void TRozsylMainForm::FormCloseQuery() {
    // Drops are turned off while closing, so no file lands in a list that is being saved.
    view_->SetAcceptFiles(false);
    // Only a failed save of the list keeps the window open (the error goes
    // up to closeEvent).
    JeSouborZmenen();
    // This runs only when JeSouborZmenen did not throw, since an exception leaves FormCloseQuery
    // before it.
    RecordAtClose();
}

void TRozsylMainForm::RecordAtClose() {
    // A settings file that cannot be written (a read-only folder, a folder
    // in its place, a value it cannot hold) never stops the close: what
    // failed is reported once, and the window closes.
    const QStringList failures =
        RecordAtEnd(preklad_ ? preklad_->FileName() : QString(), CurrentFileName);
    // The failures are joined with "\n\r" into one message.
    if (!failures.isEmpty())
        ChybaBox(FormatText(LangString(QStringLiteral("SettingsSaveFailed")),
                            {failures.join(QStringLiteral("\n\r"))}));
}

// After this, LangString returns empty strings.
void TRozsylMainForm::FormClose() { preklad_.reset(); }

void TRozsylMainForm::closeEvent(QCloseEvent* event) {
    // Once the window has closed, a further close is accepted without asking or saving again.
    if (closed_) {
        event->accept();
        return;
    }
    try {
        FormCloseQuery();
    } catch (...) {
        // A list that could not be saved keeps the window open.
        view_->SetAcceptFiles(true);
        // Ignoring the event keeps the window open after a failed save.
        event->ignore();
        RozsylApplication::ReportError(std::current_exception());
        return;
    }
    FormClose();
    // When the window is locked, quit_ is not run here; the next Abluj(true) runs it because
    // closed_ is set.
    closed_ = true;
    event->accept();
    // Long work runs in nested event loops; the program ends once it returns.
    if (!locked_) quit_();
}

QString TRozsylMainForm::StatusText() const { return status_->text(); }

void TRozsylMainForm::SetStatusText(const QString& text) {
    // The temporary message is cleared, so it does not hide the new permanent text.
    statusBar()->clearMessage();
    status_->setText(text);
}

void TRozsylMainForm::ShowStatusMessage(const QString& text) {
    // The message disappears after 20 seconds, unless another one replaces it sooner.
    constexpr int kNoticeMs = 20000;
    statusBar()->showMessage(text, kNoticeMs);
}

// This is empty when no temporary message is shown.
QString TRozsylMainForm::StatusMessage() const { return statusBar()->currentMessage(); }

QList<QMenu*> TRozsylMainForm::TopMenus() const { return topMenus_; }

}  // namespace rozsyl
