// The settings dialog, driven as a user would: loading every key, saving
// every key in order, the enabling and input rules, Storno, the right-click
// verb and the MAPI information.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "config/desktopentry.h"
#include "config/inifile.h"
#include "config/password.h"
#include "config/settingskeys.h"
#include "config/ui/nastaveni.h"
#include "config/ui/nastavenitexts.h"
#include "i18n/preklad.h"
#include "platform/mainui.h"
#include "platform/mapiinfo.h"
#include "support/fakeui.h"
#include "support/whenshown.h"

using namespace rozsyl;
using namespace Qt::StringLiterals;

namespace {

using Snapshot = QMap<QString, QString>;

// Every control that shows a setting, by objectName: check boxes and radio
// buttons as "1"/"0", edits as their text, spin boxes as their value, choices
// as their index.
Snapshot Take(const TNastavForm& form) {
    Snapshot s;
    for (auto* box : form.findChildren<QCheckBox*>())
        s[box->objectName()] = box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    for (auto* rb : form.findChildren<QRadioButton*>())
        s[rb->objectName()] = rb->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    for (auto* spin : form.findChildren<QSpinBox*>())
        s[spin->objectName()] = QString::number(spin->value());
    // Choices are recorded by index, so rows such as TlsCB=2 name a position, not the shown text.
    for (auto* combo : form.findChildren<QComboBox*>())
        s[combo->objectName()] = QString::number(combo->currentIndex());
    // Line edits are listed by name instead of found with findChildren, because each spin box
    // holds its own QLineEdit child, which that search would also return.
    for (auto* edit : {form.SigFile, form.adresaE, form.sendmailE, form.composeE, form.smtpE,
                       form.senderE, form.JmenoE, form.HesloE, form.POPEdit, form.HesloCmdE,
                       form.senderNameE, form.odhlaseniE})
        s[edit->objectName()] = edit->text();
    return s;
}

// What the dialog shows when no settings file exists, keyed as Take keys it. The loads test
// compares only these keys, so a control missing here goes unchecked. praveChB is "0" because init
// gives a fresh XDG_DATA_HOME that holds no entry.
Snapshot Defaults() {
    return {
        {u"PosledniChB"_s, u"0"_s},
        {u"identifikaceChB"_s, u"1"_s},
        {u"praveChB"_s, u"0"_s},
        {u"autoVerzeChB"_s, u"1"_s},
        {u"mailtoRB"_s, u"1"_s},
        {u"mapiRB"_s, u"0"_s},
        {u"smtpRB"_s, u"0"_s},
        {u"SigFile"_s, u""_s},
        {u"OknaUpDown"_s, u"0"_s},
        {u"skryta_mailtoRB"_s, u"1"_s},
        {u"komu_mailtoRB"_s, u"0"_s},
        {u"kopie_mailtoRB"_s, u"0"_s},
        {u"adresaChB"_s, u"1"_s},
        {u"adresaE"_s, u"jmeno@domena.example"_s},
        {u"otev_oknoChB"_s, u"0"_s},
        {u"prilohaChB"_s, u"0"_s},
        {u"sendmailE"_s, u"/usr/sbin/sendmail -i --"_s},
        {u"composeE"_s, u"xdg-email"_s},
        {u"smtpE"_s, u"smtp.domena.example"_s},
        {u"PortSipky"_s, u"25"_s},
        {u"senderE"_s, u""_s},
        {u"OvereniChB"_s, u"0"_s},
        {u"JmenoE"_s, u"login"_s},
        {u"HesloE"_s, u""_s},
        {u"SMTP_POP_RB"_s, u"0"_s},
        {u"SMTP_Auth_RB"_s, u"0"_s},
        {u"POPEdit"_s, u"pop3.domena.example"_s},
        {u"POPsipky"_s, u"110"_s},
        {u"prilohaChB_smtp"_s, u"0"_s},
        {u"TlsCB"_s, u"0"_s},
        {u"POPtlsCB"_s, u"0"_s},
        {u"TimeoutSipky"_s, u"60"_s},
        {u"AuthKindCB"_s, u"0"_s},
        {u"HesloCmdE"_s, u""_s},
        {u"senderNameE"_s, u""_s},
        {u"komuJmenoChB"_s, u"0"_s},
        {u"odhlaseniE"_s, u""_s},
    };
}

// Applies "name=value" changes to a copy of base; only the first "=" splits, so "adresaE=a=b" sets
// adresaE to "a=b".
Snapshot With(Snapshot base, const QStringList& changes) {
    for (const QString& change : changes) {
        const qsizetype eq = change.indexOf(u'=');
        base[change.left(eq)] = change.mid(eq + 1);
    }
    return base;
}

// Every key the dialog writes, with the value it wrote (the password opened).
Snapshot Stored(const QString& iniPath) {
    const TIniFile ini(iniPath);
    Snapshot s;
    const auto put = [&](const char* section, const char* key) {
        const QString value = ini.ReadString(QString::fromUtf8(section), QString::fromUtf8(key),
                                             QStringLiteral("<missing>"));
        s[QString::fromUtf8(section) + u'/' + QString::fromUtf8(key)] = value;
    };
    for (const char* key : {"identifikace", "smtp", "oknem", "mapi", "posledni", "autover", "sig"})
        put("Config", key);
    for (const char* key : {"okna", "skryta", "komu", "kopie", "adresa", "adresaE"})
        put("oknem", key);
    for (const char* key : {"okno", "priloha", "sendmail", "compose"}) put("mapi", key);
    for (const char* key :
         {"server", "port", "sender", "overeni", "aPOP", "SMTPauth", "login", "passwd", "POPserver",
          "POPport", "priloha", "tls", "POPtls", "timeout"})
        put("smtp", key);
    // A protected password is unsealed with Dekoduj and prefixed "sealed:", so a row expecting
    // "sealed:abc" proves the file held a sealed value whose content was abc. A non-empty
    // unprotected value only raises a warning and is kept as it stands. Empty and missing values
    // are left alone.
    const QString sealed = s[QStringLiteral("smtp/passwd")];
    if (!sealed.isEmpty() && sealed != QStringLiteral("<missing>")) {
        if (!IsProtectedPassword(sealed)) qWarning("password stored unprotected");
        s[QStringLiteral("smtp/passwd")] =
            IsProtectedPassword(sealed) ? QStringLiteral("sealed:") + Dekoduj(sealed) : sealed;
    }
    return s;
}

// Truncates, so rewriting a file leaves none of its old bytes.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file reads as empty, which lets loads show that a row with an empty ini still has no
// file after loading.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Runs `act` on the settings dialog once it is shown modally.
void WhenShown(std::function<void(TNastavForm*)> act) {
    test::WhenShown<TNastavForm>(std::move(act));
}

// Every key of the four sections is set away from its default, and passwd holds the legacy hex
// form. The rows expect that form to load as abc. Used to check loading, saving unchanged, and
// Storno leaving the file byte for byte.
const QByteArray kEveryKeySet =
    "[Config]\nidentifikace=0\nposledni=1\nautover=0\noknem=0\nmapi=1\nsmtp=0\n"
    "Sig=/home/jana/podpis.txt\n"
    "[oknem]\nokna=12\nskryta=0\nkomu=1\nkopie=0\nadresa=0\nadresaE=jana@firma.example\n"
    "[mapi]\nokno=1\npriloha=1\nsendmail=msmtp -t --\ncompose=kmail --composer\n"
    "[smtp]\nserver=mail.firma.example\nport=587\nsender=jana@firma.example\n"
    "overeni=1\nlogin=jana\npasswd=616263\naPOP=1\nSMTPauth=0\nPOPserver=pop.firma.example\n"
    "POPport=995\npriloha=1\ntls=1\nPOPtls=2\ntimeout=15\n";

}  // namespace

// Qt Test runs init before each private slot, and each *_data slot supplies rows to the slot of
// the same name. init gives every test a new temporary folder and points ROZSYL_INI and the four
// XDG variables into it, so the settings file, the desktop entry and the MAPI lookup see only
// files the test writes. ui_ records message boxes and file dialogs instead of showing them.
class TestNastaveni : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Handed by reference to every form; init resets it, so recorded boxes and dialog counts start
    // at zero in each test.
    test::FakeUi ui_;
    QString ini_;

    // dir_ is replaced in init, so a path is valid only within the current test.
    QString Path(const QString& relative) const { return dir_->filePath(relative); }

    // Builds the form without showing it; settings are read at construction, as the loads checks
    // right after Open show. The executable path contains a blank and "%", so the verb's Exec line
    // must be quoted and escaped.
    std::unique_ptr<TNastavForm> Open(TPreklad* preklad = nullptr) {
        auto form = std::make_unique<TNastavForm>(nullptr, preklad, ui_);
        form->SetExecutablePath(QStringLiteral("/opt/rozsyl test/100% rozsyl"));
        return form;
    }

