/*
 * Builds the settings dialog's four pages and its button row: every control gets an object name,
 * its built-in Czech text, its limits from the keys table, a buddy label and a connection to its
 * handler, then a layout and a tab order. BuildControls is the entry; it builds the pages in tab
 * order, so page index 0 is Obecné. The number fields are DigitsSpinBox pairs, a spin box plus a
 * named edit, which take digits only. On the SMTP page the login and message-field controls are
 * built first and placed later by their own helpers. TranslateOwnControls afterwards swaps the
 * texts of the controls the translation table does not cover for the language file's own, keeping
 * the built-in text where a key is missing.
 */
#include "config/ui/nastaveni.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/settingskeys.h"
#include "config/ui/nastavenitexts.h"
#include "i18n/preklad.h"

// The settings dialog's pages and controls: names, initial texts, limits and
// layout.

namespace rozsyl {

namespace {

// A number field with spin buttons whose edit takes digits only, the edit
// carrying a name of its own so that it can be addressed like the field of
// two controls it stands for.
class DigitsSpinBox : public QSpinBox {
public:
    // Replaces the spin box's own edit with a named QLineEdit, so the edit can be found by its own
    // name. The range starts at 0. With CorrectToPreviousValue, editing that ends on a text that
    // is not Acceptable, such as an empty field, brings back the last valid value.
    DigitsSpinBox(const QString& editName, int maximum, QWidget* parent) : QSpinBox(parent) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(editName);
        setLineEdit(edit);
        setRange(0, maximum);
        // The maximum's digit count becomes the edit's length limit. For a maximum of 999 that is
        // 3, so a fourth digit cannot be typed at all. This must follow setLineEdit, because
        // setMaxLength works on whatever edit lineEdit() returns at that moment.
        setMaxLength(QString::number(maximum).size());
        setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    }

    QLineEdit* Edit() const { return lineEdit(); }
    // QString::size() gives a qsizetype, while QLineEdit takes an int; the digit count of an int
    // maximum always fits.
    void setMaxLength(qsizetype length) { lineEdit()->setMaxLength(static_cast<int>(length)); }

protected:
    // Empty is Intermediate, so the user can clear the field and type anew. Any character outside
    // ASCII 0–9 is Invalid, which also rejects signs, spaces and digits of other scripts. A number
    // over maximum() is refused at once: with a maximum of 120, typing "130" leaves "13". A number
    // under minimum() stays Intermediate, so a partial number can still grow into range.
    QValidator::State validate(QString& input, int& /*pos*/) const override {
        if (input.isEmpty()) return QValidator::Intermediate;
        for (const QChar c : input)
            if (c < u'0' || c > u'9') return QValidator::Invalid;
        bool ok = false;
        const int value = input.toInt(&ok);
        // ok is false when the digits overflow an int; the length limit normally stops that
        // earlier.
        if (!ok || value > maximum()) return QValidator::Invalid;
        return value < minimum() ? QValidator::Intermediate : QValidator::Acceptable;
    }
    // The text has already passed validate, so a plain toInt on ASCII digits is enough.
    int valueFromText(const QString& text) const override { return text.toInt(); }
    // Plain ASCII digits, with no locale grouping, are the only form validate accepts, so the box
    // can always parse back its own text.
    QString textFromValue(int value) const override { return QString::number(value); }
};

// The object name is what the controls are addressed by, so every helper sets it together with the
// text.
QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// Serves QPushButton, QCheckBox and QRadioButton alike, since each is constructed from a text and
// a parent.
template <typename Button>
Button* MakeButton(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new Button(text, parent);
    button->setObjectName(name);
    return button;
}

QLineEdit* MakeEdit(const QString& name, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

// Tab moves through `widgets` in the order given.
void ChainTabs(std::initializer_list<QWidget*> widgets) {
    // Links each widget to the next one. A list of one widget sets nothing, and a second call that
    // starts with the last widget of an earlier list continues that chain.
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// The page has no parent until addTab reparents it into the tab widget. The help page file is kept
// as the dynamic property "helpKeyword".
QWidget* MakePage(const QString& name, const QString& helpKeyword) {
    auto* page = new QWidget;
    page->setObjectName(name);
    page->setProperty("helpKeyword", helpKeyword);
    return page;
}

}  // namespace

void TNastavForm::BuildControls() {
    // The tab order of the pages fixes their indices: 0 is Obecné, 1 Otevření okna, 2 Rovnou do
    // prog., 3 SMTP.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Without scroll buttons, all four tab titles have to fit into the dialog's width.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->addTab(BuildObecne(), QStringLiteral("Obecné"));
    PageControl1->addTab(BuildOknem(), QStringLiteral("Otevření okna"));
    PageControl1->addTab(BuildMapi(), QStringLiteral("Rovnou do prog."));
    PageControl1->addTab(BuildSmtp(), QStringLiteral("SMTP"));
    // The connection is made after all four addTab calls. Adding the first tab already changes the
    // current index from -1 to 0, and this way building the dialog does not run TabSheet1Show;
    // only a later return to the first page does.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 0) TabSheet1Show();
    });

