// Form translation on windows built with the objectNames of the main window
// and the settings dialog, and the "Překlad..." command answered by the fake
// UI.
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "i18n/preklad.h"
#include "i18n/ui/prelozit.h"
#include "support/fakeui.h"

namespace rozsyl {
namespace {

// The main window's controls and menus, named as in the program.
class MainWindowStandIn : public QMainWindow {
public:
    // Builds three named controls in a vertical layout, then four menus and one pop-up; the tests
    // look each table row's objectName up among these children, so every name here has to match a
    // row.
    MainWindowStandIn() {
        auto* central = new QWidget(this);
        setCentralWidget(central);
        auto* layout = new QVBoxLayout(central);
        subject = new QLineEdit(QStringLiteral("Předmět"), central);
        subject->setObjectName(QStringLiteral("Subject"));
        body = new QPlainTextEdit(QStringLiteral("Obsah"), central);
        body->setObjectName(QStringLiteral("Body"));
        sendBtn = new QPushButton(QStringLiteral("Odešli !"), central);
        sendBtn->setObjectName(QStringLiteral("SendBtn"));
        layout->addWidget(subject);
        layout->addWidget(body);
        layout->addWidget(sendBtn);
        // An empty item adds a separator with no objectName. "Novverze2" sits in the third menu
        // and "Novverze1" in the fourth, and everyMainWindowRowInOrder expects both actions to end
        // up with the same text.
        AddMenu("Soubor1", {"Nov1", "Nast1", "Uloit1", "Uloitjako1", "", "Konec1"});
        AddMenu("Adresy1", {"Pidat1", "Odebrat1", "Odebratvchny1", "Setdit1"});
        AddMenu("Monostu1", {"Nastaven1", "Novverze2", "Peklad1"});
        AddMenu("Npovda1", {"Obsah1", "Novverze1", "", "Oaplikaci1"});
        // The pop-up is parented to the window but never added to the menu bar;
        // everyMainWindowRowInOrder expects its action to keep "Přidat" after translation.
        auto* popup = new QMenu(this);
        popup->setObjectName(QStringLiteral("Adresy_Popup"));
        popup->addAction(QStringLiteral("Přidat"))->setObjectName(QStringLiteral("Pidatadresu1"));
    }

    // The text a row of the table puts on screen.
    QString Caption(const QString& objectName) const {
        // Menus are tried before actions because AddMenu gives a menu and its menuAction the same
        // objectName, so a menu's row reports its title.
        if (auto* menu = findChild<QMenu*>(objectName)) return menu->title();
        if (auto* action = findChild<QAction*>(objectName)) return action->text();
        if (objectName == u"Body") return body->toPlainText();
        if (objectName == u"Subject") return subject->text();
        // Any other name falls through to the send button, so an unknown objectName reports the
        // button's text instead of failing.
        return sendBtn->text();
    }

