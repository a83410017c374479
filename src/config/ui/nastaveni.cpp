/*
 * A modal settings dialog. The constructor builds the controls, and FormCreate fills them from the
 * settings file using each key's dialogDef default. The first load failure is kept in loadError_,
 * and Init reports it before the dialog shows. OK first checks the message fields, then Save
 * writes every key in its own step and collects the failures instead of stopping at the first.
 * loading_ keeps the security combo handlers from moving ports while values load, and tlsMode_ and
 * popTlsMode_ remember the previous mode for them. An event filter limits typed characters in the
 * number fields and keeps the window count field placed inside Label1's text.
 */
#include "config/ui/nastaveni.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <algorithm>
#include <stdexcept>
#include <vector>

#include "config/desktopentry.h"
#include "config/inifile.h"
#include "config/messagefields.h"
#include "config/password.h"
#include "config/settingskeys.h"
#include "config/ui/nastavenitexts.h"
#include "i18n/errortext.h"
#include "i18n/format.h"
#include "i18n/preklad.h"
#include "i18n/strings.h"
#include "i18n/ui/prelozit.h"
#include "platform/controlchars.h"
#include "platform/mainui.h"
#include "platform/mapiinfo.h"

namespace rozsyl {

namespace {

// The language-file section of this dialog's own texts, as used by LangString.
const QString kSetup = QStringLiteral("Setup");

// The usual port of each connection security mode (none, STARTTLS/STLS, TLS
// from the first byte).
constexpr int kSmtpPorts[] = {25, 587, 465};
// Indexed by the security combo boxes' index, as kSmtpPorts is. STLS upgrades on the plain POP3
// port, so modes 0 and 1 share 110.
constexpr int kPop3Ports[] = {110, 110, 995};

// The text of a typed key, or nothing for keys that type no character
// (arrows, Delete, Tab, Enter), which always pass.
std::optional<QChar> TypedCharacter(const QKeyEvent& event) {
    const QString text = event.text();
    // Keys that type nothing, or several characters at once, are passed through unfiltered.
    if (text.size() != 1) return std::nullopt;
    const QChar c = text.front();
    // Backspace is a control character but must reach the digit filter, which accepts it, so it is
    // returned before the control test.
    if (c == u'\b') return c;
    if (IsControlCharacter(c.unicode())) return std::nullopt;
    return c;
}

// QChar(8) is the same backspace that TypedCharacter returns.
bool DigitOrBackspace(QChar key) { return (key >= u'0' && key <= u'9') || key == QChar(8); }

}  // namespace

TNastavForm::TNastavForm(QWidget* parent, TPreklad* preklad, MainUi& ui)
    : QDialog(parent),
      preklad_(preklad),
      ui_(ui),
      executable_(QCoreApplication::applicationFilePath()) {
    setObjectName(QStringLiteral("NastavForm"));
    setWindowTitle(QStringLiteral("Rozsyl: Nastavení"));
    // F1 help: the dialog's own topic, unless the page around the focus names one.
    setProperty("helpKeyword", QStringLiteral("nastaveni.htm"));
    setWindowFlags(Qt::Dialog | Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Modal to the main window only, so that the help window it opens can be used.
    setWindowModality(Qt::WindowModal);
    // Must come first: FormCreate sets the states of the controls built here.
    BuildControls();
    FormCreate();
}

TNastavForm::~TNastavForm() = default;

void TNastavForm::Init(QWidget* parent, TPreklad* preklad, MainUi& ui, const PodpisHandler& podpis,
                       const ErrorReport& report, const HelpHandler& help) {
    // The dialog lives on the stack for this call only. Its handlers are set before exec, so a
    // save in the dialog can reach them.
    TNastavForm form(parent, preklad, ui);
    form.SetPodpis(podpis);
    form.SetErrorReport(report);
    form.SetHelpHandler(help);
    // Reported before the dialog shows, so the user knows why a field may be empty or in its
    // default state.
    if (form.LoadError() && report) report(form.LoadError());
    form.PageControl1->setCurrentIndex(0);
    form.exec();
}

QString TNastavForm::LangString(const QString& key) const {
    // Without a translation it returns empty; SaveReport and CheckMessageFields then fall back to
    // OwnSetupText.
    return preklad_ ? preklad_->LangString(key, kSetup) : QString();
}

// ---------------------------------------------------------------------------
// Loading

void TNastavForm::FormCreate() {
    // Before loading every check box but three is checked, mailtoRB and
    // skryta_mailtoRB lead their groups, and everything but the MAPI list is
    // enabled: the states the controls are made with, so no handler runs.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             identifikaceChB, PosledniChB, praveChB, autoVerzeChB, adresaChB, OvereniChB, mailtoRB,
             skryta_mailtoRB}) {
        // Releases at the end of each iteration, so only these initial checks are silent.
        const QSignalBlocker blocker(button);
        button->setChecked(true);
    }