    OKBtn = MakeButton<QPushButton>(QStringLiteral("OKBtn"), QStringLiteral("OK"), this);
    // OK is the default button. StornoBtn and HelpBtn are not auto-default, so giving them focus
    // does not take Enter away from OK.
    OKBtn->setDefault(true);
    OKBtn->setAutoDefault(true);
    StornoBtn =
        MakeButton<QPushButton>(QStringLiteral("StornoBtn"), QStringLiteral("Storno"), this);
    StornoBtn->setAutoDefault(false);
    HelpBtn = MakeButton<QPushButton>(QStringLiteral("HelpBtn"), QStringLiteral("Nápověda"), this);
    HelpBtn->setAutoDefault(false);
    connect(OKBtn, &QPushButton::clicked, this, &TNastavForm::OKBtnClick);
    connect(StornoBtn, &QPushButton::clicked, this, &TNastavForm::StornoBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &TNastavForm::HelpBtnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(StornoBtn);
    buttons->addWidget(HelpBtn);
    // The pages take the space above, and the buttons sit at the bottom, pushed right by the
    // stretch.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);
    setMinimumSize(305, 308);
}

QWidget* TNastavForm::BuildObecne() {
    TabSheet1 = MakePage(QStringLiteral("TabSheet1"), QStringLiteral("nastaveni.htm"));
    QWidget* p = TabSheet1;
    PosledniChB = MakeButton<QCheckBox>(QStringLiteral("PosledniChB"),
                                        QStringLiteral("Automaticky otevírat poslední adresář"), p);
    identifikaceChB =
        MakeButton<QCheckBox>(QStringLiteral("identifikaceChB"),
                              QStringLiteral("Povoluji programu přidat svou identifikaci"), p);
    praveChB = MakeButton<QCheckBox>(QStringLiteral("praveChB"),
                                     QStringLiteral("Integrovat na pravé tlačítko pro *.txt"), p);
    autoVerzeChB =
        MakeButton<QCheckBox>(QStringLiteral("autoVerzeChB"),
                              QStringLiteral("Automaticky zjišťovat novou verzi při odesílání"), p);
    mailtoRB = MakeButton<QRadioButton>(QStringLiteral("mailtoRB"),
                                        QStringLiteral("Odesílat zprávu pomocí otevření okna"), p);
    mapiRB =
        MakeButton<QRadioButton>(QStringLiteral("mapiRB"),
                                 QStringLiteral("Zprávu odeslat rovnou do poštovního programu"), p);
    smtpRB =
        MakeButton<QRadioButton>(QStringLiteral("smtpRB"), QStringLiteral("Rovnou na SMTP"), p);
    // The group keeps at most one of the three send methods checked; none is checked until loading
    // sets one.
    methodGroup_ = new QButtonGroup(this);
    for (QRadioButton* rb : {mailtoRB, mapiRB, smtpRB}) methodGroup_->addButton(rb);

    SigFileLbl = MakeLabel(QStringLiteral("SigFileLbl"), QStringLiteral("Podpis:"), p);
    SigFile = MakeEdit(QStringLiteral("SigFile"), QString(), p);
    SigFileLbl->setBuddy(SigFile);
    SigPathBtn = MakeButton<QPushButton>(QStringLiteral("SigPathBtn"), QStringLiteral("..."), p);
    SigPathBtn->setAutoDefault(false);
    // The button is as wide as four dots in the current font plus 16 pixels for its frame, so it
    // follows the font size.
    SigPathBtn->setFixedWidth(SigPathBtn->fontMetrics().horizontalAdvance(QStringLiteral("....")) +
                              16);
    connect(SigPathBtn, &QPushButton::clicked, this, &TNastavForm::SigPathBtnClick);

    auto* sig = new QHBoxLayout;
    sig->addWidget(SigFile);
    sig->addWidget(SigPathBtn);
    auto* layout = new QVBoxLayout(p);
    for (QWidget* w :
         std::initializer_list<QWidget*>{PosledniChB, identifikaceChB, praveChB, autoVerzeChB})
        layout->addWidget(w);
    layout->addSpacing(8);
    for (QWidget* w : std::initializer_list<QWidget*>{mailtoRB, mapiRB, smtpRB})
        layout->addWidget(w);
    layout->addSpacing(8);
    layout->addWidget(SigFileLbl);
    layout->addLayout(sig);
    layout->addStretch();
    return p;
}

QWidget* TNastavForm::BuildOknem() {
    TabSheet2 = MakePage(QStringLiteral("TabSheet2"), QStringLiteral("oknem.htm"));
    QWidget* p = TabSheet2;
    adresatLbl = MakeLabel(QStringLiteral("adresatLbl"), QStringLiteral("Adresát v poli:"), p);
    skryta_mailtoRB =
        MakeButton<QRadioButton>(QStringLiteral("skryta_mailtoRB"), QStringLiteral("Skrytá"), p);
    komu_mailtoRB =
        MakeButton<QRadioButton>(QStringLiteral("komu_mailtoRB"), QStringLiteral("Komu"), p);
    kopie_mailtoRB =
        MakeButton<QRadioButton>(QStringLiteral("kopie_mailtoRB"), QStringLiteral("Kopie"), p);
    // Keeps the three address fields exclusive of each other; the loaded setting decides which one
    // is checked.
    fieldGroup_ = new QButtonGroup(this);
    for (QRadioButton* rb : {skryta_mailtoRB, komu_mailtoRB, kopie_mailtoRB})
        fieldGroup_->addButton(rb);

    // The count field sits in the gap of blanks the label's text leaves.
    auto* countRow = new QWidget(p);
    // The row has no layout of its own, and the label and the count field inside it are placed by
    // hand.
    countRow->setObjectName(QStringLiteral("OknaRow"));
    Label1 =
        MakeLabel(QStringLiteral("Label1"),
                  QStringLiteral("Otevřít maximálně") + QString(16, u' ') + QStringLiteral("oken."),
                  countRow);
    // Plain text keeps all 16 blanks. Rich text would collapse them, closing the gap the field
    // sits in.
    Label1->setTextFormat(Qt::PlainText);
    auto* okna = new DigitsSpinBox(QStringLiteral("OknaE"), keys::kOkna.max, countRow);
    OknaUpDown = okna;
    // The spin box gets the name OknaUpDown and its edit OknaE, so the two can be addressed like
    // the two controls they stand for.
    OknaUpDown->setObjectName(QStringLiteral("OknaUpDown"));
    OknaE = okna->Edit();
    // Both parts and the row get the dialog as event filter, so key presses in the field and the
    // row's own events reach eventFilter.
    OknaUpDown->installEventFilter(this);
    OknaE->installEventFilter(this);
    // Because the row has no layout, its height would otherwise come from nothing inside it; the
    // spin box's hint keeps the field from being cut off.
    countRow->setMinimumHeight(OknaUpDown->sizeHint().height());
    countRow->installEventFilter(this);

    adresaChB = MakeButton<QCheckBox>(QStringLiteral("adresaChB"),
                                      QStringLiteral("Do pole Komu dát mou adresu:"), p);
    // The address starts with the key's dialog default, which loading later overwrites.
    adresaE = MakeEdit(QStringLiteral("adresaE"), keys::kAdresaE.dialogDef, p);
    // toggled carries a bool that adresaChBClick does not take; Qt drops the extra argument.
    connect(adresaChB, &QCheckBox::toggled, this, &TNastavForm::adresaChBClick);

    auto* fields = new QHBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{skryta_mailtoRB, komu_mailtoRB, kopie_mailtoRB})
        fields->addWidget(w);
    fields->addStretch();
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(adresatLbl);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addWidget(countRow);
    layout->addSpacing(8);
    layout->addWidget(adresaChB);
    layout->addWidget(adresaE);
    layout->addStretch();
    return p;
}

