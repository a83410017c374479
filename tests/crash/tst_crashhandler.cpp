// The handler with the real application object: an error that an event
// handler lets escape reaches the crash report dialog; an error while it is
// open, a failed Send among them, gets the plain error box; an error of
// another thread is shown on the GUI thread.
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>

#include <stdexcept>
#include <thread>

#include "app/ui/application.h"
#include "crash/crashhandler.h"
#include "crash/crashmail.h"
#include "crashtesting.h"

using namespace rozsyl;
using rozsyl::test::ReportBlocks;
using rozsyl::test::WhenModal;

namespace {

// The error is thrown from a named function that is never inlined, so the recorded call stack
// keeps a frame with this name; the first test looks for it in the second line of the stack block.
[[gnu::noinline]] void SaveButtonHandler() { throw std::runtime_error("Seznam nelze uložit"); }

// Matches a crash mail dialog only after its report is built, so the callbacks read finished texts
// and never a dialog that is still filling in.
bool IsBuiltCrashDialog(QWidget* w) {
    auto* dialog = qobject_cast<TCrashMailDialog*>(w);
    return dialog && dialog->ReportBuilt();
}

// Used to wait for the plain error box that a second error raises while the crash dialog is open.
bool IsMessageBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }

// Clicks `button` the way the window system does, through the event loop's
// own delivery (a click sent straight to the widget would bypass it).
void SystemClick(QWidget* button) {
    // QTest clicks a window handle at a position in that window, so the button's centre is first
    // mapped from button coordinates into its top-level window.
    QWidget* window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      button->mapTo(window, button->rect().center()));
}

// Starts with three empty texts; an empty details text means no crash dialog has been recorded
// yet, which the thread tests poll for.
struct SeenDialog {
    QString message;
    QString details;
    QString title;
};

// Records the crash dialog once its report is built, and closes it with OK.
void RecordAndClose(SeenDialog& seen) {
    // Must be armed before the error is raised: this callback is what closes the dialog, and the
    // tests check the recorded texts as soon as the triggering call or poll is done.
    WhenModal(&IsBuiltCrashDialog, [&seen](QWidget* w) {
        auto* dialog = static_cast<TCrashMailDialog*>(w);
        seen = {dialog->MessageText(), dialog->DetailsText(), dialog->windowTitle()};
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("OkBtn")), Qt::LeftButton);
    });
}

// A main window with a button inside a group box.
struct Window {
    QWidget form;
    QGroupBox* box;
    QPushButton* button;
    // The three object names are the ones the first test expects in the report's focused control
    // chain, innermost first: button, group box, form. The layouts size the button inside the box,
    // so a click at its centre lands on it.
    Window() {
        form.setObjectName(QStringLiteral("RozsylMainForm"));
        box = new QGroupBox(&form);
        box->setObjectName(QStringLiteral("SeznamBox"));
        button = new QPushButton(QStringLiteral("Uložit"), box);
        button->setObjectName(QStringLiteral("UlozBtn"));
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(button);
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(box);
        // Shown and activated here so that the test's qWaitForWindowActive can succeed before the
        // click is sent.
        form.show();
        form.activateWindow();
    }
};

}  // namespace

