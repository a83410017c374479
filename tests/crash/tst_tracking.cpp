// Exception tracking: the stack recorded at the throw and matched to its own
// exception, the class names, the module list and the terminate report.
#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <stdexcept>

#include "crash/crashhandler.h"
#include "crash/sysinfo.h"
#include "crash/tracking.h"

using namespace rozsyl;

namespace {

// Declared in the anonymous namespace; the class-name test expects this most derived name,
// qualified by that namespace, rather than std::runtime_error.
struct LocalError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct UntrackedError : std::logic_error {
    using std::logic_error::logic_error;
};

// Returns the exception the thrower raised, or a null pointer if it returned normally.
std::exception_ptr Caught(void (*thrower)()) {
    try {
        thrower();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Each thrower is kept out of line so it has its own frame at the top of the recorded stack, which
// Names checks.
[[gnu::noinline]] void ThrowFirstForTracking() { throw std::runtime_error("first"); }
[[gnu::noinline]] void ThrowSecondForTracking() { throw LocalError("second"); }
[[gnu::noinline]] void ThrowIntForTracking() { throw 42; }
[[gnu::noinline]] void ThrowUntracked() { throw UntrackedError("nobody caught this"); }

// True only when the innermost line of the listed stack names `function`; an empty stack gives
// false.
bool Names(const QStringList& stack, const char* function) {
    return !stack.isEmpty() && stack.first().contains(QLatin1String(function));
}

}  // namespace

class TestTracking : public QObject {
    Q_OBJECT
private slots:
    // Tracking is started again before each test because one of them stops it.
    void init() { StartExceptionTracking(); }

    void stackIsRecordedAtTheThrowAndMatchedToItsException() {
        // Taken before the throw so the recorded time can be bounded on both sides.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const std::exception_ptr first = Caught(&ThrowFirstForTracking);
        // A later exception, thrown and caught, does not hide the first one.
        const std::exception_ptr second = Caught(&ThrowSecondForTracking);
        // Each exception object is looked up on its own, so the trace of the first must still be
        // found after the second throw.
        const auto firstTrace = ThrowTraceOf(first);
        const auto secondTrace = ThrowTraceOf(second);
        QVERIFY(firstTrace && secondTrace);
        const QStringList firstStack = ListCallStack(*firstTrace);
        QVERIFY2(Names(firstStack, "ThrowFirstForTracking"), qPrintable(firstStack.join(u'\n')));
        QVERIFY(Names(ListCallStack(*secondTrace), "ThrowSecondForTracking"));
        // The test function itself is further down the stack.
        QVERIFY(firstStack.join(u'\n').contains(
            QLatin1String("stackIsRecordedAtTheThrowAndMatchedToItsException")));
        QVERIFY(firstTrace->address != nullptr);
        // Allows up to one second before the test's start, and nothing later than the moment of
        // this check.
        QVERIFY(firstTrace->whenMs >= before - 1000);
        QVERIFY(firstTrace->whenMs <= QDateTime::currentMSecsSinceEpoch());
    }

    void nonClassExceptionIsMatchedByType() {
        // An int has no class, yet its trace must still be found and its stack must start in the
        // throwing function.
        const auto trace = ThrowTraceOf(Caught(&ThrowIntForTracking));
        QVERIFY(trace);
        const QStringList stack = ListCallStack(*trace);
        QVERIFY2(Names(stack, "ThrowIntForTracking"), qPrintable(stack.join(u'\n')));
    }

    void nothingIsRecordedWhileTrackingIsStopped() {
        StopExceptionTracking();
        // While tracking is stopped, a throw leaves no trace to find.
        QVERIFY(!ThrowTraceOf(Caught(&ThrowUntracked)));
    }

    void errorClassNames_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("name");
        QTest::newRow("standard-class") << 0 << QStringLiteral("std::runtime_error");
        QTest::newRow("own-class-by-its-most-derived-name")
            << 1 << QStringLiteral("(anonymous namespace)::LocalError");
        QTest::newRow("not-a-class") << 2 << QStringLiteral("int");
    }
    void errorClassNames() {
        QFETCH(int, which);
        QFETCH(QString, name);
        // The row's `which` column indexes this table: 0 the standard class, 1 the derived local
        // class, 2 the int.
        void (*const throwers[])() = {&ThrowFirstForTracking, &ThrowSecondForTracking,
                                      &ThrowIntForTracking};
        // The name is that of the thrown object's own type, not of the static type it was caught
        // as.
        QCOMPARE(ErrorClassName(Caught(throwers[which])), name);
    }

    void sonameVersions_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("version");
        // The version is what follows ".so." in the file name, so "libc.so.6" gives "6"; a name
        // with no ".so." or nothing after it gives an empty string.
        QTest::newRow("full-version")
            << QStringLiteral("libQt6Core.so.6.4.2") << QStringLiteral("6.4.2");
        QTest::newRow("major-only") << QStringLiteral("libc.so.6") << QStringLiteral("6");
        QTest::newRow("no-version") << QStringLiteral("libfoo.so") << QString();
        QTest::newRow("not-a-library") << QStringLiteral("rozsyl") << QString();
    }
    void sonameVersions() {
        QFETCH(QString, file);
        QFETCH(QString, version);
        QCOMPARE(SonameVersion(file), version);
    }