QWidget* TNastavForm::BuildMapi() {
    TabSheet3 = MakePage(QStringLiteral("TabSheet3"), QStringLiteral("mapi.htm"));
    QWidget* p = TabSheet3;
    otev_oknoChB = MakeButton<QCheckBox>(QStringLiteral("otev_oknoChB"),
                                         QStringLiteral("Povolit otevření okna"), p);
    prilohaChB = MakeButton<QCheckBox>(QStringLiteral("prilohaChB"),
                                       QStringLiteral("Ke zprávě chci vybrat přílohu"), p);
    sendmailLbl = MakeLabel(QStringLiteral("sendmailLbl"),
                            OwnSetupText(QStringLiteral("SendmailCommand")), p);
    // The command fields start with their keys' dialog defaults until FormCreate loads the file.
    sendmailE = MakeEdit(QStringLiteral("sendmailE"), keys::kMapiSendmail.dialogDef, p);
    sendmailLbl->setBuddy(sendmailE);
    composeLbl =
        MakeLabel(QStringLiteral("composeLbl"), OwnSetupText(QStringLiteral("ComposeCommand")), p);
    composeE = MakeEdit(QStringLiteral("composeE"), keys::kMapiCompose.dialogDef, p);
    composeLbl->setBuddy(composeE);
    MapiTimeoutLbl =
        MakeLabel(QStringLiteral("MapiTimeoutLbl"), OwnSetupText(QStringLiteral("MapiTimeout")), p);
    auto* mapiTimeout =
        new DigitsSpinBox(QStringLiteral("MapiTimeoutE"), keys::kMapiTimeout.max, p);
    MapiTimeoutSipky = mapiTimeout;
    MapiTimeoutSipky->setObjectName(QStringLiteral("MapiTimeoutSipky"));
    MapiTimeoutE = mapiTimeout->Edit();
    // The starting value is the key's dialog default, within the range 0 to the key's maximum that
    // DigitsSpinBox set.
    MapiTimeoutSipky->setValue(keys::kMapiTimeout.dialogDef);
    MapiTimeoutSipky->installEventFilter(this);
    MapiTimeoutE->installEventFilter(this);
    MapiTimeoutLbl->setBuddy(MapiTimeoutSipky);
    // Another submission command shows its own information at once.
    connect(sendmailE, &QLineEdit::editingFinished, this, [this] {
        // isModified is true only after the user has typed, not after setText, so loading the
        // field from the file does not reload the information. Clearing the flag stops a second
        // editingFinished without new typing, such as Enter followed by leaving the field, from
        // loading it again.
        if (sendmailE->isModified()) LoadMapiInfo();
        sendmailE->setModified(false);
    });
    JeMapiLbl = MakeLabel(QStringLiteral("JeMapiLbl"), QString(), p);
    JeMapiLbl->setTextFormat(Qt::PlainText);
    JeMapiLbl->setWordWrap(true);
    MapiInfoLbl = MakeLabel(QStringLiteral("MapiInfoLbl"), QString(), p);
    MapiInfoLbl->setTextFormat(Qt::PlainText);
    MapiInfoLbl->setWordWrap(true);
    Label8 =
        MakeLabel(QStringLiteral("Label8"), QStringLiteral("Nainstalovaní poštovní klienti:"), p);
    MapiListBox = new QListWidget(p);
    MapiListBox->setObjectName(QStringLiteral("MapiListBox"));
    // The list only shows the installed clients and cannot be selected.
    MapiListBox->setEnabled(false);

    auto* commands = new QGridLayout;
    commands->addWidget(sendmailLbl, 0, 0);
    commands->addWidget(sendmailE, 0, 1);
    commands->addWidget(composeLbl, 1, 0);
    commands->addWidget(composeE, 1, 1);
    auto* timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(MapiTimeoutSipky);
    timeoutRow->addStretch();
    commands->addWidget(MapiTimeoutLbl, 2, 0);
    commands->addLayout(timeoutRow, 2, 1);
    auto* layout = new QVBoxLayout(p);
    layout->addWidget(otev_oknoChB);
    layout->addWidget(prilohaChB);
    layout->addLayout(commands);
    layout->addWidget(JeMapiLbl);
    layout->addWidget(MapiInfoLbl);
    layout->addWidget(Label8);
    // Stretch factor 1 gives the list all the height left over on the page.
    layout->addWidget(MapiListBox, 1);
    ChainTabs({otev_oknoChB, prilohaChB, sendmailE, composeE, MapiTimeoutSipky, MapiListBox});
    return p;
}

