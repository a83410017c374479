// One error as the crash report sees it, taken when the error arrives, and
// the blocks of the technical report built from it.
#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>

#include "crash/tracking.h"

class QWidget;

namespace rozsyl {

struct TCrashInfo {
    std::exception_ptr error;
    QString className;
    QString message;
    // Recorded at the throw; absent when tracking was off or the error was
    // not thrown on the thread that reports it.
    std::optional<TThrowTrace> trace;
    // Set for an error of another thread: that thread's description.
    QString thread;
    // The focused widget and its parents up to the window, as report lines.
    QStringList focusChain;
};

// Takes what the report needs of `error` on the thread that caught it (the
// trace lives with that thread). `thread` is empty on the GUI thread.
TCrashInfo CaptureError(std::exception_ptr error, const QString& thread = {});

// "%s \"%s\"" (class name, object name) for `widget` and each of its parents
// up to its window; empty for no widget.
QStringList FocusChain(const QWidget* widget);

// The blocks of the technical report, each without its delimiter line.
QStringList HeaderBlock(const TCrashInfo& info);
// Empty when no stack was recorded.
QStringList CallStackBlock(const TCrashInfo& info);
// System and processor; the display only when `display` is set (it needs
// the GUI thread).
QStringList SystemBlock(bool display);
// Empty when no widget had the focus.
QStringList ControlsBlock(const TCrashInfo& info);

// The text lines of `text`, however its lines are broken (CR LF, LF CR, CR
// or LF).
QStringList SplitAtLineBreaks(const QString& text);

// A description of the calling thread: its name where it has one, and its id.
QString CurrentThreadDescription();

}  // namespace rozsyl
