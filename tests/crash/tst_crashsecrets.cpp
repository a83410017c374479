// The crash report never carries the SMTP password or access token: with a
// settings file holding a stored password and a command that prints the
// secret, the errors of a login (a refusal that quotes the credentials, a
// failing command, a secret the client refuses to send) and an unrelated
// error are reported, and no form of the secret is in any text of the
// report.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <stdexcept>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "crash/crashdlg.h"
#include "crash/crashhandler.h"
#include "crash/crashmail.h"
#include "mail/mailmessage.h"
#include "mail/secretcommand.h"
#include "mail/smtpclient.h"
#include "support/scriptedserver.h"

using namespace rozsyl;

namespace {

// Written into the settings file as upper-case hex; the login takes its secret only from the
// command, yet every report text is still checked for each form of this password.
const QByteArray kStored = "Ulozene-heslo-99";
const QByteArray kUser = "uzivatel";

// Every form in which `secret` leaves the program: as it is, in base64, and
// inside the AUTH PLAIN and XOAUTH2 responses.
QList<QByteArray> FormsOf(const QByteArray& secret) {
    // The raw secret, its base64, the base64 AUTH PLAIN response (empty authorisation identity,
    // user, secret, separated by NUL), the base64 XOAUTH2 response (fields separated by \x01) and
    // the upper-case hex used in the settings file. The two response forms are built with kUser,
    // so they match what the client sends with these settings.
    return {secret, secret.toBase64(), ('\0' + kUser + '\0' + secret).toBase64(),
            ("user=" + kUser +
             "\x01"
             "auth=Bearer " +
             secret + "\x01\x01")
                .toBase64(),
            secret.toHex().toUpper()};
}

// A settings file whose command prints `printed` and ends with `status`,
// set through ROZSYL_INI while the object lives.
class LoginSettings {
public:
    // The script prints `printed` inside single quotes; with any nonzero `status` it also writes
    // an error line and exits 3, so only zero or nonzero matters. In the settings text, .arg(port)
    // fills %1 and the following call fills %2 to %5 in order.
    LoginSettings(const QByteArray& printed, int status, const QString& auth, quint16 port) {
        const QString helper = dir_.filePath(QStringLiteral("secret-helper.sh"));
        QFile script(helper);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\nprintf '%s\\n' '" + printed + "'\n");
            if (status != 0) script.write("echo 'the keyring is locked' >&2\nexit 3\n");
        }
        const QString ini = dir_.filePath(QStringLiteral("rozsyl.ini"));
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QStringLiteral("[Config]\nsmtp=1\n[smtp]\nserver=127.0.0.1\nport=%1\n"
                                      "overeni=1\nSMTPauth=1\nlogin=%2\npasswd=%3\n"
                                      "heslocmd=/bin/sh \"%4\"\nauth=%5\ntimeout=10\n")
                           .arg(port)
                           .arg(QString::fromLatin1(kUser),
                                QString::fromLatin1(kStored.toHex().toUpper()), helper, auth)
                           .toUtf8());
        }
        // The earlier value and whether the variable was set at all are saved before overriding,
        // so the destructor can restore it or unset it.
        old_ = qgetenv("ROZSYL_INI");
        hadOld_ = qEnvironmentVariableIsSet("ROZSYL_INI");
        qputenv("ROZSYL_INI", ini.toLocal8Bit());
    }
    ~LoginSettings() {
        if (hadOld_)
            qputenv("ROZSYL_INI", old_);
        else
            qunsetenv("ROZSYL_INI");
    }
    // Copying is deleted because each object owns its temporary directory and restores the
    // variable once, in its destructor.
    LoginSettings(const LoginSettings&) = delete;
    LoginSettings& operator=(const LoginSettings&) = delete;

private:
    // Destroyed after the destructor body has restored the variable, which removes the script and
    // the settings file.
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_ = false;
};

