// The application object: catches what an event handler lets escape and hands
// it to the error report, so that the program goes on.
#pragma once

#include <QApplication>

#include "crash/errorreport.h"

namespace rozsyl {

// The error report's functions are the application's own:
// RozsylApplication::ReportError and the rest.
class RozsylApplication : public QApplication, public AppErrorReport {
public:
    RozsylApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace rozsyl
