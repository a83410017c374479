// The SMTP page's login kind (password or OAuth 2.0 access token), the
// command that gives the password or token, and the warning shown while a
// login would send the password over a connection without TLS.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "config/ui/nastaveni.h"
#include "config/ui/nastavenitexts.h"

namespace rozsyl {

namespace {

// The ini spelling of the OAuth 2.0 kind. LoadLoginControls compares it case-insensitively, so
// "OAuth2" also selects it, while SaveLoginControls always writes this lower-case form.
const QString kOAuth2 = QStringLiteral("oauth2");
// Written for combo index 0. On load, any value that is not kOAuth2, including an empty or unknown
// one, falls back to the password kind.
const QString kPassword = QStringLiteral("password");

}  // namespace

// Creates the login widgets as children of page but leaves their placing to PlaceLoginControls.
// The connections at the end need OvereniChB, SMTP_POP_RB, SMTP_Auth_RB, TlsCB and POPtlsCB to
// exist already, so those must be built before this runs.
void TNastavForm::BuildLoginControls(QWidget* page) {
    AuthKindLbl = new QLabel(OwnSetupText(u"LoginKind"), page);
    AuthKindLbl->setObjectName(QStringLiteral("AuthKindLbl"));
    AuthKindCB = new QComboBox(page);
    AuthKindCB->setObjectName(QStringLiteral("AuthKindCB"));
    // The item order is the stored value: index 0 is the password and index 1 is OAuth 2.0.
    // LoadLoginControls, SaveLoginControls and TranslateLoginControls all rely on these indexes.
    AuthKindCB->addItems({OwnSetupText(u"LoginPassword"), OwnSetupText(u"LoginOAuth2")});
    AuthKindLbl->setBuddy(AuthKindCB);

    HesloCmdLbl = new QLabel(OwnSetupText(u"SecretCommand"), page);
    HesloCmdLbl->setObjectName(QStringLiteral("HesloCmdLbl"));
    HesloCmdE = new QLineEdit(page);
    HesloCmdE->setObjectName(QStringLiteral("HesloCmdE"));
    HesloCmdE->setPlaceholderText(QStringLiteral("secret-tool lookup service smtp"));
    HesloCmdLbl->setBuddy(HesloCmdE);

    ClearWarning = new QWidget(page);
    ClearWarning->setObjectName(QStringLiteral("ClearWarning"));
    auto* icon = new QLabel(ClearWarning);
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(size, size));
    icon->setAlignment(Qt::AlignTop);
    ClearWarningLbl = new QLabel(OwnSetupText(u"PasswordInClearNote"), ClearWarning);
    ClearWarningLbl->setObjectName(QStringLiteral("ClearWarningLbl"));
    ClearWarningLbl->setWordWrap(true);
    auto* row = new QHBoxLayout(ClearWarning);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(icon);
    row->addWidget(ClearWarningLbl, 1);
    // Starts hidden; UpdateLoginControls shows it once the chosen login and security call for it.
    ClearWarning->setHidden(true);

    // Every control the warning and the enabling depend on.
    connect(OvereniChB, &QCheckBox::toggled, this, &TNastavForm::UpdateLoginControls);
    connect(SMTP_POP_RB, &QRadioButton::toggled, this, &TNastavForm::UpdateLoginControls);
    connect(SMTP_Auth_RB, &QRadioButton::toggled, this, &TNastavForm::UpdateLoginControls);
    connect(TlsCB, &QComboBox::currentIndexChanged, this, &TNastavForm::UpdateLoginControls);
    connect(POPtlsCB, &QComboBox::currentIndexChanged, this, &TNastavForm::UpdateLoginControls);
}

// row is advanced past the three rows used, so the caller goes on placing below them. The combo
// and the edit span columns 1–2, and the warning spans columns 0–2.
void TNastavForm::PlaceLoginControls(QGridLayout* grid, int& row) {
    grid->addWidget(AuthKindLbl, row, 0);
    grid->addWidget(AuthKindCB, row++, 1, 1, 2);
    grid->addWidget(HesloCmdLbl, row, 0);
    grid->addWidget(HesloCmdE, row++, 1, 1, 2);
    grid->addWidget(ClearWarning, row++, 0, 1, 3);
}

void TNastavForm::TranslateLoginControls() {
    // An empty result from LangString means the loaded language lacks the key, so the built-in
    // Czech text is used instead.
    const auto text = [this](const QString& key) {
        const QString translated = LangString(key);
        return translated.isEmpty() ? OwnSetupText(key) : translated;
    };
    AuthKindLbl->setText(text(QStringLiteral("LoginKind")));
    AuthKindCB->setItemText(0, text(QStringLiteral("LoginPassword")));
    AuthKindCB->setItemText(1, text(QStringLiteral("LoginOAuth2")));
    HesloCmdLbl->setText(text(QStringLiteral("SecretCommand")));
    ClearWarningLbl->setText(text(QStringLiteral("PasswordInClearNote")));
}

void TNastavForm::LoadLoginControls(const TIniFile& ini) {
    const QString kind =
        ini.ReadString(keys::kAuth.section, keys::kAuth.name, keys::kAuth.dialogDef);
    AuthKindCB->setCurrentIndex(kind.compare(kOAuth2, Qt::CaseInsensitive) == 0 ? 1 : 0);
    HesloCmdE->setText(
        ini.ReadString(keys::kHesloCmd.section, keys::kHesloCmd.name, keys::kHesloCmd.dialogDef));
    // Run after loading so that the enabling and the warning match the loaded values, since
    // setting them here need not emit the connected signals.
    UpdateLoginControls();
}

void TNastavForm::SaveLoginControls(TIniFile& ini) {
    ini.WriteString(keys::kAuth, AuthKindCB->currentIndex() == 1 ? kOAuth2 : kPassword);
    ini.WriteString(keys::kHesloCmd, HesloCmdE->text());
}

// The kind applies to SMTP AUTH only (POP3 logs in with the password); the
// command gives the secret of either login. The warning stands while a login
// is on whose connection has no security.
void TNastavForm::UpdateLoginControls() {
    const bool login = OvereniChB->isChecked();
    const bool smtpAuth = login && SMTP_Auth_RB->isChecked();
    const bool popFirst = login && SMTP_POP_RB->isChecked();
    AuthKindLbl->setEnabled(smtpAuth);
    AuthKindCB->setEnabled(smtpAuth);
    HesloCmdLbl->setEnabled(login);
    HesloCmdE->setEnabled(login);
    // Index 0 of either security combo counts as no security. For example, with login on, SMTP
    // AUTH chosen and TlsCB at 0, the warning shows. With POP before SMTP, only POPtlsCB decides.
    // With login off, both parts are false and the warning is hidden.
    const bool inClear =
        (smtpAuth && TlsCB->currentIndex() == 0) || (popFirst && POPtlsCB->currentIndex() == 0);
    ClearWarning->setHidden(!inClear);
}

}  // namespace rozsyl
