// Languages on the real main window: a language file keeps what the user
// typed, Qt's own texts follow the language, messages that come from the
// lower layers read in the language in use, and a translated text that does
// not fit its values reaches the error report.
#include <QAction>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/mailingfile.h"
#include "app/ui/application.h"
#include "app/ui/hlavni.h"
#include "config/inifile.h"
#include "i18n/format.h"
#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "i18n/ui/qttranslation.h"
#include "support/fakeui.h"

namespace rozsyl {

// Each slot gets its own temporary directory, with ROZSYL_INI and the XDG data and config paths
// pointed into it, so a Config/Trans value written by one test never reaches the next. Windows are
// built with the FakeUi, so boxes are recorded in ui_.boxes instead of being shown.
class TestLanguages : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Handed to every window by MakeWindow and reset in init, so the boxes recorded by one test
    // start empty in the next; brokenLanguageFileIsReported relies on that emptiness.
    test::FakeUi ui_;
    // The build's language directory macro is a string literal, so adjacent-literal concatenation
    // with "/en.xml" gives the shipped English file at compile time.
    const QString english_ = QStringLiteral(ROZSYL_LANG_DIR "/en.xml");

    // Valid only between init and cleanup, because dir_ is created in init and reset in cleanup.
    QString Path(const QString& name) const { return dir_->filePath(name); }

