// The crash report dialogs on their own: the message text, the report's
// blocks, the mailed and copied texts, Details, Halt and Send.
#include <QClipboard>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <stdexcept>

#include "crash/crashdlg.h"
#include "crash/crashhandler.h"
#include "crash/crashmail.h"
#include "crashtesting.h"

using namespace rozsyl;
using rozsyl::test::ReportBlocks;

namespace {

// The dialogs' message, details and clipboard texts break lines with CR LF, so the expected
// strings below are joined with it and the memo checks translate it to LF.
const QString kCrLf = QStringLiteral("\r\n");

// noinline keeps this function as a frame of its own, so the call stack captured from its throw
// names it; reportBlocksInOrder looks for that name in the stack block's first frame line.
[[gnu::noinline]] void ThrowForReport(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// Throws and catches, so CaptureError gets a real in-flight exception from std::current_exception
// rather than a made-up one; the focus chain is not part of the exception and is filled in
// afterwards. ThrowForReport always throws, so the final return is only there to end the function.
TCrashInfo InfoFor(const QString& message, const QStringList& focusChain = {}) {
    try {
        ThrowForReport(message);
    } catch (...) {
        TCrashInfo info = CaptureError(std::current_exception());
        info.focusChain = focusChain;
        return info;
    }
    return {};
}

// Looks a child up by its object name and returns null when there is none; only
// controlsCaptionsAndPlaces checks for null before using the result.
template <typename T>
T* Child(QWidget* dialog, const char* name) {
    return dialog->findChild<T*>(QLatin1String(name));
}

// A window whose close sequence is counted.
class CountedWindow : public QWidget {
public:
    // Counts closeEvent calls; haltEndsWithoutTheCloseSequence expects it to stay at zero.
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        // Handing on to QWidget keeps the default handling of the close, so only the counting is
        // added.
        QWidget::closeEvent(event);
    }
};

}  // namespace

