// The import dialog and the main window's import and export commands on the
// offscreen platform.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/importer.h"
#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "app/ui/importadres.h"
#include "i18n/strings.h"
#include "support/fakeui.h"
#include "support/whenshown.h"

using namespace rozsyl;

namespace {

// Builds the path of a test file under the folder named by ROZSYL_TEST_DATA; if that variable is
// unset, the result is just "/import/" plus the name.
QString Fixture(const char* name) {
    return qEnvironmentVariable("ROZSYL_TEST_DATA") + QStringLiteral("/import/") +
           QString::fromLatin1(name);
}

// Passed to the dialog as its string lookup, so captions and messages come out in the built-in
// Czech texts that the tests compare against.
QString Czech(const QString& key) { return BuiltInString(key); }

// Returns an empty array when the file cannot be opened, so a missing export fails the comparison
// instead of throwing.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// What the dialog handed over.
struct Applied {
    // Counts callback runs, so a test can tell that a disabled Import button never applied
    // anything, or that one click applied exactly once.
    int calls = 0;
    std::vector<Recipient> recipients;
    bool replace = false;
};

// The same fixture path is both read by ReadImportFile and shown as the file name; the callback
// holds `applied` by reference, so `applied` must outlive the dialog, which holds because each
// test declares it before the dialog.
std::unique_ptr<TImportForm> MakeDialog(const char* fixture, const std::vector<Recipient>& list,
                                        Applied& applied) {
    return std::make_unique<TImportForm>(ReadImportFile(Fixture(fixture)), Fixture(fixture), list,
                                         Czech, [&applied](std::vector<Recipient> r, bool replace) {
                                             ++applied.calls;
                                             // Keeps only the last batch handed over; earlier
                                             // calls are overwritten, and `calls` shows whether
                                             // there were any.
                                             applied.recipients = std::move(r);
                                             applied.replace = replace;
                                         });
}

// The addresses of a list, separated by blanks.
QString Addresses(const std::vector<Recipient>& list) {
    // Keeps list order, so comparisons against this string also check where imported rows landed
    // relative to existing ones.
    QStringList out;
    for (const Recipient& r : list) out << r.address;
    return out.join(u' ');
}

}  // namespace

// Each test gets a fresh temporary folder and a reset fake UI in init(); the folder is deleted
// again in cleanup().
class TestImport : public QObject {
    Q_OBJECT

private:
    // Recreated per test; resetting it deletes the folder with everything the test wrote.
    std::unique_ptr<QTemporaryDir> dir_;
    // Tests queue answers in openNames and saveNames before triggering a command, then read the
    // recorded message boxes and lastFilter; windows keep a pointer to it, so it must outlive
    // them.
    test::FakeUi ui_;

    QString Path(const QString& name) const { return dir_->filePath(name); }

    std::unique_ptr<TRozsylMainForm> MakeWindow() {
        TRozsylMainForm::Options o;
        o.fileVersion = QStringLiteral("1.14.6.0");
        o.ui = &ui_;
        return std::make_unique<TRozsylMainForm>(std::move(o));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Points the INI file and XDG data home inside the test folder, so each test starts with
        // paths in its own fresh directory.
        qputenv("ROZSYL_INI", Path(QStringLiteral("rozsyl.ini")).toUtf8());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        // Clears queued file names and recorded boxes left by the previous test.
        ui_ = test::FakeUi();
    }
    void cleanup() { dir_.reset(); }

    void previewShowsTheFirstRowsUnderTheHeader() {
        Applied applied;
        auto d = MakeDialog("libreoffice-semicolon-cp1250.csv", {}, applied);
        QCOMPARE(d->FileLbl->text(),
                 QStringLiteral("libreoffice-semicolon-cp1250.csv — CSV, oddělovač „;“, "
                                "kódování Windows-1250"));
        QCOMPARE(d->PreviewTbl->columnCount(), 4);
        // Six data rows under the header, and the summary counts 4 added plus 2 skipped, which is
        // the same six rows.
        QCOMPARE(d->PreviewTbl->rowCount(), 6);
        QCOMPARE(d->PreviewTbl->horizontalHeaderItem(1)->text(), QStringLiteral("Příjmení"));
        QCOMPARE(d->PreviewTbl->item(0, 0)->text(), QStringLiteral("Jiří"));
        QVERIFY(d->HeaderChB->isVisibleTo(d.get()));
        QVERIFY(d->HeaderChB->isChecked());
        QCOMPARE(d->AddressColumnCB->currentText(), QStringLiteral("E-mail"));
        QCOMPARE(d->NameColumnCB->currentText(), QStringLiteral("Jméno"));
        QCOMPARE(d->NameColumn2CB->currentText(), QStringLiteral("Příjmení"));
        QCOMPARE(d->ResultLbl->text(),
                 QStringLiteral("Přidá se: 4. Přeskočí se: 2 (už v seznamu: 0, dvakrát v "
                                "souboru: 1, bez „@“: 1)."));
    }

