/*
 * Keeps the process-wide error report and text lookup in function-local statics and routes errors
 * through them. ReportError uses the set report, else the plain box, and turns a failure of either
 * into a warning. ErrorText rethrows the exception_ptr to reach a std::exception for the lookup.
 * Any other exception, or a null pointer, gives the built-in unknown-error text.
 */
#include "crash/errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <stdexcept>

#include "i18n/errortext.h"

namespace rozsyl {

namespace {
AppErrorReport::ErrorReport& Report() {
    static AppErrorReport::ErrorReport report;
    return report;
}
TextLookup& Lookup() {
    static TextLookup lookup;
    return lookup;
}
}  // namespace

void AppErrorReport::PlainErrorBox(std::exception_ptr error) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Rozsyl"), ErrorText(error),
                    QMessageBox::Ok, QApplication::activeWindow());
    // Plain text, so characters in a message that look like markup are shown as they are.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void AppErrorReport::SetErrorReport(ErrorReport report) { Report() = std::move(report); }

void AppErrorReport::SetTextLookup(std::function<QString(const QString& key)> lookup) {
    Lookup() = std::move(lookup);
}

void AppErrorReport::ReportError(std::exception_ptr error) {
    try {
        if (Report())
            Report()(error);
        else
            PlainErrorBox(error);
    } catch (...) {
        // The report itself failed; there is nowhere left to show it.
        qWarning("Rozsyl: %s", qUtf8Printable(ErrorText(error)));
    }
}

QString AppErrorReport::ErrorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorMessage(e, Lookup());
    } catch (...) {
    }
    return QStringLiteral("Neznámá chyba.");
}

}  // namespace rozsyl
