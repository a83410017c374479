// The add-address and About dialogs, driven as a user would.
#include <QAction>
#include <QCheckBox>
#include <QEnterEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include "support/whenshown.h"

#include "app/recipientmodel.h"
#include "app/ui/about.h"
#include "app/ui/hlavni.h"
#include "app/ui/pridani.h"
#include "app/ui/windowboxes.h"
#include "rozsyl/buildinfo.h"
#include "support/fakeui.h"

using namespace rozsyl;
using rozsyl::test::WhenShown;

namespace {

// The contrast ratio of two colours (WCAG 2): 1 for equal ones, 21 for
// black on white.
double Contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each sRGB channel is linearised, then weighted by the eye's sensitivity,
    // with green counting most.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // Small values take the linear branch, e.g. 0.03 gives 0.03 / 12.92 ≈ 0.00232; full
            // intensity 1.0 gives (1.055 / 1.055)^2.4 = 1.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter luminance always goes on top, so the order of the arguments doesn't matter;
    // white (1) on black (0) gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // The window keeps a pointer to this member, so reassigning it in a test resets the recorded
    // boxes without cutting the window off from it.
    test::FakeUi ui_;

    // Each test builds and shows its own window from a fixed four-part version, so the title and
    // About text can be compared with known strings.
    std::unique_ptr<TRozsylMainForm> MakeWindow() {
        TRozsylMainForm::Options o;
        o.fileVersion = QStringLiteral("1.14.6.0");
        o.ui = &ui_;
        auto w = std::make_unique<TRozsylMainForm>(std::move(o));
        w->show();
        return w;
    }

private slots:
    void init() {
        // Each test gets a new temporary folder, and ROZSYL_INI points into it, so no test reads
        // settings that another test stored.
        dir_ = std::make_unique<QTemporaryDir>();
        qputenv("ROZSYL_INI", dir_->filePath(QStringLiteral("rozsyl.ini")).toUtf8());
    }

    void addAddress_data() {
        QTest::addColumn<bool>("keepSample");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("display");
        // keepSample leaves the address that the dialog fills in on its own, so the displayed text
        // shows that sample address.
        QTest::newRow("sample-address-is-accepted")
            << true << "Jan" << true << "jmeno@domena.example [Jan]";
        QTest::newRow("empty-name-ends-in-brackets") << false << "" << true << "u@x.example []";
        QTest::newRow("cleared-box-unchecked") << false << "U" << false << "u@x.example [U]";
    }
    void addAddress() {
        QFETCH(bool, keepSample);
        QFETCH(QString, name);
        QFETCH(bool, checked);
        QFETCH(QString, display);
        auto w = MakeWindow();
        // Cleared first, so the check after the dialog closes proves that adding the address set
        // the flag.
        w->ListModified = false;
        // Registered before the click that opens the dialog, because the callback has to drive the
        // dialog while that call is still waiting for it to close.
        WhenShown<TInputForm>([&](TInputForm* d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Přidat adresu"));
            QCOMPARE(d->Label1->text(), QStringLiteral("Adresa"));
            QCOMPARE(d->Label2->text(), QStringLiteral("Jméno"));
            QCOMPARE(d->Button1->text(), QStringLiteral("OK"));
            QCOMPARE(d->Button2->text(), QStringLiteral("Storno"));
            // The box starts checked, so only the third row, which clears it, gives an unchecked
            // entry.
            QVERIFY(d->ChB1->isChecked());
            if (!keepSample) d->adresaE->setText(QStringLiteral("u@x.example"));
            d->NameE->setText(name);
            d->ChB1->setChecked(checked);
            // Return in the name field accepts the dialog, as the default button would.
            QTest::keyClick(d->NameE, Qt::Key_Return);
        });
        w->Pidatadresu1Click();
        QCOMPARE(w->MailList()->Count(), 1);
        QCOMPARE(w->MailList()->DisplayText(0), display);
        QCOMPARE(w->MailList()->Checked(0), checked);
        QVERIFY(w->ListModified);
        // The title counts the records in the list, here the single new one.
        QCOMPARE(w->windowTitle(), QStringLiteral("Rozsyl: [Aktuální počet záznamů: 1 v (NaF)]"));
    }