    void previewShowsAtMostTwentyRowsAndLineBreaksAsMarks() {
        QByteArray csv = "Name,Email\n\"two\nlines\",a@x.cz\n";
        for (int i = 0; i < 30; ++i)
            csv += "n" + QByteArray::number(i) + ",r" + QByteArray::number(i) + "@x.cz\n";
        // Parses bytes in memory rather than a file; "f.csv" is only the displayed name, and the
        // apply callback does nothing.
        TImportForm d(ParseImport(csv), QStringLiteral("f.csv"), {}, Czech,
                      [](std::vector<Recipient>, bool) {});
        // 31 data rows are given (one quoted two-line cell plus 30 generated), but the preview
        // stops at kPreviewRows.
        QCOMPARE(d.PreviewTbl->rowCount(), TImportForm::kPreviewRows);
        QCOMPARE(d.PreviewTbl->item(0, 0)->text(), QStringLiteral("two ↵ lines"));
    }

    void columnWithoutAddressesSaysSoAndCannotBeImported() {
        Applied applied;
        auto d = MakeDialog("libreoffice-semicolon-cp1250.csv", {}, applied);
        // Index 3 is the "Telefon" column; with no address there, Import is disabled and clicking
        // it must not call back.
        d->AddressColumnCB->setCurrentIndex(3);
        QCOMPARE(d->ResultLbl->text(),
                 QStringLiteral("Ve sloupci „Telefon“ není žádná e-mailová adresa."));
        QVERIFY(!d->ImportBtn->isEnabled());
        d->ImportBtn->click();
        QCOMPARE(applied.calls, 0);
        // Switching back to the "E-mail" column enables Import again, so the state is recomputed
        // on each column change.
        d->AddressColumnCB->setCurrentIndex(2);
        QVERIFY(d->ImportBtn->isEnabled());
    }

    void nameColumnsAreTheChosenOnes() {
        Applied applied;
        auto d = MakeDialog("libreoffice-semicolon-cp1250.csv", {}, applied);
        d->NameColumnCB->setCurrentIndex(2);   // "Příjmení"
        d->NameColumn2CB->setCurrentIndex(0);  // "(žádný)"
        // Only the surname column is used for the name now, so the first recipient's name is just
        // the surname.
        d->ImportBtn->click();
        QCOMPARE(applied.calls, 1);
        QCOMPARE(applied.recipients.front().name, QStringLiteral("Šťastný"));
    }

    void headerOffMakesTheFirstRowData() {
        Applied applied;
        auto d = MakeDialog("libreoffice-semicolon-cp1250.csv", {}, applied);
        d->HeaderChB->setChecked(false);
        // Unticking the header turns the header row into data: 6 rows become 7, columns get
        // generic captions, and the address column stays at index 2.
        QCOMPARE(d->PreviewTbl->rowCount(), 7);
        QCOMPARE(d->PreviewTbl->horizontalHeaderItem(2)->text(), QStringLiteral("Sloupec 3"));
        QCOMPARE(d->AddressColumnCB->currentIndex(), 2);
        // The former header row has no "@", so that count goes from 1 to 2 and skipped from 2 to
        // 3, while added stays 4.
        QCOMPARE(d->ResultLbl->text(),
                 QStringLiteral("Přidá se: 4. Přeskočí se: 3 (už v seznamu: 0, dvakrát v "
                                "souboru: 1, bez „@“: 2)."));
    }

