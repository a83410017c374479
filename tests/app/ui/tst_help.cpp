// The help system: the viewer selector, the Help menu's "Obsah", F1 in the
// main window and the dialogs, the help buttons, and the real help window on
// the compiled help file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngineCore>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QTextBrowser>
#include <QTimer>
#include <functional>
#include <memory>
#include "support/whenshown.h"

#include "app/ui/about.h"
#include "app/ui/browserhelpviewer.h"
#include "app/ui/helpcollection.h"
#include "app/ui/helpsystem.h"
#include "app/ui/helpwindow.h"
#include "app/ui/hlavni.h"
#include "app/ui/htmlhelpselector.h"
#include "app/ui/pridani.h"
#include "config/ui/nastaveni.h"
#include "support/fakeui.h"

using namespace rozsyl;
using rozsyl::test::WhenShown;

namespace {

// A viewer that records what it is asked to show.
class FakeViewer : public IHelpViewer {
public:
    // The name decides which viewer the selector picks, so tests give one viewer the HTML help
    // name and the other a different one.
    explicit FakeViewer(QString name) : name_(std::move(name)) {}
    QString GetViewerName() const override { return name_; }
    // Each offer has the form "name: topic", the text that THTMLHelpSelector::SelectKeyword
    // compares.
    QStringList GetHelpStrings(const QString& topic, const QString&) override {
        return {name_ + QStringLiteral(": ") + topic};
    }
    // Records both the offer and the file, so tests can check what was asked for and from which
    // help file.
    void ShowHelp(const QString& offer, const QString& helpFile) override {
        shown << offer;
        files << helpFile;
    }
    bool CanShowTableOfContents() const override { return true; }
    // Counts the contents requests and records the file, the same way ShowHelp does.
    void ShowTableOfContents(const QString& helpFile) override {
        ++contents;
        files << helpFile;
    }
    void ShutDown() override {}

    QStringList shown;
    QStringList files;
    int contents = 0;

private:
    QString name_;
};

// Creates any missing parent folders first, then writes a one-byte file, so the file exists at the
// path that help file resolution checks.
void Touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The pages the contents list leads to, by file name, without anchors.
QSet<QString> ContentsPages(const QHelpContentModel* model, const QModelIndex& parent = {}) {
    // Walks the tree depth first and also descends into rows that have no content item; because
    // the result is a set, pages that several entries lead to are counted once.
    QSet<QString> pages;
    for (int i = 0; i < model->rowCount(parent); ++i) {
        const QModelIndex index = model->index(i, 0, parent);
        if (const QHelpContentItem* item = model->contentItemAt(index))
            pages << item->url().adjusted(QUrl::RemoveFragment).fileName();
        pages += ContentsPages(model, index);
    }
    return pages;
}

// Turns UTF-8 literals into a QStringList for the data rows.
QStringList Names(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* name : names) list << QString::fromUtf8(name);
    return list;
}

QString CompiledHelpFile() {
    // The folder comes from the ROZSYL_BIN_DIR environment variable; if it is unset, the path
    // becomes "/rozsyl.chm", and the tests that use it skip when no file is there.
    return QString::fromUtf8(qgetenv("ROZSYL_BIN_DIR")) + QStringLiteral("/rozsyl.chm");
}

}  // namespace

class TestHelp : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    test::FakeUi ui_;
    // The viewers that were registered before any test; init takes them out and cleanup puts them
    // back.
    std::vector<std::shared_ptr<IHelpViewer>> saved_;
    std::shared_ptr<FakeViewer> html_;
    std::shared_ptr<FakeViewer> other_;

    QString Path(const QString& name) const { return dir_->filePath(name); }

    std::unique_ptr<TRozsylMainForm> MakeWindow() {
        TRozsylMainForm::Options o;
        o.fileVersion = QStringLiteral("1.14.6.0");
        o.ui = &ui_;
        auto w = std::make_unique<TRozsylMainForm>(std::move(o));
        w->show();
        w->activateWindow();
        return w;
    }