    void modulesAreListedByLoadAddressWithAVersionLine() {
        // A heading and then two lines for each module, so a list with at least two modules has an
        // odd size of at least five.
        const QStringList lines = ModuleLines();
        QCOMPARE(lines.value(0), QStringLiteral("Loaded modules:"));
        QVERIFY(lines.size() >= 5 && lines.size() % 2 == 1);
        static const QRegularExpression moduleLine(QStringLiteral("^\\[([0-9a-f]{8,})\\] (.+)$"));
        static const QRegularExpression versionLine(
            QStringLiteral("^ {11}(\\(no version info\\)|version \\S.*)$"));
        quint64 previous = 0;
        QString all;
        // Steps two lines at a time; lines[i + 1] exists because the size was checked to be odd.
        for (qsizetype i = 1; i < lines.size(); i += 2) {
            const auto m = moduleLine.match(lines[i]);
            QVERIFY2(m.hasMatch(), qPrintable(lines[i]));
            QVERIFY2(versionLine.match(lines[i + 1]).hasMatch(), qPrintable(lines[i + 1]));
            const quint64 base = m.captured(1).toULongLong(nullptr, 16);
            // Load addresses must not decrease, so the list is sorted by where each module sits in
            // memory.
            QVERIFY(base >= previous);
            previous = base;
            all += lines[i] + u'\n' + lines[i + 1] + u'\n';
        }
        // The program itself with its version, and a library with its own.
        QVERIFY2(all.contains(QCoreApplication::applicationFilePath() + u'\n' + QString(11, u' ') +
                              QStringLiteral("version ")),
                 qPrintable(all));
        // The file name ends in ".so.6", yet the version line must read "6." followed by more.
        QVERIFY(QRegularExpression(QStringLiteral("libQt6Core\\.so\\.6\\n {11}version 6\\."))
                    .match(all)
                    .hasMatch());
    }

    void systemAndProcessorLines() {
        QVERIFY(SystemLine().startsWith(QStringLiteral("System: ")));
        QVERIFY(SystemLine().contains(QStringLiteral("Linux")));
        QVERIFY(ProcessorLine().startsWith(QStringLiteral("Processor: ")));
        QVERIFY(QRegularExpression(QStringLiteral("^Display: \\d+x\\d+ pixels, \\d+ bpp$"))
                    .match(DisplayLine())
                    .hasMatch());
    }

    // An exception that nothing catches ends the program through the
    // terminate handler, which writes the report on standard error.
    void terminateWritesTheReportOnStandardError() {
        // Runs this same test binary as a child; the variable makes its main take the throwing
        // branch instead of running the tests.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ROZSYL_CRASH_CHILD"), QStringLiteral("terminate"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        // An exception that leaves main ends in std::terminate, so the child must end in a crash
        // rather than exit with a status.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QString err = QString::fromLocal8Bit(child.readAllStandardError());
        // The report must hold the heading, the exception text, the class name, the recorded stack
        // with the throwing function, the system line and the module list.
        for (const char* expected :
             {"Rozsyl: critical error, the program ends.", "nobody caught this",
              "Error class: (anonymous namespace)::UntrackedError", "Call stack, recorded ",
              "ThrowUntracked", "System: ", "Loaded modules:"})
            QVERIFY2(err.contains(QLatin1String(expected)),
                     qPrintable(QLatin1String(expected) + u'\n' + err));
    }
};

int main(int argc, char** argv) {
    // No QApplication exists on this path, so the terminate report is written without an
    // application object.
    if (qgetenv("ROZSYL_CRASH_CHILD") == "terminate") {
        InitializeHandler();
        // Leaves main through an exception: std::terminate.
        ThrowUntracked();
    }
    QApplication app(argc, argv);
    TestTracking test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tracking.moc"
