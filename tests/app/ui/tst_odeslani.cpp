// The send command's outcomes with recording deliveries, the command-line
// send, and a close of the window while a send runs.
// Tables of expected texts read best as plain literals.
#undef QT_NO_CAST_FROM_ASCII
#include <QAction>
#include <QBrush>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/journal.h"
#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "config/inifile.h"
#include "delivery/smtp.h"
#include "support/fakeui.h"

using namespace rozsyl;

namespace {

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Outcome of a recorded delivery, per method name. True reports each checked row accepted and
// returns true. False returns false. Throws throws a runtime_error. WrongSender throws
// EWrongSender.
enum class Result { True, False, Throws, WrongSender };

}  // namespace

class TestOdeslani : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    test::FakeUi ui_;
    // Entries are the "name n=… footer=… subject=… body=…" line of each delivery, plus "not
    // locked", "to …" and "version … status=…" lines where those arise.
    QStringList calls_;
    // Keyed by method name. A missing name means Result::True.
    QMap<QString, Result> results_;
    // Counts calls of the window's quit callback, which the tests read to see whether the program
    // would end.
    int quits_ = 0;
    // Runs inside a delivery after its progress report, with the window still mid-send.
    // closeDuringSendFinishesThenQuits closes the window from here.
    std::function<void(TRozsylMainForm&)> during_;
    // Replaces the recording deliveries' own outcome when set.
    std::function<bool(const TMailList&, DeliveryUi&)> custom_;
    // When set, the delivery itself accepts each checked row and logs a "to" line of local parts,
    // e.g. "to r2,r3,r4".
    bool acceptAll_ = false;
    // The window built last. The recorded delivery and version-check lambdas read it, so they may
    // run only while that window exists.
    TRozsylMainForm* window_ = nullptr;

    QString Path(const QString& name) const { return dir_->filePath(name); }

    TRozsylMainForm::Delivery Recorder(const QString& name) {
        return [this, name](const TMailList& list, const QString& body, const QString& subject,
                            const SendSettings& settings, DeliveryUi& ui) {
            // %4 and %5 are filled in one arg call, so a '%' in the subject is not scanned for
            // markers again. footer is settings.identifikace, so identifikace=0 in the settings
            // gives footer=0.
            calls_ << QStringLiteral("%1 n=%2 footer=%3 subject=%4 body=%5")
                          .arg(name)
                          .arg(list.Count())
                          .arg(settings.identifikace)
                          .arg(subject, body);
            // The window is locked while a delivery runs; only the Send
            // button stays, as the Stop button.
            if (!window_->Locked() || window_->SubjectEdit()->isEnabled() ||
                window_->SendButton()->text() != QStringLiteral("Zastavit"))
                calls_ << QStringLiteral("not locked");
            // Only rows checked in the list the delivery receives are walked. resumeBox relies on
            // this to see whom a resumed run skips.
            if (acceptAll_) {
                // Which recipients the run walks; each is accepted.
                QStringList to;
                for (int i = 0; i < list.Count(); ++i)
                    if (list.Checked(i)) {
                        to << list.Address(i).section(u'@', 0, 0);
                        ui.RecipientAccepted(i);
                    }
                calls_ << QStringLiteral("to ") + to.join(u',');
            }
            // Reports every row as done before the outcome is chosen below.
            ui.Progress(list.Count(), list.Count());
            if (during_) during_(*window_);
            if (custom_) return custom_(list, ui);
            // Under Result::True the loop does nothing when acceptAll_ is set, since the rows were
            // already reported above. This keeps each row reported once.
            switch (results_.value(name, Result::True)) {
                case Result::True:
                    // As a real delivery does, every checked row is reported
                    // (once).
                    for (int i = 0; i < list.Count() && !acceptAll_; ++i) {
                        if (list.Checked(i)) ui.RecipientAccepted(i);
                    }
                    return true;
                case Result::False:
                    return false;
                case Result::Throws:
                    throw std::runtime_error("connection refused");
                case Result::WrongSender:
                    throw EWrongSender();
            }
            return true;
        };
    }

    std::unique_ptr<TRozsylMainForm> MakeWindow(QStringList params = {}) {
        TRozsylMainForm::Options o;
        o.params = std::move(params);
        o.fileVersion = QStringLiteral("1.14.6.0");
        o.ui = &ui_;
        TRozsylMainForm::Deliveries d;
        d.oknem = Recorder(QStringLiteral("oknem"));
        d.mapi = Recorder(QStringLiteral("mapi"));
        d.smtp = Recorder(QStringLiteral("smtp"));
        // Logs the status text at the moment of the check, so rows can see which message the bar
        // showed then.
        d.versionCheck = [this](const QString& version, DeliveryUi&, bool) {
            calls_ << QStringLiteral("version ") + version + QStringLiteral(" status=") +
                          window_->StatusText();
        };
        o.deliveries = d;
        // Counts quit instead of ending the test process.
        o.quit = [this] { ++quits_; };
        auto w = std::make_unique<TRozsylMainForm>(std::move(o));
        window_ = w.get();
        return w;
    }