    // Owned through the central widget's parent chain; the tests read these directly.
    QLineEdit* subject;
    QPlainTextEdit* body;
    QPushButton* sendBtn;

private:
    // Uses one name as title, menu objectName and menuAction objectName, so a lookup by QMenu or
    // by QAction finds the same menu.
    void AddMenu(const char* name, std::initializer_list<const char*> items) {
        QMenu* menu = menuBar()->addMenu(QString::fromLatin1(name));
        menu->setObjectName(QString::fromLatin1(name));
        menu->menuAction()->setObjectName(QString::fromLatin1(name));
        for (const char* item : items) {
            // Tests the first character, so only an empty string counts as a separator.
            if (!*item) {
                menu->addSeparator();
                continue;
            }
            menu->addAction(QString::fromLatin1(item))->setObjectName(QString::fromLatin1(item));
        }
    }
};

// The settings dialog's controls, named as in the program.
class SettingsStandIn : public QDialog {
public:
    // Builds four tab pages named TabSheet1 to TabSheet4 with titles "page 1" to "page 4", and
    // spreads named buttons, labels, check boxes and radio buttons over them and over the dialog
    // itself.
    SettingsStandIn() {
        auto* layout = new QVBoxLayout(this);
        tabs = new QTabWidget(this);
        layout->addWidget(tabs);
        // The pages have no parent until addTab gives them one.
        QWidget* pages[4];
        for (int i = 0; i < 4; ++i) {
            pages[i] = new QWidget;
            pages[i]->setObjectName(QStringLiteral("TabSheet%1").arg(i + 1));
            // Each page gets a layout so that Add, which checks parent->layout(), also places the
            // widgets on it.
            new QVBoxLayout(pages[i]);
            tabs->addTab(pages[i], QStringLiteral("page %1").arg(i + 1));
        }
        // These buttons go into the dialog's own layout, made first in this constructor.
        Add<QPushButton>(this, "OKBtn");
        Add<QPushButton>(this, "StornoBtn");
        Add<QPushButton>(this, "HelpBtn");
        for (const char* name : {"PosledniChB", "identifikaceChB", "praveChB", "autoVerzeChB"})
            Add<QCheckBox>(pages[0], name);
        for (const char* name : {"mailtoRB", "mapiRB", "smtpRB"}) Add<QRadioButton>(pages[0], name);
        // The label is made the buddy of the file field; everySettingsRowInOrder checks that its
        // text changes while the field keeps its path.
        sigLabel = Add<QLabel>(pages[0], "Label2");
        sigFile = Add<QLineEdit>(pages[0], "SigFile");
        sigFile->setText(QStringLiteral("/home/u/podpis.txt"));
        sigLabel->setBuddy(sigFile);
        Add<QLabel>(pages[1], "adresatLbl");
        for (const char* name : {"skryta_mailtoRB", "komu_mailtoRB", "kopie_mailtoRB"})
            Add<QRadioButton>(pages[1], name);
        Add<QLabel>(pages[1], "Label1");
        for (const char* name : {"adresaChB", "otev_oknoChB", "prilohaChB"})
            Add<QCheckBox>(pages[1], name);
        Add<QLabel>(pages[2], "Label8");
        // Has its own objectName on the fourth page, yet everySettingsRowInOrder expects the same
        // text as "prilohaChB".
        Add<QCheckBox>(pages[3], "prilohaChB_smtp");
        for (const char* name :
             {"PortLbl", "SenderLbl", "ServerLbl", "LoginLbl", "HesloLbl", "Pop3Lbl"})
            Add<QLabel>(pages[3], name);
        Add<QCheckBox>(pages[3], "OvereniChB");
        Add<QRadioButton>(pages[3], "SMTP_POP_RB");
        Add<QRadioButton>(pages[3], "SMTP_Auth_RB");
    }

    // The text a row of the table puts on screen.
    QString Caption(const TranslationItem& row) const {
        // A row with labelOf set is read from the signature label, the only buddy label built
        // here.
        const QString name = row.objectName.toString();
        if (row.labelOf) return sigLabel->text();
        // A tab page shows no text of its own, so its caption is the tab title at the page's
        // index.
        if (name.startsWith(u"TabSheet"))
            return tabs->tabText(tabs->indexOf(findChild<QWidget*>(name)));
        if (auto* button = findChild<QAbstractButton*>(name)) return button->text();
        // Anything that is neither a tab page nor a button must be a label.
        return findChild<QLabel*>(name)->text();
    }

