// The handler of errors that nothing else catches: the crash report dialog
// for the GUI thread and for other threads, and a last report on standard
// error when the runtime terminates the program.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

#include "crash/crashinfo.h"

class QWidget;

namespace rozsyl {

class TCrashDialog;

// Starts exception tracking, installs the terminate handler, and makes the
// crash report dialog the application's error report. Run it before the main
// window exists. FinalizeHandler removes all of it again.
void InitializeHandler();
void FinalizeHandler();

// Both for the lifetime of one object (the program's main).
struct TCrashHandlerScope {
    TCrashHandlerScope() { InitializeHandler(); }
    ~TCrashHandlerScope() { FinalizeHandler(); }
    TCrashHandlerScope(const TCrashHandlerScope&) = delete;
    TCrashHandlerScope& operator=(const TCrashHandlerScope&) = delete;
};

// The dialog class the handler creates (TCrashMailDialog once installed).
using CrashDialogFactory = std::function<std::unique_ptr<TCrashDialog>(TCrashInfo)>;
void SetCrashDialogClass(CrashDialogFactory factory);

// The application's error report: shows `error`, caught on the GUI thread,
// in the crash report dialog; while one is open, in a plain error box.
void HandleError(std::exception_ptr error);
// True while a crash report dialog is open.
bool CrashDialogShown();

// For any thread: passes `error`, caught on the calling thread, to the GUI
// thread, where the application's error report shows it with "Thread: " and
// `thread` in the header (the calling thread's description when empty).
void ReportThreadError(std::exception_ptr error, const QString& thread = {});
// Runs `work`, passing an error it lets escape to ReportThreadError.
void RunTracked(const std::function<void()>& work, const QString& thread = {});

// The report the terminate handler writes on standard error.
QString TerminateReport(std::exception_ptr error);

}  // namespace rozsyl
