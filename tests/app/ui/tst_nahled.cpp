// The message preview against the built program's dry run, and the box of
// the check of the addresses before a send.
// Tables of expected texts read best as plain literals.
#undef QT_NO_CAST_FROM_ASCII
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "app/ui/nahled.h"
#include "config/inifile.h"
#include "config/settingskeys.h"
#include "mail/messagereader.h"
#include "rozsyl/buildinfo.h"
#include "support/fakeui.h"
#include "support/whenshown.h"

using namespace rozsyl;

namespace {

// QVERIFY in a void helper records the failure and returns from the helper only. The calling test
// goes on and fails later on the missing file.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// An empty array stands for a missing or unreadable file. The callers' isEmpty checks turn that
// into a test failure.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// The message without its Date and Message-ID fields (folded lines
// included), which every writing makes anew.
QByteArray WithoutFreshFields(const QByteArray& message) {
    // The header ends at the first empty CRLF line. Without one, the whole message is treated as
    // header.
    const qsizetype end = message.indexOf("\r\n\r\n");
    // Splitting on '\n' leaves each line's '\r'. Lines are rejoined with '\n', so CRLF endings
    // survive. Example: "A: 1\r\nDate: x\r\n y\r\nB: 2\r\n\r\nbody" gives "A: 1\r\nB: 2\n" +
    // "\r\n\r\nbody".
    const QList<QByteArray> lines = message.first(end < 0 ? message.size() : end).split('\n');
    QByteArray out;
    bool skipping = false;
    for (const QByteArray& line : lines) {
        // A line starting with a space or tab folds the field above it, so it keeps that field's
        // skip decision. In the example, " y" is dropped with Date.
        const bool continued = line.startsWith(' ') || line.startsWith('\t');
        if (!continued) skipping = line.startsWith("Date:") || line.startsWith("Message-ID:");
        if (!skipping) out += line + '\n';
    }
    // The last header line also gains a '\n' before the body is appended. Both sides of a
    // comparison pass through here, so they stay alike.
    return out + (end < 0 ? QByteArray() : message.mid(end));
}

// The subject mixes Czech letters, typographic quotes, a dash, the euro sign and an emoji outside
// the Basic Multilingual Plane. This makes both the program and the preview encode and decode it.
const char kSubject[] = "Pozvánka „na kávu“ – 5 € 🎉";

}  // namespace