private slots:
    void init() {
        // Replacing the pointer destroys the previous QTemporaryDir, which deletes the previous
        // test's folder with everything in it.
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        ini_ = Path(QStringLiteral("rozsyl.ini"));
        qputenv("ROZSYL_INI", ini_.toUtf8());
        // XDG_DATA_HOME decides where DesktopEntryPath points; the XDG_CONFIG and XDG_DATA lists
        // decide where MapiInfo looks for mimeapps lists and mail clients.
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_DIRS", Path(QStringLiteral("share")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", Path(QStringLiteral("etc")).toUtf8());
        ui_ = test::FakeUi();
    }

    // Each row gives the file's content and the controls that differ from Defaults. Where
    // contradictory flags are set, the last key read wins: methods are read oknem, mapi, smtp;
    // fields skryta, komu, kopie; and SMTPauth after aPOP. All-false methods keep the default
    // mailto choice.
    void loads_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("changes");

        // An empty ini means no file is written at all.
        QTest::newRow("missing-file-shows-dialog-defaults") << QByteArray() << QStringList();
        QTest::newRow("every-key-set") << kEveryKeySet
                                       << QStringList{u"identifikaceChB=0"_s,
                                                      u"PosledniChB=1"_s,
                                                      u"autoVerzeChB=0"_s,
                                                      u"mailtoRB=0"_s,
                                                      u"mapiRB=1"_s,
                                                      u"SigFile=/home/jana/podpis.txt"_s,
                                                      u"OknaUpDown=12"_s,
                                                      u"skryta_mailtoRB=0"_s,
                                                      u"komu_mailtoRB=1"_s,
                                                      u"adresaChB=0"_s,
                                                      u"adresaE=jana@firma.example"_s,
                                                      u"otev_oknoChB=1"_s,
                                                      u"prilohaChB=1"_s,
                                                      u"sendmailE=msmtp -t --"_s,
                                                      u"composeE=kmail --composer"_s,
                                                      u"smtpE=mail.firma.example"_s,
                                                      u"PortSipky=587"_s,
                                                      u"senderE=jana@firma.example"_s,
                                                      u"OvereniChB=1"_s,
                                                      u"JmenoE=jana"_s,
                                                      u"HesloE=abc"_s,
                                                      u"SMTP_POP_RB=1"_s,
                                                      u"POPEdit=pop.firma.example"_s,
                                                      u"POPsipky=995"_s,
                                                      u"prilohaChB_smtp=1"_s,
                                                      u"TlsCB=1"_s,
                                                      u"POPtlsCB=2"_s,
                                                      u"TimeoutSipky=15"_s};
        QTest::newRow("methods-oknem-and-smtp-true-last-read-wins")
            << QByteArray("[Config]\noknem=1\nmapi=0\nsmtp=1\n")
            << QStringList{u"mailtoRB=0"_s, u"smtpRB=1"_s};
        QTest::newRow("methods-all-true-last-read-wins")
            << QByteArray("[Config]\noknem=1\nmapi=1\nsmtp=1\n")
            << QStringList{u"mailtoRB=0"_s, u"smtpRB=1"_s};
        QTest::newRow("methods-oknem-and-mapi-true") << QByteArray("[Config]\noknem=1\nmapi=1\n")
                                                     << QStringList{u"mailtoRB=0"_s, u"mapiRB=1"_s};
        QTest::newRow("methods-all-false-keep-a-choice")
            << QByteArray("[Config]\noknem=0\nmapi=0\nsmtp=0\n") << QStringList();
        QTest::newRow("fields-skryta-and-kopie-true-last-read-wins")
            << QByteArray("[oknem]\nskryta=1\nkomu=0\nkopie=1\n")
            << QStringList{u"skryta_mailtoRB=0"_s, u"kopie_mailtoRB=1"_s};
        QTest::newRow("fields-all-true")
            << QByteArray("[oknem]\nskryta=1\nkomu=1\nkopie=1\n")
            << QStringList{u"skryta_mailtoRB=0"_s, u"kopie_mailtoRB=1"_s};
        QTest::newRow("login-both-true-last-read-wins")
            << QByteArray("[smtp]\naPOP=1\nSMTPauth=1\n") << QStringList{u"SMTP_Auth_RB=1"_s};
        QTest::newRow("legacy-hex-password-opened")
            << QByteArray("[smtp]\npasswd=616263\n") << QStringList{u"HesloE=abc"_s};
        QTest::newRow("signature-key-in-another-case")
            << QByteArray("[CONFIG]\nSIG=/x/podpis.txt\n")
            << QStringList{u"SigFile=/x/podpis.txt"_s};
        // Numbers clamp to the controls' ranges: 5000 windows become 999, port -3 becomes 0,
        // 123456 becomes 9999, and a timeout of 99999 becomes 3600.
        QTest::newRow("numbers-outside-the-range-clamped")
            << QByteArray("[oknem]\nokna=5000\n[smtp]\nport=-3\nPOPport=123456\ntimeout=99999\n")
            << QStringList{u"OknaUpDown=999"_s, u"PortSipky=0"_s, u"POPsipky=9999"_s,
                           u"TimeoutSipky=3600"_s};
        // Hex prefixes "0x" and "$" are accepted: 0x1A gives 26 and $1D gives 29.
        QTest::newRow("hexadecimal-numbers") << QByteArray("[oknem]\nokna=0x1A\n[smtp]\nport=$1D\n")
                                             << QStringList{u"OknaUpDown=26"_s, u"PortSipky=29"_s};
        // tls=7 clamps to the last mode, 2; POPtls=-1 clamps to 0, which equals the default, so it
        // is not listed.
        QTest::newRow("security-modes-outside-the-range-clamped")
            << QByteArray("[smtp]\ntls=7\nPOPtls=-1\n") << QStringList{u"TlsCB=2"_s};
        // Loading a security mode must leave the stored port alone, unlike changing the mode by
        // hand, which securityModeMovesAUsualPort covers: port 25 stays with tls=2.
        QTest::newRow("security-mode-loaded-leaves-the-port")
            << QByteArray("[smtp]\nport=25\ntls=2\nPOPport=110\nPOPtls=2\n")
            << QStringList{u"TlsCB=2"_s, u"POPtlsCB=2"_s};
        // identifikace=yes is not a number, so the default 1 stays; posledni=2 is non-zero and
        // reads as checked.
        QTest::newRow("boolean-word-reads-as-default")
            << QByteArray("[Config]\nidentifikace=yes\nposledni=2\n")
            << QStringList{u"PosledniChB=1"_s};
    }

    void loads() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, changes);
        if (!ini.isEmpty()) WriteFile(ini_, ini);
        auto form = Open();
        QVERIFY(!form->LoadError());
        const Snapshot expected = With(Defaults(), changes);
        const Snapshot actual = Take(*form);
        // Only expected keys are checked; a key with no matching control shows as "<no control>"
        // and fails.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(actual.value(it.key(), QStringLiteral("<no control>")), it.value());
        // Loading always leaves the first page current.
        QCOMPARE(form->PageControl1->currentIndex(), 0);
        // Loading writes nothing.
        QCOMPARE(ReadFile(ini_), ini);
    }

    // With no file, OK writes every key in a fixed order, sections separated by a blank line; the
    // verb box is cleared so no desktop entry is written. NewSignature then holds an empty string,
    // not nullopt, because the signature was saved empty.
    void okOnMissingFileWritesEveryKeyInOrder() {
        auto form = Open();
        form->praveChB->setChecked(false);
        form->OKBtnClick();
        QVERIFY(!form->SaveError());
        QVERIFY(form->Saved());
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // mapi/timeout and the smtp keys from auth onwards are written too, though Stored does not
        // read them.
        QCOMPARE(QString::fromUtf8(ReadFile(ini_)),
                 QStringLiteral("[Config]\nidentifikace=1\nsmtp=0\noknem=1\nmapi=0\nposledni=0\n"
                                "autover=1\nsig=\n"
                                "\n[oknem]\nokna=0\nskryta=1\nkomu=0\nkopie=0\nadresa=1\n"
                                "adresaE=jmeno@domena.example\n"
                                "\n[mapi]\nokno=0\npriloha=0\nsendmail=/usr/sbin/sendmail -i --\n"
                                "compose=xdg-email\ntimeout=120\n"
                                "\n[smtp]\nserver=smtp.domena.example\nport=25\nsender=\n"
                                "overeni=0\naPOP=0\nSMTPauth=0\nlogin=login\npasswd=\n"
                                "POPserver=pop3.domena.example\nPOPport=110\npriloha=0\ntls=0\n"
                                "POPtls=0\ntimeout=60\nauth=password\nheslocmd=\nspojeni=1\n"
                                "pokracovat=0\nmaxzprav=0\nzaminutu=0\n"
                                "odesilateljmeno=\nkomujmeno=0\nodhlaseni=\n"));
        QCOMPARE(form->NewSignature(), std::optional<QString>(QString()));
    }

    // Contradictory flags are written back as the single choice shown, and all-false methods are
    // written as oknem=1. A legacy hex password is resealed. Sig, read case-insensitively, is
    // written as "sig". Clamped numbers are written clamped: okna=-4 gives 0 and port=70000 gives
    // 9999.
    void okSavesWhatTheControlsShow_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("every-key-set-rewritten-unchanged")
            << kEveryKeySet
            << QStringList{u"Config/identifikace=0"_s,
                           u"Config/smtp=0"_s,
                           u"Config/oknem=0"_s,
                           u"Config/mapi=1"_s,
                           u"Config/posledni=1"_s,
                           u"Config/autover=0"_s,
                           u"Config/sig=/home/jana/podpis.txt"_s,
                           u"oknem/okna=12"_s,
                           u"oknem/skryta=0"_s,
                           u"oknem/komu=1"_s,
                           u"oknem/kopie=0"_s,
                           u"oknem/adresa=0"_s,
                           u"oknem/adresaE=jana@firma.example"_s,
                           u"mapi/okno=1"_s,
                           u"mapi/priloha=1"_s,
                           u"mapi/sendmail=msmtp -t --"_s,
                           u"mapi/compose=kmail --composer"_s,
                           u"smtp/server=mail.firma.example"_s,
                           u"smtp/port=587"_s,
                           u"smtp/sender=jana@firma.example"_s,
                           u"smtp/overeni=1"_s,
                           u"smtp/aPOP=1"_s,
                           u"smtp/SMTPauth=0"_s,
                           u"smtp/login=jana"_s,
                           u"smtp/passwd=sealed:abc"_s,
                           u"smtp/POPserver=pop.firma.example"_s,
                           u"smtp/POPport=995"_s,
                           u"smtp/priloha=1"_s,
                           u"smtp/tls=1"_s,
                           u"smtp/POPtls=2"_s,
                           u"smtp/timeout=15"_s};
        QTest::newRow("three-methods-true-written-as-one")
            << QByteArray("[Config]\noknem=1\nmapi=1\nsmtp=1\n")
            << QStringList{u"Config/oknem=0"_s, u"Config/mapi=0"_s, u"Config/smtp=1"_s};
        QTest::newRow("methods-all-false-written-as-mail-client-windows")
            << QByteArray("[Config]\noknem=0\nmapi=0\nsmtp=0\n")
            << QStringList{u"Config/oknem=1"_s, u"Config/mapi=0"_s, u"Config/smtp=0"_s};
        QTest::newRow("fields-all-true-written-as-one")
            << QByteArray("[oknem]\nskryta=1\nkomu=1\nkopie=1\n")
            << QStringList{u"oknem/skryta=0"_s, u"oknem/komu=0"_s, u"oknem/kopie=1"_s};
        QTest::newRow("login-both-true-written-as-one")
            << QByteArray("[smtp]\naPOP=1\nSMTPauth=1\n")
            << QStringList{u"smtp/aPOP=0"_s, u"smtp/SMTPauth=1"_s};
        QTest::newRow("login-neither-stays-neither")
            << QByteArray("[smtp]\naPOP=0\nSMTPauth=0\n")
            << QStringList{u"smtp/aPOP=0"_s, u"smtp/SMTPauth=0"_s};
        QTest::newRow("legacy-hex-password-resealed")
            << QByteArray("[smtp]\npasswd=616263\n") << QStringList{u"smtp/passwd=sealed:abc"_s};
        QTest::newRow("signature-written-spelled-sig-over-Sig")
            << QByteArray("[Config]\nSig=/x/a.txt\n") << QStringList{u"Config/sig=/x/a.txt"_s};
        QTest::newRow("out-of-range-numbers-written-clamped")
            << QByteArray("[oknem]\nokna=-4\n[smtp]\nport=70000\n")
            << QStringList{u"oknem/okna=0"_s, u"smtp/port=9999"_s};
    }

    void okSavesWhatTheControlsShow() {
        QFETCH(QByteArray, ini);
        QFETCH(QStringList, expected);
        WriteFile(ini_, ini);
        auto form = Open();
        QVERIFY(!form->LoadError());
        // Clicks the real button, so its signal path is exercised, not only OKBtnClick.
        form->OKBtn->click();
        QVERIFY(!form->SaveError());
        const Snapshot stored = Stored(ini_);
        // Each row splits at its first "=" into a Stored key and the value expected for it.
        for (const QString& row : expected) {
            const qsizetype eq = row.indexOf(u'=');
            QCOMPARE(stored.value(row.left(eq)), row.mid(eq + 1));
        }
        // The sealed form stands in the file, never the password.
        QVERIFY(!TIniFile(ini_)
                     .ReadString(QStringLiteral("smtp"), QStringLiteral("passwd"), QString())
                     .contains(QStringLiteral("abc")));
    }

    // Changes controls as a user would; the radio groups must come back as exclusive flags, and
    // the password must be sealed, blank included.
    void okSavesEditedValues() {
        auto form = Open();
        form->smtpRB->click();
        form->kopie_mailtoRB->click();
        form->OvereniChB->setChecked(true);
        form->SMTP_Auth_RB->click();
        form->HesloE->setText(QStringLiteral("tajné heslo"));
        form->smtpE->setText(QString());
        form->PortSipky->setValue(0);
        form->senderE->setText(QString());
        form->TimeoutSipky->setValue(5);
        form->praveChB->setChecked(false);
        form->OKBtnClick();
        const Snapshot stored = Stored(ini_);
        QCOMPARE(stored.value(QStringLiteral("Config/smtp")), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("Config/oknem")), QStringLiteral("0"));
        QCOMPARE(stored.value(QStringLiteral("oknem/kopie")), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("oknem/skryta")), QStringLiteral("0"));
        QCOMPARE(stored.value(QStringLiteral("smtp/SMTPauth")), QStringLiteral("1"));
        QCOMPARE(stored.value(QStringLiteral("smtp/passwd")), QStringLiteral("sealed:tajné heslo"));
        // Nothing is validated: an empty host, a port of 0 and an empty sender stay.
        QCOMPARE(stored.value(QStringLiteral("smtp/server")), QString());
        QCOMPARE(stored.value(QStringLiteral("smtp/port")), QStringLiteral("0"));
        QCOMPARE(stored.value(QStringLiteral("smtp/sender")), QString());
        QCOMPARE(stored.value(QStringLiteral("smtp/timeout")), QStringLiteral("5"));
    }

    // A sender name with quotes and a comma is stored as typed, while the unsubscribe link is
    // trimmed of surrounding blanks. Valid input raises no message box.
    void messageFieldsLoadAndSave() {
        WriteFile(ini_,
                  "[smtp]\nsender=jana@firma.example\nodesilateljmeno=Rozesílač Firmy\n"
                  "komujmeno=1\nodhlaseni=https://firma.example/odhlasit?e=%email%\n");
        auto form = Open();
        QCOMPARE(form->senderNameE->text(), QStringLiteral("Rozesílač Firmy"));
        QVERIFY(form->komuJmenoChB->isChecked());
        QCOMPARE(form->odhlaseniE->text(),
                 QStringLiteral("https://firma.example/odhlasit?e=%email%"));
        form->senderNameE->setText(QStringLiteral("Firma \"Novák\", s.r.o."));
        form->komuJmenoChB->setChecked(false);
        form->odhlaseniE->setText(QStringLiteral(" mailto:odhlaseni@firma.example "));
        form->OKBtnClick();
        QVERIFY(form->Saved());
        QVERIFY(ui_.boxes.isEmpty());
        const TIniFile ini(ini_);
        QCOMPARE(ini.ReadString(keys::kOdesilatelJmeno), QStringLiteral("Firma \"Novák\", s.r.o."));
        QCOMPARE(ini.ReadBool(keys::kKomuJmeno), false);
        QCOMPARE(ini.ReadString(keys::kOdhlaseni),
                 QStringLiteral("mailto:odhlaseni@firma.example"));
    }

    // The sender must be one bare address: exactly one "@", not at the end, no blanks, no display
    // name; empty passes. The unsubscribe link must be mailto: with an address, or https: in any
    // case. An empty refusedField means the row must save.
    void messageFieldsRefusedInTheDialog_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("unsubscribe");
        QTest::addColumn<QString>("refusedField");
        QTest::newRow("sender-with-a-name")
            << u"Rozesílač <rozesilac@firma.example>"_s << QString() << u"senderE"_s;
        QTest::newRow("sender-without-at") << u"rozesilac"_s << QString() << u"senderE"_s;
        QTest::newRow("sender-with-two-at") << u"a@b@firma.example"_s << QString() << u"senderE"_s;
        QTest::newRow("sender-with-a-blank")
            << u"roze silac@firma.example"_s << QString() << u"senderE"_s;
        QTest::newRow("sender-ending-with-at") << u"rozesilac@"_s << QString() << u"senderE"_s;
        QTest::newRow("unsubscribe-http")
            << u"a@firma.example"_s << u"http://firma.example/u"_s << u"odhlaseniE"_s;
        QTest::newRow("unsubscribe-no-scheme")
            << u"a@firma.example"_s << u"firma.example/u"_s << u"odhlaseniE"_s;
        QTest::newRow("unsubscribe-scheme-alone") << QString() << u"mailto:"_s << u"odhlaseniE"_s;
        QTest::newRow("bare-sender-and-https-pass")
            << u" a@firma.example "_s << u"HTTPS://firma.example/u?e=%email%"_s << QString();
        QTest::newRow("empty-sender-and-mailto-pass")
            << QString() << u"mailto:u@firma.example"_s << QString();
    }

    // A refused field writes nothing, so the old sender stays. Exactly one warning box shows that
    // field's text, the SMTP page (TabSheet4) comes to the front, and the field's whole text is
    // selected.
    void messageFieldsRefusedInTheDialog() {
        QFETCH(QString, sender);
        QFETCH(QString, unsubscribe);
        QFETCH(QString, refusedField);
        WriteFile(ini_, "[smtp]\nsender=old@firma.example\n");
        auto form = Open();
        form->senderE->setText(sender);
        form->odhlaseniE->setText(unsubscribe);
        form->OKBtnClick();
        const TIniFile ini(ini_);
        if (refusedField.isEmpty()) {
            QVERIFY(form->Saved());
            QVERIFY(ui_.boxes.isEmpty());
            QCOMPARE(ini.ReadString(keys::kSender).trimmed(), sender.trimmed());
            return;
        }
        // Nothing is written; the box says why, on the page of the field.
        QVERIFY(!form->Saved());
        QCOMPARE(ini.ReadString(keys::kSender), QStringLiteral("old@firma.example"));
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes[0].icon, BoxIcon::Warning);
        const QString key =
            refusedField == u"senderE"_s ? u"SenderNotAddress"_s : u"UnsubscribeNotAddress"_s;
        QCOMPARE(ui_.boxes[0].text, OwnSetupText(key));
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheet4);
        auto* field = form->findChild<QLineEdit*>(refusedField);
        QVERIFY(field);
        QCOMPARE(field->selectedText(), field->text());
    }

    // Rows vary whether a verb entry exists beforehand and whether the dialog is left by the
    // window's close instead of Storno; the verb box is always flipped, so there would be
    // something to write.
    void stornoWritesNothing_data() {
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("storno-verb-absent-box-checked") << false << false;
        QTest::newRow("storno-verb-present-box-unchecked") << true << false;
        QTest::newRow("close-button-verb-present-box-unchecked") << true << true;
    }

    // Several controls are changed before cancelling, yet the settings file and the desktop entry
    // must stay byte for byte, and no signature may be passed on.
    void stornoWritesNothing() {
        QFETCH(bool, entryBefore);
        QFETCH(bool, closeButton);
        WriteFile(ini_, kEveryKeySet);
        if (entryBefore) WriteDesktopEntry(QStringLiteral("/old/rozsyl"), DesktopEntryPath(), {});
        const QByteArray entry = ReadFile(DesktopEntryPath());
        auto form = Open();
        // The verb box shows whether the entry file exists.
        QCOMPARE(form->praveChB->isChecked(), entryBefore);
        form->praveChB->setChecked(!entryBefore);
        form->smtpRB->click();
        form->HesloE->setText(QStringLiteral("jiné"));
        form->OknaUpDown->setValue(7);
        form->TlsCB->setCurrentIndex(2);
        form->SigFile->setText(QStringLiteral("/jinde.txt"));
        if (closeButton) {
            // Closing a shown QDialog rejects it, just as Storno does.
            form->show();
            form->close();
        } else {
            form->StornoBtn->click();
        }
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QVERIFY(!form->Saved());
        QVERIFY(!form->NewSignature());
        QCOMPARE(ReadFile(ini_), kEveryKeySet);
        QCOMPARE(QFile::exists(DesktopEntryPath()), entryBefore);
        QCOMPARE(ReadFile(DesktopEntryPath()), entry);
    }

    // Checked writes the entry, or rewrites it with the path given in Open; unchecked removes an
    // existing one; unchecked with no entry leaves no file.
    void rightClickVerb_data() {
        QTest::addColumn<bool>("entryBefore");
        QTest::addColumn<bool>("checked");
        QTest::newRow("checked-writes-the-verb") << false << true;
        QTest::newRow("checked-rewrites-the-command-with-the-current-path") << true << true;
        QTest::newRow("unchecked-removes-the-verb") << true << false;
        QTest::newRow("unchecked-without-verb-changes-nothing") << false << false;
    }

    void rightClickVerb() {
        QFETCH(bool, entryBefore);
        QFETCH(bool, checked);
        if (entryBefore) WriteDesktopEntry(QStringLiteral("/old/rozsyl"), DesktopEntryPath(), {});
        auto form = Open();
        QCOMPARE(form->praveChB->isChecked(), entryBefore);
        form->praveChB->setChecked(checked);
        form->OKBtnClick();
        QVERIFY(!form->SaveError());
        QCOMPARE(QFile::exists(DesktopEntryPath()), checked);
        if (checked) {
            // The file must equal DesktopEntryText for the path Open set, not the old
            // "/old/rozsyl".
            QCOMPARE(ReadFile(DesktopEntryPath()),
                     DesktopEntryText(QStringLiteral("/opt/rozsyl test/100% rozsyl")));
        }
    }

    // The box follows mere existence: an empty entry file still shows it checked.
    void verbBoxShowsAnyEntryFile() {
        QVERIFY(QDir().mkpath(QFileInfo(DesktopEntryPath()).absolutePath()));
        WriteFile(DesktopEntryPath(), "");
        QVERIFY(Open()->praveChB->isChecked());
    }

    // Login controls follow overeni. At load the POP3 fields are on when aPOP is set, even with
    // overeni off, or when overeni is on and SMTPauth is not.
    void enablingAfterLoading_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("login");  // JmenoE, HesloE, labels and both radio buttons
        QTest::addColumn<bool>("pop");    // the POP3 fields
        QTest::addColumn<bool>("popChecked");
        QTest::addColumn<bool>("authChecked");
        QTest::newRow("overeni-0-everything-off")
            << QByteArray("[smtp]\novereni=0\n") << false << false << false << false;
        QTest::newRow("overeni-0-apop-1-pop-fields-on-button-off")
            << QByteArray("[smtp]\novereni=0\naPOP=1\n") << false << true << true << false;
        QTest::newRow("overeni-0-smtpauth-1-pop-fields-off")
            << QByteArray("[smtp]\novereni=0\nSMTPauth=1\n") << false << false << false << true;
        QTest::newRow("overeni-1-neither-all-on-none-checked")
            << QByteArray("[smtp]\novereni=1\n") << true << true << false << false;
        QTest::newRow("overeni-1-smtpauth-pop-fields-off")
            << QByteArray("[smtp]\novereni=1\nSMTPauth=1\n") << true << false << false << true;
        QTest::newRow("overeni-1-apop-all-on")
            << QByteArray("[smtp]\novereni=1\naPOP=1\n") << true << true << true << false;
    }

    // Besides the login and POP3 groups, the rest of the SMTP page stays enabled after any load,
    // and the MAPI list is never enabled.
    void enablingAfterLoading() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, login);
        QFETCH(bool, pop);
        QFETCH(bool, popChecked);
        QFETCH(bool, authChecked);
        WriteFile(ini_, ini);
        auto form = Open();
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->JmenoE, form->HesloE, form->LoginLbl,
                                             form->HesloLbl, form->SMTP_POP_RB, form->SMTP_Auth_RB})
            QCOMPARE(w->isEnabled(), login);
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->Pop3Lbl, form->POPEdit, form->POPport,
                                             form->POPsipky, form->POPtlsLbl, form->POPtlsCB})
            QCOMPARE(w->isEnabled(), pop);
        QCOMPARE(form->SMTP_POP_RB->isChecked(), popChecked);
        QCOMPARE(form->SMTP_Auth_RB->isChecked(), authChecked);
        // The rest of the page stays enabled, the MAPI list never is.
        for (QWidget* w :
             std::initializer_list<QWidget*>{form->OvereniChB, form->smtpE, form->PortSipky,
                                             form->senderE, form->TlsCB, form->TimeoutSipky})
            QVERIFY(w->isEnabled());
        QVERIFY(!form->MapiListBox->isEnabled());
    }

    // adresaE follows its box, the POP3 fields follow the POP-first button, and clearing
    // OvereniChB turns off the login controls together with the POP3 fields.
    void enablingByClicks() {
        WriteFile(ini_, "[smtp]\novereni=1\n[oknem]\nadresa=0\n");
        auto form = Open();
        QVERIFY(!form->adresaE->isEnabled());
        form->adresaChB->click();
        QVERIFY(form->adresaE->isEnabled());
        form->adresaChB->click();
        QVERIFY(!form->adresaE->isEnabled());

        form->SMTP_Auth_RB->click();
        QVERIFY(!form->POPEdit->isEnabled());
        QVERIFY(!form->POPsipky->isEnabled());
        QVERIFY(!form->Pop3Lbl->isEnabled());
        form->SMTP_POP_RB->click();
        QVERIFY(form->POPEdit->isEnabled());
        QVERIFY(form->POPsipky->isEnabled());
        QVERIFY(form->Pop3Lbl->isEnabled());

        form->OvereniChB->click();
        QVERIFY(!form->JmenoE->isEnabled());
        QVERIFY(!form->SMTP_POP_RB->isEnabled());
        QVERIFY(!form->POPEdit->isEnabled());  // its button is disabled now
        form->OvereniChB->click();
        QVERIFY(form->JmenoE->isEnabled());
        QVERIFY(form->POPEdit->isEnabled());
    }

    // The warning beside the login: a login is on and its server's
    // connection has no security.
    void passwordInClearWarning_data() {
        // Rows give the SMTP mode (tls) and the POP3 mode (POPtls). The warning shows only when
        // the login is on and the server it uses has mode 0: SMTP for SMTPauth, POP3 for aPOP.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("shown");
        QTest::newRow("defaults-no-login") << QByteArray() << false;
        QTest::newRow("smtp-auth-without-tls")
            << QByteArray("[smtp]\novereni=1\nSMTPauth=1\ntls=0\n") << true;
        QTest::newRow("smtp-auth-with-starttls")
            << QByteArray("[smtp]\novereni=1\nSMTPauth=1\ntls=1\n") << false;
        QTest::newRow("pop-first-without-tls")
            << QByteArray("[smtp]\novereni=1\naPOP=1\ntls=2\nPOPtls=0\n") << true;
        QTest::newRow("pop-first-with-tls")
            << QByteArray("[smtp]\novereni=1\naPOP=1\ntls=0\nPOPtls=2\n") << false;
        QTest::newRow("login-off") << QByteArray("[smtp]\novereni=0\nSMTPauth=1\ntls=0\n") << false;
    }

    // isVisibleTo works on a form that is never shown; the label's text is set whether or not the
    // warning shows.
    void passwordInClearWarning() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, shown);
        WriteFile(ini_, ini);
        auto form = Open();
        QCOMPARE(form->ClearWarning->isVisibleTo(form->TabSheet4), shown);
        QCOMPARE(form->ClearWarningLbl->text(), OwnSetupText(u"PasswordInClearNote"));
    }

    // The warning updates as the mode, the login box and the login kind change, not only at load.
    void passwordInClearWarningFollowsTheControls() {
        WriteFile(ini_, "[smtp]\novereni=1\nSMTPauth=1\ntls=1\n");
        auto form = Open();
        QVERIFY(!form->ClearWarning->isVisibleTo(form->TabSheet4));
        form->TlsCB->setCurrentIndex(0);
        QVERIFY(form->ClearWarning->isVisibleTo(form->TabSheet4));
        form->OvereniChB->click();
        QVERIFY(!form->ClearWarning->isVisibleTo(form->TabSheet4));
        form->OvereniChB->click();
        QVERIFY(form->ClearWarning->isVisibleTo(form->TabSheet4));
        form->SMTP_POP_RB->click();  // POP3 security is TLS from the start
        // With POP3 mode 2, the server used for the login is protected, so the warning goes.
        form->POPtlsCB->setCurrentIndex(2);
        QVERIFY(!form->ClearWarning->isVisibleTo(form->TabSheet4));
    }

    // The login kind and the command load and save as the keys auth and
    // heslocmd; the kind is for SMTP AUTH only.
    void loginKindAndCommand() {
        // The file wraps heslocmd in outer quotes, which reading strips while keeping the inner
        // ones.
        WriteFile(ini_,
                  "[smtp]\novereni=1\nSMTPauth=1\nauth=OAuth2\n"
                  "heslocmd=\"\"/opt/my tools/token\" --user jana\"\n");
        auto form = Open();
        // auth=OAuth2 loads as index 1; saving index 0 writes "password".
        QCOMPARE(form->AuthKindCB->currentIndex(), 1);
        QCOMPARE(form->HesloCmdE->text(), u"\"/opt/my tools/token\" --user jana"_s);
        QVERIFY(form->AuthKindCB->isEnabled());
        QVERIFY(form->HesloCmdE->isEnabled());
        // The kind applies to SMTP AUTH only, so it is disabled for POP-first, while the command
        // stays enabled.
        form->SMTP_POP_RB->click();
        QVERIFY(!form->AuthKindCB->isEnabled());
        QVERIFY(form->HesloCmdE->isEnabled());
        form->SMTP_Auth_RB->click();
        form->AuthKindCB->setCurrentIndex(0);
        form->HesloCmdE->setText(u"\"/opt/my tools/pw\""_s);
        form->OKBtnClick();
        QVERIFY(!form->SaveError());
        const TIniFile ini(ini_);
        QCOMPARE(ini.ReadString(u"smtp"_s, u"auth"_s, QString()), u"password"_s);
        // Read back as typed, quotes and all.
        QCOMPARE(ini.ReadString(u"smtp"_s, u"heslocmd"_s, QString()), u"\"/opt/my tools/pw\""_s);
    }

    void numberFieldsTakeDigitsOnly_data() {
        QTest::addColumn<QString>("spin");
        QTest::newRow("windows-count") << QStringLiteral("OknaUpDown");
        QTest::newRow("smtp-port") << QStringLiteral("PortSipky");
        QTest::newRow("pop3-port") << QStringLiteral("POPsipky");
    }

    // aPOP is loaded so POPsipky is enabled and can take typing. Non-digits are dropped: "a-1x2+"
    // gives "12", and Backspace removes one digit. The key-press hooks return true for a key they
    // swallow and false for digits and Backspace (character 8).
    void numberFieldsTakeDigitsOnly() {
        QFETCH(QString, spin);
        WriteFile(ini_, "[smtp]\novereni=1\naPOP=1\n");
        auto form = Open();
        auto* box = form->findChild<QSpinBox*>(spin);
        QVERIFY(box);
        auto* edit = box->findChild<QLineEdit*>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(box, QStringLiteral("a-1x2+"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QCOMPARE(box->value(), 12);
        QTest::keyClick(box, Qt::Key_Backspace);
        QCOMPARE(edit->text(), QStringLiteral("1"));
        QCOMPARE(box->value(), 1);
        QVERIFY(form->OknaEKeyPress(u'q'));
        QVERIFY(form->POPportKeyPress(u'-'));
        QVERIFY(!form->OknaEKeyPress(u'7'));
        QVERIFY(!form->POPportKeyPress(QChar(8)));
    }

    // The windows count takes at most three digits, so "12345" stops at "123".
    void windowsCountOfAtMostThreeDigits() {
        auto form = Open();
        form->OknaE->selectAll();
        QTest::keyClicks(form->OknaUpDown, QStringLiteral("12345"));
        QCOMPARE(form->OknaE->text(), QStringLiteral("123"));
        QCOMPARE(form->OknaUpDown->value(), 123);
    }

    // Focus has to move for real, so the window is shown and activated; page 1 holds the count,
    // and QTRY_VERIFY waits for the focus events. Leaving the emptied field turns it into 0, which
    // is also what gets saved.
    void emptiedWindowsCountBecomesZeroOnLeaving() {
        WriteFile(ini_, "[oknem]\nokna=5\n");
        auto form = Open();
        form->show();
        QApplication::setActiveWindow(form.get());
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        form->PageControl1->setCurrentIndex(1);
        form->OknaUpDown->setFocus();
        QTRY_VERIFY(form->OknaUpDown->hasFocus());
        form->OknaE->selectAll();
        QTest::keyClick(form->OknaUpDown, Qt::Key_Backspace);
        QCOMPARE(form->OknaE->text(), QString());
        form->adresaE->setFocus();
        QTRY_VERIFY(!form->OknaUpDown->hasFocus());
        QCOMPARE(form->OknaE->text(), QStringLiteral("0"));
        QCOMPARE(form->OknaUpDown->value(), 0);
        form->OKBtnClick();
        QCOMPARE(Stored(ini_).value(QStringLiteral("oknem/okna")), QStringLiteral("0"));
    }

    // A change of mode moves the port only when it is the usual port of the current mode: SMTP 25,
    // 587 and 465 for modes 0, 1 and 2; POP3 110, 110 and 995. Any other port, even one usual for
    // another mode, stays.
    void securityModeMovesAUsualPort_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QList<int>>("ports");
        QTest::newRow("smtp-usual-ports-follow")
            << QStringLiteral("TlsCB") << QStringLiteral("PortSipky") << 25
            << QList<int>{1, 2, 0, 2} << QList<int>{587, 465, 25, 465};
        QTest::newRow("smtp-typed-port-stays")
            << QStringLiteral("TlsCB") << QStringLiteral("PortSipky") << 2525 << QList<int>{1, 2, 0}
            << QList<int>{2525, 2525, 2525};
        QTest::newRow("smtp-usual-port-of-another-mode-stays")
            << QStringLiteral("TlsCB") << QStringLiteral("PortSipky") << 465 << QList<int>{1, 0}
            << QList<int>{465, 465};
        QTest::newRow("pop3-usual-ports-follow")
            << QStringLiteral("POPtlsCB") << QStringLiteral("POPsipky") << 110
            << QList<int>{1, 2, 1, 0} << QList<int>{110, 995, 110, 110};
        QTest::newRow("pop3-typed-port-stays")
            << QStringLiteral("POPtlsCB") << QStringLiteral("POPsipky") << 1110 << QList<int>{2, 0}
            << QList<int>{1110, 1110};
    }

    void securityModeMovesAUsualPort() {
        QFETCH(QString, combo);
        QFETCH(QString, spin);
        QFETCH(int, start);
        QFETCH(QList<int>, modes);
        QFETCH(QList<int>, ports);
        auto form = Open();
        auto* choice = form->findChild<QComboBox*>(combo);
        auto* port = form->findChild<QSpinBox*>(spin);
        // Set while the mode is still the default 0, so "usual" is judged against mode 0 first.
        port->setValue(start);
        for (qsizetype i = 0; i < modes.size(); ++i) {
            choice->setCurrentIndex(modes[i]);
            QCOMPARE(port->value(), ports[i]);
        }
    }

    // A password that is not hex makes LoadError an EPasswordError and leaves the edit empty,
    // while later keys still load. OK without typing keeps the unreadable value as it stands, and
    // typing a new password seals it.
    void passwordUnreadable() {
        WriteFile(
            ini_,
            "[smtp]\novereni=1\nlogin=jana\npasswd=not hex at all\nPOPserver=pop.firma.example\n"
            "POPport=995\n");
        auto form = Open();
        QVERIFY(form->LoadError());
        try {
            std::rethrow_exception(form->LoadError());
        } catch (const EPasswordError&) {
        } catch (...) {
            QFAIL("not a password error");
        }
        QCOMPARE(form->HesloE->text(), QString());
        QCOMPARE(form->JmenoE->text(), QStringLiteral("jana"));
        // The keys after the password still load, so OK keeps them.
        QCOMPARE(form->POPEdit->text(), QStringLiteral("pop.firma.example"));
        QCOMPARE(form->POPsipky->value(), 995);
        form->OKBtnClick();
        const TIniFile ini(ini_);
        QCOMPARE(ini.ReadString(QStringLiteral("smtp"), QStringLiteral("passwd"), QString()),
                 QStringLiteral("not hex at all"));
        QCOMPARE(ini.ReadString(QStringLiteral("smtp"), QStringLiteral("POPport"), QString()),
                 QStringLiteral("995"));

        // A password typed over it is sealed.
        auto again = Open();
        QTest::keyClicks(again->HesloE, QStringLiteral("nove heslo"));
        again->OKBtnClick();
        QCOMPARE(Stored(ini_).value(QStringLiteral("smtp/passwd")),
                 QStringLiteral("sealed:nove heslo"));
    }

    void saveErrorWritesTheOtherKeysAndKeepsTheDialogOpen() {
        // The verb's folder is a file: that step fails, every key is still
        // written, the signature applied, the failure reported once and the
        // dialog stays open.
        QVERIFY(QDir().mkpath(Path(QStringLiteral("data"))));
        WriteFile(Path(QStringLiteral("data/applications")), "a file");
        auto form = Open();
        QStringList podpis;
        QList<std::exception_ptr> reports;
        // The hooks record every signature applied and every error reported during OK.
        form->SetPodpis([&](const QString& f) { podpis += f; });
        form->SetErrorReport([&](std::exception_ptr e) { reports += e; });
        bool accepted = false;
        connect(form.get(), &QDialog::accepted, this, [&] { accepted = true; });
        form->praveChB->setChecked(true);
        form->OKBtnClick();
        QCOMPARE(reports.size(), 1);
        QVERIFY(form->SaveError());
        QVERIFY(!form->Saved());
        QVERIFY(!accepted);
        // The signature is applied once, with the empty value, even though the save failed.
        QCOMPARE(podpis, QStringList{QString()});
        QCOMPARE(Stored(ini_).value(QStringLiteral("smtp/timeout")), QStringLiteral("60"));
        QCOMPARE(Stored(ini_).value(QStringLiteral("Config/autover")), QStringLiteral("1"));
        try {
            std::rethrow_exception(reports.at(0));
        } catch (const std::exception& e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.startsWith(QStringLiteral("Některá nastavení se nepodařilo uložit:\n")),
                     qPrintable(text));
            // A heading line plus one line for the single failed step gives exactly one "\n".
            QCOMPARE(text.count(u'\n'), 1);
        }

        // Put right, OK saves and closes.
        QVERIFY(QFile::remove(Path(QStringLiteral("data/applications"))));
        // With the blocking file gone, the same dialog saves, is accepted and reports nothing new.
        form->OKBtnClick();
        QVERIFY(form->Saved());
        QVERIFY(accepted);
        QCOMPARE(reports.size(), 1);
    }

    // ROZSYL_INI points inside a plain file. Loading from it raises no error and shows defaults,
    // but OK fails with an EIniWriteError naming that path, and no desktop entry appears. The
    // report has two lines, a heading and one line for the settings file, however many keys
    // failed.
    void settingsFileRefusedReportsAtTheFirstWrite() {
        WriteFile(Path(QStringLiteral("file")), "x");
        qputenv("ROZSYL_INI", Path(QStringLiteral("file/rozsyl.ini")).toUtf8());
        auto form = Open();
        QVERIFY(!form->LoadError());
        QList<std::exception_ptr> reports;
        form->SetErrorReport([&](std::exception_ptr e) { reports += e; });
        form->OKBtnClick();
        QVERIFY(form->SaveError());
        try {
            std::rethrow_exception(form->SaveError());
        } catch (const EIniWriteError& e) {
            QCOMPARE(e.FileName(), Path(QStringLiteral("file/rozsyl.ini")));
        } catch (...) {
            QFAIL("not the settings file's error");
        }
        QVERIFY(!QFile::exists(DesktopEntryPath()));
        // Every key failed alike: the report says it once, in Czech.
        QCOMPARE(reports.size(), 1);
        try {
            std::rethrow_exception(reports.at(0));
        } catch (const std::exception& e) {
            const QStringList lines = QString::fromUtf8(e.what()).split(u'\n');
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines.at(1).startsWith(QStringLiteral("Soubor nastavení ")),
                     qPrintable(lines.at(1)));
        }
    }

    // The submission program's time limit sits on the page of the hand-over
    // and is stored in section mapi.
    void mapiTimeoutIsASetting() {
        // The timeout defaults to 120, sits on TabSheet3, is saved as mapi/timeout and is read
        // back by a new form.
        auto form = Open();
        QCOMPARE(form->MapiTimeoutSipky->value(), 120);
        QCOMPARE(form->MapiTimeoutSipky->parentWidget(), form->TabSheet3);
        form->MapiTimeoutSipky->setValue(900);
        form->praveChB->setChecked(false);
        form->OKBtnClick();
        QCOMPARE(TIniFile(ini_).ReadString(QStringLiteral("mapi"), QStringLiteral("timeout"), {}),
                 QStringLiteral("900"));
        QCOMPARE(Open()->MapiTimeoutSipky->value(), 900);
    }

    // Tab moves through each page's fields in the order they are shown:
    // row by row, left to right.
    void tabOrderFollowsTheLayout() {
        // The focus chain is walked from the tab bar around to it again. On each page, the first
        // focusable, visible, enabled widget of that sheet is found, then each later one must lie
        // more than 2 px lower, or within 2 px on the same row and further right. Widgets with a
        // focus proxy are skipped. The fixed 560×520 size keeps the layout the same on every run.
        auto form = Open();
        form->resize(560, 520);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        for (int page = 0; page < form->PageControl1->count(); ++page) {
            form->PageControl1->setCurrentIndex(page);
            QWidget* sheet = form->PageControl1->widget(page);
            QWidget* first = nullptr;
            for (QWidget* w = form->PageControl1->nextInFocusChain(); w != form->PageControl1;
                 w = w->nextInFocusChain()) {
                if (sheet->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) &&
                    !w->focusProxy() && w->isVisibleTo(sheet) && w->isEnabled()) {
                    first = w;
                    break;
                }
            }
            QVERIFY(first);
            QPoint last(-1, -1);
            QStringList visited;
            for (QWidget* w = first; w != form->PageControl1; w = w->nextInFocusChain()) {
                if (!sheet->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) ||
                    w->focusProxy() || !w->isVisibleTo(sheet) || !w->isEnabled())
                    continue;
                // The left edge at mid-height is compared, so fields of different heights on one
                // row line up.
                const QPoint at = w->mapTo(sheet, QPoint(0, w->height() / 2));
                visited << w->objectName();
                // A field on a lower row, or further right on the same row.
                const bool later = at.y() > last.y() + 2 ||
                                   (std::abs(at.y() - last.y()) <= 2 && at.x() > last.x());
                // On failure, the message lists the page and the fields in the order they were
                // visited.
                QVERIFY2(later, qPrintable(QString::number(page) + QStringLiteral(": ") +
                                           visited.join(QStringLiteral(" → "))));
                last = at;
            }
        }
    }

    // The POP3 host field shows the example host whole, and the port range
    // is said beside the SMTP port.
    void pop3HostFitsAndPortRangeIsShown() {
        auto form = Open();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Page 3 is the SMTP page; 8 px are allowed for the field's frame and margins beyond the
        // text width.
        form->PageControl1->setCurrentIndex(3);
        QVERIFY(form->POPEdit->width() >= form->POPEdit->fontMetrics().horizontalAdvance(
                                              QStringLiteral("pop3.domena.example")) +
                                              8);
        QVERIFY(form->PortRangeLbl->isVisibleTo(form.get()));
        QCOMPARE(form->PortRangeLbl->text(), QStringLiteral("rozsah 0–9999"));
    }

    // The program, the two clients and config/mimeapps.list are written where init's XDG variables
    // point. The labels show the program's path, the default client Beta and a profile from
    // FromEnvironment's user and host. The list is sorted, its current row is the default, index
    // 1, and it stays disabled.
    void mapiInformation() {
        // A submission program that exists, two mail clients, the second the
        // desktop's default.
        const QString program = Path(QStringLiteral("bin/odesilac"));
        QVERIFY(QDir().mkpath(Path(QStringLiteral("bin"))));
        WriteFile(program, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QDir().mkpath(Path(QStringLiteral("share/applications"))));
        QVERIFY(QDir().mkpath(Path(QStringLiteral("config"))));
        WriteFile(Path(QStringLiteral("share/applications/a.desktop")),
                  "[Desktop Entry]\nType=Application\nName=Alfa\nExec=a\n"
                  "MimeType=x-scheme-handler/mailto;\n");
        WriteFile(Path(QStringLiteral("share/applications/b.desktop")),
                  "[Desktop Entry]\nType=Application\nName=Beta\nExec=b\n"
                  "MimeType=x-scheme-handler/mailto;\n");
        WriteFile(Path(QStringLiteral("config/mimeapps.list")),
                  "[Default Applications]\nx-scheme-handler/mailto=b.desktop\n");
        WriteFile(ini_, "[mapi]\nsendmail=\"" + program.toUtf8() + "\" -i --\n");

        TPreklad preklad;
        // A TPreklad is passed so the MAPI labels get their texts.
        auto form = Open(&preklad);
        const MapiInfoPlaces places = MapiInfoPlaces::FromEnvironment();
        QCOMPARE(form->JeMapiLbl->text(),
                 QStringLiteral("Odesílací program nalezen: %1.").arg(program));
        QCOMPARE(form->MapiInfoLbl->text(),
                 QStringLiteral("Výchozí poštovní klient: Beta\nOdesílá se jako: %1@%2")
                     .arg(places.userName, places.hostName));
        QCOMPARE(form->MapiListBox->count(), 2);
        QCOMPARE(form->MapiListBox->item(0)->text(), QStringLiteral("Alfa"));
        QCOMPARE(form->MapiListBox->currentRow(), 1);
        QVERIFY(!form->MapiListBox->isEnabled());
    }

    // With the program found but no mail clients, the default name is empty and the list has no
    // current row.
    void mapiPresentWithoutClients() {
        const QString program = Path(QStringLiteral("odesilac"));
        WriteFile(program, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        WriteFile(ini_, "[mapi]\nsendmail=" + program.toUtf8() + "\n");
        TPreklad preklad;
        auto form = Open(&preklad);
        QVERIFY(!form->LoadError());
        QVERIFY(form->JeMapiLbl->text().startsWith(QStringLiteral("Odesílací program nalezen")));
        QVERIFY(
            form->MapiInfoLbl->text().startsWith(QStringLiteral("Výchozí poštovní klient: \n")));
        QCOMPARE(form->MapiListBox->count(), 0);
        QCOMPARE(form->MapiListBox->currentRow(), -1);
    }

    // A missing program gives the not-found text and an empty information label. Typing a command
    // for an existing program and finishing the edit checks again and shows it found.
    void mapiNotPresent() {
        WriteFile(ini_,
                  "[mapi]\nsendmail=" + Path(QStringLiteral("nothing-here")).toUtf8() + " -i\n");
        TPreklad preklad;
        auto form = Open(&preklad);
        QCOMPARE(form->JeMapiLbl->text(), QStringLiteral("Odesílací program nebyl nalezen."));
        QCOMPARE(form->MapiInfoLbl->text(), QString());

        // Pointing the command at a program that exists shows it present.
        const QString program = Path(QStringLiteral("msmtp"));
        WriteFile(program, "#!/bin/sh\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        form->sendmailE->clear();
        QTest::keyClicks(form->sendmailE, program + QStringLiteral(" -t --"));
        QTest::keyClick(form->sendmailE, Qt::Key_Tab);
        emit form->sendmailE->editingFinished();
        QCOMPARE(form->JeMapiLbl->text(),
                 QStringLiteral("Odesílací program nalezen: %1.").arg(program));
    }

    // With no translation engine, LangString returns empty; the default TPreklad returns the Czech
    // text with its "%s" left in.
    void langStringWithoutEngineIsEmpty() {
        auto form = Open();
        QCOMPARE(form->LangString(QStringLiteral("MapiPresent")), QString());
        TPreklad preklad;
        auto withEngine = Open(&preklad);
        QCOMPARE(withEngine->LangString(QStringLiteral("Profile")),
                 QStringLiteral("Odesílá se jako: %s"));
    }

    // Keys in the language file's Setup element replace the dialog's texts, and "%s" in
    // OpenMaxWindow becomes a run of blanks, here 14. Keys the file lacks keep their former text,
    // and STARTTLS stays as it is.
    void languageFileTranslatesTheDialog() {
        const QString file = Path(QStringLiteral("en.xml"));
        WriteFile(file,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<lang app=\"Rozsyl\" text=\"Sample\"><Setup>"
                  "<Common value=\"General\"/><Signature value=\"Signature:\"/>"
                  "<OpenMaxWindow value=\"Open at most%swindows.\"/>"
                  "<SMTPSecurity value=\"SMTP security:\"/><SecurityNone value=\"None\"/>"
                  "<MapiNotPresent value=\"No submission program.\"/>"
                  "</Setup></lang>\n");
        WriteFile(ini_, "[mapi]\nsendmail=" + Path(QStringLiteral("nothing-here")).toUtf8() + "\n");
        TPreklad preklad(file);
        QCOMPARE(preklad.FileName(), file);
        auto form = Open(&preklad);
        QCOMPARE(form->PageControl1->tabText(0), QStringLiteral("General"));
        QCOMPARE(form->SigFileLbl->text(), QStringLiteral("Signature:"));
        QCOMPARE(form->Label1->text(),
                 QStringLiteral("Open at most") + QString(14, u' ') + QStringLiteral("windows."));
        QCOMPARE(form->TlsLbl->text(), QStringLiteral("SMTP security:"));
        QCOMPARE(form->TlsCB->itemText(0), QStringLiteral("None"));
        QCOMPARE(form->TlsCB->itemText(1), QStringLiteral("STARTTLS"));
        // A key the file lacks keeps the Czech text of these controls.
        QCOMPARE(form->TimeoutLbl->text(), OwnSetupText(u"Timeout"));
        QCOMPARE(form->JeMapiLbl->text(), QStringLiteral("No submission program."));
        QCOMPARE(form->windowTitle(), QStringLiteral("Rozsyl: Nastavení"));
        QCOMPARE(form->Label6->text(), QStringLiteral("(default: 25)"));
    }

    // The fake UI returns queued names: the filter is passed as "description|pattern", and an
    // empty name means cancelled, leaving the field unchanged.
    void signatureFileDialog() {
        auto form = Open();
        ui_.openNames.enqueue(QStringLiteral("/home/jana/podpis.txt"));
        form->SigPathBtn->click();
        QCOMPARE(ui_.openDialogs, 1);
        QCOMPARE(ui_.lastFilter, QStringLiteral("(*.txt)|*.txt"));
        QCOMPARE(form->SigFile->text(), QStringLiteral("/home/jana/podpis.txt"));
        ui_.openNames.enqueue(QString());  // cancelled
        form->SigPathBtn->click();
        QCOMPARE(form->SigFile->text(), QStringLiteral("/home/jana/podpis.txt"));
    }

    // Init shows the dialog modally, and WhenShown acts once it is up. The first run opens on page
    // 0 with focus on PosledniChB, moves to page 3 and confirms a new signature, which reaches the
    // podpis callback. The second run opens on page 0 again, shows the saved signature, and Storno
    // calls podpis no more.
    void initOpensOnTheFirstPageAndAppliesTheSignature() {
        TPreklad preklad;
        QStringList podpis;
        int reports = 0;
        QList<int> pages;
        QList<QWidget*> focus;
        QList<QWidget*> expectedFocus;
        QStringList signatures;
        WhenShown([&](TNastavForm* dialog) {
            pages += dialog->PageControl1->currentIndex();
            focus += dialog->focusWidget();
            expectedFocus += dialog->PosledniChB;
            dialog->PageControl1->setCurrentIndex(3);
            dialog->praveChB->setChecked(false);
            dialog->SigFile->setText(QStringLiteral("/home/jana/nový podpis.txt"));
            dialog->OKBtn->click();
        });
        TNastavForm::Init(
            nullptr, &preklad, ui_, [&](const QString& f) { podpis += f; },
            [&](std::exception_ptr) { ++reports; });
        QCOMPARE(reports, 0);
        QCOMPARE(podpis, QStringList{QStringLiteral("/home/jana/nový podpis.txt")});

        // Opened again, it shows "Obecné" whatever page was shown last.
        WhenShown([&](TNastavForm* dialog) {
            pages += dialog->PageControl1->currentIndex();
            signatures += dialog->SigFile->text();
            dialog->StornoBtn->click();
        });
        TNastavForm::Init(
            nullptr, &preklad, ui_, [&](const QString& f) { podpis += f; },
            [&](std::exception_ptr) { ++reports; });
        QCOMPARE(pages, (QList<int>{0, 0}));
        QCOMPARE(focus, expectedFocus);
        QCOMPARE(signatures, QStringList{QStringLiteral("/home/jana/nový podpis.txt")});
        QCOMPARE(podpis.size(), 1);
    }

    // passwd=zz cannot be read, so the error is reported once before the dialog shows, and the
    // dialog opens anyway.
    void initReportsALoadingErrorAndStillOpens() {
        WriteFile(ini_, "[smtp]\npasswd=zz\n");
        int reports = 0;
        QList<int> reportsWhenShown;
        WhenShown([&](TNastavForm* dialog) {
            reportsWhenShown += reports;
            dialog->StornoBtn->click();
        });
        TNastavForm::Init(nullptr, nullptr, ui_, {}, [&](std::exception_ptr) { ++reports; });
        QCOMPARE(reportsWhenShown, QList<int>{1});
        QCOMPARE(reports, 1);
    }

    // Four pages each carry a helpKeyword property; Help passes the current page's keyword, here
    // the first one's. OK is the default button, the password is masked, and the dialog is at
    // least 305×308.
    void pagesAndButtons() {
        auto form = Open();
        QCOMPARE(form->PageControl1->count(), 4);
        const QStringList tabs{QStringLiteral("Obecné"), QStringLiteral("Otevření okna"),
                               QStringLiteral("Rovnou do prog."), QStringLiteral("SMTP")};
        const QStringList help{QStringLiteral("nastaveni.htm"), QStringLiteral("oknem.htm"),
                               QStringLiteral("mapi.htm"), QStringLiteral("smtp.htm")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(form->PageControl1->tabText(i), tabs[i]);
            QCOMPARE(form->PageControl1->widget(i)->objectName(),
                     QStringLiteral("TabSheet%1").arg(i + 1));
            QCOMPARE(form->PageControl1->widget(i)->property("helpKeyword").toString(), help[i]);
        }
        QVERIFY(form->OKBtn->isDefault());
        QCOMPARE(form->StornoBtn->text(), QStringLiteral("Storno"));
        QCOMPARE(form->HelpBtn->text(), QStringLiteral("Nápověda"));
        QCOMPARE(form->HesloE->echoMode(), QLineEdit::Password);
        QCOMPARE(form->Label1->text(),
                 QStringLiteral("Otevřít maximálně") + QString(16, u' ') + QStringLiteral("oken."));
        QStringList topics;
        form->SetHelpHandler([&](const QString& t) { topics += t; });
        form->HelpBtn->click();
        QCOMPARE(topics, QStringList{QStringLiteral("nastaveni.htm")});
        QVERIFY(form->width() >= 305 && form->height() >= 308);
    }

    // Connections at once: on the SMTP page, 1 to 8, stored as smtp/spojeni.
    void connectionsIsASetting_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("shown");
        QTest::newRow("missing-key-shows-one") << QByteArray() << 1;
        QTest::newRow("stored-four") << QByteArray("[smtp]\nspojeni=4\n") << 4;
        // Values clamp to 1–8: 20 becomes 8 and 0 becomes 1.
        QTest::newRow("above-the-range-clamped") << QByteArray("[smtp]\nspojeni=20\n") << 8;
        QTest::newRow("below-the-range-clamped") << QByteArray("[smtp]\nspojeni=0\n") << 1;
    }

    void connectionsIsASetting() {
        QFETCH(QByteArray, ini);
        QFETCH(int, shown);
        if (!ini.isEmpty()) WriteFile(ini_, ini);
        auto form = Open();
        QCOMPARE(form->SpojeniSipky->value(), shown);
        QCOMPARE(form->SpojeniSipky->parentWidget(), form->TabSheet4);
        QCOMPARE(form->SpojeniLbl->buddy(), form->SpojeniSipky);
        form->SpojeniSipky->setValue(6);
        form->praveChB->setChecked(false);
        form->OKBtnClick();
        QCOMPARE(TIniFile(ini_).ReadString(QStringLiteral("smtp"), QStringLiteral("spojeni"), {}),
                 QStringLiteral("6"));
        QCOMPARE(Open()->SpojeniSipky->value(), 6);
    }

    // Past refused recipients, messages per connection and per minute: on
    // the SMTP page, off (0, "no limit") by default, stored in section smtp.
    void limitsAreSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<bool>("goOn");
        QTest::addColumn<int>("perConnection");
        QTest::addColumn<int>("perMinute");
        QTest::newRow("missing-keys-show-off") << QByteArray() << false << 0 << 0;
        QTest::newRow("stored-values")
            << QByteArray("[smtp]\npokracovat=1\nmaxzprav=50\nzaminutu=30\n") << true << 50 << 30;
        // Negative limits clamp to 0, meaning no limit.
        QTest::newRow("negative-clamped-to-no-limit")
            << QByteArray("[smtp]\nmaxzprav=-5\nzaminutu=-1\n") << false << 0 << 0;
    }

    void limitsAreSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(bool, goOn);
        QFETCH(int, perConnection);
        QFETCH(int, perMinute);
        if (!ini.isEmpty()) WriteFile(ini_, ini);
        auto form = Open();
        QCOMPARE(form->pokracovatChB->isChecked(), goOn);
        QCOMPARE(form->MaxZpravSipky->value(), perConnection);
        QCOMPARE(form->ZaMinutuSipky->value(), perMinute);
        QCOMPARE(form->MaxZpravSipky->parentWidget(), form->TabSheet4);
        QCOMPARE(form->MaxZpravLbl->buddy(), form->MaxZpravSipky);
        QCOMPARE(form->ZaMinutuLbl->buddy(), form->ZaMinutuSipky);
        // 0 reads as no limit.
        if (perConnection == 0)
            QCOMPARE(form->MaxZpravSipky->text(), QStringLiteral("bez omezení"));
        // Each value is flipped or changed before saving, so the written keys must differ from
        // what was loaded.
        form->pokracovatChB->setChecked(!goOn);
        form->MaxZpravSipky->setValue(3);
        form->ZaMinutuSipky->setValue(120);
        form->praveChB->setChecked(false);
        form->OKBtnClick();
        const TIniFile saved(ini_);
        QCOMPARE(saved.ReadString(QStringLiteral("smtp"), QStringLiteral("pokracovat"), {}),
                 goOn ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(saved.ReadString(QStringLiteral("smtp"), QStringLiteral("maxzprav"), {}),
                 QStringLiteral("3"));
        QCOMPARE(saved.ReadString(QStringLiteral("smtp"), QStringLiteral("zaminutu"), {}),
                 QStringLiteral("120"));
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot in turn.
QTEST_MAIN(TestNastaveni)
#include "tst_nastaveni.moc"
