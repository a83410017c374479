// The main window on the offscreen platform: caption, layout, signature,
// start-up and close, the list commands and the file commands.
#include <unistd.h>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/recipientmodel.h"
#include "app/ui/application.h"
#include "app/ui/hlavni.h"
#include "config/inifile.h"
#include "i18n/preklad.h"
#include "support/fakeui.h"
#include "support/filesizelimit.h"

using namespace rozsyl;

namespace {

// Returns an empty array when the file cannot be opened, so a comparison against expected bytes
// fails with a readable diff instead of stopping the test.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Truncate makes the file hold exactly the given bytes even when an earlier step in the same test
// wrote to that path.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

}  // namespace

// Drives the main window on the offscreen platform through a fake UI. Every test builds its own
// window in a fresh temporary folder, so the settings file, lists and signatures never leak from
// one test function into the next.
class TestHlavni : public QObject {
    Q_OBJECT

private:
    // Replaced in init and dropped in cleanup, so each test function gets a new empty folder that
    // is removed with all its files afterwards.
    std::unique_ptr<QTemporaryDir> dir_;
    // Every window built here talks to this fake: it queues answers and file names for dialogs and
    // records the message boxes and dialog counts that the tests check.
    test::FakeUi ui_;

    // Resolves a bare file name into the current test's temporary folder.
    QString Path(const QString& name) const { return dir_->filePath(name); }
    QString Ini() const { return Path(QStringLiteral("rozsyl.ini")); }

    // The file version is passed in so tests can check how the short program version is derived
    // from it; the window receives a pointer to ui_, so ui_ must outlive every window made here.
    std::unique_ptr<TRozsylMainForm> MakeWindow(QStringList params = {},
                                                QString version = QStringLiteral("1.14.6.0")) {
        TRozsylMainForm::Options o;
        o.params = std::move(params);
        o.fileVersion = std::move(version);
        o.ui = &ui_;
        return std::make_unique<TRozsylMainForm>(std::move(o));
    }