    QString Write(const QString& name, const QByteArray& content) {
        QFile file(Path(name));
        // qFatal rather than QVERIFY, because QVERIFY fails by a plain return, which a function
        // returning QString cannot use.
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(name));
        file.write(content);
        // The name is taken before the QFile is destroyed at the end of the scope, which closes
        // the file, so the caller reads the complete content.
        return file.fileName();
    }

    std::unique_ptr<TRozsylMainForm> MakeWindow() {
        TRozsylMainForm::Options o;
        o.fileVersion = QStringLiteral("1.0.0.0");
        o.ui = &ui_;
        return std::make_unique<TRozsylMainForm>(std::move(o));
    }

    // A throwaway button box reads what Qt currently names its No button, which depends on the Qt
    // catalogue installed at that moment: "&No" without one, "&Ne" with Czech.
    static QString NoButtonText() {
        QDialogButtonBox box(QDialogButtonBox::No);
        return box.button(QDialogButtonBox::No)->text();
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // Set before any window or TIniFile is made, so each of them reads and writes settings
        // inside this test's directory.
        qputenv("ROZSYL_INI", Path(QStringLiteral("rozsyl.ini")).toUtf8());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", Path(QStringLiteral("config")).toUtf8());
        ui_ = test::FakeUi();
    }
    void cleanup() {
        // Puts the C locale's Qt texts back, so a Czech catalogue installed by
        // qtTextsFollowTheLanguage cannot change the button texts of later tests.
        UseQtTranslation(QLocale::c());
        // The report hook set in brokenLanguageFileIsReported captures a local list by reference;
        // clearing it here keeps later reports from writing into that list after it is gone.
        RozsylApplication::SetErrorReport({});
        dir_.reset();
    }

    // What the user typed stays; the window's own texts change.
    void typedSubjectAndBodyStay() {
        auto window = MakeWindow();
        window->SubjectEdit()->setText(QStringLiteral("Pozvánka"));
        window->BodyEdit()->setPlainText(QStringLiteral("Dobrý den,\nzveme vás."));
        TPreklad engine(english_);
        // Only the window's own texts take the file's values; the subject and body set above are
        // not the default texts, so the two checks below expect them to stay unchanged.
        Preloz(engine, window.get());
        QCOMPARE(window->SubjectEdit()->text(), QStringLiteral("Pozvánka"));
        QCOMPARE(window->BodyEdit()->toPlainText(), QStringLiteral("Dobrý den,\nzveme vás."));
        QCOMPARE(window->SendButton()->text(), QStringLiteral("Send!"));
    }

    // The default texts follow each file, and the signature block stays.
    void defaultTextsFollowEachFile() {
        auto window = MakeWindow();
        // "Obsah" is expected to count as the built-in default body, so translation replaces it,
        // while the "\n\n--\nJan Novák" signature block after it is kept byte for byte.
        window->BodyEdit()->setPlainText(QStringLiteral("Obsah\n\n--\nJan Novák"));
        TPreklad engine(english_);
        Preloz(engine, window.get());
        QCOMPARE(window->SubjectEdit()->text(), QStringLiteral("Subject"));
        QCOMPARE(window->BodyEdit()->toPlainText(), QStringLiteral("Message\n\n--\nJan Novák"));

        // A second file with only Body and Subject entries. After the English pass the fields hold
        // "Subject" and "Message", and these are expected to be recognised as defaults and
        // replaced by the German ones.
        const QString other = Write(QStringLiteral("de.xml"),
                                    "<l app=\"Rozsyl\"><MainApp><Body value=\"Nachricht\"/>"
                                    "<Subject value=\"Betreff\"/></MainApp></l>");
        // The same engine switches files, so the second Preloz call works on texts that came from
        // the previous file.
        engine.SetTransFileName(other);
        Preloz(engine, window.get());
        QCOMPARE(window->SubjectEdit()->text(), QStringLiteral("Betreff"));
        QCOMPARE(window->BodyEdit()->toPlainText(), QStringLiteral("Nachricht\n\n--\nJan Novák"));
    }

    void languageOfAFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("language");
        // The lang attribute names the language whatever the file is called.
        QTest::newRow("attribute-names-it")
            << "x.xml" << QByteArray("<l app=\"Rozsyl\" lang=\"de\"><MainApp/></l>") << "de";
        // Without an attribute, a file named en.xml counts as English, so the file name is what
        // this row exercises.
        QTest::newRow("en-xml-is-english")
            << "en.xml" << QByteArray("<l app=\"Rozsyl\"><MainApp/></l>") << "en";
        // Neither an attribute nor a known name: the language is expected to be empty.
        QTest::newRow("other-file-does-not-say")
            << "moje.xml" << QByteArray("<l app=\"Rozsyl\"><MainApp/></l>") << "";
    }
    void languageOfAFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, language);
        // Write keeps the row's file name, so the name itself reaches the engine.
        TPreklad engine(Write(name, content));
        QCOMPARE(LanguageFileLanguage(engine), language);
        // Independent of the row: the shipped English file always gives "en", and an engine built
        // with no file gives an empty string.
        QCOMPARE(LanguageFileLanguage(TPreklad(english_)), QStringLiteral("en"));
        QCOMPARE(LanguageFileLanguage(TPreklad()), QString());
    }

    // Qt's buttons read Czech with the Czech catalogue and English again
    // once the English file is the language in use.
    void qtTextsFollowTheLanguage() {
        QCOMPARE(NoButtonText(), QStringLiteral("&No"));
        // UseQtTranslation reports whether the catalogue was loaded. The failure message names the
        // system package that ships qtbase_cs.qm, so a machine without it fails with that hint.
        QVERIFY2(UseQtTranslation(QLocale(QLocale::Czech)),
                 "qtbase_cs.qm (qt6-translations-l10n) is missing");
        QCOMPARE(NoButtonText(), QStringLiteral("&Ne"));
        const TPreklad engine(english_);
        // Choosing the English file is expected to load no Qt catalogue (false). The next check
        // shows the Czech one has still been removed, not merely left in place.
        QVERIFY(!UseQtTranslationFor(engine));
        QCOMPARE(NoButtonText(), QStringLiteral("&No"));
    }

    // Errors of the settings file and of the mailing-file writer read Czech
    // with the built-in texts and English with the English file.
    void lowerLayerMessagesReadInTheWindowLanguage() {
        // An address holding ';' is expected to be refused by the mailing-file writer. The
        // exception is kept as an exception_ptr so the same object can be rendered twice, under
        // two languages.
        std::exception_ptr refused;
        try {
            TextEncoding encoding = TextEncoding::Utf8;
            WriteMailingFile(
                Path(QStringLiteral("a.txt")),
                {Recipient{QStringLiteral("x;y@z.example"), QStringLiteral("X"), true}}, encoding);
        } catch (...) {
            refused = std::current_exception();
        }
        QVERIFY(refused);
        // Built directly, without touching a real file. Its message is rendered from the key and
        // argument list, not from the English sentence passed alongside.
        const std::exception_ptr settings = std::make_exception_ptr(EIniWriteError(
            QStringLiteral("/ro/rozsyl.ini"), QStringLiteral("Permission denied"),
            QStringLiteral("SettingsWriteError"), {QStringLiteral("Permission denied")}));

        // No Trans key is set yet, so the window starts with the built-in Czech texts, and
        // ErrorText renders both exceptions in Czech.
        auto window = MakeWindow();
        QCOMPARE(RozsylApplication::ErrorText(refused),
                 QStringLiteral("Adresu \"x;y@z.example\" nelze uložit do souboru adresáře: "
                                "obsahuje \";\", konec řádku nebo Ctrl+Z."));
        QCOMPARE(RozsylApplication::ErrorText(settings),
                 QStringLiteral("Soubor nastavení /ro/rozsyl.ini nelze zapsat: Permission denied"));
        // The first window goes before the setting is written. The next window reads Config/Trans
        // when it is built and so makes English the language in use.
        window.reset();

        TIniFile().WriteString(QStringLiteral("Config"), QStringLiteral("Trans"), english_);
        window = MakeWindow();
        // The same exception objects now read in English, which shows their text is built when
        // ErrorText is called, not when they were thrown.
        QCOMPARE(RozsylApplication::ErrorText(refused),
                 QStringLiteral("The address \"x;y@z.example\" cannot be stored in a mailing file: "
                                "it holds \";\", a line break or Ctrl+Z."));
        QCOMPARE(RozsylApplication::ErrorText(settings),
                 QStringLiteral("The settings file /ro/rozsyl.ini cannot be written: "
                                "Permission denied"));
    }

    // A broken language file: the caption is still built, the fault reaches
    // the error report once, and a box text that does not fit ends its
    // command with the error.
    void brokenLanguageFileIsReported() {
        // RecordsTitle gets three placeholders and LastUsedNotFound one. Both are texts whose
        // markers are not expected to fit the values the window passes.
        const QString broken = Write(QStringLiteral("broken.xml"),
                                     "<l app=\"Rozsyl\"><MainApp><RecordsTitle value=\"%d %s %s\"/>"
                                     "<LastUsedNotFound value=\"Missing %d\"/></MainApp></l>");
        // Must precede MakeWindow, since the window reads its language file while being built.
        TIniFile().WriteString(QStringLiteral("Config"), QStringLiteral("Trans"), broken);
        QStringList reports;
        // Every report is turned into its text at once, while the language in use is still the
        // broken file.
        RozsylApplication::SetErrorReport(
            [&reports](std::exception_ptr e) { reports << RozsylApplication::ErrorText(e); });
        auto window = MakeWindow();
        // The caption is still produced despite the bad title text, in the fixed form expected
        // here.
        QCOMPARE(window->windowTitle(), QStringLiteral("Rozsyl: 0 (NaF) "));
        // QTRY_COMPARE runs the event loop, since the report may arrive after construction
        // returns. Exactly one report is expected.
        QTRY_COMPARE(reports.size(), 1);
        QVERIFY2(reports.at(0).contains(QStringLiteral("%d %s %s")), qPrintable(reports.at(0)));
        // Building the caption again, and letting queued events run, must not report the same
        // fault a second time.
        window->RefreshCaption();
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 1);

        bool refused = false;
        try {
            // Loading a missing file needs the LastUsedNotFound box. Its text does not fit its
            // value, so the command is expected to end with EFormatError before any box is
            // recorded.
            window->Nacti(Path(QStringLiteral("chybi.txt")));
        } catch (const EFormatError&) {
            refused = true;
        }
        QVERIFY(refused);
        QVERIFY(ui_.boxes.isEmpty());
    }
};

}  // namespace rozsyl

QTEST_MAIN(rozsyl::TestLanguages)
#include "tst_languages.moc"
