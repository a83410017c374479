// The shipped English file applied to the program's real main window and
// settings dialog: every row of the translation tables finds its control, and
// the windows read English.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/ui/hlavni.h"
#include "config/ui/nastaveni.h"
#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "support/fakeui.h"

namespace rozsyl {

// Builds the real main window and settings dialog with a fake UI, each test in its own temporary
// folder.
class TestPrelozitWindows : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init can make a fresh folder for each test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> dir_;
    test::FakeUi ui_;
    // Path of the shipped English file, built from the ROZSYL_LANG_DIR macro.
    const QString english_ = QStringLiteral(ROZSYL_LANG_DIR "/en.xml");

    // The window gets the fake UI, so dialogs and message boxes go to ui_ instead of the screen.
    std::unique_ptr<TRozsylMainForm> MakeWindow() {
        TRozsylMainForm::Options o;
        o.fileVersion = QStringLiteral("1.0.0.0");
        o.ui = &ui_;
        return std::make_unique<TRozsylMainForm>(std::move(o));
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        // The ini file, data folder and config folder all point into the temporary folder, set
        // before any window is built.
        qputenv("ROZSYL_INI", dir_->filePath(QStringLiteral("rozsyl.ini")).toUtf8());
        qputenv("XDG_DATA_HOME", dir_->filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", dir_->filePath(QStringLiteral("config")).toUtf8());
        // A fresh FakeUi, so queued answers and recorded boxes never carry over from one test to
        // the next.
        ui_ = test::FakeUi();
    }
    void cleanup() { dir_.reset(); }

    void everyMainWindowRowHasItsControl() {
        auto window = MakeWindow();
        // A row whose objectName no child has fails, with the name as the message.
        for (const TranslationItem& row : MainWindowTranslations()) {
            QVERIFY2(window->findChild<QObject*>(row.objectName.toString()),
                     qPrintable(row.objectName.toString()));
        }
    }

    void everySettingsRowHasItsControl() {
        TPreklad engine;
        // The engine has no file here; only the names of the controls are checked.
        TNastavForm dialog(nullptr, &engine, ui_);
        for (const TranslationItem& row : SettingsTranslations()) {
            QVERIFY2(dialog.findChild<QObject*>(row.objectName.toString()),
                     qPrintable(row.objectName.toString()));
        }
    }

    void mainWindowReadsEnglish() {
        auto window = MakeWindow();
        TPreklad engine(english_);
        QVERIFY2(engine.LoadError().isEmpty(), qPrintable(engine.LoadError()));
        int captions = 0;
        // The caption callback must run exactly once for a successful translation.
        Preloz(engine, window.get(), [&] { ++captions; });
        QCOMPARE(captions, 1);
        QCOMPARE(window->SendButton()->text(), QStringLiteral("Send!"));
        QCOMPARE(window->BodyEdit()->toPlainText(), QStringLiteral("Message"));
        const QList<QMenu*> menus = window->TopMenus();
        // The four top menus in order: the first reads "File", the last "Help".
        QCOMPARE(menus.size(), 4);
        QCOMPARE(menus[0]->title(), QStringLiteral("File"));
        QCOMPARE(menus[3]->title(), QStringLiteral("Help"));
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("Peklad1"))->text(),
                 QStringLiteral("Translation..."));
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("Novverze1"))->text(),
                 QStringLiteral("New version?"));
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("Novverze2"))->text(),
                 QStringLiteral("New version?"));
    }

    void settingsDialogReadsEnglish() {
        TPreklad engine(english_);
        // No PrelozNastaveni call follows: the dialog must already read English once it is built
        // with this engine.
        TNastavForm dialog(nullptr, &engine, ui_);
        auto* tabs = dialog.findChild<QTabWidget*>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
        QCOMPARE(tabs->tabText(2), QStringLiteral("Mail program"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("StornoBtn"))->text(),
                 QStringLiteral("Cancel"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("SigFileLbl"))->text(),
                 QStringLiteral("Signature:"));
        // The %s in the shipped value becomes 14 spaces, as with the generated file.
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Open at most ") + QString(14, u' ') + QStringLiteral(" windows."));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("TlsLbl"))->text(),
                 QStringLiteral("SMTP security:"));
    }
};

}  // namespace rozsyl

QTEST_MAIN(rozsyl::TestPrelozitWindows)
#include "tst_prelozit_windows.moc"