    QTabWidget* tabs;
    QLabel* sigLabel;
    QLineEdit* sigFile;

private:
    // Creates a widget under parent and names it. Only buttons and labels get the initial caption
    // "cz <name>", so Add<QPushButton>(this, "OKBtn") shows "cz OKBtn", which
    // withoutLanguageFileNothingChanges expects to survive; other types, such as QLineEdit, stay
    // blank.
    template <typename W>
    W* Add(QWidget* parent, const char* name) {
        auto* w = new W(parent);
        w->setObjectName(QString::fromLatin1(name));
        if constexpr (std::is_base_of_v<QAbstractButton, W> || std::is_same_v<W, QLabel>)
            w->setText(QStringLiteral("cz ") + QString::fromLatin1(name));
        // A parent without a layout still owns the widget; it is just not placed in a layout.
        if (parent->layout()) parent->layout()->addWidget(w);
        return w;
    }
};

// The fake UI, also keeping the folder the open dialog starts in.
class Ui : public test::FakeUi {
public:
    // Records the starting folder, then answers as FakeUi would; loadFromMenuTranslatesAndGreets
    // compares it to LanguageFolder().
    QString OpenFileName(const QString& filter, const QString& suffix,
                         const QString& folder) override {
        lastFolder = folder;
        return FakeUi::OpenFileName(filter, suffix, folder);
    }
    QString lastFolder;
};

// Every key of both tables with the value "<key>!".
QByteArray CompleteFile() {
    // The root carries app="Rozsyl"; unusableFileKeepsTheLanguageInUse shows a file naming another
    // app is refused. Each MainApp row becomes an element named by its key with value "<key>!", so
    // key "NewVer" gives <NewVer value="NewVer!"/>, the text expected on both new-version actions.
    QByteArray xml = "<lang app=\"Rozsyl\" text=\"Hello there\"><MainApp>";
    for (const TranslationItem& row : MainWindowTranslations())
        xml +=
            "<" + row.key.toString().toUtf8() + " value=\"" + row.key.toString().toUtf8() + "!\"/>";
    // InfoTitle and ErrorTitle are added beside the table rows; the error test expects "Rozsyl:
    // Error!" once this file is in use.
    xml += "<InfoTitle value=\"Info!\"/><ErrorTitle value=\"Error!\"/></MainApp><Setup>";
    for (const TranslationItem& row : SettingsTranslations()) {
        const QByteArray key = row.key.toString().toUtf8();
        // OpenMaxWindow alone gets a %s format, which windowsCountLeavesRoomForTheField expects to
        // become 14 spaces; that is also why everySettingsRowInOrder skips it.
        const QByteArray value = key == "OpenMaxWindow" ? "Open at most %s windows." : key + "!";
        xml += "<" + key + " value=\"" + value + "\"/>";
    }
    return xml + "</Setup></lang>";
}

}  // namespace

// Each test builds its own window, dialog and engine; only the temporary folder and the file
// counter live for the whole run.
class TestPrelozit : public QObject {
    Q_OBJECT

private:
    // Numbers files lang1.xml, lang2.xml and so on from a counter that is never reset, so no call
    // overwrites an earlier file. A failed open ends the whole run through qFatal.
    QString Write(const QByteArray& bytes) {
        const QString path = dir_.filePath(QStringLiteral("lang%1.xml").arg(++files_));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
        file.write(bytes);
        return path;
    }

    // Deleted with its contents when the test object is destroyed.
    QTemporaryDir dir_;
    int files_ = 0;

private slots:
    // The second row shows that a missing ErrorTitle leaves LangString empty, so the caption is
    // just "Rozsyl: ".
    void loadFromMenuTranslatesAndGreets_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("errorCaption");
        QTest::newRow("file-with-error-title")
            << QByteArray("<ErrorTitle value=\"Oops\"/>") << QStringLiteral("Rozsyl: Oops");
        QTest::newRow("file-without-error-title") << QByteArray() << QStringLiteral("Rozsyl: ");
    }
    void loadFromMenuTranslatesAndGreets() {
        QFETCH(QByteArray, extra);
        QFETCH(QString, errorCaption);
        MainWindowStandIn window;
        TPreklad engine;
        Ui ui;
        // The file holds only SendBtn, InfoTitle and the row's extra element under MainApp.
        const QString path = Write(
            "<lang app=\"Rozsyl\" text=\"Hello, world!\"><MainApp>"
            "<SendBtn value=\"Send\"/><InfoTitle value=\"Note\"/>" +
            extra + "</MainApp></lang>");
        // The fake open dialog answers its next request with this path.
        ui.openNames.enqueue(path);
        int captions = 0;
        // On success the caption callback runs once and one information box greets with the root's
        // text attribute.
        QVERIFY(LoadLanguageFile(engine, ui, &window, [&] { ++captions; }));
        QCOMPARE(ui.lastFilter, QStringLiteral("XML (*.xml)|*.xml"));
        QCOMPARE(ui.lastFolder, LanguageFolder());
        QCOMPARE(engine.FileName(), path);
        QCOMPARE(window.sendBtn->text(), QStringLiteral("Send"));
        QCOMPARE(captions, 1);
        QCOMPARE(ui.boxes.size(), 1);
        QCOMPARE(ui.boxes[0].icon, BoxIcon::Information);
        // The caption is "Rozsyl: " plus the file's InfoTitle value.
        QCOMPARE(ui.boxes[0].caption, QStringLiteral("Rozsyl: Note"));
        QCOMPARE(ui.boxes[0].text, QStringLiteral("Hello, world!"));
        QCOMPARE(QStringLiteral("Rozsyl: ") +
                     engine.LangString(QStringLiteral("ErrorTitle"), QStringLiteral("MainApp")),
                 errorCaption);
    }