class TestCrashHandler : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs init before every test function, so each one starts with the handler installed
    // again.
    void init() { InitializeHandler(); }

    void buttonHandlerErrorReachesTheDialog() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.form));
        // The lambda lets the exception leave the clicked signal and so escape from Qt's event
        // delivery.
        QObject::connect(window.button, &QPushButton::clicked, [] { SaveButtonHandler(); });
        SeenDialog seen;
        RecordAndClose(seen);
        SystemClick(window.button);
        // By the time the click returns, the callback has read the dialog and closed it with OK.
        QVERIFY(!CrashDialogShown());
        QCOMPARE(seen.title, QStringLiteral("Rozsyl: critical error"));
        // The message ends with a blank line in CRLF form and then the exception text with a full
        // stop added.
        QVERIFY(seen.message.endsWith(QStringLiteral("\r\n\r\nSeznam nelze uložit.")));
        // The test expects five blocks: error class and address first, the call stack second, the
        // focused control chain last.
        const QList<QStringList> blocks = ReportBlocks(seen.details, 78);
        QCOMPARE(blocks.size(), 5);
        QCOMPARE(blocks[0].value(0), QStringLiteral("Error class: std::runtime_error"));
        QVERIFY(blocks[0].value(1).startsWith(QStringLiteral("Error address: 0x")));
        QVERIFY2(blocks[1].value(1).contains(QStringLiteral("SaveButtonHandler")),
                 qPrintable(blocks[1].join(u'\n')));
        // The chain runs from the focused button outward to the top-level form, each line giving
        // the class and the quoted object name.
        QCOMPARE(blocks[4], (QStringList{QStringLiteral("Focused control chain:"),
                                         QStringLiteral("QPushButton \"UlozBtn\""),
                                         QStringLiteral("QGroupBox \"SeznamBox\""),
                                         QStringLiteral("QWidget \"RozsylMainForm\"")}));
        // The program goes on: the window still takes clicks.
        QVERIFY(window.form.isVisible() && window.form.isEnabled());
    }

    // Each Thrower takes its error text, and posting a User event to it raises that error while
    // the event is handled. The first error opens the crash dialog; the second is raised from
    // inside that dialog's modal loop.
    void secondErrorWhileTheDialogIsOpenShowsThePlainBox() {
        rozsyl::test::Thrower first(QStringLiteral("První chyba"));
        rozsyl::test::Thrower second(QStringLiteral("Druhá chyba"));
        QString boxText;
        QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
        Qt::TextFormat boxFormat = Qt::RichText;
        int crashDialogs = 0;
        WhenModal(&IsBuiltCrashDialog, [&](QWidget* dialog) {
            // Gives 1 when the open crash dialog is a top-level widget; any other crash dialog
            // seen while the box is up adds to this, and the test expects the total to stay 1.
            crashDialogs = int(QApplication::topLevelWidgets().count(dialog));
            // Armed before the second event is posted so that it is waiting when the box appears;
            // `dialog` is captured by value because the outer callback has returned by then.
            WhenModal(&IsMessageBox, [&, dialog](QWidget* w) {
                auto* box = static_cast<QMessageBox*>(w);
                boxText = box->text();
                boxIcon = box->icon();
                boxFormat = box->textFormat();
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (qobject_cast<TCrashDialog*>(top) && top != dialog) ++crashDialogs;
                // The box is closed first and then the crash dialog, which unwinds the two modal
                // loops in the order they were nested.
                box->accept();
                static_cast<QDialog*>(dialog)->accept();
            });
            // Posted from inside the crash dialog's modal loop, so it is delivered while the
            // dialog is still open.
            QCoreApplication::postEvent(&second, new QEvent(QEvent::User));
        });
        QCoreApplication::postEvent(&first, new QEvent(QEvent::User));
        // The box shows the exception text exactly, without the full stop that the crash dialog's
        // message adds.
        QTRY_COMPARE(boxText, QStringLiteral("Druhá chyba"));
        QTRY_VERIFY(!CrashDialogShown());
        QCOMPARE(boxIcon, QMessageBox::Critical);
        // The box must show plain text, so markup in an error message is not interpreted.
        QCOMPARE(boxFormat, Qt::PlainText);
        QCOMPARE(crashDialogs, 1);
    }

    void failedSendShowsThePlainBoxAndEnablesTheWindows() {
        // Lives for the whole test; its true argument is what makes the Send attempt below fail
        // with the text checked at the end.
        const rozsyl::test::ComposeSettings settings(/*fail=*/true);
        Window window;
        rozsyl::test::Thrower thrower(QStringLiteral("Chyba"));
        QString boxText;
        bool enabledAfter = false;
        WhenModal(&IsBuiltCrashDialog, [&](QWidget* dialog) {
            WhenModal(&IsMessageBox, [&](QWidget* w) {
                boxText = static_cast<QMessageBox*>(w)->text();
                static_cast<QMessageBox*>(w)->accept();
            });
            // The send runs inside the dialog's modal loop and its failure box is handled by the
            // inner callback, so when the click returns the box has already been closed.
            SystemClick(dialog->findChild<QPushButton*>(QStringLiteral("SendBtn")));
            // Read only after the failed send, so a send that leaves either window disabled fails
            // the test.
            enabledAfter = dialog->isEnabled() && window.form.isEnabled();
            static_cast<QDialog*>(dialog)->accept();
        });
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QTRY_VERIFY(!boxText.isEmpty());
        QTRY_VERIFY(!CrashDialogShown());
        QVERIFY2(boxText.contains(QStringLiteral("no mail client here")), qPrintable(boxText));
        QVERIFY(enabledAfter);
    }

    // The error is raised on a plain std::thread under the label given to RunTracked; the dialog
    // for it must still appear on the GUI thread.
    void errorOfAnotherThreadIsShownOnTheGuiThread() {
        SeenDialog seen;
        RecordAndClose(seen);
        std::thread worker([] {
            RunTracked([] { throw std::runtime_error("Vlákno selhalo"); },
                       QStringLiteral("kontrola verze"));
        });
        // The worker has finished before the poll starts; the dialog then opens from the GUI
        // thread's event loop, which QTRY_VERIFY keeps running.
        worker.join();
        QTRY_VERIFY(!seen.details.isEmpty());
        QVERIFY(seen.message.endsWith(QStringLiteral("Vlákno selhalo.")));
        const QList<QStringList> blocks = ReportBlocks(seen.details, 78);
        // Unlike an error of the GUI thread, the first block holds exactly two lines here: the
        // class and a thread line with the label passed to RunTracked.
        QCOMPARE(blocks.value(0), (QStringList{QStringLiteral("Error class: std::runtime_error"),
                                               QStringLiteral("Thread: kontrola verze")}));
        // The stack was recorded on the worker thread and travelled along.
        QVERIFY(blocks.value(1).value(0).startsWith(QStringLiteral("Call stack, recorded ")));
    }

    // Here the error is thrown from an event handled by a QThread's own event loop; the report
    // names the thread by its object name followed by "(thread".
    void errorInTheEventLoopOfAnotherThreadTravelsToTheGuiThread() {
        QThread thread;
        thread.setObjectName(QStringLiteral("Kontrola"));
        thread.start();
        auto* thrower = new rozsyl::test::Thrower(QStringLiteral("Událost selhala"));
        thrower->moveToThread(&thread);
        SeenDialog seen;
        RecordAndClose(seen);
        QCoreApplication::postEvent(thrower, new QEvent(QEvent::User));
        // The thread is kept running until the report has been recorded, and it is stopped and
        // waited for before the Thrower it owns is deleted.
        QTRY_VERIFY(!seen.details.isEmpty());
        thread.quit();
        thread.wait();
        delete thrower;
        const QList<QStringList> blocks = ReportBlocks(seen.details, 78);
        QVERIFY2(blocks.value(0).value(1).startsWith(QStringLiteral("Thread: Kontrola (thread ")),
                 qPrintable(seen.details));
        QVERIFY(blocks.value(1).value(0).startsWith(QStringLiteral("Call stack, recorded ")));
    }
};

// A real RozsylApplication is built here instead of using QTEST_MAIN, and FinalizeHandler runs
// after every test while that application object still exists.
int main(int argc, char** argv) {
    RozsylApplication app(argc, argv);
    TestCrashHandler test;
    const int status = QTest::qExec(&test, argc, argv);
    FinalizeHandler();
    return status;
}

#include "tst_crashhandler.moc"