QWidget* TNastavForm::BuildSmtp() {
    TabSheet4 = MakePage(QStringLiteral("TabSheet4"), QStringLiteral("smtp.htm"));
    QWidget* p = TabSheet4;
    prilohaChB_smtp = MakeButton<QCheckBox>(QStringLiteral("prilohaChB_smtp"),
                                            QStringLiteral("Ke zprávě chci vybrat přílohu"), p);
    PortLbl = MakeLabel(QStringLiteral("PortLbl"), QStringLiteral("Port:"), p);
    auto* port = new DigitsSpinBox(QStringLiteral("PortE"), keys::kPort.max, p);
    PortSipky = port;
    PortSipky->setObjectName(QStringLiteral("PortSipky"));
    PortE = port->Edit();
    PortSipky->setValue(keys::kPort.dialogDef);
    PortSipky->installEventFilter(this);
    PortE->installEventFilter(this);
    PortLbl->setBuddy(PortSipky);
    // The default note and the range text share column 2 of the port row, beside the field.
    Label6 = MakeLabel(QStringLiteral("Label6"), QStringLiteral("(default: 25)"), p);
    // What the field takes, so that a longer number is not cut without a word.
    PortRangeLbl =
        MakeLabel(QStringLiteral("PortRangeLbl"), OwnSetupText(QStringLiteral("PortRange")), p);
    SenderLbl = MakeLabel(QStringLiteral("SenderLbl"), QStringLiteral("Odesílatel:"), p);
    senderE = MakeEdit(QStringLiteral("senderE"), QString(), p);
    SenderLbl->setBuddy(senderE);
    ServerLbl = MakeLabel(QStringLiteral("ServerLbl"), QStringLiteral("Server:"), p);
    smtpE = MakeEdit(QStringLiteral("smtpE"), keys::kServer.dialogDef, p);
    ServerLbl->setBuddy(smtpE);
    TlsLbl = MakeLabel(QStringLiteral("TlsLbl"), OwnSetupText(QStringLiteral("SMTPSecurity")), p);
    TlsCB = new QComboBox(p);
    TlsCB->setObjectName(QStringLiteral("TlsCB"));
    // Items are by index 0 none, 1 STARTTLS and 2 TLS; TranslateOwnControls translates only items
    // 0 and 2, while the protocol name stays as it is.
    TlsCB->addItems({OwnSetupText(QStringLiteral("SecurityNone")), QStringLiteral("STARTTLS"),
                     OwnSetupText(QStringLiteral("SecurityTLS"))});
    TlsLbl->setBuddy(TlsCB);
    // Connected after addItems: adding the first item moves the index from -1 to 0, and that must
    // not reach TlsCBChange while the dialog is being built.
    connect(TlsCB, &QComboBox::currentIndexChanged, this, &TNastavForm::TlsCBChange);

    OvereniChB = MakeButton<QCheckBox>(QStringLiteral("OvereniChB"),
                                       QStringLiteral("Server vyžaduje přihlášení"), p);
    connect(OvereniChB, &QCheckBox::toggled, this, &TNastavForm::OvereniChBClick);
    LoginLbl = MakeLabel(QStringLiteral("LoginLbl"), QStringLiteral("Login:"), p);
    JmenoE = MakeEdit(QStringLiteral("JmenoE"), keys::kLogin.dialogDef, p);
    LoginLbl->setBuddy(JmenoE);
    HesloLbl = MakeLabel(QStringLiteral("HesloLbl"), QStringLiteral("Heslo:"), p);
    HesloE = MakeEdit(QStringLiteral("HesloE"), QString(), p);
    // Password echo hides the typed characters on screen only; the text itself is unchanged.
    HesloE->setEchoMode(QLineEdit::Password);
    HesloLbl->setBuddy(HesloE);
    SMTP_POP_RB = MakeButton<QRadioButton>(QStringLiteral("SMTP_POP_RB"),
                                           QStringLiteral("SMTP after POP"), p);
    SMTP_Auth_RB = MakeButton<QRadioButton>(QStringLiteral("SMTP_Auth_RB"),
                                            QStringLiteral("Autentizace heslem"), p);
    // The group keeps the two login kinds exclusive of each other.
    loginGroup_ = new QButtonGroup(this);
    loginGroup_->addButton(SMTP_POP_RB);
    loginGroup_->addButton(SMTP_Auth_RB);
    // Unchecking a radio button runs nothing; checking one runs its handler.
    connect(SMTP_POP_RB, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SMTP_POP_RBClick();
    });
    connect(SMTP_Auth_RB, &QRadioButton::toggled, this, [this](bool on) {
        if (on) SMTP_Auth_RBClick();
    });

    Pop3Lbl = MakeLabel(QStringLiteral("Pop3Lbl"), QStringLiteral("POP3:"), p);
    POPEdit = MakeEdit(QStringLiteral("POPEdit"), keys::kPopServer.dialogDef, p);
    // Wide enough for a usual host name such as the example one.
    POPEdit->setMinimumWidth(
        POPEdit->fontMetrics().horizontalAdvance(QLatin1StringView("pop3.domena.example")) + 16);
    // The POP3 server and its port share one grid row, the port in column 2.
    Pop3Lbl->setBuddy(POPEdit);
    auto* popPort = new DigitsSpinBox(QStringLiteral("POPport"), keys::kPopPort.max, p);
    POPsipky = popPort;
    POPsipky->setObjectName(QStringLiteral("POPsipky"));
    POPport = popPort->Edit();
    POPsipky->setValue(keys::kPopPort.dialogDef);
    POPsipky->installEventFilter(this);
    POPport->installEventFilter(this);
    POPtlsLbl =
        MakeLabel(QStringLiteral("POPtlsLbl"), OwnSetupText(QStringLiteral("POP3Security")), p);
    POPtlsCB = new QComboBox(p);
    POPtlsCB->setObjectName(QStringLiteral("POPtlsCB"));
    POPtlsCB->addItems({OwnSetupText(QStringLiteral("SecurityNone")), QStringLiteral("STLS"),
                        OwnSetupText(QStringLiteral("SecurityTLS"))});
    POPtlsLbl->setBuddy(POPtlsCB);
    // As with TlsCB, connecting after addItems keeps building from calling POPtlsCBChange.
    connect(POPtlsCB, &QComboBox::currentIndexChanged, this, &TNastavForm::POPtlsCBChange);

    TimeoutLbl =
        MakeLabel(QStringLiteral("TimeoutLbl"), OwnSetupText(QStringLiteral("Timeout")), p);
    auto* timeout = new DigitsSpinBox(QStringLiteral("TimeoutE"), keys::kTimeout.max, p);
    TimeoutSipky = timeout;
    TimeoutSipky->setObjectName(QStringLiteral("TimeoutSipky"));
    TimeoutE = timeout->Edit();
    // Unlike PortSipky and POPsipky, the dialog's event filter is installed on the spin box only,
    // not on its edit.
    TimeoutSipky->setValue(keys::kTimeout.dialogDef);
    TimeoutSipky->installEventFilter(this);
    TimeoutLbl->setBuddy(TimeoutSipky);
    // Must run before the grid and the tab chain below, which place AuthKindCB and HesloCmdE and
    // link them. Without it those pointers are still null.
    BuildLoginControls(p);

    // How many connections carry a mailing at once.
    SpojeniLbl =
        MakeLabel(QStringLiteral("SpojeniLbl"), OwnSetupText(QStringLiteral("Connections")), p);
    // A plain QSpinBox whose range runs from the key's minimum, not from 0, and which keeps Qt's
    // own validation.
    SpojeniSipky = new QSpinBox(p);
    SpojeniSipky->setObjectName(QStringLiteral("SpojeniSipky"));
    SpojeniSipky->setRange(keys::kSpojeni.min, keys::kSpojeni.max);
    SpojeniSipky->setValue(keys::kSpojeni.dialogDef);
    SpojeniLbl->setBuddy(SpojeniSipky);
    // Past refused recipients, and within the provider's limits; 0 is no
    // limit.
    const auto limitSpin = [p](const QString& name, const keys::IntKey& key) {
        // specialValueText is shown whenever the value equals the range's minimum. With a key
        // whose minimum is 0, the box therefore shows the no-limit text instead of "0".
        auto* spin = new QSpinBox(p);
        spin->setObjectName(name);
        spin->setRange(key.min, key.max);
        spin->setValue(key.dialogDef);
        spin->setSpecialValueText(OwnSetupText(QStringLiteral("NoLimit")));
        return spin;
    };
    MaxZpravLbl = MakeLabel(QStringLiteral("MaxZpravLbl"),
                            OwnSetupText(QStringLiteral("MessagesPerConnection")), p);
    MaxZpravSipky = limitSpin(QStringLiteral("MaxZpravSipky"), keys::kMaxZprav);
    MaxZpravLbl->setBuddy(MaxZpravSipky);
    ZaMinutuLbl = MakeLabel(QStringLiteral("ZaMinutuLbl"),
                            OwnSetupText(QStringLiteral("MessagesPerMinute")), p);
    ZaMinutuSipky = limitSpin(QStringLiteral("ZaMinutuSipky"), keys::kZaMinutu);
    ZaMinutuLbl->setBuddy(ZaMinutuSipky);
    pokracovatChB = MakeButton<QCheckBox>(QStringLiteral("pokracovatChB"),
                                          OwnSetupText(QStringLiteral("GoOnPastRefused")), p);
    // Like BuildLoginControls, this must come before AddMessageFieldRows and the tab chain, which
    // use senderNameE, komuJmenoChB and odhlaseniE.
    BuildMessageFields(p);

    // Column 0 holds the labels, column 1 the fields, which stretch, and column 2 the notes, the
    // POP3 port and the second login kind. A field spanning two columns fills both 1 and 2.
    auto* grid = new QGridLayout;
    int row = 0;
    grid->addWidget(ServerLbl, row, 0);
    grid->addWidget(smtpE, row++, 1, 1, 2);
    grid->addWidget(PortLbl, row, 0);
    grid->addWidget(PortSipky, row, 1);
    auto* portNotes = new QHBoxLayout;
    portNotes->addWidget(Label6);
    portNotes->addWidget(PortRangeLbl);
    portNotes->addStretch();
    grid->addLayout(portNotes, row++, 2);
    grid->addWidget(TlsLbl, row, 0);
    grid->addWidget(TlsCB, row++, 1, 1, 2);
    grid->addWidget(SenderLbl, row, 0);
    grid->addWidget(senderE, row++, 1, 1, 2);
    // Here row is 4, after Server, Port, TLS and Sender. The message fields take rows 4 to 6 and
    // OvereniChB lands on row 7.
    row = AddMessageFieldRows(grid, row);
    grid->addWidget(OvereniChB, row++, 0, 1, 3);
    grid->addWidget(LoginLbl, row, 0);
    grid->addWidget(JmenoE, row++, 1, 1, 2);
    grid->addWidget(HesloLbl, row, 0);
    grid->addWidget(HesloE, row++, 1, 1, 2);
    grid->addWidget(SMTP_POP_RB, row, 0, 1, 2);
    grid->addWidget(SMTP_Auth_RB, row++, 2);
    // PlaceLoginControls takes row by reference and leaves it at the next free row, so POP3
    // follows whatever rows it used.
    PlaceLoginControls(grid, row);
    grid->addWidget(Pop3Lbl, row, 0);
    grid->addWidget(POPEdit, row, 1);
    grid->addWidget(POPsipky, row++, 2);
    grid->addWidget(POPtlsLbl, row, 0);
    grid->addWidget(POPtlsCB, row++, 1, 1, 2);
    grid->addWidget(TimeoutLbl, row, 0);
    grid->addWidget(TimeoutSipky, row++, 1);
    grid->addWidget(SpojeniLbl, row, 0);
    grid->addWidget(SpojeniSipky, row++, 1);
    grid->addWidget(prilohaChB_smtp, row++, 0, 1, 3);
    grid->addWidget(MaxZpravLbl, row, 0);
    grid->addWidget(MaxZpravSipky, row++, 1);
    grid->addWidget(ZaMinutuLbl, row, 0);
    grid->addWidget(ZaMinutuSipky, row++, 1);
    grid->addWidget(pokracovatChB, row++, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // The stretch goes to the empty row after the last one, keeping all rows packed at the top.
    grid->setRowStretch(row, 1);
    // The grid was created without a parent; setLayout installs it on the page and parents it.
    p->setLayout(grid);
    // Tab follows the rows as they are shown, not the order of creation.
    ChainTabs({smtpE,        PortSipky,    TlsCB,        senderE,      senderNameE,
               komuJmenoChB, odhlaseniE,   OvereniChB,   JmenoE,       HesloE,
               SMTP_POP_RB,  SMTP_Auth_RB, AuthKindCB,   HesloCmdE,    POPEdit,
               POPsipky,     POPtlsCB,     TimeoutSipky, SpojeniSipky, prilohaChB_smtp});
    // The limits follow the attachment choice.
    ChainTabs({prilohaChB_smtp, MaxZpravSipky, ZaMinutuSipky, pokracovatChB});
    return p;
}