// Logs in and sends one message the way an SMTP run does with the settings
// in force; the error it ends with, or none.
std::exception_ptr LoginWithTheSettings() {
    // Declared outside the try so the catch block can still disconnect it.
    TSmtpClient client;
    try {
        // A default TIniFile is expected to read the file that ROZSYL_INI names, which
        // LoginSettings has pointed at its own file.
        const TIniFile ini;
        WriterEnv env;
        env.HostName = "client.test";
        client.SetEnv(env);
        client.SetHost(ini.ReadString(keys::kServer));
        client.SetPort(ini.ReadInteger(keys::kPort));
        client.SetTimeout(ini.ReadInteger(keys::kTimeout));
        // Only the value "oauth2" selects XOAUTH2; the rows with an empty auth expect the client
        // to use PLAIN or LOGIN, whichever the scripted server offers.
        const bool token = ini.ReadString(keys::kAuth) == QLatin1String("oauth2");
        client.SetAuthType(token ? TAuthType::authOAuth2 : TAuthType::authLogin);
        client.SetUsername(ini.ReadString(keys::kLogin));
        // For the row whose command fails, the error is raised here, before any connection; that
        // is why that row has no server script.
        client.SetPassword(RunSecretCommand(ini.ReadString(keys::kHesloCmd)));
        client.Connect();
        TMailMessage message;
        message.From.Address = "sender@example.org";
        message.Recipients.Add("rcpt@example.net");
        message.Subject = "Hi";
        message.ContentType = "text/plain";
        message.Body = {"Hello"};
        client.Send(message);
    } catch (...) {
        // Disconnecting before the error is returned lets the client send the QUIT that every
        // script ends with.
        client.Disconnect();
        return std::current_exception();
    }
    client.Disconnect();
    // No error gives a null exception_ptr, which the test rejects.
    return nullptr;
}

using Script = QList<QByteArray>;

}  // namespace

class TestCrashSecrets : public QObject {
    Q_OBJECT
private slots:
    void init() { StartExceptionTracking(); }

    // Script lines starting "S:" are what the server sends and "C:" what the client must send.
    // `says` is text the message must still show, so the report stays useful while the secret is
    // removed.
    void reportHoldsNoSecret_data() {
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("says");

        const QByteArray password = "Heslo-z-klicenky-7";
        const QByteArray token = "ya29.Tajny-token_1234567890abcdef";
        const QByteArray plain = ('\0' + kUser + '\0' + password).toBase64();
        const QByteArray xoauth2 = ("user=" + kUser +
                                    "\x01"
                                    "auth=Bearer " +
                                    token + "\x01\x01")
                                       .toBase64();
        // Each server advertises one mechanism, so the client must use that one; every script
        // expects an RSET before the AUTH command.
        const Script ehloPlain{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                               "S: 250 AUTH PLAIN"};
        const Script ehloLogin{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                               "S: 250 AUTH LOGIN"};
        const Script ehloXoauth2{"S: 220 hi", "C: EHLO client.test", "S: 250-hi",
                                 "S: 250 AUTH XOAUTH2"};

        // The refusal quotes the PLAIN response and the raw password; the report must keep the
        // refusal text and drop both forms.
        QTest::newRow("plain_refusal_quoting_the_credentials")
            << password << 0 << QString()
            << ehloPlain + Script{"C: RSET", "S: 250 ok", "C: AUTH PLAIN " + plain,
                                  "S: 535 5.7.8 bad credentials " + plain + " (" + password + ")",
                                  "C: QUIT"}
            << QStringLiteral("bad credentials");
        QTest::newRow("login_refusal_quoting_the_password")
            << password << 0 << QString()
            << ehloLogin + Script{"C: RSET",
                                  "S: 250 ok",
                                  "C: AUTH LOGIN",
                                  "S: 334 VXNlcm5hbWU6",
                                  "C: " + kUser.toBase64(),
                                  "S: 334 UGFzc3dvcmQ6",
                                  "C: " + password.toBase64(),
                                  "S: 500 unrecognized command: " + password.toBase64(),
                                  "C: QUIT"}
            << QStringLiteral("unrecognized command");
        // After the XOAUTH2 response the server sends a 334 challenge, the client answers with an
        // empty line, and the refusal quotes the token between single quotes.
        QTest::newRow("xoauth2_refusal_quoting_the_token")
            << token << 0 << QStringLiteral("oauth2")
            << ehloXoauth2 + Script{"C: RSET",
                                    "S: 250 ok",
                                    "C: AUTH XOAUTH2 " + xoauth2,
                                    "S: 334 eyJzdGF0dXMiOiI0MDEifQ==",
                                    "C: ",
                                    "S: 535 5.7.3 token '" + token + "' expired",
                                    "C: QUIT"}
            << QStringLiteral("expired");
        // Status 1 makes the script print the token and then fail with its error line; there is no
        // server, and the report must carry the error output but not the printed token.
        QTest::newRow("command_fails_after_printing_the_token")
            << token << 1 << QStringLiteral("oauth2") << Script{}
            << QStringLiteral("the keyring is locked");
        // The token holds an escape character; after EHLO the client refuses to send it and quits,
        // and the report must say why without quoting the token.
        QTest::newRow("token_with_a_control_character")
            << QByteArray("ya29.Tajny\x1btoken-abcdef") << 0 << QStringLiteral("oauth2")
            << ehloXoauth2 + Script{"C: QUIT"} << QStringLiteral("control character");
    }