    if (preklad_) {
        try {
            PrelozNastaveni(*preklad_, this);
        } catch (...) {
            // A translation failure is only recorded; the settings still load and the first
            // recorded error is the one reported.
            loadError_ = std::current_exception();
        }
    }
    TranslateOwnControls();
    PlaceOknaField();

    // Without this, setting TlsCB to 1 after the port was read as 25 would move the port to 587,
    // as if the user had changed the mode.
    loading_ = true;
    try {
        const TIniFile ini;
        // dialogDef rather than def, so a missing key shows the dialog's examples, such as the
        // server and the user name "login".
        const auto readBool = [&](const keys::BoolKey& key) {
            return ini.ReadBool(key.section, key.name, key.dialogDef);
        };
        const auto readString = [&](const keys::StringKey& key) {
            return ini.ReadString(key.section, key.name, key.dialogDef);
        };
        const auto readInt = [&](const keys::IntKey& key) {
            return ini.ReadInteger(key.section, key.name, key.dialogDef);
        };

        identifikaceChB->setChecked(readBool(keys::kIdentifikace));
        PosledniChB->setChecked(readBool(keys::kPosledni));

        // Shows whether the desktop entry exists now, not a key of the settings file.
        praveChB->setChecked(DesktopEntryExists());

        autoVerzeChB->setChecked(readBool(keys::kAutover));
        // One group: a button read as true unchecks the others, so the last
        // true one stays; a false one never leaves the group without a choice.
        mailtoRB->setChecked(readBool(keys::kMethodOknem));
        mapiRB->setChecked(readBool(keys::kMethodMapi));
        smtpRB->setChecked(readBool(keys::kMethodSmtp));
        SigFile->setText(readString(keys::kSig));

        OknaUpDown->setValue(readInt(keys::kOkna));
        skryta_mailtoRB->setChecked(readBool(keys::kSkryta));
        komu_mailtoRB->setChecked(readBool(keys::kKomu));
        kopie_mailtoRB->setChecked(readBool(keys::kKopie));
        adresaChB->setChecked(readBool(keys::kAdresa));
        adresaE->setText(readString(keys::kAdresaE));

        otev_oknoChB->setChecked(readBool(keys::kMapiOkno));
        prilohaChB->setChecked(readBool(keys::kMapiPriloha));
        sendmailE->setText(readString(keys::kMapiSendmail));
        composeE->setText(readString(keys::kMapiCompose));
        MapiTimeoutSipky->setValue(readInt(keys::kMapiTimeout));

        // Must follow the sendmailE read, because it looks up the command in that field.
        LoadMapiInfo();

        smtpE->setText(readString(keys::kServer));
        PortSipky->setValue(readInt(keys::kPort));
        senderE->setText(readString(keys::kSender));
        OvereniChB->setChecked(readBool(keys::kOvereni));
        JmenoE->setText(readString(keys::kLogin));
        // The raw stored form is read so it can be written back unchanged if it cannot be opened.
        const QString stored = readString(keys::kPasswd);
        try {
            HesloE->setText(Dekoduj(stored));
        } catch (const EPasswordError&) {
            // Reported; the rest still loads, so that OK does not reset the
            // later settings, and an untouched field keeps the stored value.
            unreadablePassword_ = stored;
            if (!loadError_) loadError_ = std::current_exception();
        }
        // Save uses isModified to tell a newly typed password from the loaded one, so the field
        // must start unmodified on both paths.
        HesloE->setModified(false);
        SMTP_POP_RB->setChecked(readBool(keys::kAPop));
        SMTP_Auth_RB->setChecked(readBool(keys::kSmtpAuth));
        POPEdit->setText(readString(keys::kPopServer));
        POPsipky->setValue(readInt(keys::kPopPort));
        prilohaChB_smtp->setChecked(readBool(keys::kSmtpPriloha));
        // A hand-edited 7 becomes 2 and -1 becomes 0, so the port tables are never indexed out of
        // range.
        TlsCB->setCurrentIndex(std::clamp(readInt(keys::kTls), 0, 2));
        POPtlsCB->setCurrentIndex(std::clamp(readInt(keys::kPopTls), 0, 2));
        TimeoutSipky->setValue(readInt(keys::kTimeout));
        LoadLoginControls(ini);
        SpojeniSipky->setValue(readInt(keys::kSpojeni));
        pokracovatChB->setChecked(readBool(keys::kPokracovat));
        MaxZpravSipky->setValue(readInt(keys::kMaxZprav));
        ZaMinutuSipky->setValue(readInt(keys::kZaMinutu));
        LoadMessageFields(ini);
    } catch (...) {
        // Keeps the earliest error; controls after the failing read keep their built-in states.
        if (!loadError_) loadError_ = std::current_exception();
    }
    loading_ = false;
    // Taken after loading, so the first user change compares the port with the loaded mode's usual
    // port.
    tlsMode_ = TlsCB->currentIndex();
    popTlsMode_ = POPtlsCB->currentIndex();
    PageControl1->setCurrentIndex(0);
}