void TNastavForm::BuildMessageFields(QWidget* page) {
    SenderNameLbl = MakeLabel(QStringLiteral("SenderNameLbl"),
                              OwnSetupText(QStringLiteral("SenderName")), page);
    // The name starts empty; LoadMessageFields fills it from the file.
    senderNameE = MakeEdit(QStringLiteral("senderNameE"), QString(), page);
    SenderNameLbl->setBuddy(senderNameE);
    komuJmenoChB = MakeButton<QCheckBox>(QStringLiteral("komuJmenoChB"),
                                         OwnSetupText(QStringLiteral("NameInTo")), page);
    UnsubscribeLbl = MakeLabel(QStringLiteral("UnsubscribeLbl"),
                               OwnSetupText(QStringLiteral("Unsubscribe")), page);
    odhlaseniE = MakeEdit(QStringLiteral("odhlaseniE"), QString(), page);
    // The placeholder shows only while the field is empty and is never saved as its value.
    odhlaseniE->setPlaceholderText(QStringLiteral("https://…?e=%email%"));
    UnsubscribeLbl->setBuddy(odhlaseniE);
}

// Adds three rows starting at `row` and returns the row after them: starting at 4 it fills rows 4,
// 5 and 6 and returns 7. The check box has no label and sits in column 1, under the name field.
int TNastavForm::AddMessageFieldRows(QGridLayout* grid, int row) {
    grid->addWidget(SenderNameLbl, row, 0);
    grid->addWidget(senderNameE, row++, 1, 1, 2);
    grid->addWidget(komuJmenoChB, row++, 1, 1, 2);
    grid->addWidget(UnsubscribeLbl, row, 0);
    grid->addWidget(odhlaseniE, row++, 1, 1, 2);
    return row;
}

