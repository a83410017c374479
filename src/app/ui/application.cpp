/*
 * Wraps every event delivery in a try block. Anything thrown goes to ReportError, and the event
 * then counts as unhandled.
 */
#include "app/ui/application.h"

namespace rozsyl {

RozsylApplication::RozsylApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool RozsylApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportError(std::current_exception());
    }
    return false;
}

}  // namespace rozsyl