void TNastavForm::LoadMapiInfo() {
    const MapiInfo info = ReadMapiInfo(sendmailE->text());
    // Cleared first, so calling it again does not list the clients twice.
    MapiListBox->clear();
    if (!info.present) {
        JeMapiLbl->setText(LangString(QStringLiteral("MapiNotPresent")));
        MapiInfoLbl->clear();
        return;
    }
    JeMapiLbl->setText(FormatText(LangString(QStringLiteral("MapiPresent")), {info.version}));
    MapiInfoLbl->setText(
        FormatText(LangString(QStringLiteral("DefaultClient")), {info.defaultClient}) + u'\n' +
        FormatText(LangString(QStringLiteral("Profile")), {info.profile}));
    for (const MapiClient& client : info.clients) MapiListBox->addItem(client.name);
    // A negative index means no default client, and then no row is selected.
    if (info.defaultIndex >= 0) MapiListBox->setCurrentRow(info.defaultIndex);
}

// ---------------------------------------------------------------------------
// Saving

void TNastavForm::OKBtnClick() {
    // A sender or an unsubscribe address that cannot work is put right here,
    // not found out at the first send.
    if (!CheckMessageFields()) return;
    // Cleared so that a successful retry leaves no earlier failure behind.
    saveError_ = nullptr;
    const std::vector<std::exception_ptr> errors = Save();
    saved_ = errors.empty();
    if (saved_) {
        accept();
        return;
    }
    // Everything that could be written is; the dialog stays open with the
    // user's choices, so that the cause can be put right and OK pressed again.
    saveError_ = errors.front();
    if (report_)
        report_(std::make_exception_ptr(std::runtime_error(SaveReport(errors).toStdString())));
}

QString TNastavForm::SaveReport(const std::vector<std::exception_ptr>& errors) const {
    // Messages of the string table come from section MainApp, as elsewhere.
    const TextLookup lookup = [this](const QString& key) {
        return preklad_ ? preklad_->LangString(key, QStringLiteral("MainApp")) : BuiltInString(key);
    };
    QStringList lines;
    for (const std::exception_ptr& error : errors) {
        QString text;
        try {
            // Rethrowing is the only way to read the message held inside an exception_ptr.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = ErrorMessage(e, lookup);
        } catch (...) {
            // A non-standard exception carries no message, so it gets a placeholder line.
            text = QStringLiteral("?");
        }
        // One refusing file fails every key: say it once.
        if (!lines.contains(text)) lines << text;
    }
    // If the file refuses every write, thirty failures collapse to one line under this heading.
    QString heading = LangString(QStringLiteral("SettingsNotSaved"));
    if (heading.isEmpty()) heading = OwnSetupText(QStringLiteral("SettingsNotSaved"));
    return heading + u'\n' + lines.join(u'\n');
}