// Does not check for a loaded language file itself. LangString returns empty without a translation
// engine, and the fallback then keeps the built-in text.
void TNastavForm::TranslateMessageFields() {
    const auto text = [this](const QString& key) {
        const QString translated = LangString(key);
        return translated.isEmpty() ? OwnSetupText(key) : translated;
    };
    SenderNameLbl->setText(text(QStringLiteral("SenderName")));
    komuJmenoChB->setText(text(QStringLiteral("NameInTo")));
    UnsubscribeLbl->setText(text(QStringLiteral("Unsubscribe")));
}

// Controls the translation table does not cover: their texts follow the same
// language file, under keys of section Setup of their own. A file that lacks
// one of these keys leaves its Czech text in place.
void TNastavForm::TranslateOwnControls() {
    // Without an engine, or with no language file loaded, the texts set while building stay. They
    // already come from OwnSetupText.
    if (!preklad_ || preklad_->FileName().isEmpty()) return;
    const auto text = [this](const QString& key) {
        const QString translated = LangString(key);
        return translated.isEmpty() ? OwnSetupText(key) : translated;
    };
    sendmailLbl->setText(text(QStringLiteral("SendmailCommand")));
    MapiTimeoutLbl->setText(text(QStringLiteral("MapiTimeout")));
    PortRangeLbl->setText(text(QStringLiteral("PortRange")));
    composeLbl->setText(text(QStringLiteral("ComposeCommand")));
    TlsLbl->setText(text(QStringLiteral("SMTPSecurity")));
    POPtlsLbl->setText(text(QStringLiteral("POP3Security")));
    TimeoutLbl->setText(text(QStringLiteral("Timeout")));
    SpojeniLbl->setText(text(QStringLiteral("Connections")));
    pokracovatChB->setText(text(QStringLiteral("GoOnPastRefused")));
    MaxZpravLbl->setText(text(QStringLiteral("MessagesPerConnection")));
    ZaMinutuLbl->setText(text(QStringLiteral("MessagesPerMinute")));
    // The no-limit text is set again because the language file may phrase it differently from the
    // built-in one.
    for (QSpinBox* spin : {MaxZpravSipky, ZaMinutuSipky})
        spin->setSpecialValueText(text(QStringLiteral("NoLimit")));
    for (QComboBox* combo : {TlsCB, POPtlsCB}) {
        combo->setItemText(0, text(QStringLiteral("SecurityNone")));
        combo->setItemText(2, text(QStringLiteral("SecurityTLS")));
    }
    // The login controls and the message fields keep their texts in their own helpers; both run
    // only once a language file is loaded.
    TranslateLoginControls();
    TranslateMessageFields();
}

}  // namespace rozsyl
