#include "crash/crashhandler.h"

#include <QApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <cstdio>
#include <cstdlib>

#include "crash/crashdlg.h"
#include "crash/crashmail.h"
#include "crash/errorreport.h"
#include "crash/sysinfo.h"

namespace rozsyl {

namespace {

CrashDialogFactory& Factory() {
    static CrashDialogFactory factory;
    return factory;
}

bool g_dialogShown = false;
std::terminate_handler g_previousTerminate = nullptr;
bool g_installed = false;

// Errors of other threads on their way to the GUI thread, with what was
// taken on their own thread.
QMutex g_pendingMutex;
QList<TCrashInfo>& Pending() {
    static QList<TCrashInfo> pending;
    return pending;
}

std::optional<TCrashInfo> TakePending(std::exception_ptr error) {
    const QMutexLocker lock(&g_pendingMutex);
    QList<TCrashInfo>& pending = Pending();
    for (qsizetype i = 0; i < pending.size(); ++i)
        if (pending[i].error == error) return pending.takeAt(i);
    return std::nullopt;
}

// A dialog is not safe here: the runtime is about to abort. Write what is
// known on standard error and end.
[[noreturn]] void OnTerminate() {
    static bool entered = false;
    if (!entered) {
        entered = true;
        try {
            const QByteArray text = TerminateReport(std::current_exception()).toLocal8Bit();
            std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
            std::fflush(stderr);
        } catch (...) {
            std::fputs("Rozsyl: critical error\n", stderr);
        }
    }
    std::abort();
}

void HaltNow() {
    FinalizeHandler();
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

}  // namespace

void InitializeHandler() {
    StartExceptionTracking();
    if (!g_installed) g_previousTerminate = std::set_terminate(&OnTerminate);
    g_installed = true;
    SetCrashDialogClass([](TCrashInfo info) -> std::unique_ptr<TCrashDialog> {
        return std::make_unique<TCrashMailDialog>(std::move(info));
    });
    TCrashDialog::SetHaltFunction(&HaltNow);
    AppErrorReport::SetErrorReport(&HandleError);
}

void FinalizeHandler() {
    AppErrorReport::SetErrorReport({});
    TCrashDialog::SetHaltFunction({});
    if (g_installed) std::set_terminate(g_previousTerminate);
    g_installed = false;
    StopExceptionTracking();
}

void SetCrashDialogClass(CrashDialogFactory factory) { Factory() = std::move(factory); }

bool CrashDialogShown() { return g_dialogShown; }

void HandleError(std::exception_ptr error) {
    // An event loop of another thread: the dialog can only live on the GUI
    // thread, so the error travels there.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        ReportThreadError(error);
        return;
    }
    std::optional<TCrashInfo> pending = TakePending(error);
    // One dialog at a time: an error while it is open (a failed Send among
    // them) gets the plain box.
    if (g_dialogShown || !Factory()) {
        AppErrorReport::PlainErrorBox(error);
        return;
    }
    TCrashInfo info = pending ? std::move(*pending) : CaptureError(error);
    info.focusChain = FocusChain(QApplication::focusWidget());

    g_dialogShown = true;
    struct Reset {
        ~Reset() { g_dialogShown = false; }
    } reset;
    const std::unique_ptr<TCrashDialog> dialog = Factory()(std::move(info));
    dialog->exec();
}

void ReportThreadError(std::exception_ptr error, const QString& thread) {
    TCrashInfo info = CaptureError(error, thread.isEmpty() ? CurrentThreadDescription() : thread);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        // Nowhere to show it: standard error is all there is.
        const QByteArray text = (QStringLiteral("Rozsyl: ") + info.thread + QStringLiteral(": ") +
                                 AppErrorReport::ErrorText(error) + u'\n')
                                    .toLocal8Bit();
        std::fputs(text.constData(), stderr);
        return;
    }
    {
        const QMutexLocker lock(&g_pendingMutex);
        Pending().append(std::move(info));
    }
    QMetaObject::invokeMethod(
        app, [error] { AppErrorReport::ReportError(error); }, Qt::QueuedConnection);
}

void RunTracked(const std::function<void()>& work, const QString& thread) {
    try {
        work();
    } catch (...) {
        ReportThreadError(std::current_exception(), thread);
    }
}

QString TerminateReport(std::exception_ptr error) {
    const QString delimiter(78, u'-');
    QStringList lines{QStringLiteral("Rozsyl: critical error, the program ends.")};
    if (error) {
        const TCrashInfo info = CaptureError(error);
        lines << info.message << delimiter << HeaderBlock(info) << delimiter;
        const QStringList stack = CallStackBlock(info);
        if (!stack.isEmpty()) lines << stack << delimiter;
    } else {
        lines << QStringLiteral("Terminated without an active exception.") << delimiter;
    }
    lines << SystemBlock(false) << delimiter << ModuleLines() << delimiter;
    return lines.join(u'\n') + u'\n';
}

}  // namespace rozsyl