std::vector<std::exception_ptr> TNastavForm::Save() {
    // A single TIniFile serves all steps; each write reaches the file at once, so the keys written
    // before a failure stay saved.
    TIniFile ini;
    using namespace keys;
    // Every step is tried, whatever failed before it: a key that cannot be
    // written must not cost the others theirs.
    std::vector<std::exception_ptr> errors;
    // Takes any callable, so the generic lambdas and SaveLoginControls share the same error
    // collection.
    const auto step = [&errors](const auto& write) {
        try {
            write();
        } catch (...) {
            errors.push_back(std::current_exception());
        }
    };
    const auto writeBool = [&](const BoolKey& key, bool value) {
        // The inner lambda captures key and value by reference; this is valid because step calls
        // it before returning.
        step([&] { ini.WriteBool(key, value); });
    };
    const auto writeString = [&](const StringKey& key, const QString& value) {
        step([&] { ini.WriteString(key, value); });
    };
    const auto writeInt = [&](const IntKey& key, int value) {
        step([&] { ini.WriteInteger(key, value); });
    };

    writeBool(kIdentifikace, identifikaceChB->isChecked());
    writeBool(kMethodSmtp, smtpRB->isChecked());
    writeBool(kMethodOknem, mailtoRB->isChecked());
    writeBool(kMethodMapi, mapiRB->isChecked());
    writeBool(kPosledni, PosledniChB->isChecked());

    // Adds or removes the desktop entry, a file outside the settings, as its own step.
    step([&] { IntegrujNaPrave(praveChB->isChecked()); });

    writeBool(kAutover, autoVerzeChB->isChecked());
    step([&] {
        // Written under the dialog's own spelling. newSignature_ and the handler are reached only
        // if the write did not throw.
        ini.WriteString(kConfig, kSigAsWritten, SigFile->text());
        newSignature_ = SigFile->text();
        if (podpis_) podpis_(SigFile->text());
    });

    writeInt(kOkna, OknaUpDown->value());
    writeBool(kSkryta, skryta_mailtoRB->isChecked());
    writeBool(kKomu, komu_mailtoRB->isChecked());
    writeBool(kKopie, kopie_mailtoRB->isChecked());
    writeBool(kAdresa, adresaChB->isChecked());
    writeString(kAdresaE, adresaE->text());

    writeBool(kMapiOkno, otev_oknoChB->isChecked());
    writeBool(kMapiPriloha, prilohaChB->isChecked());
    writeString(kMapiSendmail, sendmailE->text());
    writeString(kMapiCompose, composeE->text());
    writeInt(kMapiTimeout, MapiTimeoutSipky->value());

    writeString(kServer, smtpE->text());
    writeInt(kPort, PortSipky->value());
    writeString(kSender, senderE->text());
    writeBool(kOvereni, OvereniChB->isChecked());
    writeBool(kAPop, SMTP_POP_RB->isChecked());
    writeBool(kSmtpAuth, SMTP_Auth_RB->isChecked());
    writeString(kLogin, JmenoE->text());
    step([&] {
        // A password that could not be opened at load is written back unchanged unless the user
        // typed in the field. Typing anything, even clearing it, replaces it.
        if (unreadablePassword_ && !HesloE->isModified())
            ini.WriteString(kPasswd, *unreadablePassword_);
        else
            ini.WriteString(kPasswd, Zakoduj(HesloE->text()));
    });
    writeString(kPopServer, POPEdit->text());
    writeInt(kPopPort, POPsipky->value());
    writeBool(kSmtpPriloha, prilohaChB_smtp->isChecked());
    // The combo index is stored as is: 0 none, 1 STARTTLS or STLS, 2 TLS from the first byte.
    writeInt(kTls, TlsCB->currentIndex());
    writeInt(kPopTls, POPtlsCB->currentIndex());
    writeInt(kTimeout, TimeoutSipky->value());
    step([&] { SaveLoginControls(ini); });
    writeInt(kSpojeni, SpojeniSipky->value());
    writeBool(kPokracovat, pokracovatChB->isChecked());
    writeInt(kMaxZprav, MaxZpravSipky->value());
    writeInt(kZaMinutu, ZaMinutuSipky->value());
    // The generic step lambda converts to the std::function that SaveMessageFields takes.
    SaveMessageFields(step, ini);

    // A no-op for TIniFile, kept as its own step for symmetry.
    step([&] { ini.UpdateFile(); });
    return errors;
}

