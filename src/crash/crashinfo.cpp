/*
 * Builds the TCrashInfo record of one error and turns it into the lines of the technical report's
 * blocks. CaptureError gathers class name, message, throw trace and thread label in one pass, and
 * the block functions then read only that record, so they can run later. Each block comes back
 * without its delimiter line and callers join them. FocusChain and CurrentThreadDescription fill
 * the focus and thread fields.
 */
#include "crash/crashinfo.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>
#include <QWidget>

#include <sys/syscall.h>
#include <unistd.h>

#include "crash/errorreport.h"
#include "crash/sysinfo.h"

namespace rozsyl {

TCrashInfo CaptureError(std::exception_ptr error, const QString& thread) {
    TCrashInfo info;
    info.error = error;
    info.className = ErrorClassName(error);
    info.message = AppErrorReport::ErrorText(error);
    info.trace = ThrowTraceOf(error);
    info.thread = thread;
    return info;
}

QStringList FocusChain(const QWidget* widget) {
    QStringList lines;
    // Walks up through parentWidget and stops after the first window, so owners beyond a dialog
    // are not listed. A focused line edit named "name" in an unnamed QDialog gives `QLineEdit
    // "name"` then `QDialog ""`.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        lines << QStringLiteral("%1 \"%2\"")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
        if (w->isWindow()) break;
    }
    return lines;
}

QStringList HeaderBlock(const TCrashInfo& info) {
    QStringList lines{QStringLiteral("Error class: %1").arg(info.className)};
    // A thread error shows its thread line instead of the error address. Without a trace the
    // address prints as a null pointer.
    if (!info.thread.isEmpty())
        lines << QStringLiteral("Thread: %1").arg(info.thread);
    else
        lines << QString::asprintf("Error address: %p", info.trace ? info.trace->address : nullptr);
    return lines;
}

QStringList CallStackBlock(const TCrashInfo& info) {
    // No block when no trace was kept or the trace holds zero frames.
    if (!info.trace || info.trace->count == 0) return {};
    const QString when = QDateTime::fromMSecsSinceEpoch(info.trace->whenMs)
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    return QStringList{QStringLiteral("Call stack, recorded %1").arg(when)} +
           ListCallStack(*info.trace);
}

QStringList SystemBlock(bool display) {
    QStringList lines{SystemLine(), ProcessorLine()};
    if (display) lines << DisplayLine();
    return lines;
}

QStringList ControlsBlock(const TCrashInfo& info) {
    if (info.focusChain.isEmpty()) return {};
    return QStringList{QStringLiteral("Focused control chain:")} + info.focusChain;
}

QStringList SplitAtLineBreaks(const QString& text) {
    // The two-character breaks come first in the alternation, so "a\r\nb" splits into "a" and "b"
    // rather than "a", "" and "b". Text ending in a break still yields a trailing empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\n\\r|\\r|\\n"));
    return text.split(lineBreak);
}

QString CurrentThreadDescription() {
    const QString name = QThread::currentThread()->objectName();
    // The kernel's numeric id of the calling thread, read by syscall because QThread gives no such
    // number.
    const long id = syscall(SYS_gettid);
    return name.isEmpty() ? QStringLiteral("thread %1").arg(id)
                          : QStringLiteral("%1 (thread %2)").arg(name).arg(id);
}

}  // namespace rozsyl