    // Body, Subject and the menu keys are missing from the file; the controls are expected to be
    // emptied, not left as they were.
    void fileWithoutBodyEmptiesTheMessage() {
        MainWindowStandIn window;
        TPreklad engine;
        Ui ui;
        ui.openNames.enqueue(
            Write("<lang app=\"Rozsyl\" text=\"Hi\"><MainApp>"
                  "<SendBtn value=\"Send\"/></MainApp></lang>"));
        QVERIFY(LoadLanguageFile(engine, ui, &window));
        QVERIFY(window.body->toPlainText().isEmpty());
        QVERIFY(window.subject->text().isEmpty());
        QCOMPARE(window.findChild<QMenu*>(QStringLiteral("Soubor1"))->title(), QString());
    }

    void everyMainWindowRowInOrder() {
        MainWindowStandIn window;
        // The constructor taking a path loads at once; an empty LoadError means the load worked.
        TPreklad engine(Write(CompleteFile()));
        QVERIFY2(engine.LoadError().isEmpty(), qPrintable(engine.LoadError()));
        Preloz(engine, &window);
        for (const TranslationItem& row : MainWindowTranslations()) {
            // Every row's control must show its key followed by "!".
            QCOMPARE(window.Caption(row.objectName.toString()), row.key.toString() + u'!');
        }
        // Both commands of a new version, and a menu's action with its title.
        QCOMPARE(window.findChild<QAction*>(QStringLiteral("Novverze1"))->text(),
                 QStringLiteral("NewVer!"));
        QCOMPARE(window.findChild<QAction*>(QStringLiteral("Novverze2"))->text(),
                 QStringLiteral("NewVer!"));
        QCOMPARE(window.findChild<QMenu*>(QStringLiteral("Npovda1"))->menuAction()->text(),
                 QStringLiteral("HelpMenu!"));
        // The list's pop-up menu is not translated.
        QCOMPARE(window.findChild<QAction*>(QStringLiteral("Pidatadresu1"))->text(),
                 QStringLiteral("Přidat"));
    }

    // Element and attribute names match in any letter case: LANG, APP, mainapp, sendbtn and Value
    // all count.
    void namesOfAnyLetterCase() {
        MainWindowStandIn window;
        TPreklad engine(
            Write("<LANG APP=\"Rozsyl\"><mainapp><sendbtn value=\"Send\"/>"
                  "<BODY Value=\"Text\"/></mainapp></LANG>"));
        Preloz(engine, &window);
        QCOMPARE(window.sendBtn->text(), QStringLiteral("Send"));
        QCOMPARE(window.body->toPlainText(), QStringLiteral("Text"));
    }

    // The entity &amp; reaches the memo as one "&".
    void ampersandShowsAsOne() {
        MainWindowStandIn window;
        TPreklad engine(
            Write("<l app=\"Rozsyl\"><MainApp><Body value=\"A &amp; B\"/>"
                  "<SendBtn value=\"Save &amp; send\"/><NewFile value=\"New &amp; clean\"/>"
                  "</MainApp></l>"));
        Preloz(engine, &window);
        QCOMPARE(window.body->toPlainText(), QStringLiteral("A & B"));
        // Doubled, so that the ampersand is shown, not taken as a shortcut mark.
        QCOMPARE(window.sendBtn->text(), QStringLiteral("Save && send"));
        QAction* newFile = window.findChild<QAction*>(QStringLiteral("Nov1"));
        // The action's text doubles the ampersand while its iconText keeps a single one.
        QCOMPARE(newFile->text(), QStringLiteral("New && clean"));
        QCOMPARE(newFile->iconText(), QStringLiteral("New & clean"));
    }