void TNastavForm::LoadMessageFields(const TIniFile& ini) {
    senderNameE->setText(ini.ReadString(keys::kOdesilatelJmeno.section, keys::kOdesilatelJmeno.name,
                                        keys::kOdesilatelJmeno.dialogDef));
    komuJmenoChB->setChecked(
        ini.ReadBool(keys::kKomuJmeno.section, keys::kKomuJmeno.name, keys::kKomuJmeno.dialogDef));
    odhlaseniE->setText(ini.ReadString(keys::kOdhlaseni.section, keys::kOdhlaseni.name,
                                       keys::kOdhlaseni.dialogDef));
}

void TNastavForm::SaveMessageFields(const std::function<void(const std::function<void()>&)>& step,
                                    TIniFile& ini) {
    step([&] { ini.WriteString(keys::kOdesilatelJmeno, senderNameE->text()); });
    step([&] { ini.WriteBool(keys::kKomuJmeno, komuJmenoChB->isChecked()); });
    // Stored trimmed, matching the trimmed text that CheckMessageFields approved.
    step([&] { ini.WriteString(keys::kOdhlaseni, odhlaseniE->text().trimmed()); });
}

bool TNastavForm::CheckMessageFields() {
    const auto refuse = [this](QLineEdit* field, const QString& key) {
        // Shows the page with the field and selects its text so the user can retype it at once.
        PageControl1->setCurrentWidget(TabSheet4);
        field->setFocus();
        field->selectAll();
        QString text = LangString(key);
        if (text.isEmpty()) text = OwnSetupText(key);
        ui_.MessageBox(BoxIcon::Warning, QStringLiteral("Rozsyl"), text);
        return false;
    };
    // An empty sender stays allowed: only the SMTP method needs one.
    const QString sender = senderE->text().trimmed();
    if (!sender.isEmpty() && !IsBareAddress(sender))
        return refuse(senderE, QStringLiteral("SenderNotAddress"));
    const QString unsubscribe = odhlaseniE->text().trimmed();
    if (!unsubscribe.isEmpty() && !IsUnsubscribeAddress(unsubscribe))
        return refuse(odhlaseniE, QStringLiteral("UnsubscribeNotAddress"));
    // Reached only when both fields pass; OKBtnClick saves only after this returns true.
    return true;
}

void TNastavForm::IntegrujNaPrave(bool enable) {
    if (enable)
        WriteDesktopEntry(executable_);
    else
        RemoveDesktopEntry();
}

// ---------------------------------------------------------------------------
// Other handlers

void TNastavForm::StornoBtnClick() { reject(); }

void TNastavForm::HelpBtnClick() {
    // The same topic as the dialog's helpKeyword property.
    if (help_) help_(QStringLiteral("nastaveni.htm"));
}

void TNastavForm::TabSheet1Show() { PosledniChB->setFocus(); }

void TNastavForm::SigPathBtnClick() {
    const QString folder =
        SigFile->text().isEmpty() ? QString() : QFileInfo(SigFile->text()).absolutePath();
    const QString fileName =
        ui_.OpenFileName(QStringLiteral("(*.txt)|*.txt"), QStringLiteral("txt"), folder);
    if (!fileName.isEmpty()) SigFile->setText(fileName);
}

void TNastavForm::adresaChBClick() { adresaE->setEnabled(adresaChB->isChecked()); }

void TNastavForm::OvereniChBClick() {
    const bool on = OvereniChB->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{JmenoE, HesloE, LoginLbl, HesloLbl,
                                                      SMTP_POP_RB, SMTP_Auth_RB})
        w->setEnabled(on);
    // The POP3 fields are usable only when login is on and POP3-before-SMTP is chosen.
    SetPopEnabled(SMTP_POP_RB->isChecked() && SMTP_POP_RB->isEnabled());
}

void TNastavForm::SMTP_POP_RBClick() { SetPopEnabled(true); }

void TNastavForm::SMTP_Auth_RBClick() { SetPopEnabled(false); }

// The POP3 server's fields, its security among them, are in use only for a
// login to POP3 before sending.
void TNastavForm::SetPopEnabled(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{Pop3Lbl, POPEdit, POPport, POPsipky, POPtlsLbl, POPtlsCB})
        w->setEnabled(enabled);
}

