#include "app/ui/application.h"

#include <QMessageBox>
#include <stdexcept>

#include "i18n/errortext.h"

namespace rozsyl {

namespace {
RozsylApplication::ErrorReport& Report() {
    static RozsylApplication::ErrorReport report;
    return report;
}
TextLookup& Lookup() {
    static TextLookup lookup;
    return lookup;
}
}  // namespace

void RozsylApplication::PlainErrorBox(std::exception_ptr error) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Rozsyl"),
                    RozsylApplication::ErrorText(error), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

RozsylApplication::RozsylApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool RozsylApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(std::current_exception());
    }
    return false;
}

void RozsylApplication::SetErrorReport(ErrorReport report) { Report() = std::move(report); }

void RozsylApplication::SetTextLookup(std::function<QString(const QString& key)> lookup) {
    Lookup() = std::move(lookup);
}

void RozsylApplication::ReportError(std::exception_ptr error) {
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

QString RozsylApplication::ErrorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ErrorMessage(e, Lookup());
    } catch (...) {
    }
    return QStringLiteral("Neznámá chyba.");
}

}  // namespace rozsyl
