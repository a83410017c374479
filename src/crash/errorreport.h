// The application's error report: what shows an error that an event handler
// let escape. A plain error box until the crash report dialog takes over.
#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace rozsyl {

class AppErrorReport {
public:
    using ErrorReport = std::function<void(std::exception_ptr)>;

    // Replaces the report (a plain error box until something better is set).
    static void SetErrorReport(ErrorReport report);
    // Shows `error` through the current report.
    static void ReportError(std::exception_ptr error);
    // The plain error box (the report until something better is set).
    static void PlainErrorBox(std::exception_ptr error);
    // The text an error box shows for `error`: an error of the string table
    // in the language in use (the lookup set below, else the built-in texts).
    static QString ErrorText(std::exception_ptr error);
    // The text lookup of the language in use (the main window's LangString);
    // an empty function returns to the built-in texts.
    static void SetTextLookup(std::function<QString(const QString& key)> lookup);
};

}  // namespace rozsyl