    // What a mailing file cannot hold is refused in the dialog, with a Czech
    // warning; the dialog stays open for the correction.
    void addAddressRefusesWhatTheFileCannotHold_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // The address warning also names the semicolon, while the name warning covers only line
        // ends and Ctrl+Z; the expected text depends on which field is wrong.
        const QString address = QStringLiteral(
            "Adresa nesmí obsahovat středník (;), konec řádku ani znak Ctrl+Z: soubor s adresami "
            "by ji nedokázal uložit.");
        const QString name = QStringLiteral(
            "Jméno nesmí obsahovat konec řádku ani znak Ctrl+Z: soubor s adresami by ho "
            "nedokázal uložit.");
        QTest::newRow("semicolon-in-address") << "x;y@z.cz"
                                              << "Jan" << address;
        QTest::newRow("line-feed-in-address") << "x@z.cz\ny@z.cz"
                                              << "Jan" << address;
        // "\x1a" is the Ctrl+Z character that the warning names.
        QTest::newRow("ctrl-z-in-address") << "x@z\x1a.cz"
                                           << "Jan" << address;
        QTest::newRow("line-feed-in-name") << "x@z.cz"
                                           << "Jan\nNovák" << name;
        QTest::newRow("ctrl-z-in-name") << "x@z.cz"
                                        << "Jan\x1a" << name;
    }
    void addAddressRefusesWhatTheFileCannotHold() {
        QFETCH(QString, address);
        QFETCH(QString, name);
        QFETCH(QString, text);
        auto w = MakeWindow();
        // Cleared after the window is built, so only boxes raised from the dialog are counted.
        ui_ = test::FakeUi();
        bool stayedOpen = false;
        WhenShown<TInputForm>([&](TInputForm* d) {
            d->adresaE->setText(address);
            d->NameE->setText(name);
            d->Button1->click();
            // Read before the correction; result 0 means the first click neither accepted nor
            // closed the dialog.
            stayedOpen = d->isVisible() && d->result() == 0;
            // Corrected, it goes through.
            d->adresaE->setText(QStringLiteral("x@z.cz"));
            d->NameE->setText(QStringLiteral("Jan"));
            // The corrected values are accepted, which closes the dialog and lets
            // Pidatadresu1Click return.
            d->Button1->click();
        });
        w->Pidatadresu1Click();
        QVERIFY(stayedOpen);
        // Exactly one box: the refusal. The corrected input raises none.
        QCOMPARE(ui_.boxes.size(), 1);
        QCOMPARE(ui_.boxes.at(0).icon, BoxIcon::Warning);
        QCOMPARE(ui_.boxes.at(0).caption, QStringLiteral("Rozsyl: Varování"));
        QCOMPARE(ui_.boxes.at(0).text, text);
        // Only the corrected entry is added, never the refused one.
        QCOMPARE(w->MailList()->Count(), 1);
        QCOMPARE(w->MailList()->DisplayText(0), QStringLiteral("x@z.cz [Jan]"));
    }

    void addAddressCancelled() {
        auto w = MakeWindow();
        w->ListModified = false;
        // Escape rejects the dialog, so nothing is added and the list is not marked as changed.
        WhenShown<TInputForm>([](TInputForm* d) { QTest::keyClick(d, Qt::Key_Escape); });
        w->Pidatadresu1Click();
        QCOMPARE(w->MailList()->Count(), 0);
        QVERIFY(!w->ListModified);
    }

    void aboutShowsVersionAndOpensLinks() {
        // A stand-in for xdg-open that records the link it was given.
        const QString log = dir_->filePath(QStringLiteral("opened.txt"));
        const QString opener = dir_->filePath(QStringLiteral("open.sh"));
        {
            QFile f(opener);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script appends its first argument as one line to the log, so each link opened
            // adds one line in click order.
            f.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + log.toUtf8() + "\"\n");
        }
        // Without the owner execute bit the script could not be run as a command.
        QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Set before the clicks, because the link handlers run the command that this variable
        // names.
        qputenv("ROZSYL_OPEN_COMMAND", opener.toUtf8());
        auto w = MakeWindow();
        TAboutForm about(w.get());
        QCOMPARE(about.windowTitle(), QStringLiteral("O aplikaci"));
        QCOMPARE(about.Label1->text(), QStringLiteral("Rozsyl, verze 1.14.6"));
        QCOMPARE(about.Button2->text(), QStringLiteral("Nápověda"));
        about.show();
        QTest::mouseClick(about.Label3, Qt::LeftButton);
        QTest::mouseClick(about.Label4, Qt::LeftButton);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Label3 gave the web link and Label4 the mail link, in that order, each ending with a
        // newline written by the script.
        QCOMPARE(f.readAll(), QByteArray("http://") + buildinfo::kMakerWeb +
                                  "/\nmailto:" + buildinfo::kMakerSupport + "?Subject=Rozsyl\n");
        // Opening a link leaves the dialog open.
        QVERIFY(about.isVisible());
        // Unset so that later tests open links the usual way.
        qunsetenv("ROZSYL_OPEN_COMMAND");
    }

    // Under the pointer a link stays readable: its text contrasts with what
    // is behind it.
    void aboutLinkReadableUnderThePointer() {
        auto w = MakeWindow();
        TAboutForm about(w.get());
        about.show();
        for (QLabel* link :
             {static_cast<QLabel*>(about.Label3), static_cast<QLabel*>(about.Label4)}) {
            // All three positions lie inside the label; sendEvent delivers the event at once, so
            // the hover colours can be read right after it.
            QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
            QCoreApplication::sendEvent(link, &enter);
            const QColor text(link->property("colour").toString());
            const QString background = link->property("background").toString();
            // An empty background property means the label paints none, so the dialog's window
            // colour is what lies behind the text.
            const QColor behind =
                background.isEmpty() ? about.palette().color(QPalette::Window) : QColor(background);
            // Requires at least 3:1; on failure the message gives both colour names.
            QVERIFY2(Contrast(text, behind) >= 3.0,
                     qPrintable(text.name() + QStringLiteral(" on ") + behind.name()));
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(link, &leave);
            // Leaving the label brings its colour back to plain blue.
            QCOMPARE(link->property("colour").toString(), QStringLiteral("blue"));
        }
    }

    // The menu items that show a picture have one on a desktop without an
    // icon theme too.
    void menuPicturesWithoutAnIconTheme() {
        // The icon theme settings apply to the whole process, so they are saved here and put back
        // at the end.
        const QStringList paths = QIcon::themeSearchPaths();
        const QString theme = QIcon::themeName();
        QIcon::setThemeSearchPaths({dir_->path()});
        // A theme name that the empty temporary folder cannot supply, so no action can get its
        // picture from a theme.
        QIcon::setThemeName(QStringLiteral("zadne"));
        auto w = MakeWindow();
        for (const char* name :
             {"Nov1", "Nast1", "Uloit1", "Setdit1", "Nastaven1", "Novverze1", "Novverze2"}) {
            auto* action = w->findChild<QAction*>(QString::fromLatin1(name));
            QVERIFY2(action, name);
            // A non-null 16×16 pixmap shows the action still has a picture of its own.
            QVERIFY2(!action->icon().pixmap(16, 16).isNull(), name);
        }
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(theme);
    }

    // "All files" shows files without a dot too.
    void fileDialogFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qt");
        // Filters come as "description|pattern" pairs; the expected Qt form joins the descriptions
        // with ";;" and turns "*.*" into "*".
        QTest::newRow("open-list-all-files-is-star") << "(*.txt)|*.txt|(*.*)|*.*"
                                                     << "(*.txt);;(*)";
        QTest::newRow("save-list-described")
            << "Textové soubory (*.txt)|*.txt|Všechny soubory (*.*)|*.*"
            << "Textové soubory (*.txt);;Všechny soubory (*)";
        // A bare pattern with no description gets the pattern itself as its description: "*.*|*.*"
        // becomes "* (*)".
        QTest::newRow("attachments-bare-pattern") << "*.*|*.*"
                                                  << "* (*)";
        QTest::newRow("other-patterns-kept") << "XML (*.xml)|*.xml"
                                             << "XML (*.xml)";
    }
    void fileDialogFilters() {
        QFETCH(QString, filter);
        QFETCH(QString, qt);
        QCOMPARE(QtFilter(filter), qt);
    }
};

// QTEST_MAIN provides the application object that the windows and dialogs need.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
