// An error that an event handler lets escape reaches the error report, and
// the program goes on.
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "app/ui/application.h"

using namespace rozsyl;

class Thrower : public QObject {
public:
    // Throws only for QEvent::User, so the exception leaves event() while processEvents is
    // dispatching it; every other event type gets QObject's own handling.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error("Soubor /x/y nelze zapsat");
        return QObject::event(e);
    }
};

class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void escapedErrorReachesTheReport() {
        QStringList reported;
        // The lambda captures reported by reference, so the report is set back to empty before
        // returning, and reported must outlive every call to it.
        RozsylApplication::SetErrorReport(
            [&](std::exception_ptr e) { reported << RozsylApplication::ErrorText(e); });
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        // A second throwing event checks that the loop still delivers events after the first one
        // escaped; the report must then hold two entries.
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(reported, QStringList({QStringLiteral("Soubor /x/y nelze zapsat"),
                                        QStringLiteral("Soubor /x/y nelze zapsat")}));
        // A handler that throws something else still reaches the report.
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            throw 42;
        });
        QTRY_VERIFY(ran);
        QCOMPARE(reported.size(), 3);
        QCOMPARE(reported.last(), QStringLiteral("Neznámá chyba."));
        RozsylApplication::SetErrorReport({});
    }
};

int main(int argc, char** argv) {
    // RozsylApplication exists before qExec runs the slots, because postEvent, processEvents and
    // singleShot need an application object.
    RozsylApplication app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