private slots:
    // XDG_STATE_HOME is pointed into the temporary directory too, so per-user state written during
    // a send stays with this test.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("ROZSYL_INI", Path(QStringLiteral("rozsyl.ini")).toUtf8());
        ui_ = test::FakeUi();
        calls_.clear();
        results_.clear();
        quits_ = 0;
        during_ = nullptr;
        custom_ = nullptr;
        acceptAll_ = false;
        qputenv("XDG_STATE_HOME", Path(QStringLiteral("state")).toUtf8());
    }

    // The first letter answers the resume box (Yes, No or Cancel); any later letter answers the
    // yes-or-no question on recipients in doubt. An earlier run accepted r0 and r1 of five. Y
    // walks r2 to r4, N walks all five, C walks none, and the journal stays unfinished. With r2 in
    // doubt, YY includes it and YN skips it.
    void resumeBox_data() {
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<bool>("finished");
        // Yes, No, Cancel: the resume box; then Yes or No: the question on
        // those in doubt.
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<bool>("finishedAfter");
        const QString all = QStringLiteral("to r0,r1,r2,r3,r4");
        QTest::newRow("ano-sends-only-to-the-rest")
            << QStringList{} << false << "Y" << QStringList{"to r2,r3,r4"} << true;
        QTest::newRow("ne-sends-to-all")
            << QStringList{} << false << "N" << QStringList{all} << true;
        QTest::newRow("storno-sends-nothing")
            << QStringList{} << false << "C" << QStringList{} << false;
        QTest::newRow("ano-then-ano-sends-to-those-in-doubt-too")
            << QStringList{"r2@x.example"} << false << "YY" << QStringList{"to r2,r3,r4"} << true;
        QTest::newRow("ano-then-ne-skips-those-in-doubt")
            << QStringList{"r2@x.example"} << false << "YN" << QStringList{"to r3,r4"} << true;
        QTest::newRow("finished-run-asks-nothing")
            << QStringList{} << true << "" << QStringList{all} << true;
    }
    void resumeBox() {
        QFETCH(QStringList, unknown);
        QFETCH(bool, finished);
        QFETCH(QString, answers);
        QFETCH(QStringList, expectedCalls);
        QFETCH(bool, finishedAfter);
        WriteAll(Path(QStringLiteral("rozsyl.ini")),
                 "[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n");
        acceptAll_ = true;
        // An earlier run of this mailing got through r0 and r1.
        const QString list = Path(QStringLiteral("list.txt"));
        // A fixed clock, so the time in the expected box text does not depend on when the test
        // runs.
        const QDateTime when(QDate(2026, 12, 15), QTime(10, 42));
        const JournalStore store(JournalStore::DefaultFolder(), [&when] { return when; });
        // The window's body "a\nb" is expected to be sent as "a\r\nb" (see
        // body-lines-joined-with-crlf), so its mailing is expected to match this hash.
        const QByteArray hash = MailingHash(QStringLiteral("S"), QStringLiteral("a\r\nb"), {});
        {
            // The inner block ends the Journal object before the window reads the store.
            Journal journal(store, list, hash, {});
            journal.Begin(5, false);
            journal.Accepted(QStringLiteral("r0@x.example"));
            journal.Accepted(QStringLiteral("r1@x.example"));
            for (const QString& a : unknown) journal.Unknown(a);
            journal.End(finished);
        }
        auto w = MakeWindow();
        for (int i = 0; i < 5; ++i)
            w->MailList()->Append({QStringLiteral("r%1@x.example").arg(i), QString(), true});
        // The journal entry is found by the list's file name, so the window must claim the same
        // path.
        w->CurrentFileName = list;
        w->SubjectEdit()->setText(QStringLiteral("S"));
        w->BodyEdit()->setPlainText(QStringLiteral("a\nb"));
        // Letter 0 goes to the three-way queue; later letters go to the yes-or-no queue.
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (i > 0)
                ui_.answers.enqueue(answers[i] == u'Y');
            else
                ui_.answersOrCancel.enqueue(answers[i] == u'Y'   ? BoxAnswer::Yes
                                            : answers[i] == u'N' ? BoxAnswer::No
                                                                 : BoxAnswer::Cancel);
        }
        w->SendButton()->click();

        // Whom the delivery walked, when it ran.
        QStringList walked;
        for (const QString& call : calls_)
            if (call.startsWith(QStringLiteral("to "))) walked << call;
        QCOMPARE(walked, expectedCalls);
        // autover=0 and potvrzeni=0 mean a delivery adds exactly two entries, its own line and the
        // "to" line, and no "not locked" or version line.
        QCOMPARE(calls_.size(), expectedCalls.size() * 2);
        QCOMPARE(ui_.boxes.size(), answers.size());
        if (!answers.isEmpty()) {
            QCOMPARE(ui_.boxes.at(0).text,
                     QStringLiteral("Tato zpráva už byla odeslána 2 z 5 příjemců (15.12.2026 "
                                    "10:42). Poslat jen zbývajícím 3?"));
            QCOMPARE(ui_.boxes.at(0).caption, QStringLiteral("Rozsyl: Pokračovat?"));
        }
        if (answers.size() > 1) QVERIFY(ui_.boxes.at(1).text.contains(unknown.at(0)));
        // The user's check marks stay as they were.
        for (int i = 0; i < 5; ++i) QVERIFY(w->MailList()->Checked(i));
        QVERIFY(w->SendButton()->isEnabled());
        // Only a run that walked the remaining rows marks the stored journal finished. Cancel
        // leaves the earlier unfinished state.
        QCOMPARE(store.Read(list, hash).finished, finishedAfter);
    }

    // A send from the button asks first, naming the checked recipients and
    // the method; "Příště se neptat" with Yes turns the question off.
    void confirmation_data() {
        // With answer empty, no confirmation box is expected.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("checked");     // of three recipients
        QTest::addColumn<QString>("answer");  // Y, N; empty: no box expected
        QTest::addColumn<bool>("dontAsk");
        QTest::addColumn<QString>("expectedText");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("storedAfter");  // Config/potvrzeni
        const QByteArray smtp(
            "[Config]\noknem=0\nsmtp=1\nautover=0\n[smtp]\nserver=smtp.example.cz\n");
        // With a server set, the question names the method and the server.
        QTest::newRow("smtp-names-the-server")
            << smtp << 2 << "Y" << false << "Odeslat zprávu 2 příjemcům (SMTP, smtp.example.cz)?"
            << true << "";
        // Only autover is set. The window method is expected to be on by default and is named in
        // the question.
        QTest::newRow("windows-names-its-method")
            << QByteArray("[Config]\nautover=0\n") << 3 << "Y" << false
            << "Odeslat zprávu 3 příjemcům (Otevření okna)?" << true << "";
        QTest::newRow("mail-program-names-its-method")
            << QByteArray("[Config]\noknem=0\nmapi=1\nautover=0\n") << 1 << "Y" << false
            << "Odeslat zprávu 1 příjemcům (Rovnou do prog. - MAPI)?" << true << "";
        QTest::newRow("smtp-without-server-names-the-method")
            << QByteArray("[Config]\noknem=0\nsmtp=1\nautover=0\n") << 2 << "Y" << false
            << "Odeslat zprávu 2 příjemcům (SMTP)?" << true << "";
        QTest::newRow("ne-sends-nothing")
            << smtp << 2 << "N" << false << "Odeslat zprávu 2 příjemcům (SMTP, smtp.example.cz)?"
            << false << "";
        QTest::newRow("ano-with-dont-ask-turns-the-question-off")
            << smtp << 2 << "Y" << true << "Odeslat zprávu 2 příjemcům (SMTP, smtp.example.cz)?"
            << true << "0";
        QTest::newRow("ne-with-dont-ask-keeps-asking")
            << smtp << 2 << "N" << true << "Odeslat zprávu 2 příjemcům (SMTP, smtp.example.cz)?"
            << false << "";
        // The question is already off: nothing is asked, the send goes ahead and the stored "0"
        // stays.
        QTest::newRow("turned-off-asks-nothing")
            << QByteArray("[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n") << 2 << "" << false
            << "" << true << "0";
        // With nothing checked no question is asked, yet the delivery is still called once.
        QTest::newRow("nothing-checked-asks-nothing")
            << smtp << 0 << "" << false << "" << true << "";
        // No method on: no question and no delivery call.
        QTest::newRow("no-method-asks-nothing")
            << QByteArray("[Config]\noknem=0\nmapi=0\nsmtp=0\nautover=0\n") << 2 << "" << false
            << "" << false << "";
    }
    void confirmation() {
        QFETCH(QByteArray, ini);
        QFETCH(int, checked);
        QFETCH(QString, answer);
        QFETCH(bool, dontAsk);
        QFETCH(QString, expectedText);
        QFETCH(bool, sent);
        QFETCH(QString, storedAfter);
        const QString iniPath = Path(QStringLiteral("rozsyl.ini"));
        WriteAll(iniPath, ini);
        // Each answer is paired with the state the FakeUi gives the "Příště se neptat" check box.
        if (!answer.isEmpty()) {
            ui_.answers.enqueue(answer == u'Y');
            ui_.checks.enqueue(dontAsk);
        }
        auto w = MakeWindow();
        // The first `checked` of three rows are checked.
        for (int i = 0; i < 3; ++i)
            w->MailList()->Append({QStringLiteral("r%1@x.example").arg(i), QString(), i < checked});
        // Marks the status bar so a run that never started can be seen to leave it unchanged.
        w->SetStatusText(QStringLiteral("before"));
        w->SendButton()->click();

        QCOMPARE(ui_.boxes.size(), expectedText.isEmpty() ? 0 : 1);
        if (!expectedText.isEmpty()) {
            QVERIFY(ui_.boxes.at(0).question);
            QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Question);
            QCOMPARE(ui_.boxes.at(0).caption, QStringLiteral("Rozsyl: Odeslat?"));
            QCOMPARE(ui_.boxes.at(0).text, expectedText);
            QCOMPARE(ui_.lastCheckText, QStringLiteral("Příště se neptat"));
        }
        QCOMPARE(calls_.size(), sent ? 1 : 0);
        if (!sent) QCOMPARE(w->StatusText(), QStringLiteral("before"));
        QVERIFY(!w->Locked());
        QVERIFY(w->SendButton()->isEnabled());
        // Read as a raw string: an empty result means the key was never written, which differs
        // from a stored "0".
        QCOMPARE(TIniFile(iniPath).ReadString(QStringLiteral("Config"), QStringLiteral("potvrzeni"),
                                              QString()),
                 storedAfter);

        // The next press asks again unless the question was turned off.
        const bool asksAgain = !expectedText.isEmpty() && storedAfter.isEmpty();
        // A No is queued for the second press, so a repeated question sends nothing more.
        if (asksAgain) ui_.answers.enqueue(false);
        ui_.boxes.clear();
        w->SendButton()->click();
        QCOMPARE(ui_.boxes.size(), asksAgain ? 1 : 0);
    }

    void outcomes_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QStringList>("expectedBoxes");
        QTest::addColumn<QString>("status");
        // The version check sees the status bar's searching text at the moment it runs.
        const QString v = QStringLiteral("version 1.14.6.0 status=Hledám novou verzi...");
        // No settings file: the settings offer is answered No and the confirmation Yes. The window
        // method sends, and the version check follows. Of 2 rows only r0 (i % 2 == 0) is checked,
        // so n=2 while the status counts "1 z 1".
        QTest::newRow("no-ini-answered-no-sends-by-windows")
            << QByteArray() << 2 << "Body"
            << "" << QStringList{"oknem n=2 footer=1 subject=S body=Body", v}
            << QStringList{"?Rozsyl: Varování", "?Rozsyl: Odeslat?"}
            << QStringLiteral("Odesláno 1 z 1 zpráv");
        // An empty list warns and calls no delivery, but the version check still runs; the status
        // stays "before".
        QTest::newRow("empty-list-warns-then-checks-version")
            << QByteArray("[Config]\nsmtp=1\noknem=0\n") << 0 << "Body"
            << "" << QStringList{v} << QStringList{"W:V adresáři není žádný příjemce."}
            << QStringLiteral("before");
        // With the window method and SMTP both on, the window method wins.
        QTest::newRow("oknem-and-smtp-both-on-sends-by-windows")
            << QByteArray("[Config]\noknem=1\nsmtp=1\nautover=0\n") << 1 << "B"
            << "" << QStringList{"oknem n=1 footer=1 subject=S body=B"} << QStringList{}
            << QStringLiteral("Odesláno 1 z 1 zpráv");
        // With the window method off, MAPI wins over SMTP, and identifikace=0 shows as footer=0.
        QTest::newRow("oknem-off-mapi-and-smtp-on-sends-by-mapi")
            << QByteArray("[Config]\noknem=0\nmapi=1\nsmtp=1\nautover=0\nidentifikace=0\n") << 1
            << "B"
            << "" << QStringList{"mapi n=1 footer=0 subject=S body=B"} << QStringList{}
            << QStringLiteral("Odesláno 1 z 1 zpráv");
        QTest::newRow("no-method-on-sends-and-shows-nothing")
            << QByteArray("[Config]\noknem=0\nmapi=0\nsmtp=0\nautover=0\n") << 1 << "B"
            << "" << QStringList{} << QStringList{} << QStringLiteral("before");
        // The window method refuses a body holding a double quote before any delivery runs,
        // showing an error box instead.
        QTest::newRow("double-quote-in-body-refused-for-windows")
            << QByteArray("[Config]\nautover=0\n") << 1 << "say \"hi\""
            << "" << QStringList{}
            << QStringList{"E:Při tomto způsobu odesílání nelze použít znak &gt;&gt;\"&lt;&lt;."}
            << QStringLiteral("before");
        QTest::newRow("double-quote-goes-by-smtp")
            << QByteArray("[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n") << 1
            << "say \"hi\""
            << "" << QStringList{"smtp n=1 footer=1 subject=S body=say \"hi\""} << QStringList{}
            << QStringLiteral("Odesláno 1 z 1 zpráv");
        // A delivery returning false gives the method's error box, and the one checked row is
        // counted as not sent.
        QTest::newRow("windows-false-shows-its-error")
            << QByteArray("[Config]\nautover=0\n") << 1 << "B"
            << "oknem" << QStringList{"oknem n=1 footer=1 subject=S body=B"}
            << QStringList{
                   "E:Nastala chyba během odesílání e-mailu pomocí funkce \"Otevření "
                   "okna\"."}
            << QStringLiteral("Odesláno 0, odmítnuto 0, neodesláno 1 z 1 zpráv");
        QTest::newRow("mapi-false-shows-its-error")
            << QByteArray("[Config]\noknem=0\nmapi=1\nautover=0\n") << 1 << "B"
            << "mapi" << QStringList{"mapi n=1 footer=1 subject=S body=B"}
            << QStringList{
                   "E:Nastala chyba během odesílání e-mailu pomocí funkce \"Rovnou do "
                   "prog. - MAPI\"."}
            << QStringLiteral("Odesláno 0, odmítnuto 0, neodesláno 1 z 1 zpráv");
        // A throwing delivery gets the same error box. autover is unset, so the version check
        // still follows.
        QTest::newRow("smtp-error-shows-its-error-then-version")
            << QByteArray("[Config]\noknem=0\nsmtp=1\n") << 1 << "B"
            << "smtp!" << QStringList{"smtp n=1 footer=1 subject=S body=B", v}
            << QStringList{"E:Nastala chyba během odesílání e-mailu pomocí funkce \"SMTP\"."}
            << QStringLiteral("Odesláno 0, odmítnuto 0, neodesláno 1 z 1 zpráv");
        // Body lines reach the delivery joined with CRLF.
        QTest::newRow("body-lines-joined-with-crlf")
            << QByteArray("[Config]\nautover=0\n") << 1 << "a\nb"
            << "" << QStringList{"oknem n=1 footer=1 subject=S body=a\r\nb"} << QStringList{}
            << QStringLiteral("Odesláno 1 z 1 zpráv");
    }
    // For every row with settings, potvrzeni=0 is appended so no confirmation is asked. It lands
    // in [Config] because every row's settings end in that section.
    void outcomes() {
        QFETCH(QByteArray, ini);
        QFETCH(int, recipients);
        QFETCH(QString, body);
        QFETCH(QString, failing);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QStringList, expectedBoxes);
        QFETCH(QString, status);
        // The confirmation before the send is asked only where a row is
        // about it.
        if (!ini.isNull())
            WriteAll(Path(QStringLiteral("rozsyl.ini")), ini + QByteArray("potvrzeni=0\n"));
        // Without a settings file the offer of the settings is answered No,
        // and the confirmation (on by default) Yes.
        if (ini.isNull()) {
            ui_.answers.enqueue(false);
            ui_.answers.enqueue(true);
        }
        // A trailing '!' marks a throwing delivery, e.g. "smtp!" makes smtp throw; any other name
        // returns false.
        if (failing.endsWith(u'!'))
            results_[failing.chopped(1)] = Result::Throws;
        else if (!failing.isEmpty())
            results_[failing] = Result::False;
        auto w = MakeWindow();
        // Even rows are checked, so 2 rows give one checked row and 1 row gives one.
        for (int i = 0; i < recipients; ++i)
            w->MailList()->Append({QStringLiteral("r%1@x.example").arg(i), QString(), i % 2 == 0});
        w->SubjectEdit()->setText(QStringLiteral("S"));
        w->BodyEdit()->setPlainText(body);
        w->SetStatusText(QStringLiteral("before"));
        w->SendButton()->click();
        QCOMPARE(calls_, expectedCalls);
        QStringList boxes;
        for (const test::ShownBox& b : ui_.boxes) {
            // Questions are summarised as '?' plus their caption; other boxes as "E:" or "W:" plus
            // their text.
            if (b.question)
                boxes << u'?' + b.caption;
            else
                boxes << (b.icon == BoxIcon::Error ? QStringLiteral("E:") : QStringLiteral("W:")) +
                             b.text;
        }
        QCOMPARE(boxes, expectedBoxes);
        // Every outcome unlocks the window; the status bar says how a run
        // ended, or is restored when none ran.
        QCOMPARE(w->StatusText(), status);
        QVERIFY(w->SendButton()->isEnabled());
        QVERIFY(!w->Locked());
        // SendFailed is expected exactly when a row named a failing delivery.
        QCOMPARE(w->SendFailed(), !failing.isEmpty());
    }

    // After a run the list shows each recipient's outcome until its rows
    // change, and "Zaškrtnout neodeslané" checks exactly those not accepted.
    void outcomeMarksAndCheckUnsent_data() {
        // The rows are: accepted, refused, unchecked, in doubt, and never reported (not tried).
        QTest::addColumn<bool>("checkUnknown");
        QTest::addColumn<QList<bool>>("checkedAfter");
        // Rows: accepted, refused, not checked, unknown, not tried.
        QTest::newRow("unknown-left-unchecked")
            << false << QList<bool>{false, true, false, false, true};
        QTest::newRow("unknown-checked-too") << true << QList<bool>{false, true, false, true, true};
    }
    void outcomeMarksAndCheckUnsent() {
        QFETCH(bool, checkUnknown);
        QFETCH(QList<bool>, checkedAfter);
        WriteAll(Path(QStringLiteral("rozsyl.ini")),
                 "[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n");
        // Row 0 is accepted, row 1 refused with 550, row 3 in doubt, and row 4 never reported. The
        // run returns false. Row 2 is unchecked, so 4 checked rows make the "z 4" total.
        custom_ = [](const TMailList&, DeliveryUi& ui) {
            ui.RecipientAccepted(0);
            ui.RecipientRefused(1, 550, QStringLiteral("5.1.1 no such user"));
            ui.RecipientUnknown(3, QStringLiteral("Connection closed by the server."));
            return false;
        };
        auto w = MakeWindow();
        RecipientModel* model = w->MailList();
        for (int i = 0; i < 5; ++i)
            model->Append({QStringLiteral("r%1@x.example").arg(i), QString(), i != 2});
        w->SendButton()->click();
        QCOMPARE(w->StatusText(),
                 QStringLiteral("Odesláno 1, odmítnuto 1, neodesláno 1 z 4 zpráv, nejisté 1"));

        // Read the model's role data directly, as a view would.
        const auto background = [&](int row) {
            return model->data(model->index(row), Qt::BackgroundRole);
        };
        const auto tip = [&](int row) {
            return model->data(model->index(row), Qt::ToolTipRole).toString();
        };
        // Only rows that took part get a background. The four outcomes must show four different
        // colours, compared by colour name.
        QVERIFY(!background(2).isValid());
        QSet<QString> colours;
        for (int row : {0, 1, 3, 4}) {
            QVERIFY(background(row).isValid());
            colours.insert(background(row).value<QBrush>().color().name());
        }
        QCOMPARE(colours.size(), 4);
        QCOMPARE(tip(0), QStringLiteral("Odesláno"));
        QCOMPARE(tip(1), QStringLiteral("Odmítnuto: 550 5.1.1 no such user"));
        // Without an outcome, the tooltip falls back to the row's own text form.
        QCOMPARE(tip(2), QStringLiteral("r2@x.example []"));
        QVERIFY(tip(3).startsWith(QStringLiteral("Nejisté")));
        QCOMPARE(tip(4), QStringLiteral("Neodesláno"));

        auto* command = w->findChild<QAction*>(QStringLiteral("Zaskrtnoutneodeslane1"));
        auto* menu = w->findChild<QMenu*>(QStringLiteral("Adresy1"));
        QVERIFY(command && menu);
        // Emitting aboutToShow lets the menu refresh its command's enabled state without opening
        // it. Qt signals are public, so the test may emit it.
        emit menu->aboutToShow();
        QVERIFY(command->isEnabled());
        // Answers the question of whether the row in doubt should be checked again too.
        ui_.answers.enqueue(checkUnknown);
        command->trigger();
        QList<bool> checked;
        for (int i = 0; i < model->Count(); ++i) checked << model->Checked(i);
        QCOMPARE(checked, checkedAfter);
        QVERIFY(ui_.boxes.last().question);
        // The question names the one recipient in doubt.
        QVERIFY(ui_.boxes.last().text.contains(QStringLiteral("U 1 příjemců")));
        // Check marks leave the outcomes shown; a changed list clears them.
        QVERIFY(model->HasOutcomes());
        // Any change to the rows clears every outcome, so the colours and outcome tooltips vanish.
        model->Append({QStringLiteral("new@x.example"), QString(), true});
        QVERIFY(!model->HasOutcomes());
        QVERIFY(!background(0).isValid());
        QCOMPARE(tip(0), QStringLiteral("r0@x.example []"));
        emit menu->aboutToShow();
        // With no outcomes, the command is disabled at the next menu refresh.
        QVERIFY(!command->isEnabled());
    }

    // The Send button reads "Zastavit" while a send runs; pressing it stops
    // the run once the message under way is done.
    void stopAfterTwoOfFive() {
        // Five checked recipients. The delivery stops itself after the second once the stop is
        // requested.
        WriteAll(Path(QStringLiteral("rozsyl.ini")),
                 "[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n");
        QString captionDuring;
        bool enabledDuring = false;
        // The custom delivery walks the rows and asks StopRequested before each one. At row 1 it
        // clicks the Send button, which must then be the enabled Stop button.
        custom_ = [&](const TMailList& list, DeliveryUi& ui) {
            for (int i = 0; i < list.Count(); ++i) {
                // The stop takes effect only between rows, so r0 and r1 are accepted and r2 to r4
                // stay not tried.
                if (ui.StopRequested()) break;
                ui.RecipientAccepted(i);
                if (i == 1) {
                    captionDuring = window_->SendButton()->text();
                    enabledDuring = window_->SendButton()->isEnabled();
                    // The click happens inside the delivery, nested within the first click's
                    // handler.
                    window_->SendButton()->click();
                }
            }
            return true;
        };
        auto w = MakeWindow();
        for (int i = 0; i < 5; ++i)
            w->MailList()->Append({QStringLiteral("r%1@x.example").arg(i), QString(), true});
        const QString caption = w->SendButton()->text();
        w->SendButton()->click();
        QCOMPARE(captionDuring, QStringLiteral("Zastavit"));
        QVERIFY(enabledDuring);
        // LastSend keeps the stop reason and the per-outcome counts of the run just ended.
        QCOMPARE(w->LastSend().stop, SendStop::Stopped);
        QCOMPARE(w->LastSend().Count(RecipientOutcome::Accepted), 2);
        QCOMPARE(w->LastSend().Count(RecipientOutcome::NotTried), 3);
        QCOMPARE(w->StatusText(),
                 QStringLiteral("Zastaveno. Odesláno 2, odmítnuto 0, neodesláno 3 z 5 zpráv"));
        // A stop is not a failure: no box appears and SendFailed stays false.
        QVERIFY(ui_.boxes.isEmpty());
        QVERIFY(!w->SendFailed());
        QCOMPARE(w->SendButton()->text(), caption);
        QVERIFY(!w->Sending());
        // Without a send, the button sends again; the journal asks first
        // whether to send only to the three not reached, and No sends to all.
        custom_ = nullptr;
        // The unfinished run left a journal, so the next send asks whether to resume. No sends to
        // all, and the emptied queue shows the question was asked.
        ui_.answersOrCancel.enqueue(BoxAnswer::No);
        w->SendButton()->click();
        QVERIFY(ui_.answersOrCancel.isEmpty());
        QCOMPARE(w->LastSend().stop, SendStop::None);
    }

    // -run keeps the window open; -runc closes it and calls quit once.
    void commandLineRunLoadsSendsAndSkipsVersionCheck_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("closes");
        QTest::newRow("run-stays-open") << "-run" << false;
        QTest::newRow("runc-closes") << "-runc" << true;
    }
    void commandLineRunLoadsSendsAndSkipsVersionCheck() {
        QFETCH(QString, mode);
        QFETCH(bool, closes);
        const QString list = Path(QStringLiteral("list.txt"));
        const QString message = Path(QStringLiteral("message.txt"));
        // The second row's flag is 0, yet the delivery is expected to receive both rows (n=2).
        WriteAll(list, "a@x.example;1;A\r\nb@x.example;0;B\r\n");
        // The first line becomes the subject. The remaining lines are joined with CRLF, and the
        // final line end is dropped.
        WriteAll(message, "Predmet\r\nradek 1\r\nradek 2\r\n");
        WriteAll(Path(QStringLiteral("rozsyl.ini")), "[Config]\r\noknem=0\r\nsmtp=1\r\n");
        auto w = MakeWindow(
            {mode, list, message, Path(QStringLiteral("a.pdf")), Path(QStringLiteral("b.pdf"))});
        // The run starts only after the window is shown, so QTRY_COMPARE runs the event loop until
        // the delivery is recorded. Only one call is expected: no version check follows a
        // command-line run.
        w->show();
        QTRY_COMPARE(calls_.size(), 1);
        QCOMPARE(calls_.at(0),
                 QStringLiteral("smtp n=2 footer=1 subject=Predmet body=radek 1\r\nradek 2"));
        QVERIFY(w->CmdLineAttachments());
        // Every parameter after the list and message is taken as an attachment. These files need
        // not exist.
        QCOMPARE(w->CmdLineAttachmentFiles(),
                 QStringList({Path(QStringLiteral("a.pdf")), Path(QStringLiteral("b.pdf"))}));
        // With -runc the window hides; with -run it stays visible.
        QTRY_COMPARE(w->isVisible(), !closes);
        QCOMPARE(quits_, closes ? 1 : 0);
    }

    void commandLineOtherCaseStartsNormally() {
        const QString list = Path(QStringLiteral("list.txt"));
        WriteAll(list, "a@x.example;1;A\r\n");
        // The switch is matched with its exact case, so "-RUN" starts the window normally, with
        // nothing loaded.
        auto w = MakeWindow({QStringLiteral("-RUN"), list, list});
        w->show();
        QTRY_VERIFY(w->FirstActivationDone());
        // A short wait gives any queued run the chance to happen before its absence is checked.
        QTest::qWait(50);
        QVERIFY(calls_.isEmpty());
        QCOMPARE(w->MailList()->Count(), 0);
        QVERIFY(!w->CmdLineAttachments());
    }

    void commandLineMissingListWarnsThenNoRecipientsThenCloses() {
        // Answers No to the offer of settings, since no settings file exists.
        ui_.answers.enqueue(false);  // no settings yet: not now
        auto w = MakeWindow({QStringLiteral("-runc"), Path(QStringLiteral("none.txt")),
                             Path(QStringLiteral("none2.txt"))});
        w->show();
        QTRY_VERIFY(!w->isVisible());
        QStringList texts;
        for (const test::ShownBox& b : ui_.boxes) texts << b.text;
        // Four boxes in order: the last-used file not found, the named file missing, the settings
        // offer, and then the empty list.
        QCOMPARE(texts.size(), 4);
        QVERIFY(texts.at(0).startsWith(QStringLiteral("Posledně použitý soubor:")));
        QVERIFY(texts.at(1).startsWith(QStringLiteral("Soubor ")));
        QVERIFY(ui_.boxes.at(2).question);  // no settings yet
        QCOMPARE(texts.at(3), QStringLiteral("V adresáři není žádný příjemce."));
        QCOMPARE(w->FirstInputProblem(), TRozsylMainForm::InputProblem::MissingFile);
        QVERIFY(!w->CmdLineAttachments());
    }

    void wrongSenderEndsTheProgramWithoutSendError() {
        WriteAll(Path(QStringLiteral("rozsyl.ini")),
                 "[Config]\r\noknem=0\r\nsmtp=1\r\npotvrzeni=0\r\n");
        // The SMTP delivery throws EWrongSender. The window is expected to show no error box of
        // its own, skip the version check, close, and call quit once.
        results_[QStringLiteral("smtp")] = Result::WrongSender;
        auto w = MakeWindow();
        w->show();
        QTRY_VERIFY(w->FirstActivationDone());
        // Drains events queued after the first activation before the send is made and counted.
        QCoreApplication::processEvents();
        w->MailList()->Append({QStringLiteral("a@x.example"), QString(), true});
        w->SendButton()->click();
        QVERIFY(ui_.boxes.isEmpty());  // the delivery showed its own box
        QCOMPARE(calls_.size(), 1);    // no version check
        QVERIFY(!w->isVisible());
        QCOMPARE(quits_, 1);
        QVERIFY(w->SendFailed());
    }

    // The close happens from inside the delivery, while the send is still on the stack.
    void closeDuringSendFinishesThenQuits() {
        WriteAll(Path(QStringLiteral("rozsyl.ini")),
                 "[Config]\r\noknem=0\r\nsmtp=1\r\nposledni=1\r\npotvrzeni=0\r\n");
        auto w = MakeWindow();
        w->show();
        QTRY_VERIFY(w->FirstActivationDone());
        const QString list = Path(QStringLiteral("list.txt"));
        WriteAll(list, "a@x.example;1;A\r\n");
        w->Nacti(list);
        int quitsDuring = -1;
        bool visibleDuring = true;
        // Records what the close changed before the delivery returns: the window is hidden at
        // once, but quit has not been called yet.
        during_ = [&](TRozsylMainForm& window) {
            window.close();
            // The close sequence ran at once...
            visibleDuring = window.isVisible();
            quitsDuring = quits_;
        };
        w->SendButton()->click();
        QVERIFY(!visibleDuring);
        // ...but the program ended only once the send had returned.
        QCOMPARE(quitsDuring, 0);
        QCOMPARE(quits_, 1);
        QCOMPARE(calls_.size(), 2);  // the delivery, then the version check
        QVERIFY(calls_.at(1).startsWith(QStringLiteral("version")));
    }
};

QTEST_MAIN(TestOdeslani)
#include "tst_odeslani.moc"