class TestNahled : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    test::FakeUi ui_;
    QStringList calls_;

    QString Path(const QString& name) const { return dir_->filePath(name); }

    // The recorded delivery sends nothing. It records which rows were checked when it was called
    // and always reports success.
    TRozsylMainForm::Delivery Recorder(const QString& name) {
        return [this, name](const TMailList& list, const QString&, const QString&,
                            const SendSettings&, DeliveryUi&) {
            QStringList checked;
            for (int i = 0; i < list.Count(); ++i)
                if (list.Checked(i)) checked << list.Address(i);
            calls_ << name + u' ' + checked.join(u',');
            return true;
        };
    }

    // With fakeUi false, o.ui is left unset so real QMessageBoxes appear for WhenShown to catch.
    // Without recording, no deliveries are set at all, which previews do not need.
    std::unique_ptr<TRozsylMainForm> MakeWindow(QStringList params = {}, bool fakeUi = true,
                                                bool recording = false,
                                                QString version = QStringLiteral("1.14.6.0")) {
        TRozsylMainForm::Options o;
        o.params = std::move(params);
        o.fileVersion = std::move(version);
        if (fakeUi) o.ui = &ui_;
        if (recording) {
            TRozsylMainForm::Deliveries d;
            d.oknem = Recorder(QStringLiteral("oknem"));
            d.mapi = Recorder(QStringLiteral("mapi"));
            d.smtp = Recorder(QStringLiteral("smtp"));
            o.deliveries = d;
        }
        // quit does nothing, so any call of it by a window started with -runc parameters leaves
        // the test process running.
        o.quit = [] {};
        return std::make_unique<TRozsylMainForm>(std::move(o));
    }

    void WriteInputs() {
        // Rows are address;flag;name with CRLF endings, and both recipients are checked. Row 2,
        // Bedřich, is the one previewed later.
        WriteAll(Path("list.txt"), "a@example.org;1;Anna\r\nb@example.org;1;Bedřich\r\n");
        // The first line becomes the subject. The body holds the %jmeno% and %email% markers,
        // which the later checks expect replaced by the recipient's name and address. It also has
        // a line starting with '.', and non-ASCII text.
        WriteAll(Path("message.txt"), QByteArray(kSubject) +
                                          "\r\nDobrý den, %jmeno% <%email%>,\r\n"
                                          ".tečka na začátku řádku\r\n"
                                          "Cena: 5 € „s DPH“\r\n");
        // An explicit length of 7 is needed because the data begins with a zero byte, which would
        // end a plain C string at once.
        WriteAll(Path("priloha ř.bin"), QByteArray("\x00\x01\x02\x03\x04\x05\x06", 7));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("ROZSYL_INI", Path(QStringLiteral("rozsyl.ini")).toUtf8());
        ui_ = test::FakeUi();
        calls_.clear();
    }

    // Each row is one delivery method. "about" is the method line the preview's label is expected
    // to contain.
    void previewShowsWhatDryRunWrites_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("about");
        QTest::newRow("smtp") << QByteArray(
                                     "[Config]\noknem=0\nsmtp=1\nautover=0\n[smtp]\n"
                                     "server=127.0.0.1\nport=1\nkomujmeno=1\n"
                                     "sender=rozesilac@example.test\n")
                              << "Metoda: SMTP, server 127.0.0.1, port 1";
        QTest::newRow("mail-program")
            << QByteArray(
                   "[Config]\noknem=0\nmapi=1\nautover=0\n[mapi]\nsendmail=/bin/false\n"
                   "[smtp]\nkomujmeno=1\n")
            << "Metoda: poštovní program (/bin/false)";
    }
    void previewShowsWhatDryRunWrites() {
        QFETCH(QByteArray, ini);
        QFETCH(QString, about);
        WriteAll(Path("rozsyl.ini"), ini);
        WriteInputs();
        // The window and the built program get the same -runc parameter list, so both see the same
        // list, message and attachment.
        const QStringList inputs{"-runc", Path("list.txt"), Path("message.txt"),
                                 Path("priloha ř.bin")};

        // The built program writes every checked recipient's message.
        QProcess program;
        // The child gets this test's settings file and data directory through its environment; the
        // test's own qputenv values are not enough, since systemEnvironment was read before them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ROZSYL_INI", Path("rozsyl.ini"));
        env.insert("XDG_DATA_HOME", Path("data"));
        program.setProcessEnvironment(env);
        // Dry run: one .eml per checked recipient is expected in the out directory, numbered from
        // 0001.
        program.start(QStringLiteral(ROZSYL_PROGRAM),
                      QStringList{"--batch", "--dry-run", Path("out")} + inputs);
        // Up to 60 s for the child to finish. The stderr text is kept for the failure message
        // below.
        QVERIFY(program.waitForFinished(60000));
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0,
                 err.constData());
        QVERIFY2(err.contains("dry run, nothing sent: 2 of 2 messages written"), err.constData());
        // 0002.eml is the second checked recipient, Bedřich, the same row the preview selects
        // below.
        const QByteArray written = ReadAll(Path("out/0002.eml"));
        QVERIFY(!written.isEmpty());
        QVERIFY(!ReadAll(Path("out/0001.eml")).isEmpty());
        // With two checked recipients, a third file must not exist.
        QVERIFY(!QFile::exists(Path("out/0003.eml")));

        // The window's preview of the same recipient, the same way started,
        // with the version the program names in X-Mailer.
        auto w = MakeWindow(inputs, true, false, QString::fromLatin1(buildinfo::kVersion));
        // The window reads the program's X-Mailer version and the same list and message files, and
        // the attachment is marked as set from the parameters.
        w->Nacti(Path("list.txt"));
        w->NastavTextASubject(Path("message.txt"));
        w->CmdLineAttachmentsSet = true;
        // Row 1 is made the current row through the view's selection model, using an index from
        // the window's list model, so the preview takes Bedřich.
        w->MailList_Z()->selectionModel()->setCurrentIndex(w->MailList()->index(1),
                                                           QItemSelectionModel::ClearAndSelect);
        w->Nhledzprvy1Click();
        TNahledForm* preview = w->PreviewDialog();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(preview->MessageEdit->isReadOnly());
        QVERIFY(preview->SourceEdit->isReadOnly());

        // The same bytes but for the fields every writing makes anew.
        QCOMPARE(WithoutFreshFields(preview->Source()), WithoutFreshFields(written));
        // The written file keeps CRLF line ends, and the line beginning with '.' is stored without
        // a doubled dot.
        QVERIFY(written.contains("\r\n"));
        QVERIFY(!written.contains("\r\n..tečka"));

        // What the preview shows is what was typed, for this recipient.
        const ReadMessage& shown = preview->Message();
        // The preview's parsed message must carry the exact subject, emoji included.
        QCOMPARE(shown.Field("Subject"), QString::fromUtf8(kSubject));
        // The recipient's name from the list, in To and in the text.
        QCOMPARE(shown.Field("To"), QStringLiteral("Bedřich <b@example.org>"));
        QCOMPARE(shown.text.section(u'\n', 0, 2),
                 QStringLiteral("Dobrý den, Bedřich <b@example.org>,\n.tečka na začátku řádku\n"
                                "Cena: 5 € „s DPH“"));
        // The whole preview text must equal what the parser reads from the program's own file.
        QCOMPARE(shown.text, ReadMailMessage(written).text);
        QVERIFY(preview->MessageText().contains(QStringLiteral("Subject: ") +
                                                QString::fromUtf8(kSubject)));
        // The row number in the label counts from 1, so the second row reads "řádek 2".
        QVERIFY(preview->AboutLbl->text().contains(
            QStringLiteral("Příjemce: b@example.org (řádek 2)")));
        QVERIFY2(preview->AboutLbl->text().contains(about), qPrintable(preview->AboutLbl->text()));
        QVERIFY2(preview->AttachmentsText().contains(QStringLiteral("priloha ř.bin (7 bajtů)")),
                 qPrintable(preview->AttachmentsText()));
        // A working preview shows no box at all.
        QVERIFY(ui_.boxes.isEmpty());
    }

    void previewWithoutSelectionShowsTheFirstChecked() {
        WriteAll(Path("rozsyl.ini"),
                 "[Config]\noknem=0\nsmtp=1\nautover=0\n[smtp]\n"
                 "sender=rozesilac@example.test\n");
        auto w = MakeWindow();
        // The first row is unchecked. With no current row, the preview must take the first checked
        // row, b, not the first row.
        w->MailList()->Append({"a@example.org", QString(), false});
        w->MailList()->Append({"b@example.org", QString(), true});
        w->SubjectEdit()->setText("S");
        w->Nhledzprvy1Click();
        QVERIFY(w->PreviewDialog());
        QCOMPARE(w->PreviewDialog()->Message().Field("To"), QStringLiteral("b@example.org"));
    }

    void previewOfTheWindowMethodExplains() {
        WriteAll(Path("rozsyl.ini"), "[Config]\noknem=1\nautover=0\n");
        auto w = MakeWindow();
        w->MailList()->Append({"a@example.org", QString(), true});
        w->Nhledzprvy1Click();
        // With the window method on, no preview dialog is made; one explanatory box is shown
        // instead.
        QVERIFY(!w->PreviewDialog());
        QCOMPARE(ui_.boxes.size(), 1);
        QVERIFY(ui_.boxes[0].text.startsWith("Metoda „Otevření okna“ předá"));
    }

    void previewIsInTheFileMenuWithItsShortcut() {
        auto w = MakeWindow();
        auto* action = w->findChild<QAction*>("Nhledzprvy1");
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Náhled zprávy"));
        QCOMPARE(action->shortcut(), QKeySequence("Ctrl+Shift+P"));
        QVERIFY(w->TopMenus().at(0)->actions().contains(action));
        // No other item of the window has that shortcut.
        int same = 0;
        // findChildren includes the preview action itself, so a count of 1 means no other action
        // shares Ctrl+Shift+P.
        for (QAction* a : w->findChildren<QAction*>())
            if (a->shortcut() == action->shortcut()) ++same;
        QCOMPARE(same, 1);
    }

    void checkBeforeSend_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("expectedCalls");
        QTest::addColumn<QList<bool>>("checkedAfter");
        QTest::newRow("uncheck-and-send")
            << 0 << QStringList{"smtp a@x.cz,c@x.cz"} << QList<bool>{true, false, false, true};
        QTest::newRow("send-to-all") << 1 << QStringList{"smtp a@x.cz,bad,a@X.CZ,c@x.cz"}
                                     << QList<bool>{true, true, true, true};
        // Cancel sends nothing and leaves every check mark as it was.
        QTest::newRow("cancel-sends-nothing")
            << 2 << QStringList{} << QList<bool>{true, true, true, true};
    }
    void checkBeforeSend() {
        QFETCH(int, choice);
        QFETCH(QStringList, expectedCalls);
        QFETCH(QList<bool>, checkedAfter);
        // potvrzeni=0 turns the send confirmation off, so the only box left is the address check.
        WriteAll(Path("rozsyl.ini"), "[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n");
        auto w = MakeWindow({}, true, true);
        for (const char* address : {"a@x.cz", "bad", "a@X.CZ", "c@x.cz"})
            w->MailList()->Append({QString::fromUtf8(address), QString(), true});
        // The FakeUi answers the choice box with this button index.
        ui_.choices.enqueue(choice);
        w->SendButton()->click();
        QCOMPARE(calls_, expectedCalls);
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes[0].caption, QStringLiteral("Rozsyl: Chybné adresy"));
        // Rows count from 1 and the total counts flagged rows: "bad" is row 2, and the duplicate
        // on row 3 points back to row 1.
        QCOMPARE(ui_.boxes[0].text,
                 QStringLiteral("Tyto zaškrtnuté adresy nemohou fungovat (celkem 2):\n"
                                "Řádek 2: „bad“: chybí „@“\n"
                                "Řádek 3: „a@X.CZ“: stejná adresa už je na řádku 1\n\n"
                                "Mám je před odesláním odškrtnout?"));
        QCOMPARE(ui_.lastButtons,
                 (QStringList{"Odškrtnout a odeslat", "Odeslat všem", "Neodesílat"}));
        QList<bool> checked;
        for (int i = 0; i < w->MailList()->Count(); ++i) checked << w->MailList()->Checked(i);
        QCOMPARE(checked, checkedAfter);
        // Every choice, cancel included, must leave the window unlocked.
        QVERIFY(!w->Locked());
    }

    void goodAddressesAskNothing() {
        WriteAll(Path("rozsyl.ini"), "[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n");
        auto w = MakeWindow({}, true, true);
        // Spaces around the address are not a fault, so no box appears. The unchecked "bad" is not
        // examined.
        w->MailList()->Append({" a@x.cz ", QString(), true});
        w->MailList()->Append({"bad", QString(), false});
        w->SendButton()->click();
        // The delivery gets the address as stored, spaces kept: the separator space and the
        // leading one give two spaces.
        QCOMPARE(calls_, QStringList{"smtp  a@x.cz "});
        QVERIFY(ui_.boxes.isEmpty());
    }

    // The window's own confirmation box: its check box, and Yes with it
    // checked sends and turns the question off.
    void realConfirmationBoxHasItsCheckBox() {
        // No potvrzeni key, so the confirmation is on. MakeWindow below passes fakeUi false, so
        // the real box is shown.
        WriteAll(Path("rozsyl.ini"), "[Config]\noknem=0\nsmtp=1\nautover=0\n");
        auto w = MakeWindow({}, false, true);
        w->MailList()->Append({"a@x.cz", QString(), true});
        QString text;
        QString check;
        // The callback runs when the window's QMessageBox appears. It records the texts, then
        // ticks the check box before pressing Yes.
        test::WhenShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            QCheckBox* checkBox = box->checkBox();
            QVERIFY(checkBox);
            QVERIFY(!checkBox->isChecked());
            check = checkBox->text();
            checkBox->setChecked(true);
            box->button(QMessageBox::Yes)->click();
        });
        w->SendButton()->click();
        QCOMPARE(text, QStringLiteral("Odeslat zprávu 1 příjemcům (SMTP)?"));
        QCOMPARE(check, QStringLiteral("Příště se neptat"));
        QCOMPARE(calls_, QStringList{"smtp a@x.cz"});
        // Yes with the box ticked stores potvrzeni as false in the settings file.
        QVERIFY(!TIniFile(Path("rozsyl.ini")).ReadBool(keys::kPotvrzeni));
    }

    void realBoxOffersThreeButtons() {
        // The window's own box: its buttons, and the one pressed decides.
        WriteAll(Path("rozsyl.ini"), "[Config]\noknem=0\nsmtp=1\nautover=0\npotvrzeni=0\n");
        auto w = MakeWindow({}, false, true);
        // An empty address is flagged as an empty row 1 address. Row 2 is valid.
        w->MailList()->Append({"", QString(), true});
        w->MailList()->Append({"a@x.cz", QString(), true});
        QStringList shown;
        test::WhenShown<QMessageBox>([&shown](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) shown << b->text();
            // Sorted because the order of a QMessageBox's buttons depends on the platform's button
            // layout.
            shown.sort();
            QVERIFY(box->text().contains(QStringLiteral("Řádek 1: „“: prázdná adresa")));
            box->findChild<QPushButton*>("ChoiceButton0")->click();
        });
        w->SendButton()->click();
        QCOMPARE(shown, (QStringList{"Neodesílat", "Odeslat všem", "Odškrtnout a odeslat"}));
        QCOMPARE(calls_, QStringList{"smtp a@x.cz"});
        QVERIFY(!w->MailList()->Checked(0));
    }
};

QTEST_MAIN(TestNahled)
#include "tst_nahled.moc"
