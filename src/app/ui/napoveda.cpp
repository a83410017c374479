// The Help menu of the main window.
#include <QAction>

#include "app/ui/helpsystem.h"
#include "app/ui/hlavni.h"

namespace rozsyl {

// Opening the menu (and F1, before it acts) brings "Obsah" up to date: it is
// enabled exactly when the help file stands at the executable's path under
// the executable's own name, whatever help file is configured.
void TRozsylMainForm::Npovda1Click() {
    obsah_->setEnabled(HelpFileAtExecutablePath(THelpSystem::Instance().ExecutablePath()));
}

void TRozsylMainForm::Obsah1Click() { THelpSystem::Instance().ShowTableOfContents(); }

}  // namespace rozsyl