// A port still at the usual value of the security mode left behind follows
// the new mode; a port the user chose stays.
void TNastavForm::TlsCBChange(int index) {
    // A negative index means the combo has no current item; the remembered mode is left as it is.
    if (index < 0) return;
    // Mode 0 with port 25, switched to 2, gives 465; a port of 2525 is left unchanged.
    if (!loading_ && PortSipky->value() == kSmtpPorts[tlsMode_])
        PortSipky->setValue(kSmtpPorts[index]);
    tlsMode_ = index;
}

void TNastavForm::POPtlsCBChange(int index) {
    if (index < 0) return;
    if (!loading_ && POPsipky->value() == kPop3Ports[popTlsMode_])
        POPsipky->setValue(kPop3Ports[index]);
    popTlsMode_ = index;
}

// Returning true makes eventFilter swallow the key, so "a" never reaches the field.
bool TNastavForm::OknaEKeyPress(QChar key) { return !DigitOrBackspace(key); }

bool TNastavForm::POPportKeyPress(QChar key) { return !DigitOrBackspace(key); }

void TNastavForm::OknaEExit() {
    // Leaving the field empty would leave the spin box's value unclear, so it becomes 0 in both
    // the text and the value.
    if (OknaE->text().isEmpty()) {
        OknaE->setText(QStringLiteral("0"));
        OknaUpDown->setValue(0);
    }
}

bool TNastavForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Only single typed characters are filtered; arrows, Tab and other keys that type nothing
        // always pass.
        const std::optional<QChar> key = TypedCharacter(*static_cast<QKeyEvent*>(event));
        if (key) {
            // The windows, port and timeout fields all share one digits-only rule.
            if (watched == OknaUpDown || watched == OknaE || watched == PortSipky ||
                watched == PortE || watched == TimeoutSipky || watched == TimeoutE ||
                watched == MapiTimeoutSipky || watched == MapiTimeoutE)
                return OknaEKeyPress(*key);
            if (watched == POPsipky || watched == POPport) return POPportKeyPress(*key);
        }
    } else if (event->type() == QEvent::FocusOut && (watched == OknaUpDown || watched == OknaE)) {
        // Falls through to the base class, so focus handling still runs.
        OknaEExit();
    } else if (event->type() == QEvent::Resize && watched == Label1->parentWidget()) {
        // Label1's row lays out nothing itself, so a resize must place the field again.
        PlaceOknaField();
    }
    return QDialog::eventFilter(watched, event);
}

void TNastavForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Fonts and sizes are final only once the dialog is shown, so the field is placed again here.
    PlaceOknaField();
    if (PageControl1->currentIndex() == 0) TabSheet1Show();
}

void TNastavForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceOknaField();
}

// Puts the windows-count field over the first run of blanks of Label1's text
// (after the text when it has none).
void TNastavForm::PlaceOknaField() {
    QWidget* row = Label1->parentWidget();
    const QString text = Label1->text();
    const QFontMetrics metrics = Label1->fontMetrics();
    const int height = OknaUpDown->sizeHint().height();
    // Wide enough for three digits plus a fixed margin.
    const int minWidth = metrics.horizontalAdvance(QStringLiteral("999")) + 28;
    int x = metrics.horizontalAdvance(text) + metrics.horizontalAdvance(u' ');
    int width = std::max(minWidth, OknaUpDown->sizeHint().width());
    // For "Use   windows" the gap starts at 3 and ends at 6. x is the width of "Use" plus one
    // blank, and the width is that of three blanks less two, or minWidth if larger.
    if (const qsizetype gap = text.indexOf(QStringLiteral("  ")); gap >= 0) {
        qsizetype end = gap;
        while (end < text.size() && text[end] == u' ') ++end;
        const int blank = metrics.horizontalAdvance(u' ');
        x = metrics.horizontalAdvance(text.left(gap)) + blank;
        width = std::max(minWidth, metrics.horizontalAdvance(text.mid(gap, end - gap)) - 2 * blank);
    }
    const int labelHeight = metrics.height();
    // The label spans at least to the field's right edge and is centred on the field's height.
    Label1->setGeometry(0, (height - labelHeight) / 2, std::max(row->width(), x + width),
                        labelHeight);
    OknaUpDown->setGeometry(x, 0, width, height);
    // Raised so that the field is drawn over the label's blanks rather than under them.
    OknaUpDown->raise();
}

}  // namespace rozsyl