    void addSkipsListedAddressesReplaceDoesNot_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("add") << false;
        QTest::newRow("replace") << true;
    }
    void addSkipsListedAddressesReplaceDoesNot() {
        QFETCH(bool, replace);
        const std::vector<Recipient> list = {{QStringLiteral("KUN@example.cz"), {}, false}};
        Applied applied;
        auto d = MakeDialog("vcard-2.1-quoted-printable.vcf", list, applied);
        QVERIFY(!d->HeaderChB->isVisibleTo(d.get()));
        QCOMPARE(d->AddressColumnCB->currentText(), QStringLiteral("Adresa"));
        if (replace) d->ReplaceRB->setChecked(true);
        // The file's own repeat of kun@example.cz counts once: as listed when
        // adding, as twice in the file when replacing.
        QCOMPARE(d->ResultLbl->text(),
                 replace ? QStringLiteral("Přidá se: 3. Přeskočí se: 1 (už v seznamu: 0, dvakrát "
                                          "v souboru: 1, bez „@“: 0).")
                         : QStringLiteral("Přidá se: 2. Přeskočí se: 2 (už v seznamu: 2, dvakrát "
                                          "v souboru: 0, bez „@“: 0)."));
        // Either way the file gives 4 entries in total: 2 added plus 2 skipped when adding, 3 plus
        // 1 when replacing.
        d->ImportBtn->click();
        QCOMPARE(applied.calls, 1);
        QCOMPARE(applied.replace, replace);
        QCOMPARE(applied.recipients.size(), replace ? 3U : 2U);
        // After applying, the dialog shows its finished state: a result summary, Cancel renamed to
        // close, and Import and column choice disabled, so it cannot apply twice.
        QVERIFY(d->ResultLbl->text().startsWith(QStringLiteral("Přidáno: ")));
        QCOMPARE(d->CancelBtn->text(), QStringLiteral("Zavřít"));
        QVERIFY(!d->ImportBtn->isEnabled());
        QVERIFY(!d->AddressColumnCB->isEnabled());
        d->CancelBtn->click();
        // Closing after a successful import counts as accepted, not rejected.
        QCOMPARE(d->result(), int(QDialog::Accepted));
    }

    void windowImportReplacesTheListThroughTheDialog() {
        auto w = MakeWindow();
        w->MailList()->Append({QStringLiteral("old@example.cz"), QStringLiteral("Old"), false});
        ui_.openNames << Fixture("two-addresses-in-cell.csv");
        // Registers the actions for the next TImportForm that is shown; it must be set up before
        // the click that opens the dialog.
        test::WhenShown<TImportForm>([](TImportForm* d) {
            d->ReplaceRB->setChecked(true);
            d->ImportBtn->click();
            d->CancelBtn->click();
        });
        w->Importovatadresy1Click();
        QCOMPARE(ui_.lastFilter, Czech(QStringLiteral("ImportFilter")));
        QCOMPARE(Addresses(w->MailList()->Recipients()),
                 QStringLiteral("petr@svoboda.example eva@svoboda.example hana@example.cz "
                                "jan@dvorak.example marie@dvorak.example"));
        // After replacing, the first imported recipient is checked.
        QVERIFY(w->MailList()->Checked(0));
        QVERIFY(w->ListModified);
        // The title reflects the new count of 5.
        QCOMPARE(w->windowTitle(), QStringLiteral("Rozsyl: [Aktuální počet záznamů: 5 v (NaF)]"));
    }

    void windowImportAddsAfterTheList() {
        auto w = MakeWindow();
        w->MailList()->Append({QStringLiteral("hana@EXAMPLE.cz"), QStringLiteral("H"), false});
        ui_.openNames << Fixture("two-addresses-in-cell.csv");
        test::WhenShown<TImportForm>([](TImportForm* d) {
            d->ImportBtn->click();
            d->CancelBtn->click();
        });
        w->Importovatadresy1Click();
        QCOMPARE(Addresses(w->MailList()->Recipients()),
                 QStringLiteral("hana@EXAMPLE.cz petr@svoboda.example eva@svoboda.example "
                                "jan@dvorak.example marie@dvorak.example"));
        QVERIFY(!w->MailList()->Checked(0));
    }

    void windowImportCancelledChangesNothing() {
        auto w = MakeWindow();
        ui_.openNames << Fixture("outlook.csv");
        // Cancelling without importing leaves the list empty and unmodified.
        test::WhenShown<TImportForm>([](TImportForm* d) { d->CancelBtn->click(); });
        w->Importovatadresy1Click();
        QCOMPARE(w->MailList()->Count(), 0);
        QVERIFY(!w->ListModified);
    }

    void windowRefusesBadFilesWithAMessage_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // Each expected message includes the full fixture path through arg().
        const QString nul = Fixture("bad-nul.csv");
        QTest::newRow("nul") << nul
                             << QStringLiteral(
                                    "Soubor %1 obsahuje znak NUL (řádek 3), není to CSV "
                                    "ani vCard.")
                                    .arg(nul);
        const QString xlsx = Fixture("bad-spreadsheet.csv");
        QTest::newRow("spreadsheet") << xlsx
                                     << QStringLiteral(
                                            "Soubor %1 není CSV ani vCard. Tabulku "
                                            "nejdříve uložte jako CSV (text oddělený "
                                            "čárkami).")
                                            .arg(xlsx);
        const QString none = Fixture("bad-no-addresses.csv");
        QTest::newRow("no-addresses")
            << none << QStringLiteral("V souboru %1 není žádná e-mailová adresa.").arg(none);
    }
    void windowRefusesBadFilesWithAMessage() {
        QFETCH(QString, file);
        QFETCH(QString, message);
        auto w = MakeWindow();
        w->MailList()->Append({QStringLiteral("keep@example.cz"), QStringLiteral("K"), true});
        ui_.openNames << file;
        // The bad file is refused with exactly one error box, and no dialog is shown.
        w->Importovatadresy1Click();
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.front().icon, BoxIcon::Error);
        QCOMPARE(ui_.boxes.front().text, message);
        // The existing entry survives untouched, and the list is not marked modified.
        QCOMPARE(Addresses(w->MailList()->Recipients()), QStringLiteral("keep@example.cz"));
        QVERIFY(!w->ListModified);
    }

    void windowExportWritesTheListAsCsv() {
        auto w = MakeWindow();
        // A name with a comma and an empty name are both compared byte for byte with ExportCsv's
        // output for the same list.
        w->MailList()->Append({QStringLiteral("a@x.cz"), QStringLiteral("Novák, Jan"), true});
        w->MailList()->Append({QStringLiteral("b@x.cz"), QString(), false});
        const QString out = Path(QStringLiteral("seznam.csv"));
        ui_.saveNames << out;
        w->Exportovat1Click();
        QCOMPARE(ReadAll(out), ExportCsv(w->MailList()->Recipients()));
        // The file starts with a UTF-8 byte order mark, then the header line ending in CRLF.
        QVERIFY(
            ReadAll(out).startsWith("\xEF\xBB\xBF"
                                    "E-mail,Name,Checked\r\n"));
        QVERIFY(ui_.boxes.isEmpty());
        // Exporting reports nothing and leaves the modified flag alone.
        QVERIFY(!w->ListModified);
    }

    void windowExportToAFolderThatIsNotThereSaysSo() {
        auto w = MakeWindow();
        // The "missing" subfolder is never created, so saving must fail.
        const QString out = Path(QStringLiteral("missing/seznam.csv"));
        ui_.saveNames << out;
        w->Exportovat1Click();
        QCOMPARE(ui_.boxes.size(), 1);
        // Only the prefix is fixed; the rest of the message is the error detail.
        QVERIFY(ui_.boxes.front().text.startsWith(
            QStringLiteral("Soubor %1 se nepodařilo uložit: ").arg(out)));
    }

    void menuCaptionsFollowTheLanguage() {
        auto w = MakeWindow();
        // Actions are looked up by object name, so renaming them breaks this test.
        auto* import = w->findChild<QAction*>(QStringLiteral("Importovatadresy1"));
        auto* exportAction = w->findChild<QAction*>(QStringLiteral("Exportovat1"));
        QVERIFY(import && exportAction);
        QCOMPARE(import->text(), QStringLiteral("Importovat adresy..."));
        QCOMPARE(exportAction->text(), QStringLiteral("Exportovat do CSV..."));
        const QString lang = Path(QStringLiteral("lang.xml"));
        QFile f(lang);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(
            "<l app=\"Rozsyl\" text=\"Hi\"><MainApp><ImportMenu value=\"Import!\"/>"
            "<ExportMenu value=\"Export!\"/></MainApp></l>");
        f.close();
        // Peklad1Click takes its file name from the fake open dialog, and loading this file
        // retitles both menu entries.
        ui_.openNames << lang;
        w->Peklad1Click();
        QCOMPARE(import->text(), QStringLiteral("Import!"));
        QCOMPARE(exportAction->text(), QStringLiteral("Export!"));
    }
};

// Creates the application object and runs every private slot as a test, with init and cleanup
// around each.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