    // The file holds two CR LF pairs; the memo is expected to show one line feed between the two
    // lines.
    void lineBreakInValueReachesTheMemo() {
        MainWindowStandIn window;
        TPreklad engine(
            Write("<l app=\"Rozsyl\"><MainApp><Body value=\"Dear all,\r\n\r\n"
                  "regards\"/></MainApp></l>"));
        Preloz(engine, &window);
        QCOMPARE(window.body->toPlainText(), QStringLiteral("Dear all,\nregards"));
    }

    // An empty name from the fake dialog counts as cancelling: the load returns false, shows no
    // box, keeps the engine without a file and never calls the callback.
    void cancelledDialogChangesNothing() {
        MainWindowStandIn window;
        TPreklad engine;
        Ui ui;
        int captions = 0;
        ui.openNames.enqueue(QString());  // cancelled
        QVERIFY(!LoadLanguageFile(engine, ui, &window, [&] { ++captions; }));
        QCOMPARE(ui.openDialogs, 1);
        QVERIFY(ui.boxes.isEmpty());
        QVERIFY(engine.FileName().isEmpty());
        QCOMPARE(window.sendBtn->text(), QStringLiteral("Odešli !"));
        QCOMPARE(captions, 0);
    }

    // Covers bytes that are not XML and a file for another app. The error caption depends on the
    // language in use: "Chyba" while none is loaded, the loaded file's ErrorTitle "Error!"
    // otherwise.
    void unusableFileKeepsTheLanguageInUse_data() {
        QTest::addColumn<bool>("englishFirst");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("caption");
        const QByteArray notXml = "This is not XML";
        const QByteArray otherApp =
            "<l app=\"Other\" text=\"x\"><MainApp><SendBtn value=\"X\"/></MainApp></l>";
        QTest::newRow("not-xml-while-czech") << false << notXml << QStringLiteral("Rozsyl: Chyba");
        QTest::newRow("other-program-while-czech")
            << false << otherApp << QStringLiteral("Rozsyl: Chyba");
        QTest::newRow("not-xml-while-english")
            << true << notXml << QStringLiteral("Rozsyl: Error!");
    }
    void unusableFileKeepsTheLanguageInUse() {
        QFETCH(bool, englishFirst);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, caption);
        MainWindowStandIn window;
        TPreklad engine;
        Ui ui;
        // Loads the complete file first so its ErrorTitle is in use; clearing the boxes drops the
        // greeting so only the failure's box is counted.
        if (englishFirst) {
            ui.openNames.enqueue(Write(CompleteFile()));
            QVERIFY(LoadLanguageFile(engine, ui, &window));
            ui.boxes.clear();
        }
        const QString before = engine.FileName();
        const QString sendBefore = window.sendBtn->text();
        const QString bad = Write(bytes);
        ui.openNames.enqueue(bad);
        // A refused file leaves the previous file name and every control text, and raises one
        // error box whose text includes the refused path.
        QVERIFY(!LoadLanguageFile(engine, ui, &window));
        QCOMPARE(engine.FileName(), before);
        QCOMPARE(window.sendBtn->text(), sendBefore);
        QCOMPARE(ui.boxes.size(), 1);
        QCOMPARE(ui.boxes[0].icon, BoxIcon::Error);
        QCOMPARE(ui.boxes[0].caption, caption);
        QVERIFY2(ui.boxes[0].text.contains(bad), qPrintable(ui.boxes[0].text));
    }

    void everySettingsRowInOrder() {
        SettingsStandIn dialog;
        TPreklad engine(Write(CompleteFile()));
        PrelozNastaveni(engine, &dialog);
        for (const TranslationItem& row : SettingsTranslations()) {
            // Its value is a format, checked by windowsCountLeavesRoomForTheField.
            if (row.key == u"OpenMaxWindow") continue;
            QCOMPARE(dialog.Caption(row), row.key.toString() + u'!');
        }
        QCOMPARE(dialog.findChild<QCheckBox*>(QStringLiteral("prilohaChB"))->text(),
                 QStringLiteral("EnableAttachment!"));
        QCOMPARE(dialog.findChild<QCheckBox*>(QStringLiteral("prilohaChB_smtp"))->text(),
                 QStringLiteral("EnableAttachment!"));
        // The first and fourth tabs take their titles from their TabSheet rows.
        QCOMPARE(dialog.tabs->tabText(0), QStringLiteral("Common!"));
        QCOMPARE(dialog.tabs->tabText(3), QStringLiteral("SMTPSend!"));
        // The signature's label changes, the file name in its field does not.
        QCOMPARE(dialog.sigLabel->text(), QStringLiteral("Signature!"));
        QCOMPARE(dialog.sigFile->text(), QStringLiteral("/home/u/podpis.txt"));
    }

    // The %s in "Open at most %s windows." becomes 14 spaces.
    void windowsCountLeavesRoomForTheField() {
        SettingsStandIn dialog;
        TPreklad engine(Write(CompleteFile()));
        PrelozNastaveni(engine, &dialog);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Open at most ") + QString(14, u' ') + QStringLiteral(" windows."));
    }

    // The Setup section holds only OKBtn; every other settings caption is expected to be emptied.
    void missingSetupKeyEmptiesItsCaption() {
        SettingsStandIn dialog;
        TPreklad engine(Write("<l app=\"Rozsyl\"><Setup><OKBtn value=\"Fine\"/></Setup></l>"));
        PrelozNastaveni(engine, &dialog);
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->text(),
                 QStringLiteral("Fine"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("StornoBtn"))->text(), QString());
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("Label1"))->text(), QString());
    }

    // The file is never written, so the engine has no language: neither call changes a control or
    // runs the callback, and a null dialog is accepted.
    void withoutLanguageFileNothingChanges() {
        MainWindowStandIn window;
        SettingsStandIn dialog;
        TPreklad engine(dir_.filePath(QStringLiteral("deleted.xml")));
        int captions = 0;
        Preloz(engine, &window, [&] { ++captions; });
        PrelozNastaveni(engine, &dialog);
        PrelozNastaveni(engine, nullptr);
        QCOMPARE(captions, 0);
        QCOMPARE(window.sendBtn->text(), QStringLiteral("Odešli !"));
        QCOMPARE(window.body->toPlainText(), QStringLiteral("Obsah"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("OKBtn"))->text(),
                 QStringLiteral("cz OKBtn"));
        QCOMPARE(dialog.tabs->tabText(0), QStringLiteral("page 1"));
    }

    void languageFolderFromTheDataFolders() {
        // Neither "lang" beside this test nor share/rozsyl/lang above it exists.
        const QString data = dir_.filePath(QStringLiteral("share"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/rozsyl/lang")));
        // Both variables are saved, and restored before QCOMPARE, which returns on failure and
        // would otherwise leave them changed for later tests. A null value means the variable was
        // unset and is removed again rather than set empty.
        const QByteArray home = qgetenv("XDG_DATA_HOME");
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("nothing")).toUtf8());
        qputenv("XDG_DATA_DIRS", data.toUtf8());
        const QString folder = LanguageFolder();
        for (const auto& [name, value] :
             {std::pair{"XDG_DATA_HOME", home}, {"XDG_DATA_DIRS", dirs}}) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
        // With XDG_DATA_HOME pointing at a folder that does not exist, the folder is expected to
        // come from XDG_DATA_DIRS.
        QCOMPARE(folder, QDir(data + QStringLiteral("/rozsyl/lang")).absolutePath());
    }

    // Passes as long as both calls return with a null target while a language file is loaded.
    void noDialogIsNoHarm() {
        TPreklad engine(Write(CompleteFile()));
        PrelozNastaveni(engine, nullptr);
        Preloz(engine, nullptr);
    }
};

}  // namespace rozsyl

// QTEST_MAIN supplies main and the application object the widgets need.
QTEST_MAIN(rozsyl::TestPrelozit)
#include "tst_prelozit.moc"
