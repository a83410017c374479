// Program entry: the application object, the main window, the event loop.
#include "app/ui/application.h"
#include "app/ui/hlavni.h"

int main(int argc, char** argv) {
    rozsyl::RozsylApplication app(argc, argv);
    rozsyl::RozsylApplication::setApplicationName(QStringLiteral("rozsyl"));
    rozsyl::RozsylApplication::setOrganizationName(QStringLiteral("rozsyl"));
    // The program ends when the close sequence says so: a close during long
    // work waits for that work to return.
    rozsyl::RozsylApplication::setQuitOnLastWindowClosed(false);

    rozsyl::TRozsylMainForm::Options options;
    options.params = rozsyl::RozsylApplication::arguments().mid(1);
    rozsyl::TRozsylMainForm window(std::move(options));
    window.show();
    return rozsyl::RozsylApplication::exec();
}