class TestCrashDialog : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function, so StartExceptionTracking has run before each
    // InfoFor capture.
    void init() { StartExceptionTracking(); }

    // Each row gives a message and the lines it should become after the introduction. A final stop
    // is added only when missing; LF, CR LF, LF CR and a lone CR each make one break; an empty
    // middle line stays; a trailing break is dropped and the stop goes on the last text line, so
    // "konec\n" gives "konec.".
    void messageText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no-final-stop-gets-one")
            << QStringLiteral("Soubor nelze zapsat")
            << QStringList{QStringLiteral("Soubor nelze zapsat.")};
        QTest::newRow("final-stop-kept")
            << QStringLiteral("Hotovo.") << QStringList{QStringLiteral("Hotovo.")};
        QTest::newRow("lf-only-makes-two-lines")
            << QStringLiteral("prvni\ndruhy")
            << QStringList{QStringLiteral("prvni"), QStringLiteral("druhy.")};
        QTest::newRow("crlf-kept-as-one-break")
            << QStringLiteral("prvni\r\ndruhy.")
            << QStringList{QStringLiteral("prvni"), QStringLiteral("druhy.")};
        QTest::newRow("lf-cr-of-built-in-texts")
            << QStringLiteral("prvni\n\rdruhy")
            << QStringList{QStringLiteral("prvni"), QStringLiteral("druhy.")};
        QTest::newRow("cr-alone") << QStringLiteral("prvni\rdruhy")
                                  << QStringList{QStringLiteral("prvni"), QStringLiteral("druhy.")};
        QTest::newRow("empty-line-kept")
            << QStringLiteral("a\n\nb")
            << QStringList{QStringLiteral("a"), QString(), QStringLiteral("b.")};
        QTest::newRow("stop-not-on-a-line-of-its-own")
            << QStringLiteral("konec\n") << QStringList{QStringLiteral("konec.")};
    }
    // The message text is the introduction lines followed by the row's lines, all joined with CR
    // LF. For the "Hotovo." row that is 5 + 1 = 6 lines.
    void messageText() {
        QFETCH(QString, message);
        QFETCH(QStringList, lines);
        TCrashMailDialog dialog(InfoFor(message));
        dialog.show();
        const QStringList expected = TCrashDialog::IntroLines() + lines;
        QCOMPARE(dialog.MessageText(), expected.join(kCrLf));
        QCOMPARE(expected.size(), 5 + lines.size());
        QCOMPARE(expected.value(2).left(4), QStringLiteral("   P"));
        // The memo shows the CR LF breaks as line breaks.
        QCOMPARE(Child<QPlainTextEdit>(&dialog, "TextLabel")->toPlainText(), expected.join(u'\n'));
    }

    // The cause follows the introduction: the message area grows so that it
    // is seen without scrolling, and the details keep their place below it.
    void causeIsSeenWithoutScrolling_data() {
        QTest::addColumn<QString>("message");
        QTest::newRow("one-line-cause") << QStringLiteral("Soubor nastavení nelze zapsat");
        QTest::newRow("three-line-cause") << QStringLiteral(
            "Některá nastavení se nepodařilo uložit:\nSoubor nastavení "
            "/home/jana/.config/rozsyl/rozsyl.ini nelze zapsat: Permission "
            "denied\nDo souboru nastavení nelze uložit [smtp] server.");
    }
    // The window is exposed and pending events are processed first, so the message area has its
    // final size. A scroll bar maximum of 0 then means every line fits, and a height equal to
    // HiddenHeight means the dialog opened with the details hidden.
    void causeIsSeenWithoutScrolling() {
        QFETCH(QString, message);
        TCrashMailDialog dialog(InfoFor(message));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* text = Child<QPlainTextEdit>(&dialog, "TextLabel");
        QCoreApplication::processEvents();
        QCOMPARE(text->verticalScrollBar()->maximum(), 0);
        auto* bevel = Child<QFrame>(&dialog, "Bevel1");
        QVERIFY(bevel->geometry().top() >= text->geometry().bottom());
        QCOMPARE(dialog.height(), dialog.HiddenHeight());
    }

    // Before the event loop runs, the details hold one block and both Send and Details are
    // disabled. QTRY_VERIFY spins the event loop until the rest of the report is built, after
    // which both buttons are enabled and OK has the focus.
    void sendIsDisabledUntilTheReportIsBuilt() {
        TCrashMailDialog dialog(InfoFor(QStringLiteral("x")));
        auto* send = Child<QPushButton>(&dialog, "SendBtn");
        auto* details = Child<QPushButton>(&dialog, "DetailsBtn");
        dialog.show();
        // Only the header so far; the rest comes once the window is up.
        QVERIFY(!dialog.ReportBuilt());
        QVERIFY(!send->isEnabled());
        QVERIFY(!details->isEnabled());
        QCOMPARE(ReportBlocks(dialog.DetailsText(), 78).size(), 1);
        QTRY_VERIFY(dialog.ReportBuilt());
        QVERIFY(send->isEnabled());
        QVERIFY(details->isEnabled());
        QCOMPARE(QApplication::focusWidget(), Child<QPushButton>(&dialog, "OkBtn"));
    }

    // The mail dialog closes every block with a 78-wide delimiter line, so the details end with
    // one and ReportBlocks drops the empty block after it. The five blocks are: error class and
    // address, call stack, system, loaded modules, and the focus chain given to InfoFor.
    void reportBlocksInOrder() {
        const QStringList chain{QStringLiteral("QLineEdit \"SubjectE\""),
                                QStringLiteral("TRozsylMainForm \"RozsylMainForm\"")};
        TCrashMailDialog dialog(InfoFor(QStringLiteral("chyba"), chain));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        const QString details = dialog.DetailsText();
        // A report ending in anything other than a delimiter would leave an extra block after the
        // last one and break the count below.
        QVERIFY(details.endsWith(QString(78, u'-') + kCrLf));
        const QList<QStringList> blocks = ReportBlocks(details, 78);
        QCOMPARE(blocks.size(), 5);
        QCOMPARE(blocks[0].value(0), QStringLiteral("Error class: std::runtime_error"));
        QVERIFY(QRegularExpression(QStringLiteral("^Error address: 0x[0-9a-f]+$"))
                    .match(blocks[0].value(1))
                    .hasMatch());
        QVERIFY(blocks[1].value(0).startsWith(QStringLiteral("Call stack, recorded ")));
        QVERIFY2(blocks[1].value(1).contains(QStringLiteral("ThrowForReport")),
                 qPrintable(blocks[1].join(u'\n')));
        QVERIFY(blocks[2].value(0).startsWith(QStringLiteral("System: ")));
        QVERIFY(blocks[2].value(1).startsWith(QStringLiteral("Processor: ")));
        QVERIFY(blocks[2].value(2).startsWith(QStringLiteral("Display: ")));
        QCOMPARE(blocks[3].value(0), QStringLiteral("Loaded modules:"));
        QCOMPARE(blocks[4], QStringList{QStringLiteral("Focused control chain:")} + chain);
        // No other line is as long as a delimiter: the split above is sound.
        QCOMPARE(details.count(QString(78, u'-')), 5);
    }

    // With the trace reset and no focus chain, the stack and focus blocks are left out, leaving
    // three blocks, and the error address reads 0x0.
    void missingStackAndFocusLeaveTheirBlocksOut() {
        TCrashInfo info = InfoFor(QStringLiteral("x"));
        info.trace.reset();
        TCrashDialog dialog(info);
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        // The general dialog draws its delimiters 100 wide.
        const QList<QStringList> blocks = ReportBlocks(dialog.DetailsText(), 100);
        QCOMPARE(blocks.size(), 3);
        QCOMPARE(blocks[0], (QStringList{QStringLiteral("Error class: std::runtime_error"),
                                         QStringLiteral("Error address: 0x0")}));
        QVERIFY(blocks[1].value(0).startsWith(QStringLiteral("System: ")));
        QCOMPARE(blocks[2].value(0), QStringLiteral("Loaded modules:"));
    }

    // The mailed body is a CR LF, the prompt line, three empty lines, only the first line of the
    // message, two empty lines, and then the whole details text; the second message line must not
    // appear.
    void mailReportTextLayout() {
        TCrashMailDialog dialog(InfoFor(QStringLiteral("Prvni radek\nDruhy radek")));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        const QString expected =
            QStringLiteral(
                "\r\n***Zde, prosím, připojte popis chyby (jak k ní došlo, jak se jí "
                "povedlo vyvolat, atp.):***\r\n"
                "\r\n\r\n\r\n"
                "Prvni radek\r\n\r\n\r\n") +
            dialog.DetailsText();
        QCOMPARE(dialog.MailReportText(), expected);
        QVERIFY(!dialog.MailReportText().contains(QStringLiteral("Druhy radek")));
        QCOMPARE(TCrashMailDialog::MailSubject(), QStringLiteral("Bug Report (Rozsyl v.1.0.0)"));
    }

    void ctrlCCopiesTheClipboardForm() {
        TCrashMailDialog dialog(InfoFor(QStringLiteral("Kopie")));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        // Clearing the clipboard first keeps text left from an earlier copy from passing the
        // check.
        QApplication::clipboard()->clear();
        QTest::keyClick(Child<QPlainTextEdit>(&dialog, "DetailsMemo"), Qt::Key_C,
                        Qt::ControlModifier);
        // The copied form is the message text, one empty line, then the details.
        const QString expected = dialog.MessageText() + kCrLf + kCrLf + dialog.DetailsText();
        QCOMPARE(dialog.ClipboardText(), expected);
        QCOMPARE(QApplication::clipboard()->text(), expected);
    }

    // The caption comes from the application's applicationTitle property. Since the property is
    // cleared again before the comparison, the titled dialog must have taken its caption when it
    // was constructed; clearing it also keeps later dialogs on the default caption.
    void controlsCaptionsAndPlaces() {
        TCrashMailDialog dialog(InfoFor(QStringLiteral("x")));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Rozsyl: critical error"));
        QCOMPARE(dialog.minimumWidth(), 200);
        {
            // Once the main window has named the application, the caption
            // carries its title.
            qApp->setProperty("applicationTitle", QStringLiteral("Rozsyl ver. 1.14.6"));
            TCrashMailDialog titled(InfoFor(QStringLiteral("x")));
            qApp->setProperty("applicationTitle", QVariant());
            QCOMPARE(titled.windowTitle(), QStringLiteral("Rozsyl ver. 1.14.6: critical error"));
        }
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
        // One row per button: object name, geometry at the dialog's starting width of 432, caption
        // and tooltip.
        struct Control {
            const char* name;
            QRect place;
            QString text;
            QString hint;
        };
        const Control controls[] = {
            {"OkBtn", {352, 4, 75, 25}, QStringLiteral("&OK"), {}},
            {"SendBtn",
             {352, 32, 75, 25},
             QStringLiteral("&Send"),
             QStringLiteral("Mail the report with the default mail program")},
            {"DetailsBtn",
             {352, 60, 75, 25},
             QStringLiteral("&Details >>"),
             QStringLiteral("Show or hide the technical report")},
            {"Button1",
             {352, 88, 75, 25},
             QStringLiteral("&Halt"),
             QStringLiteral("End the program at once")},
        };
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        QVERIFY(Child<QPushButton>(&dialog, "OkBtn")->isDefault());
        for (const Control& c : controls) {
            auto* button = Child<QPushButton>(&dialog, c.name);
            QVERIFY2(button, c.name);
            QCOMPARE(button->geometry(), c.place);
            QCOMPARE(button->text(), c.text);
            QCOMPARE(button->toolTip(), c.hint);
        }
        // The message area grows downward to show the whole message, and TextGrowth is that
        // growth. The label and Bevel1 keep their design places, with the bevel moved down by the
        // same amount.
        auto* label = Child<QPlainTextEdit>(&dialog, "TextLabel");
        // The design's places, moved down by what the message area grew to
        // show the whole message.
        const int grown = dialog.TextGrowth();
        QCOMPARE(label->geometry(), QRect(56, 8, 281, 101 + grown));
        QVERIFY(label->isReadOnly());
        QCOMPARE(label->toolTip(), QStringLiteral("Ctrl+C copies the report to the clipboard"));
        QCOMPARE(Child<QFrame>(&dialog, "Bevel1")->geometry(), QRect(3, 119 + grown, 428, 2));
        auto* memo = Child<QPlainTextEdit>(&dialog, "DetailsMemo");
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(dialog.width(), 432);

        // Wider: the buttons keep to the right edge, TextLabel and Bevel1 grow.
        dialog.resize(532, dialog.height());
        QCOMPARE(Child<QPushButton>(&dialog, "Button1")->geometry(), QRect(452, 88, 75, 25));
        QCOMPARE(label->geometry(), QRect(56, 8, 381, 101 + grown));
        QCOMPARE(Child<QFrame>(&dialog, "Bevel1")->geometry(), QRect(3, 119 + grown, 528, 2));
    }

    // The hidden height is 121 + TextGrowth, the bottom edge of Bevel1 (top 119, height 2). While
    // hidden, minimum and maximum heights are both pinned to it, and the memo is disabled.
    void detailsToggle() {
        TCrashMailDialog dialog(InfoFor(QStringLiteral("x")));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        auto* button = Child<QPushButton>(&dialog, "DetailsBtn");
        auto* memo = Child<QPlainTextEdit>(&dialog, "DetailsMemo");
        const int hidden = dialog.HiddenHeight();
        QCOMPARE(hidden, 121 + dialog.TextGrowth());
        // Hidden: cut at Bevel1 and no vertical resizing.
        QVERIFY(!dialog.DetailsShown());
        QCOMPARE(dialog.height(), hidden);
        QCOMPARE(dialog.minimumHeight(), hidden);
        QCOMPARE(dialog.maximumHeight(), hidden);
        QVERIFY(!memo->isEnabled());

        // Showing adds at least 100 pixels, lifts the maximum height, and places the memo so its
        // bottom edge sits 3 pixels above the dialog's bottom.
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(dialog.DetailsShown());
        QCOMPARE(button->text(), QStringLiteral("<< &Details"));
        QVERIFY(dialog.height() >= hidden + 100);
        QVERIFY(dialog.maximumHeight() > dialog.height());
        QVERIFY(memo->isEnabled() && memo->isVisible());
        QCOMPARE(memo->geometry().bottom() + 1, dialog.height() - 3);

        // Hiding again, then showing restores the height the user gave it.
        dialog.resize(dialog.width(), hidden + 250);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(button->text(), QStringLiteral("&Details >>"));
        QCOMPARE(dialog.height(), hidden);
        QVERIFY(!memo->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialog.height(), hidden + 250);
    }

    // The halt hook replaces the real ending of the program with a counter. It is reset before the
    // comparisons, so a failed QCOMPARE, which returns at once, cannot leave the hook installed
    // for later tests. The window's close count of 0 shows that Halt ran without closing other
    // windows.
    void haltEndsWithoutTheCloseSequence() {
        int halts = 0;
        TCrashDialog::SetHaltFunction([&] { ++halts; });
        CountedWindow window;
        window.show();
        TCrashMailDialog dialog(InfoFor(QStringLiteral("x")));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        QTest::mouseClick(Child<QPushButton>(&dialog, "Button1"), Qt::LeftButton);
        TCrashDialog::SetHaltFunction({});
        QCOMPARE(halts, 1);
        QCOMPARE(window.closes, 0);
    }

    // OK hides the dialog with an Accepted result rather than ending anything.
    void okClosesAndTheProgramGoesOn() {
        TCrashMailDialog dialog(InfoFor(QStringLiteral("x")));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        QTest::mouseClick(Child<QPushButton>(&dialog, "OkBtn"), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // ComposeSettings is declared first, so it is destroyed last and ROZSYL_INI is restored only
    // after the dialog is gone. Its compose command records the arguments it gets, which are
    // compared with the subject, the body and the recipient given last.
    void sendHandsTheReportToTheComposeCommand() {
        const rozsyl::test::ComposeSettings settings;
        CountedWindow window;
        window.show();
        TCrashMailDialog dialog(InfoFor(QStringLiteral("Odeslani selhalo")));
        dialog.show();
        QTRY_VERIFY(dialog.ReportBuilt());
        QTest::mouseClick(Child<QPushButton>(&dialog, "SendBtn"), Qt::LeftButton);
        QString body = dialog.MailReportText();
        // The body reaches the compose command with LF breaks, so the CR LF form is converted
        // before comparing.
        body.replace(kCrLf, QStringLiteral("\n"));
        QCOMPARE(settings.RecordedArguments(),
                 (QStringList{
                     QStringLiteral("--subject"), QStringLiteral("Bug Report (Rozsyl v.1.0.0)"),
                     QStringLiteral("--body"), body, QStringLiteral("podpora@rozsyl.example")}));
        // The windows are usable again after the hand-over.
        QVERIFY(window.isEnabled());
        QVERIFY(dialog.isEnabled());
    }
};

// A QApplication is needed for the widgets and the clipboard; qExec runs every private slot, with
// init before each one.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TestCrashDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashdlg.moc"