    void reportHoldsNoSecret() {
        QFETCH(QByteArray, secret);
        QFETCH(int, status);
        QFETCH(QString, auth);
        QFETCH(Script, script);
        QFETCH(QString, says);

        ScriptedServer server(script);
        // Without a script no server is started; port 9 only fills the settings, since that row
        // fails before connecting.
        const quint16 port = script.isEmpty() ? 9 : server.Start();
        const LoginSettings settings(secret, status, auth, port);
        const std::exception_ptr error = LoginWithTheSettings();
        QVERIFY(error);
        // Finish checks that the whole script was played; the transcript is printed when it was
        // not.
        if (!script.isEmpty()) QVERIFY2(server.Finish(), server.Transcript().c_str());

        // The report is built after the dialog is shown, so the test waits for ReportBuilt before
        // reading any text.
        TCrashMailDialog dialog(CaptureError(error));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        const QString shown = dialog.MessageText();
        QVERIFY2(shown.contains(says), qPrintable(shown));
        // The shown message, the details, the clipboard text, the mail report and the terminate
        // report for the same error are each checked as UTF-8 bytes.
        const QStringList texts{shown, dialog.DetailsText(), dialog.ClipboardText(),
                                dialog.MailReportText(), TerminateReport(error)};
        for (const QString& text : texts) {
            const QByteArray bytes = text.toUtf8();
            // Both the secret the login used and the stored password from the settings file are
            // searched for in every form.
            for (const QByteArray& form : FormsOf(secret) + FormsOf(kStored))
                QVERIFY2(
                    !bytes.contains(form),
                    qPrintable(QStringLiteral("%1 in:\n%2").arg(QString::fromLatin1(form), text)));
        }
    }

    // An error with nothing to do with the login, while the settings hold a
    // stored password and a command: the report says nothing of either.
    void unrelatedErrorReportHoldsNoSecret() {
        const QByteArray token = "ya29.Jiny-token_abcdef0123456789";
        // Port 25 is never contacted: no login runs in this test, the settings only have to be in
        // force while the report is built.
        const LoginSettings settings(token, 0, QStringLiteral("oauth2"), 25);
        std::exception_ptr error;
        try {
            throw std::runtime_error("Something else went wrong.");
        } catch (...) {
            error = std::current_exception();
        }
        TCrashMailDialog dialog(CaptureError(error));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        const QByteArray all =
            (dialog.ClipboardText() + dialog.MailReportText() + TerminateReport(error)).toUtf8();
        for (const QByteArray& form : FormsOf(token) + FormsOf(kStored))
            QVERIFY(!all.contains(form));
        // The helper script's name must not appear either, so the report does not quote the
        // configured command.
        QVERIFY(!all.contains("secret-helper"));
    }
};

// Builds the application object and runs every test function of TestCrashSecrets.
QTEST_MAIN(TestCrashSecrets)
#include "tst_crashsecrets.moc"