private slots:
    void initTestCase() {
        // The selector is assigned once, before the registered viewers are saved, so saved_ holds
        // the viewers the program itself uses.
        AssignHelpSelector();
        saved_ = THelpSystem::Instance().Viewers();
    }

    // Every test but the real window's sees two recording viewers, the HTML
    // one registered second.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        qputenv("ROZSYL_INI", Path(QStringLiteral("rozsyl.ini")).toUtf8());
        // Both XDG folders point into the temporary folder, so help data written to the cache or
        // data location goes there and is deleted with it.
        qputenv("XDG_CACHE_HOME", Path(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", Path(QStringLiteral("data")).toUtf8());
        ui_ = test::FakeUi();
        THelpSystem& help = THelpSystem::Instance();
        // The real viewers are removed, so only the two recording viewers can receive requests.
        for (const auto& viewer : saved_) help.UnregisterViewer(viewer);
        other_ = std::make_shared<FakeViewer>(QStringLiteral("Web Browser"));
        html_ = std::make_shared<FakeViewer>(kHtmlHelpViewerName);
        help.RegisterViewer(other_);
        // The HTML viewer is registered last, so any test that finds it chosen shows that the
        // choice goes by name, not by registration order.
        help.RegisterViewer(html_);
        // With the executable in temp/bin, help file resolution looks in temp/bin and then in
        // temp/share/rozsyl.
        help.SetExecutablePath(Path(QStringLiteral("bin/rozsyl")));
    }

    void cleanup() {
        THelpSystem& help = THelpSystem::Instance();
        // Reverses init: the recording viewers go, the saved ones come back, the executable path
        // is cleared, and the temporary folder is deleted.
        help.UnregisterViewer(other_);
        help.UnregisterViewer(html_);
        for (const auto& viewer : saved_) help.RegisterViewer(viewer);
        help.SetExecutablePath({});
        dir_.reset();
    }

    void selectKeyword_data() {
        QTest::addColumn<QStringList>("offers");
        QTest::addColumn<int>("index");
        // SelectKeyword gives the index of the first offer whose viewer name is "HTML Help";
        // unlike TableOfContents it gives 0, not -1, when there is no match or no offer at all.
        QTest::newRow("html-offer-second-gives-1")
            << Names({"Web Browser: menu.htm", "HTML Help: menu.htm"}) << 1;
        QTest::newRow("html-offer-first-gives-0")
            << Names({"HTML Help: menu.htm", "Web Browser: menu.htm"}) << 0;
        QTest::newRow("no-html-offer-gives-0")
            << Names({"Web Browser: menu.htm", "Jiny: menu.htm"}) << 0;
        QTest::newRow("no-offers-give-0") << QStringList() << 0;
        QTest::newRow("first-of-two-html-offers-wins")
            << Names({"Jiny: a", "HTML Help: a", "HTML Help: b"}) << 1;
        // "HTML Help" after the colon is part of the topic, not the viewer name, so it does not
        // count.
        QTest::newRow("name-later-in-the-text-does-not-count")
            << Names({"Web Browser: HTML Help", "Jiny: x"}) << 0;
    }
    void selectKeyword() {
        QFETCH(QStringList, offers);
        QFETCH(int, index);
        THTMLHelpSelector selector;
        QCOMPARE(selector.SelectKeyword(offers), index);
    }

    void tableOfContents_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("index");
        // TableOfContents matches the whole viewer name, ignoring letter case, and gives -1 when
        // there is none.
        QTest::newRow("html-viewer-second-gives-1") << Names({"Web Browser", "HTML Help"}) << 1;
        QTest::newRow("letter-case-is-ignored") << Names({"Web Browser", "html HELP"}) << 1;
        QTest::newRow("absent-gives-minus-1") << Names({"Web Browser", "Jiny"}) << -1;
        QTest::newRow("empty-list-gives-minus-1") << QStringList() << -1;
        // "HTML Help 2" is not the same whole name, so it gives -1.
        QTest::newRow("a-longer-name-is-not-it") << Names({"HTML Help 2"}) << -1;
    }
    void tableOfContents() {
        QFETCH(QStringList, names);
        QFETCH(int, index);
        THTMLHelpSelector selector;
        QCOMPARE(selector.TableOfContents(names), index);
    }

    // Through the help system: the selector sends both kinds of request to the
    // HTML viewer although it registered second; the other viewer's name in
    // the topic changes nothing.
    void helpSystemAsksTheSelector() {
        THelpSystem& help = THelpSystem::Instance();
        // The topic is passed without a viewer name; the HTML viewer receives its own offer text,
        // "HTML Help: smtp.htm".
        QVERIFY(help.ShowHelp(QStringLiteral("smtp.htm")));
        QVERIFY(help.ShowTableOfContents());
        QCOMPARE(html_->shown, QStringList{QStringLiteral("HTML Help: smtp.htm")});
        QCOMPARE(html_->contents, 1);
        QVERIFY(other_->shown.isEmpty());
        QCOMPARE(other_->contents, 0);
        // Without the HTML viewer the other one still serves the contents.
        help.UnregisterViewer(html_);
        QVERIFY(help.ShowTableOfContents());
        QCOMPARE(other_->contents, 1);
    }

    void obsahFollowsTheFileAtTheExecutablePath_data() {
        QTest::addColumn<QString>("helpFile");  // created below the test folder
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("resolved");  // the help file the window uses
        // With no file created, Obsah is disabled, yet the resolved path still names the missing
        // file beside the executable.
        QTest::newRow("no-help-file-f1-does-nothing") << "" << false << "bin/rozsyl.chm";
        QTest::newRow("help-file-beside-executable-f1-opens-contents")
            << "bin/rozsyl.chm" << true << "bin/rozsyl.chm";
        QTest::newRow("installed-help-file-in-share-rozsyl")
            << "share/rozsyl/rozsyl.chm" << true << "share/rozsyl/rozsyl.chm";
        // Only a file named rozsyl.chm counts; a different .chm beside the executable leaves Obsah
        // disabled.
        QTest::newRow("another-name-does-not-count") << "bin/jiny.chm" << false << "bin/rozsyl.chm";
    }
    void obsahFollowsTheFileAtTheExecutablePath() {
        QFETCH(QString, helpFile);
        QFETCH(bool, enabled);
        QFETCH(QString, resolved);
        // bin is always created, so that folder exists even in the row without a help file.
        QDir().mkpath(Path(QStringLiteral("bin")));
        if (!helpFile.isEmpty()) Touch(Path(helpFile));
        auto w = MakeWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The window points the help system at the resolved file; cleanPath makes the comparison
        // independent of separators and "..".
        QCOMPARE(THelpSystem::Instance().HelpFile(), QDir::cleanPath(Path(resolved)));
        // The window's own topic is mainpage.htm, yet F1 in it asks for the contents, as the
        // assertions below show.
        QCOMPARE(w->property("helpKeyword").toString(), QStringLiteral("mainpage.htm"));

        QTest::keyClick(w->BodyEdit(), Qt::Key_F1);
        auto* obsah = w->findChild<QAction*>(QStringLiteral("Obsah1"));
        QCOMPARE(obsah->isEnabled(), enabled);
        // F1 asks for the contents only when a help file exists, once per key press.
        QCOMPARE(html_->contents, enabled ? 1 : 0);
        // F1 is the contents command here, never the window's own page.
        QVERIFY(html_->shown.isEmpty());
        QVERIFY(other_->shown.isEmpty());

        // Opening the menu brings the item up to date the same way.
        obsah->setEnabled(!enabled);
        // aboutToShow is emitted directly on the fourth top-level menu, without opening it.
        w->TopMenus().at(3)->aboutToShow();
        QCOMPARE(obsah->isEnabled(), enabled);
    }

    void f1InDialogsShowsTheirTopic_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("add-address-dialog-asks-menu") << "add";
        QTest::newRow("about-dialog-asks-menu") << "about";
    }
    void f1InDialogsShowsTheirTopic() {
        QFETCH(QString, dialog);
        auto w = MakeWindow();
        // u"add" is a char16_t literal, so the comparison needs no conversion to QString.
        if (dialog == u"add") {
            WhenShown<TInputForm>([](TInputForm* d) {
                // F1 in a child widget of the dialog still reaches the dialog's topic, menu.htm.
                QTest::keyClick(d->adresaE, Qt::Key_F1);
                // Rejecting closes the modal dialog, so the call that opened it returns.
                d->reject();
            });
            w->Pidatadresu1Click();
        } else {
            WhenShown<TAboutForm>([](TAboutForm* d) {
                QTest::keyClick(d->Button1, Qt::Key_F1);
                d->reject();
            });
            w->Oaplikaci1Click();
        }
        QCOMPARE(html_->shown, QStringList{QStringLiteral("HTML Help: menu.htm")});
        // F1 in a dialog asks for a topic and never for the contents.
        QCOMPARE(html_->contents, 0);
    }

    // The About dialog's help button asks for the contents whatever the file.
    void aboutHelpButtonAsksForContents() {
        auto w = MakeWindow();
        WhenShown<TAboutForm>([](TAboutForm* d) {
            d->Button2->click();
            d->reject();
        });
        w->Oaplikaci1Click();
        // The About dialog's help button asks for the contents exactly once.
        QCOMPARE(html_->contents, 1);
    }

    void settingsHelpButtonShowsItsTopic() {
        auto w = MakeWindow();
        WhenShown<TNastavForm>([](TNastavForm* d) {
            // The SMTP page is current, yet the help button shows the general settings topic,
            // unlike F1 on that page (row smtp-page).
            d->PageControl1->setCurrentIndex(3);
            d->HelpBtn->click();
            d->reject();
        });
        w->Nastaven1Click();
        QCOMPARE(html_->shown, QStringList{QStringLiteral("HTML Help: nastaveni.htm")});
    }

    void f1OnSettingsPageShowsThePageTopic_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("topic");
        QTest::newRow("general-page") << 0 << "PosledniChB"
                                      << "nastaveni.htm";
        QTest::newRow("window-page") << 1 << "komu_mailtoRB"
                                     << "oknem.htm";
        QTest::newRow("mail-program-page") << 2 << "otev_oknoChB"
                                           << "mapi.htm";
        // The page numbers follow the order of PageControl1's tabs: 0 general, 1 window, 2 mail
        // program, 3 SMTP.
        QTest::newRow("smtp-page") << 3 << "smtpE"
                                   << "smtp.htm";
        // OKBtn lies outside the pages, so it gets the general topic even though page 3 is
        // current.
        QTest::newRow("dialog-button-outside-pages") << 3 << "OKBtn"
                                                     << "nastaveni.htm";
    }
    void f1OnSettingsPageShowsThePageTopic() {
        QFETCH(int, page);
        QFETCH(QString, widget);
        QFETCH(QString, topic);
        // Built without a main window; the two null arguments and ui_ are all the constructor
        // gets.
        TNastavForm form(nullptr, nullptr, ui_);
        form.show();
        form.PageControl1->setCurrentIndex(page);
        auto* target = form.findChild<QWidget*>(widget);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(html_->shown, QStringList{QStringLiteral("HTML Help: ") + topic});
    }

    // A window of its own without a topic: F1 asks for nothing.
    void f1WithoutTopicShowsNothing() {
        // A bare QWidget has no helpKeyword property, so F1 in it finds no topic.
        QWidget window;
        auto* edit = new QLineEdit(&window);
        window.show();
        QTest::keyClick(edit, Qt::Key_F1);
        QVERIFY(html_->shown.isEmpty());
        QVERIFY(other_->shown.isEmpty());
    }

    void helpFileIsResolved_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("existing");  // below the test folder
        QTest::addColumn<QString>("resolved");  // below the test folder, or as it stands
        // Rows: a file name and an existing file below the test folder. A file beside the
        // executable is found before one in share/rozsyl, and an absolute name comes back
        // unchanged even though a file of that name exists in bin.
        QTest::newRow("absolute-name-as-it-stands") << "/opt/jinde/napoveda.chm"
                                                    << "bin/napoveda.chm"
                                                    << "/opt/jinde/napoveda.chm";
        QTest::newRow("beside-the-executable-first") << "napoveda.chm"
                                                     << "bin/napoveda.chm"
                                                     << "bin/napoveda.chm";
        QTest::newRow("then-share-rozsyl-under-the-prefix") << "napoveda.chm"
                                                            << "share/rozsyl/napoveda.chm"
                                                            << "share/rozsyl/napoveda.chm";
        // When the file exists nowhere, the name beside the executable is returned.
        QTest::newRow("missing-file-named-beside-the-executable") << "napoveda.chm"
                                                                  << ""
                                                                  << "bin/napoveda.chm";
    }
    void helpFileIsResolved() {
        QFETCH(QString, name);
        QFETCH(QString, existing);
        QFETCH(QString, resolved);
        if (!existing.isEmpty()) Touch(Path(existing));
        // Absolute expectations stay as they are; all others are placed below the test folder.
        const QString expected = resolved.startsWith(u'/') ? resolved : Path(resolved);
        // The executable is temp/bin/rozsyl, so share/rozsyl is looked for under temp.
        QCOMPARE(ResolveHelpFile(Path(QStringLiteral("bin/rozsyl")), name), expected);
    }

    // The real window on the compiled help file.
    void helpWindowShowsPagesAndContents() {
        const QString file = CompiledHelpFile();
        // The test skips when the compiled help file has not been built into ROZSYL_BIN_DIR.
        if (!QFile::exists(file)) QSKIP("the help file has not been built");
        THTMLHelpViewer viewer;
        // The viewer is given the full offer text, with its own name in front of the topic.
        viewer.ShowHelp(QStringLiteral("HTML Help: mainpage.htm"), file);
        THelpWindow* window = viewer.Window();
        QVERIFY(window && window->isVisible());
        QVERIFY(window->Browser()->source().toString().endsWith(QStringLiteral("/mainpage.htm")));

        // The expected title is read from the help page's source, which lies two folders above the
        // test data folder.
        QFile page(QString::fromUtf8(qgetenv("ROZSYL_TEST_DATA")) +
                   QStringLiteral("/../../help/mainpage.htm"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        // The non-greedy capture between \s* leaves out the surrounding whitespace;
        // DotMatchesEverythingOption allows a title that spans lines.
        const auto match = QRegularExpression(QStringLiteral("<title>\\s*(.*?)\\s*</title>"),
                                              QRegularExpression::DotMatchesEverythingOption)
                               .match(QString::fromUtf8(page.readAll()));
        QVERIFY(match.hasMatch());
        QCOMPARE(window->Browser()->documentTitle(), match.captured(1));
        // The window title ends with the page title, so any prefix before it is allowed.
        QVERIFY(window->windowTitle().endsWith(match.captured(1)));

        // The contents list becomes ready later than the page itself, so the test polls for up to
        // 60 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(window->ContentsReady(), 60000);
        // The contents lead to the six pages of the program's windows and
        // the pages on importing and exporting addresses and on the preview.
        const auto* model = qobject_cast<const QHelpContentModel*>(window->Contents()->model());
        QVERIFY(model);
        QCOMPARE(ContentsPages(model),
                 (QSet<QString>{QStringLiteral("mainpage.htm"), QStringLiteral("menu.htm"),
                                QStringLiteral("nastaveni.htm"), QStringLiteral("oknem.htm"),
                                QStringLiteral("mapi.htm"), QStringLiteral("smtp.htm"),
                                QStringLiteral("import.htm"), QStringLiteral("nahled.htm")}));

        viewer.ShowHelp(QStringLiteral("HTML Help: smtp.htm"), file);
        QVERIFY(window->Browser()->source().toString().endsWith(QStringLiteral("/smtp.htm")));
        // Showing a page also selects an entry in the contents.
        QVERIFY(window->Contents()->currentIndex().isValid());
        QVERIFY(!window->Browser()->toPlainText().trimmed().isEmpty());

        viewer.ShowHelp(QStringLiteral("HTML Help: chybi.htm"), file);
        // A page missing from the help file shows a note that names it, instead of an empty
        // browser.
        QVERIFY(window->Browser()->toPlainText().contains(QStringLiteral("chybi.htm")));
        viewer.ShutDown();
        // ShutDown removes the window, so Window() then gives null.
        QVERIFY(!viewer.Window());
    }

    void helpWindowContentsShowTheFirstPage() {
        const QString file = CompiledHelpFile();
        if (!QFile::exists(file)) QSKIP("the help file has not been built");
        THTMLHelpViewer viewer;
        // Asking for the contents, without a topic, opens mainpage.htm once the contents are
        // ready.
        viewer.ShowTableOfContents(file);
        QTRY_VERIFY_WITH_TIMEOUT(viewer.Window()->ContentsReady(), 60000);
        QVERIFY(viewer.Window()->Browser()->source().toString().endsWith(
            QStringLiteral("/mainpage.htm")));
    }

    void missingHelpFileLeavesANote() {
        THTMLHelpViewer viewer;
        const QString missing = Path(QStringLiteral("nic.chm"));
        // A missing help file still opens the window, with a note that contains the file's path.
        viewer.ShowHelp(QStringLiteral("HTML Help: menu.htm"), missing);
        QVERIFY(viewer.Window()->isVisible());
        QVERIFY(viewer.Window()->Browser()->toPlainText().contains(missing));
    }

    // A help file that moved is registered again from its new place.
    void movedHelpFileIsRegisteredAgain() {
        const QString file = CompiledHelpFile();
        if (!QFile::exists(file)) QSKIP("the help file has not been built");
        const QString first = Path(QStringLiteral("a/rozsyl.chm"));
        const QString second = Path(QStringLiteral("b/rozsyl.chm"));
        QDir().mkpath(Path(QStringLiteral("a")));
        QDir().mkpath(Path(QStringLiteral("b")));
        // Two copies of the same file, so both have the same documentation namespace.
        QVERIFY(QFile::copy(file, first));
        QVERIFY(QFile::copy(file, second));
        for (const QString& place : {first, second}) {
            // Each pass opens a new engine on the same collection file, so the second pass sees
            // what the first one registered.
            QHelpEngineCore engine(HelpCollectionPath());
            const QString ns = RegisterHelpFile(engine, place, nullptr);
            QVERIFY(!ns.isEmpty());
            // After the second pass only one documentation is registered, and it points to the
            // second place: registering again replaced the entry.
            QCOMPARE(engine.registeredDocumentations(), QStringList{ns});
            QCOMPARE(engine.documentationFileName(ns), place);
        }
    }

    // The plain viewer's pages: copied out with their style sheet.
    void pagesAreCopiedOutForTheBrowser() {
        const QString file = CompiledHelpFile();
        if (!QFile::exists(file)) QSKIP("the help file has not been built");
        const QString folder = Path(QStringLiteral("pages"));
        const QString menu = ExtractHelpPage(file, QStringLiteral("menu.htm"), folder);
        QCOMPARE(menu, folder + QStringLiteral("/menu.htm"));
        QVERIFY(QFileInfo(menu).size() > 0);
        QVERIFY(QFile::exists(folder + QStringLiteral("/mainpage.htm")));
        // An empty page name gives mainpage.htm.
        QCOMPARE(ExtractHelpPage(file, {}, folder), folder + QStringLiteral("/mainpage.htm"));
        // A page missing from the help file gives an empty path.
        QVERIFY(ExtractHelpPage(file, QStringLiteral("chybi.htm"), folder).isEmpty());
    }

    // With a dialog open the help window still takes clicks and keys: one
    // click on a contents entry opens its page, and Esc closes the window.
    void helpWindowWorksWhileADialogIsOpen() {
        const QString file = CompiledHelpFile();
        if (!QFile::exists(file)) QSKIP("the help file has not been built");
        THTMLHelpViewer viewer;
        auto w = MakeWindow();
        QString opened;
        bool visibleAfterEsc = true;
        bool dialogWasModal = false;
        WhenShown<TAboutForm>([&](TAboutForm* d) {
            // Closed however the checks below end.
            const struct Reject {
                TAboutForm* dialog;
                ~Reject() { dialog->reject(); }
            } reject{d};
            // The result is stored and checked outside the lambda, after the dialog has closed.
            dialogWasModal = d->isModal();
            viewer.ShowTableOfContents(file);
            THelpWindow* help = viewer.Window();
            QVERIFY(QTest::qWaitForWindowExposed(help));
            QTRY_VERIFY_WITH_TIMEOUT(help->ContentsReady(), 60000);
            const auto* model = qobject_cast<const QHelpContentModel*>(help->Contents()->model());
            QModelIndex target;
            // Depth-first search for the smtp.htm entry; the loop condition stops every level once
            // a target is found.
            std::function<void(const QModelIndex&)> find = [&](const QModelIndex& parent) {
                for (int i = 0; i < model->rowCount(parent) && !target.isValid(); ++i) {
                    const QModelIndex index = model->index(i, 0, parent);
                    const QHelpContentItem* item = model->contentItemAt(index);
                    if (item && item->url().fileName() == u"smtp.htm") target = index;
                    find(index);
                }
            };
            find({});
            QVERIFY(target.isValid());
            // Scrolled into view first, so visualRect gives a point that lies inside the viewport.
            help->Contents()->scrollTo(target);
            // The click goes to the help window itself, so the point is mapped from viewport
            // coordinates into the window's coordinates.
            const QPoint at = help->Contents()->viewport()->mapTo(
                help, help->Contents()->visualRect(target).center());
            // The click is sent to the window handle while the modal dialog is still open, and it
            // must still reach the contents list.
            QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {}, at);
            opened = help->Browser()->source().fileName();
            QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
            // Read before the dialog closes; after Esc the help window must be hidden.
            visibleAfterEsc = help->isVisible();
        });
        w->Oaplikaci1Click();
        QVERIFY(dialogWasModal);
        QCOMPARE(opened, QStringLiteral("smtp.htm"));
        QVERIFY(!visibleAfterEsc);
    }

    // The program's own viewers: the contents open in the help window, which
    // is still open when the application object goes (the last test).
    void realViewersShowContentsInTheHelpWindow() {
        const QString file = CompiledHelpFile();
        if (!QFile::exists(file)) QSKIP("the help file has not been built");
        // /bin/false as the open command exits with failure at once, so no outside program starts.
        qputenv("ROZSYL_OPEN_COMMAND", "/bin/false");
        THelpSystem& help = THelpSystem::Instance();
        help.UnregisterViewer(other_);
        help.UnregisterViewer(html_);
        // The real viewers take the recording ones' place, so the program's own choice of viewer
        // is tested.
        for (const auto& viewer : saved_) help.RegisterViewer(viewer);
        // The help file is set directly instead of being resolved from the executable path.
        help.SetHelpFile(file);
        QVERIFY(help.ShowTableOfContents());
        QVERIFY(help.ShowHelp(QStringLiteral("oknem.htm")));
        THelpWindow* window = nullptr;
        // Searches the top-level widgets for the help window, since the viewer that made it is not
        // reachable from here.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<THelpWindow*>(w)) window = found;
        QVERIFY(window && window->isVisible());
        QVERIFY(window->Browser()->source().toString().endsWith(QStringLiteral("/oknem.htm")));
        qunsetenv("ROZSYL_OPEN_COMMAND");
    }
};

// QTEST_MAIN provides the QApplication that the help windows and dialogs need.
QTEST_MAIN(TestHelp)
#include "tst_help.moc"