    // Shows the window and lets the first activation run.
    void Activate(TRozsylMainForm& w) {
        w.show();
        // First activation can finish after show() returns, so the flag is polled rather than read
        // once.
        QTRY_VERIFY(w.FirstActivationDone());
        // One more round of events lets any work queued during the first activation run before the
        // test goes on.
        QCoreApplication::processEvents();
    }

private slots:
    // QTest runs every test function on the same object, so the per-test state is rebuilt here
    // before each one.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The window finds its settings through this variable, so pointing it into the temporary
        // folder keeps real settings untouched and lets tests seed and read the file.
        qputenv("ROZSYL_INI", Ini().toUtf8());
        // Moves the standard per-user data location into the temporary folder as well.
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        // Clears queued answers, recorded boxes and counters left by the previous test function.
        ui_ = test::FakeUi();
    }

    // Removing the folder here is why tests that make a folder read-only give it write permission
    // back before they end.
    void cleanup() { dir_.reset(); }

    void versionAndStatusBar_data() {
        QTest::addColumn<QString>("fileVersion");
        QTest::addColumn<QString>("programVersion");
        QTest::newRow("last-number-one-digit") << "1.14.6.0"
                                               << "1.14.6";
        QTest::newRow("last-number-two-digits-leaves-a-dot") << "2.0.10.11"
                                                             << "2.0.10.";
    }
    void versionAndStatusBar() {
        QFETCH(QString, fileVersion);
        QFETCH(QString, programVersion);
        auto w = MakeWindow({}, fileVersion);
        QCOMPARE(w->ProgramVersion, programVersion);
        QCOMPARE(w->ProgramFullVersion, fileVersion);
        // Only the start of the status text is pinned; what follows the opening bracket is not
        // checked here.
        QVERIFY(w->StatusText().startsWith(QStringLiteral("Rozsyl ver. ") + w->ProgramVersion +
                                           QStringLiteral(" [")));
        QCOMPARE(w->ApplicationTitle(), QStringLiteral("Rozsyl ver. ") + w->ProgramVersion);
        // The title is also published as an application-wide property, and that property must
        // match what the window reports.
        QCOMPARE(qApp->property("applicationTitle").toString(), w->ApplicationTitle());
    }

    // The caption holds the row count and the bare file name, with "(NaF)" while the list has no
    // file.
    void captionCountsRecipientsAndNamesTheFile() {
        auto w = MakeWindow();
        // A new window starts with an empty list and no file name.
        QCOMPARE(w->windowTitle(), QStringLiteral("Rozsyl: [Aktuální počet záznamů: 0 v (NaF)]"));
        w->MailList()->Append({QStringLiteral("a@b.example"), QStringLiteral("A"), true});
        w->CurrentFileName = Path(QStringLiteral("seznam.txt"));
        // Setting CurrentFileName directly does not update the caption, so it is refreshed by
        // hand; the expected caption shows only "seznam.txt" although the name holds the whole
        // path.
        w->RefreshCaption();
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("Rozsyl: [Aktuální počet záznamů: 1 v seznam.txt]"));
    }

    // In each row the body starts 20 pixels right of the list (170 + 20 = 190, 325 + 20 = 345, 215
    // + 20 = 235). The rows cover the minimum width, the maximum width and a middle width.
    void layoutFollowsWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<int>("bodyLeft");
        QTest::addColumn<int>("bodyWidth");
        QTest::addColumn<int>("sendWidth");
        // For the minimum row the centring check below expects the button at 190 + 260 / 2 - 143 /
        // 2 = 190 + 130 - 71 = 249.
        QTest::newRow("minimum-465") << 465 << 170 << 190 << 260 << 143;
        QTest::newRow("maximum-930-button-capped") << 930 << 325 << 345 << 570 << 274;
        QTest::newRow("middle-600") << 600 << 215 << 235 << 350 << 192;
    }
    void layoutFollowsWidth() {
        QFETCH(int, width);
        QFETCH(int, listWidth);
        QFETCH(int, bodyLeft);
        QFETCH(int, bodyWidth);
        QFETCH(int, sendWidth);
        auto w = MakeWindow();
        w->show();
        w->resize(width, 400);
        // Resizing goes through the platform, so the width is polled until it arrives;
        // processEvents then lets the relayout run before any geometry is read.
        QTRY_COMPARE(w->width(), width);
        QCoreApplication::processEvents();
        QCOMPARE(w->MailList_Z()->width(), listWidth);
        QCOMPARE(w->SubjectEdit()->x(), bodyLeft);
        QCOMPARE(w->SubjectEdit()->width(), bodyWidth);
        QCOMPARE(w->BodyEdit()->x(), bodyLeft);
        QCOMPARE(w->BodyEdit()->width(), bodyWidth);
        QCOMPARE(w->SendButton()->width(), sendWidth);
        // Centred under the body.
        QCOMPARE(w->SendButton()->x(), bodyLeft + bodyWidth / 2 - sendWidth / 2);
        // The button keeps its distance from the bottom as the window grows.
        const int gap = w->centralWidget()->height() - w->SendButton()->geometry().bottom();
        // Only the height changes here, so any shift in the bottom gap can only come from the
        // vertical layout.
        w->resize(width, 500);
        QTRY_COMPARE(w->height(), 500);
        QCoreApplication::processEvents();
        QCOMPARE(w->centralWidget()->height() - w->SendButton()->geometry().bottom(), gap);
    }

    // The maximum is exactly twice the minimum in both directions: 930 = 2 × 465 and 618 = 2 ×
    // 309.
    void windowSizeIsBounded() {
        auto w = MakeWindow();
        QCOMPARE(w->minimumSize(), QSize(465, 309));
        QCOMPARE(w->maximumSize(), QSize(930, 618));
    }

    // Podpis is expected to add one signature block under the body and to replace that block, not
    // stack a second one, when it is called again.
    void signatureReplacedNotRepeated() {
        const QString sig1 = Path(QStringLiteral("sig1.txt"));
        const QString sig2 = Path(QStringLiteral("sig2.txt"));
        // The first signature has Windows line ends and the second plain ones; the expected bodies
        // show both become "\n" and that the final line break is dropped.
        WriteAll(sig1, "Jan Novak\r\njan@example.org\r\n");
        WriteAll(sig2, "Petr\nOdbor\n");
        auto w = MakeWindow();
        w->BodyEdit()->setPlainText(QStringLiteral("Hello"));
        w->Podpis(sig1);
        // The block is the body, a blank line, a "--" line and then the signature lines.
        QCOMPARE(w->BodyEdit()->toPlainText(),
                 QStringLiteral("Hello\n\n--\nJan Novak\njan@example.org"));
        // A second call with the same file must leave the text unchanged.
        w->Podpis(sig1);
        QCOMPARE(w->BodyEdit()->toPlainText(),
                 QStringLiteral("Hello\n\n--\nJan Novak\njan@example.org"));
        // A different file replaces the whole old block, and "Hello" keeps its place.
        w->Podpis(sig2);
        QCOMPARE(w->BodyEdit()->toPlainText(), QStringLiteral("Hello\n\n--\nPetr\nOdbor"));
        // No file, or a missing one, leaves the block in place.
        w->Podpis(QString());
        w->Podpis(Path(QStringLiteral("none.txt")));
        QCOMPARE(w->BodyEdit()->toPlainText(), QStringLiteral("Hello\n\n--\nPetr\nOdbor"));
    }

    // posledni is the settings switch, named tells whether a list file was loaded before closing,
    // and keyWritten is whether key "1" of section Config should then hold that list's path.
    void closeRecordsLanguageAndLastFile_data() {
        QTest::addColumn<bool>("posledni");
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("keyWritten");
        QTest::newRow("posledni-off-never-writes-key-1") << false << true << false;
        QTest::newRow("posledni-on-untitled-writes-nothing") << true << false << false;
        QTest::newRow("posledni-on-named-list-writes-key-1") << true << true << true;
    }
    // Closing must write the settings file in every row, whether or not it existed before and
    // whether or not key "1" is written.
    void closeRecordsLanguageAndLastFile() {
        QFETCH(bool, posledni);
        QFETCH(bool, named);
        QFETCH(bool, keyWritten);
        // With posledni off the settings file is created empty, so the window starts from no
        // settings at all.
        WriteAll(Ini(), posledni ? "[Config]\r\nposledni=1\r\n" : "");
        const QString list = Path(QStringLiteral("list.txt"));
        WriteAll(list, "a@b.example;1;A\r\n");
        auto w = MakeWindow();
        Activate(*w);
        if (named) w->Nacti(list);
        w->close();
        TIniFile ini(Ini());
        // The key is looked for in the raw bytes first, because ReadString alone cannot tell an
        // empty value apart from a default that happens to be empty.
        QVERIFY(ini.FileExists());
        // Trans is always written, empty without a language file.
        QVERIFY(ReadAll(Ini()).contains("Trans="));
        // The default "x" is not returned, so the key exists and its value is empty.
        QCOMPARE(
            ini.ReadString(QStringLiteral("Config"), QStringLiteral("Trans"), QStringLiteral("x")),
            QString());
        // The default "-" stands for a missing key, which is what the first two rows expect.
        QCOMPARE(ini.ReadString(QStringLiteral("Config"), QStringLiteral("1"), QStringLiteral("-")),
                 keyWritten ? list : QStringLiteral("-"));
        // The translation engine is gone after the close.
        QCOMPARE(w->LangString(QStringLiteral("ErrorTitle")), QString());
    }

    // A modified untitled list at close time is expected to bring up the save question first and a
    // save dialog after a yes.
    void closeOffersToSaveFirst() {
        WriteAll(Ini(), "[Config]\r\nposledni=1\r\n");
        auto w = MakeWindow();
        Activate(*w);
        w->MailList()->Append({QStringLiteral("a@b.example"), QString(), true});
        w->ListModified = true;
        const QString saved = Path(QStringLiteral("new.txt"));
        // The yes answers the save question; the queued name answers the save dialog that the
        // untitled list needs.
        ui_.answers.enqueue(true);
        ui_.saveNames.enqueue(saved);
        w->close();
        // The saved row shows the file format: address, 1 for a checked row, an empty name, and a
        // CRLF line end.
        QCOMPARE(ReadAll(saved), QByteArray("a@b.example;1;\r\n"));
        // Saved under a new name at the question, that name is recorded.
        QCOMPARE(TIniFile(Ini()).ReadString(QStringLiteral("Config"), QStringLiteral("1"), {}),
                 saved);
    }

    // recipients is the row count after start-up and afterCreate is how many times AfterCreate
    // fires; key "1" in the settings always names last.txt with two rows.
    void firstActivationByParameterCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("recipients");
        QTest::addColumn<int>("afterCreate");
        // No parameter reopens the two-row last file, one parameter loads its single row instead,
        // two load nothing, and three start the command-line send without loading a list.
        QTest::newRow("none-reopens-last-file") << 0 << 2 << 0;
        QTest::newRow("one-loads-the-parameter") << 1 << 1 << 0;
        QTest::newRow("two-does-nothing") << 2 << 0 << 0;
        QTest::newRow("three-starts-the-command-line-send") << 3 << 0 << 1;
    }
    void firstActivationByParameterCount() {
        QFETCH(int, count);
        QFETCH(int, recipients);
        QFETCH(int, afterCreate);
        const QString last = Path(QStringLiteral("last.txt"));
        const QString param = Path(QStringLiteral("param.txt"));
        WriteAll(last, "a@b.example;1;A\r\nc@d.example;0;C\r\n");
        WriteAll(param, "x@y.example;1;X\r\n");
        WriteAll(Ini(), ("[Config]\r\nposledni=1\r\n1=" + last.toUtf8() + "\r\n"));
        QStringList params;
        if (count >= 1) params << param;
        if (count >= 2) params << Path(QStringLiteral("message.txt"));
        if (count >= 3) params << Path(QStringLiteral("attachment.bin"));
        auto w = MakeWindow(params);
        // The spy is attached before activation because the signal is expected during the first
        // activation.
        QSignalSpy spy(w.get(), &TRozsylMainForm::AfterCreate);
        Activate(*w);
        QCoreApplication::processEvents();
        QCOMPARE(w->MailList()->Count(), recipients);
        QCOMPARE(spy.count(), afterCreate);
        // In the two- and three-parameter rows the named message and attachment files do not
        // exist, yet no box is expected at start-up.
        QVERIFY(ui_.boxes.isEmpty());
    }

    // posledni is on, but there is no key "1", so there is nothing to reopen and nothing to warn
    // about.
    void posledniWithoutKeyOpensNothing() {
        WriteAll(Ini(), "[Config]\r\nposledni=1\r\n");
        auto w = MakeWindow();
        Activate(*w);
        QCOMPARE(w->MailList()->Count(), 0);
        QVERIFY(ui_.boxes.isEmpty());
    }

    // Covers remove, sort, remove all and check toggles, with ListModified reset before each step
    // so each command's own marking is seen.
    void listCommands() {
        auto w = MakeWindow();
        RecipientModel* list = w->MailList();
        list->Append({QStringLiteral("b@x.example"), QStringLiteral("B"), true});
        list->Append({QStringLiteral("a@x.example"), QStringLiteral("A"), false});
        list->Append({QStringLiteral("user@[10.0.0.1]"), QStringLiteral("N [x]"), true});
        // Remove with nothing selected removes nothing but marks the list.
        w->ListModified = false;
        w->Odebratadresu1Click();
        QCOMPARE(list->Count(), 3);
        QVERIFY(w->ListModified);
        // Sort moves check marks with their rows.
        w->ListModified = false;
        w->Setdit1Click();
        QVERIFY(w->ListModified);
        QCOMPARE(list->Address(0), QStringLiteral("a@x.example"));
        QVERIFY(!list->Checked(0));
        QCOMPARE(list->Address(1), QStringLiteral("b@x.example"));
        QVERIFY(list->Checked(1));
        QCOMPARE(list->DejJmeno(2), QStringLiteral("N [x]"));
        // The display text is the address followed by the name in brackets; brackets inside the
        // address or the name are kept as they are.
        QCOMPARE(list->DisplayText(2), QStringLiteral("user@[10.0.0.1] [N [x]]"));
        // Remove the selected row.
        w->Popojed(1);
        w->Odebratadresu1Click();
        QCOMPARE(list->Count(), 2);
        QCOMPARE(list->Address(1), QStringLiteral("user@[10.0.0.1]"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Rozsyl: [Aktuální počet záznamů: 2 v (NaF)]"));
        // A check toggle in the display list marks the list modified.
        w->ListModified = false;
        // The toggle goes straight to the model, as a view click would, and the window must still
        // notice the change.
        QVERIFY(list->setData(list->index(0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(list->Checked(0));
        QVERIFY(w->ListModified);
        // Remove all, also on an empty list, marks the list modified.
        w->Odebratvchny1Click();
        QCOMPARE(list->Count(), 0);
        w->ListModified = false;
        w->Odebratvchny1Click();
        QVERIFY(w->ListModified);
    }

    // MaxDelka is the width the list reports for its rows; with no rows it is 20.
    void wideItemGivesHorizontalScrollBar() {
        auto w = MakeWindow();
        Activate(*w);
        // The list is empty here, so this is the floor value.
        QCOMPARE(w->MailList()->MaxDelka(), 20);
        w->MailList()->Append({QString(200, u'w'), QString(), true});
        w->RefreshCaption();
        QVERIFY(w->MailList()->MaxDelka() > w->MailList_Z()->width());
        // The scroll bar range is updated after the event loop runs, so it is polled.
        QTRY_VERIFY(w->MailList_Z()->horizontalScrollBar()->maximum() > 0);
        // Removing the widest row narrows the extent again.
        w->Popojed(0);
        w->Odebratadresu1Click();
        QCOMPARE(w->MailList()->MaxDelka(), 20);
    }

    // Abluj(false) is expected to disable the edits, the list, the send button, every top-level
    // menu and the actions themselves, so a shortcut cannot get round a disabled menu.
    void ablujLocksControlsAndMenus() {
        auto w = MakeWindow();
        Activate(*w);
        QAction* add = w->findChild<QAction*>(QStringLiteral("Pidat1"));
        QVERIFY(add);
        w->Abluj(false);
        QVERIFY(!w->SendButton()->isEnabled());
        QVERIFY(!w->SubjectEdit()->isEnabled());
        QVERIFY(!w->BodyEdit()->isEnabled());
        QVERIFY(!w->MailList_Z()->isEnabled());
        // Disabling only a menu's action would leave its items' shortcuts live, which is why the
        // Pidat1 action is also checked below.
        for (QMenu* menu : w->TopMenus()) QVERIFY(!menu->menuAction()->isEnabled());
        // No shortcut acts while locked.
        QVERIFY(!add->isEnabled());
        // The lock is expected to pump events through the fake UI at least once, so the disabled
        // state is painted before any long work starts.
        QVERIFY(ui_.processEvents > 0);
        w->Abluj(true);
        QVERIFY(w->SendButton()->isEnabled());
        QVERIFY(add->isEnabled());
        for (QMenu* menu : w->TopMenus()) QVERIFY(menu->menuAction()->isEnabled());
    }

    // The send button follows the subject and body as keys are pressed; Shift is sent so that a
    // key event arrives without adding any text.
    void sendButtonFollowsSubjectAndBody() {
        auto w = MakeWindow();
        Activate(*w);
        w->SubjectEdit()->clear();
        // The subject was cleared just before, so this key press leaves it empty and the button
        // must go off.
        QTest::keyClick(w->SubjectEdit(), Qt::Key_Shift);
        QVERIFY(!w->SendButton()->isEnabled());
        QTest::keyClicks(w->SubjectEdit(), QStringLiteral("S"));
        QVERIFY(w->SendButton()->isEnabled());
        w->BodyEdit()->clear();
        QTest::keyClick(w->BodyEdit(), Qt::Key_Shift);
        QVERIFY(!w->SendButton()->isEnabled());
        // Unlocking enables it whatever the texts hold.
        w->Abluj(false);
        w->Abluj(true);
        QVERIFY(w->SendButton()->isEnabled());
    }

    // Nacti has three outcomes here: a missing file warns and keeps the list, an unreadable file
    // reports an error and empties the list, and a good file replaces the list.
    void loadCases() {
        auto w = MakeWindow();
        // A missing file: a warning, the list unchanged.
        w->MailList()->Append({QStringLiteral("keep@x.example"), QString(), true});
        const QString missing = Path(QStringLiteral("missing.txt"));
        w->Nacti(missing);
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Warning);
        QCOMPARE(ui_.boxes.at(0).caption, QStringLiteral("Rozsyl: Varování"));
        QCOMPARE(ui_.boxes.at(0).text,
                 QStringLiteral("Posledně použitý soubor: %1 neexistuje.").arg(missing));
        QCOMPARE(w->MailList()->Count(), 1);

        // A file with an empty line: an error, then an empty untitled list.
        const QString bad = Path(QStringLiteral("bad.txt"));
        WriteAll(bad, "a@x.example;1;A\r\n\r\n");
        ui_.boxes.clear();
        w->Nacti(bad);
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Error);
        QCOMPARE(ui_.boxes.at(0).text,
                 QStringLiteral("Soubor %1 se nepodařilo načíst: řádek 2 je prázdný.").arg(bad));
        QCOMPARE(w->MailList()->Count(), 0);
        // After a failed load the list is left untitled and unmodified, not kept under the bad
        // file's name.
        QCOMPARE(w->CurrentFileName, QString());
        QVERIFY(!w->ListModified);

        // A good file.
        const QString good = Path(QStringLiteral("good.txt"));
        WriteAll(good, "a@x.example;1;A\r\nb@x.example;0;\r\n");
        ui_.boxes.clear();
        w->Nacti(good);
        QVERIFY(ui_.boxes.isEmpty());
        QCOMPARE(w->MailList()->Count(), 2);
        QVERIFY(!w->MailList()->Checked(1));
        QCOMPARE(w->CurrentFileName, good);
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("Rozsyl: [Aktuální počet záznamů: 2 v good.txt]"));
    }

    // Opening over a modified untitled list takes the open dialog, the save question and a save
    // dialog, and each is expected exactly once.
    void openOnModifiedUntitledListAsksThenSaves() {
        auto w = MakeWindow();
        const QString toOpen = Path(QStringLiteral("open.txt"));
        const QString saveAs = Path(QStringLiteral("saved.txt"));
        WriteAll(toOpen, "o@x.example;1;O\r\n");
        w->MailList()->Append({QStringLiteral("n@x.example"), QStringLiteral("N"), true});
        w->ListModified = true;
        // The answers are queued per kind (open names, yes/no answers, save names), so the order
        // they are queued in does not fix the order the window asks in.
        ui_.openNames.enqueue(toOpen);
        ui_.answers.enqueue(true);
        ui_.saveNames.enqueue(saveAs);
        w->Nast1Click();
        QCOMPARE(ui_.openDialogs, 1);
        QCOMPARE(ui_.boxes.size(), 1);
        QVERIFY(ui_.boxes.at(0).question);
        QCOMPARE(ui_.boxes.at(0).caption, QStringLiteral("Rozsyl: Zavření souboru?"));
        // The text contains literal "\n\r" pairs around the file name, and untitled lists are
        // called "bez názvu".
        QCOMPARE(ui_.boxes.at(0).text,
                 QStringLiteral("Soubor:\n\rbez názvu\n\rbyl změněn, ale ne uložen. Chcete jej "
                                "uložit?"));
        // The old list is written to the chosen name before the opened file replaces it.
        QCOMPARE(ui_.saveDialogs, 1);
        QCOMPARE(ReadAll(saveAs), QByteArray("n@x.example;1;N\r\n"));
        QCOMPARE(w->CurrentFileName, toOpen);
        QCOMPARE(w->MailList()->Address(0), QStringLiteral("o@x.example"));
    }

    // A save that throws must leave the current name, the modified flag and the old file
    // untouched.
    void failedSaveLeavesOldFileAndState() {
        auto w = MakeWindow();
        const QString good = Path(QStringLiteral("good.txt"));
        WriteAll(good, "a@x.example;1;A\r\n");
        w->Nacti(good);
        w->MailList()->Append({QStringLiteral("b@x.example"), QString(), true});
        w->ListModified = true;
        // The parent of the target is a file, so the write fails even as root.
        const QString blocked = good + QStringLiteral("/list.txt");
        bool threw = false;
        try {
            // Uloz reports failure by throwing; any std::exception counts here.
            w->Uloz(blocked);
        } catch (const std::exception&) {
            threw = true;
        }
        QVERIFY(threw);
        QCOMPARE(w->CurrentFileName, good);
        QVERIFY(w->ListModified);
        QCOMPARE(ReadAll(good), QByteArray("a@x.example;1;A\r\n"));
    }

    // Rows are written as address;flag;name with CRLF, where the flag is 1 for checked and 0 for
    // unchecked, and an empty name leaves nothing after the second semicolon.
    void saveWritesTheListAndNamesIt() {
        auto w = MakeWindow();
        w->MailList()->Append({QStringLiteral("A"), QStringLiteral("N"), true});
        w->MailList()->Append({QStringLiteral("B"), QString(), false});
        w->ListModified = true;
        const QString file = Path(QStringLiteral("two.txt"));
        ui_.saveNames.enqueue(file);
        w->Uloit1Click();
        // After a successful save the list is unmodified and named after the file.
        QCOMPARE(ReadAll(file), QByteArray("A;1;N\r\nB;0;\r\n"));
        QVERIFY(!w->ListModified);
        QCOMPARE(w->CurrentFileName, file);
        // Save again goes without a dialog; Save as always asks.
        w->Uloit1Click();
        QCOMPARE(ui_.saveDialogs, 1);
        // An empty name stands for a cancelled dialog, which must leave CurrentFileName at the old
        // file.
        ui_.saveNames.enqueue(QString());  // cancelled
        w->Uloitjako1Click();
        QCOMPARE(ui_.saveDialogs, 2);
        QCOMPARE(w->CurrentFileName, file);
    }

    // Of three dropped paths, with a duplicate among them, only the first is loaded.
    void dropLoadsTheFirstFileOnly() {
        auto w = MakeWindow();
        const QString a = Path(QStringLiteral("a.txt"));
        const QString b = Path(QStringLiteral("b.txt"));
        WriteAll(a, "a@x.example;1;A\r\n");
        WriteAll(b, "b@x.example;1;B\r\nc@x.example;1;C\r\n");
        // The load runs after the drop handler returns, so the count is read once right away and
        // then polled.
        w->DropFiles({a, b, b});
        // Nothing is loaded inside the drop event; the load follows at once.
        QCOMPARE(w->MailList()->Count(), 0);
        QTRY_COMPARE(w->MailList()->Count(), 1);
        QCOMPARE(w->CurrentFileName, a);
    }

    void dropTakesTheWholeLongPath() {
        auto w = MakeWindow();
        // Names are added until the folder path reaches at least 300 characters; with
        // "/seznam.txt" added the full path is well over 255.
        QString folder = dir_->path();
        while (folder.size() < 300) folder += QStringLiteral("/slozka-s-dlouhym-nazvem");
        QVERIFY(QDir().mkpath(folder));
        const QString list = folder + QStringLiteral("/seznam.txt");
        // The point of the test is a path longer than 255 characters, so the test stops if that
        // was not reached.
        QVERIFY(list.size() > 255);
        WriteAll(list, "a@x.example;1;A\r\n");
        w->DropFiles({list});
        QTRY_COMPARE(w->MailList()->Count(), 1);
        QCOMPARE(w->CurrentFileName, list);
        QVERIFY(ui_.boxes.isEmpty());
    }

    // A folder is a missing file, whoever names it: the warning, and the
    // list and its name stay as they were.
    void folderIsAMissingFile() {
        // The good file is loaded first, so that keeping the list and its name can be checked
        // afterwards.
        auto w = MakeWindow();
        const QString good = Path(QStringLiteral("good.txt"));
        WriteAll(good, "a@x.example;1;A\r\n");
        w->Nacti(good);
        const QString folder = Path(QStringLiteral("slozka"));
        QVERIFY(QDir().mkpath(folder));
        w->Nacti(folder);
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Warning);
        QCOMPARE(ui_.boxes.at(0).text,
                 QStringLiteral("Posledně použitý soubor: %1 neexistuje.").arg(folder));
        QCOMPARE(w->MailList()->Count(), 1);
        QCOMPARE(w->CurrentFileName, good);
        // The window also records the kind of problem, and a folder is classed the same as a
        // missing file.
        QCOMPARE(w->FirstInputProblem(), TRozsylMainForm::InputProblem::MissingFile);
        // Dropped, the same.
        w->DropFiles({folder});
        // The drop is handled later, so the second box is polled for.
        QTRY_COMPARE(ui_.boxes.size(), 2);
        QCOMPARE(w->MailList()->Count(), 1);
        QCOMPARE(w->CurrentFileName, good);
    }

    // The status bar says when a save wrote another encoding than the list
    // was loaded in; the writer decides, the window only compares.
    void saveInAnotherEncodingSaysSo_data() {
        // file is the list's bytes on disk, added is the name of a new row, saved is the expected
        // file after Ctrl+S, and notice is the expected status text after the file name, empty
        // when there should be none.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QString>("notice");
        // The legacy file gains a name its encoding cannot hold, so the whole file, the old row
        // included, is expected back in UTF-8 and the status bar says so.
        QTest::newRow("legacy-list-gains-a-character-it-lacks")
            << QByteArray("a@x.example;1;Jan Nov\xE1k\r\n") << QStringLiteral("Ωmega")
            << QByteArray("a@x.example;1;Jan Nov\xC3\xA1k\r\nb@x.example;1;\xCE\xA9mega\r\n")
            << QStringLiteral("uložen v kódování UTF-8 (dříve Windows-1250).");
        // Here the added name fits the legacy encoding, so the file stays in it and the status bar
        // stays empty.
        QTest::newRow("legacy-list-stays-legacy")
            << QByteArray("a@x.example;1;Jan Nov\xE1k\r\n") << QStringLiteral("Žofie")
            << QByteArray("a@x.example;1;Jan Nov\xE1k\r\nb@x.example;1;\x8Eofie\r\n") << QString();
        // A UTF-8 list stays UTF-8 and gives no notice.
        QTest::newRow("utf8-list-stays-utf8")
            << QByteArray("a@x.example;1;Jan Nov\xC3\xA1k\r\n") << QStringLiteral("Ωmega")
            << QByteArray("a@x.example;1;Jan Nov\xC3\xA1k\r\nb@x.example;1;\xCE\xA9mega\r\n")
            << QString();
    }
    // Load, add one row, mark modified and save through the menu command, then compare bytes and
    // status.
    void saveInAnotherEncodingSaysSo() {
        QFETCH(QByteArray, file);
        QFETCH(QString, added);
        QFETCH(QByteArray, saved);
        QFETCH(QString, notice);
        auto w = MakeWindow();
        const QString list = Path(QStringLiteral("seznam.txt"));
        WriteAll(list, file);
        w->Nacti(list);
        w->MailList()->Append({QStringLiteral("b@x.example"), added, true});
        w->ListModified = true;
        w->Uloit1Click();
        QCOMPARE(ReadAll(list), saved);
        if (notice.isEmpty()) {
            QCOMPARE(w->StatusMessage(), QString());
        } else {
            // The notice starts with the bare file name, not the full path.
            QCOMPARE(w->StatusMessage(), QStringLiteral("Soubor seznam.txt ") + notice);
        }
    }

    // A full disk (here a file size limit) during Ctrl+S: the old file stays
    // exactly as it was, the error reaches the caller and the list stays
    // marked as modified.
    void fullDiskSaveKeepsTheOldFile() {
        // The list grows well past the size limit so that the rewrite cannot finish, and the old
        // file must survive whole.
        auto w = MakeWindow();
        const QString list = Path(QStringLiteral("seznam.txt"));
        const QByteArray old("a@x.example;1;A\r\n");
        WriteAll(list, old);
        w->Nacti(list);
        for (int i = 0; i < 5; ++i)
            w->MailList()->Append(
                {QStringLiteral("b%1@x.example").arg(i), QStringLiteral("B"), true});
        w->ListModified = true;
        bool threw = false;
        {
            // The old file is 17 bytes, so the limit is 33, while the new list adds five rows of
            // 18 bytes each and comes to 107 bytes. The limit exists only inside this block.
            test::FileSizeLimit limit(static_cast<rlim_t>(old.size() + 16));
            QVERIFY(limit.set());
            try {
                w->Uloit1Click();
            } catch (const std::exception&) {
                threw = true;
            }
        }
        QVERIFY(threw);
        QCOMPARE(ReadAll(list), old);
        QVERIFY(w->ListModified);
        // Hidden files are listed too, so a leftover temporary file next to the list would show up
        // here.
        QCOMPARE(
            QDir(dir_->path()).entryList({QStringLiteral("seznam*")}, QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("seznam.txt")});
    }

    // The close sequence's settings writes fail: the failure is reported
    // once and the window closes all the same.
    void closeGoesOnWhenSettingsCannotBeWritten_data() {
        // Each row makes the settings write fail in a different way: the path is a folder, the
        // folder cannot be written, the list name contains a line break, or the file cannot grow.
        QTest::addColumn<QString>("setup");
        QTest::newRow("settings-path-is-a-folder") << "folder";
        QTest::newRow("read-only-folder") << "read-only";
        QTest::newRow("list-path-with-a-line-break") << "line-break";
        QTest::newRow("full-disk") << "full-disk";
    }
    // In every row close must still succeed, the translation engine must be gone and exactly one
    // error box must appear.
    void closeGoesOnWhenSettingsCannotBeWritten() {
        QFETCH(QString, setup);
        QString listName = QStringLiteral("seznam.txt");
        std::unique_ptr<test::FileSizeLimit> limit;
        QByteArray iniBefore("[Config]\r\nposledni=1\r\n");
        if (setup == u"folder") {
            // A folder made at the settings path leaves no way to write a file there.
            QVERIFY(QDir().mkpath(Ini()));
        } else if (setup == u"read-only") {
            // Root writes in any folder; /proc takes no new file from anyone.
            if (geteuid() == 0) {
                qputenv("ROZSYL_INI", "/proc/rozsyl-test.ini");
            } else {
                const QString folder = Path(QStringLiteral("ro"));
                QVERIFY(QDir().mkpath(folder));
                qputenv("ROZSYL_INI", (folder + QStringLiteral("/rozsyl.ini")).toUtf8());
                QVERIFY(
                    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            }
        } else if (setup == u"line-break") {
            listName = QStringLiteral("sez\nnam.txt");
            // The settings file is valid here; only the list path written at close holds a line
            // break.
            WriteAll(Ini(), iniBefore);
        } else {
            // The comment line makes the existing file larger than the plain header.
            iniBefore = "[Config]\r\nposledni=1\r\n; a long comment so the new file is larger\r\n";
            WriteAll(Ini(), iniBefore);
        }
        const QString list = Path(listName);
        WriteAll(list, "a@x.example;1;A\r\n");
        auto w = MakeWindow();
        Activate(*w);
        w->Nacti(list);
        ui_.boxes.clear();
        // The limit equals the old settings size and is set only now, after loading, so start-up
        // and the load are not affected; only the write at close meets it.
        if (setup == u"full-disk") limit = std::make_unique<test::FileSizeLimit>(iniBefore.size());
        QVERIFY(w->close());
        // The limit object is dropped before any file is read back.
        limit.reset();
        QVERIFY(!w->isVisible());
        QCOMPARE(w->LangString(QStringLiteral("ErrorTitle")), QString());
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Error);
        // On failure the actual box text is printed, which helps when only the prefix is checked.
        QVERIFY2(
            ui_.boxes.at(0).text.startsWith(QStringLiteral("Nastavení se nepodařilo uložit:\n\r")),
            qPrintable(ui_.boxes.at(0).text));
        if (setup == u"line-break") {
            // Trans, which could be written, was.
            QCOMPARE(TIniFile(Ini()).ReadString(QStringLiteral("Config"), QStringLiteral("Trans"),
                                                QStringLiteral("x")),
                     QString());
        } else if (setup == u"full-disk") {
            QCOMPARE(ReadAll(Ini()), iniBefore);
        }
        // The folder needs write permission again, or cleanup could not delete the file inside it.
        if (setup == u"read-only" && geteuid() != 0)
            QFile::setPermissions(Path(QStringLiteral("ro")), QFileDevice::ReadOwner |
                                                                  QFileDevice::WriteOwner |
                                                                  QFileDevice::ExeOwner);
    }

    // A signature file that exists but cannot be read: reported, and
    // start-up goes on to the command-line send.
    void unreadableSignatureIsReportedAndStartUpGoesOn() {
        // Without root a file with write permission only serves as well; the probe below skips the
        // test where neither works.
        QString sig = QStringLiteral("/proc/sys/vm/compact_memory");  // write-only, even for root
        if (geteuid() != 0) {
            sig = Path(QStringLiteral("podpis.txt"));
            WriteAll(sig, "Jan\r\n");
            QVERIFY(QFile::setPermissions(sig, QFileDevice::WriteOwner));
        }
        {
            QFile probe(sig);
            // The test needs a regular file that exists but cannot be opened for reading;
            // otherwise it is skipped.
            if (!QFileInfo(sig).isFile() || probe.open(QIODevice::ReadOnly))
                QSKIP("no unreadable file to be had here");
        }
        WriteAll(Ini(), "[Config]\r\nSig=" + sig.toUtf8() + "\r\n");
        // Three parameters take the command-line send path, so AfterCreate should still fire after
        // the signature error.
        auto w = MakeWindow({QStringLiteral("-x"), QStringLiteral("a"), QStringLiteral("b")});
        QSignalSpy spy(w.get(), &TRozsylMainForm::AfterCreate);
        Activate(*w);
        // The signal may come after activation finishes, so it is polled.
        QTRY_COMPARE(spy.count(), 1);
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Error);
        QCOMPARE(ui_.boxes.at(0).text, QStringLiteral("Soubor %1 se nepodařilo načíst").arg(sig));
    }

    // Remove leaves no row selected, so pressing it twice removes one.
    void removeLeavesNothingSelected() {
        // Triggering the Odebrat1 action, as the menu would, must clear the selection after a
        // remove.
        auto w = MakeWindow();
        Activate(*w);
        for (const char* a : {"a@x.example", "b@x.example", "c@x.example"})
            w->MailList()->Append({QString::fromLatin1(a), QString(), true});
        w->Popojed(1);
        QAction* remove = w->findChild<QAction*>(QStringLiteral("Odebrat1"));
        QVERIFY(remove);
        remove->trigger();
        QCOMPARE(w->MailList()->Count(), 2);
        QVERIFY(!w->MailList_Z()->selectionModel()->hasSelection());
        // With nothing selected the second trigger removes nothing, so "a" and "c" stay.
        remove->trigger();
        QCOMPARE(w->MailList()->Count(), 2);
        QCOMPARE(w->MailList()->Address(0), QStringLiteral("a@x.example"));
        QCOMPARE(w->MailList()->Address(1), QStringLiteral("c@x.example"));
    }

    // Sorting follows the user's language, letter case aside.
    void sortFollowsTheUsersLanguage_data() {
        // Each row names a locale, the addresses to add and the order expected after the sort.
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QStringList>("sorted");
        const auto words = [](const char* text) { return QString::fromUtf8(text).split(u' '); };
        QTest::newRow("czech-c-caron-between-c-and-d")
            << "cs_CZ" << words("zeman čapek Cyril dvořák Adam")
            << words("Adam Cyril čapek dvořák zeman");
        QTest::newRow("czech-ch-after-h")
            << "cs_CZ" << words("chalupa Hora ivan") << words("Hora chalupa ivan");
        // Case does not decide the order: "A" sorts before "a2" and "b" before "B1", as their
        // letters alone would put them.
        QTest::newRow("case-aside") << "cs_CZ" << words("b A a2 B1") << words("A a2 b B1");
    }
    void sortFollowsTheUsersLanguage() {
        QFETCH(QString, locale);
        QFETCH(QStringList, addresses);
        QFETCH(QStringList, sorted);
        // The default locale is restored straight after the sort, before any check, because a
        // failing QCOMPARE returns early and would otherwise leave the locale set for later tests.
        const QLocale old;
        QLocale::setDefault(QLocale(locale));
        auto w = MakeWindow();
        for (const QString& a : addresses) w->MailList()->Append({a, QString(), true});
        w->Setdit1Click();
        QLocale::setDefault(old);
        QStringList got;
        for (int i = 0; i < w->MailList()->Count(); ++i) got << w->MailList()->Address(i);
        QCOMPARE(got, sorted);
    }

    // The extent is wide enough for the widest row, check box and margins
    // included: scrolled right, a long Czech name is shown whole.
    void longCzechNameFitsTheExtent() {
        // Checks that the view's row rectangle, less the style's text margins, is wide enough for
        // the full display text, so nothing is cut short with an ellipsis.
        auto w = MakeWindow();
        Activate(*w);
        const QString address = QStringLiteral("zuzana.zlutoucka@domena.example");
        const QString name = QStringLiteral("Zuzana Žluťoučká-Řeháčková ze Šťáhlavic");
        w->MailList()->Append({QStringLiteral("a@x.example"), QStringLiteral("A"), true});
        w->MailList()->Append({address, name, true});
        w->RefreshCaption();
        QListView* view = w->MailList_Z();
        const QModelIndex index = w->MailList()->index(1);
        // The layout settles after the event loop runs, so this waits until the row is wider than
        // the viewport, which means a horizontal extent exists.
        QTRY_VERIFY(view->visualRect(index).width() > view->viewport()->width());
        // The option the view paints the row with, the text rectangle the
        // style gives it, and the margin it keeps inside that rectangle.
        struct Probe : QStyledItemDelegate {
            using QStyledItemDelegate::initStyleOption;
        } probe;
        // The option is built from the viewport and the view's font, as the view paints it, and
        // the delegate then fills in the row's own text and check state.
        QStyleOptionViewItem option;
        option.initFrom(view->viewport());
        option.font = view->font();
        option.fontMetrics = QFontMetrics(view->font());
        probe.initStyleOption(&option, index);
        // The rectangle is set after initStyleOption, so it is the row's real on-screen rectangle.
        option.rect = view->visualRect(index);
        const QRect textRect =
            view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
        // The text margin is taken off both sides of the text rectangle below.
        const int margin =
            view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QString display = w->MailList()->DisplayText(1);
        QCOMPARE(display, address + QStringLiteral(" [") + name + u']');
        // The test fails if the text is wider than the room left, and the message prints both
        // widths.
        const int needed = option.fontMetrics.horizontalAdvance(display);
        QVERIFY2(needed <= textRect.width() - 2 * margin,
                 qPrintable(QStringLiteral("text %1 px, room %2 px")
                                .arg(needed)
                                .arg(textRect.width() - 2 * margin)));
        // What the view draws: the whole text, no "…".
        QCOMPARE(
            option.fontMetrics.elidedText(display, Qt::ElideRight, textRect.width() - 2 * margin),
            display);
    }

    // NastavTextASubject puts the first line in the subject and the rest in the body, with CRLF
    // turned into "\n" and the final line break dropped.
    void messageFileFillsSubjectAndBody() {
        auto w = MakeWindow();
        const QString only = Path(QStringLiteral("subject-only.txt"));
        // A file with one line leaves the body empty.
        WriteAll(only, "Just a subject\r\n");
        w->NastavTextASubject(only);
        QCOMPARE(w->SubjectEdit()->text(), QStringLiteral("Just a subject"));
        QCOMPARE(w->BodyEdit()->toPlainText(), QString());
        const QString full = Path(QStringLiteral("message.txt"));
        WriteAll(full, "Subj\r\nline 1\r\n\r\nline 3\r\n");
        w->NastavTextASubject(full);
        // An empty line inside the body is kept.
        QCOMPARE(w->BodyEdit()->toPlainText(), QStringLiteral("line 1\n\nline 3"));
        w->NastavTextASubject(Path(QStringLiteral("none.txt")));
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).text,
                 QStringLiteral("Soubor %1 neexistuje.").arg(Path(QStringLiteral("none.txt"))));
    }

    // Co_Nastaveni asks its question only while no settings file exists.
    void noSetupQuestionOnlyWithoutFile() {
        auto w = MakeWindow();
        ui_.answers.enqueue(false);
        w->Co_Nastaveni();
        QCOMPARE(ui_.boxes.size(), 1);
        QVERIFY(ui_.boxes.at(0).question);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Warning);
        // Only the length of the question text is pinned, not its wording.
        QCOMPARE(ui_.boxes.at(0).text.size(), 118);
        // Once any settings file exists, a second call must not add a box.
        WriteAll(Ini(), "[Config]\r\n");
        w->Co_Nastaveni();
        QCOMPARE(ui_.boxes.size(), 1);
    }

    // Each row gives an action's object name, its Czech caption and its shortcut; an empty
    // QKeySequence means the action has none.
    void menusAndShortcuts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("new") << "Nov1"
                             << "Nový" << QKeySequence(QStringLiteral("Ctrl+N"));
        QTest::newRow("open") << "Nast1"
                              << "Načíst..." << QKeySequence(QStringLiteral("Ctrl+O"));
        QTest::newRow("save") << "Uloit1"
                              << "Uložit..." << QKeySequence(QStringLiteral("Ctrl+S"));
        QTest::newRow("save-as") << "Uloitjako1"
                                 << "Uložit jako..."
                                 << QKeySequence(QStringLiteral("Shift+Ctrl+S"));
        QTest::newRow("exit") << "Konec1"
                              << "Konec" << QKeySequence();
        QTest::newRow("add") << "Pidat1"
                             << "Přidat..." << QKeySequence(QStringLiteral("Ins"));
        QTest::newRow("remove") << "Odebrat1"
                                << "Odebrat" << QKeySequence(QStringLiteral("Ctrl+Del"));
        QTest::newRow("remove-all") << "Odebratvchny1"
                                    << "Odebrat všechny" << QKeySequence();
        QTest::newRow("sort") << "Setdit1"
                              << "Setřídit" << QKeySequence(QStringLiteral("Alt+S"));
        QTest::newRow("settings") << "Nastaven1"
                                  << "Nastavení..." << QKeySequence(QStringLiteral("Ctrl+P"));
        QTest::newRow("new-version-tools") << "Novverze2"
                                           << "Nová verze?" << QKeySequence();
        QTest::newRow("translation") << "Peklad1"
                                     << "Překlad..." << QKeySequence();
        QTest::newRow("contents") << "Obsah1"
                                  << "Obsah" << QKeySequence(QStringLiteral("F1"));
        QTest::newRow("new-version-help") << "Novverze1"
                                          << "Nová verze?" << QKeySequence();
        QTest::newRow("about") << "Oaplikaci1"
                               << "O aplikaci..." << QKeySequence();
    }
    // Actions are found by object name, so renaming one breaks this lookup as well as the row.
    void menusAndShortcuts() {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        auto w = MakeWindow();
        QAction* action = w->findChild<QAction*>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut(), shortcut);
    }

    // The language file is found relative to the folder in ROZSYL_TEST_DATA and named in the
    // settings, so the window must be translated when it is built, before activation.
    void languageFileFromSettingsTranslatesAtStartAndIsRecorded() {
        const QString en =
            QString::fromUtf8(qgetenv("ROZSYL_TEST_DATA")) + QStringLiteral("/../../lang/en.xml");
        QVERIFY(QFile::exists(en));
        WriteAll(Ini(), "[Config]\r\nTrans=" + en.toUtf8() + "\r\n");
        auto w = MakeWindow();
        // Button, menu title and caption are all read before Activate, so construction alone must
        // apply the translation.
        QCOMPARE(w->SendButton()->text(), QStringLiteral("Send!"));
        QCOMPARE(w->TopMenus().at(0)->title(), QStringLiteral("File"));
        QCOMPARE(w->windowTitle(),
                 QStringLiteral("Rozsyl: [Current number of records: 0 in (NaF)]"));
        Activate(*w);
        w->close();
        // After close the engine may already be gone, so the expected value falls back to the path
        // given in the settings.
        QCOMPARE(TIniFile(Ini()).ReadString(QStringLiteral("Config"), QStringLiteral("Trans"), {}),
                 w->Preklad() ? w->Preklad()->FileName() : en);
    }

    // The XML names another program in its app attribute, so the window must ignore it and keep
    // its built-in Czech texts.
    void languageFileForAnotherProgramLeavesCzech() {
        const QString other = Path(QStringLiteral("other.xml"));
        WriteAll(other,
                 "<?xml version=\"1.0\"?><language app=\"Jiny\"><MainApp><SendBtn "
                 "value=\"X\"/></MainApp></language>");
        WriteAll(Ini(), "[Config]\r\nTrans=" + other.toUtf8() + "\r\n");
        auto w = MakeWindow();
        // The built-in Czech caption stays, not the "X" from the file.
        QCOMPARE(w->SendButton()->text(), QStringLiteral("Odešli !"));
        QCOMPARE(w->LangString(QStringLiteral("ErrorTitle")), QStringLiteral("Chyba"));
    }

    // Alt+S runs the sort only while the window is unlocked.
    void shortcutActsOnlyWhenUnlocked() {
        auto w = MakeWindow();
        Activate(*w);
        // A window shortcut only fires in the active window, so the test waits until the window is
        // active before sending keys.
        w->activateWindow();
        QTRY_VERIFY(w->isActiveWindow());
        w->MailList()->Append({QStringLiteral("b"), QString(), true});
        w->MailList()->Append({QStringLiteral("a"), QString(), true});
        w->Abluj(false);
        // While locked the key must do nothing, so "b" stays first.
        QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(w->MailList()->Address(0), QStringLiteral("b"));
        w->Abluj(true);
        QTest::keyClick(w.get(), Qt::Key_S, Qt::AltModifier);
        QCOMPARE(w->MailList()->Address(0), QStringLiteral("a"));
    }

    // A list read in Windows-1250 is written back in it when every new name fits.
    void legacyListIsSavedInItsOwnEncoding() {
        auto w = MakeWindow();
        const QString file = Path(QStringLiteral("cp1250.txt"));
        // "Šárka Čechová" in Windows-1250, not valid UTF-8.
        const QByteArray first =
            "a@x.example;1;\x8A\xE1rka \xC8"
            "echov\xE1\r\n";
        WriteAll(file, first);
        // The name must come back decoded, which shows the file was read as Windows-1250 and not
        // as UTF-8.
        w->Nacti(file);
        QCOMPARE(w->MailList()->DejJmeno(0), QStringLiteral("Šárka Čechová"));
        w->MailList()->Append({QStringLiteral("b@x.example"), QStringLiteral("Řehoř"), true});
        w->ListModified = true;
        w->Uloit1Click();
        QCOMPARE(ReadAll(file), first +
                                    "b@x.example;1;\xD8"
                                    "eho\xF8\r\n");
    }

    // A save that fails at the close question must be reported once, keep the window open and
    // leave the list modified.
    void failedSaveAtCloseKeepsTheWindowOpen() {
        QStringList reported;
        // Errors are collected here instead of being shown, so they can be counted.
        RozsylApplication::SetErrorReport([&reported](std::exception_ptr error) {
            reported.append(RozsylApplication::ErrorText(error));
        });
        auto w = MakeWindow();
        Activate(*w);
        const QString good = Path(QStringLiteral("good.txt"));
        WriteAll(good, "a@x.example;1;A\r\n");
        w->Nacti(good);
        w->MailList()->Append({QStringLiteral("b@x.example"), QString(), true});
        w->ListModified = true;
        // The parent of the file is a file, so the save fails even as root.
        w->CurrentFileName = good + QStringLiteral("/list.txt");
        // Yes to the save question sends the close into a save at the blocked path.
        ui_.answers.enqueue(true);
        const bool closed = w->close();
        // The handler is removed before any check, since a failing check returns early and would
        // leave a handler that refers to the local list.
        RozsylApplication::SetErrorReport({});
        QVERIFY(!closed);
        QVERIFY(w->isVisible());
        QCOMPARE(reported.size(), 1);
        QVERIFY(w->ListModified);
        QCOMPARE(ReadAll(good), QByteArray("a@x.example;1;A\r\n"));
    }
};

// QTEST_MAIN makes a QApplication, which the widgets need.
QTEST_MAIN(TestHlavni)
#include "tst_hlavni.moc"
