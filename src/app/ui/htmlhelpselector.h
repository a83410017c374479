// The viewer selector that makes the help system always choose the program's
// help window (the HTML help viewer) when it is among the offers.
#pragma once

#include "app/ui/helpsystem.h"

namespace rozsyl {

// The HTML help viewer's registered name: its offers begin with it.
inline const QString kHtmlHelpViewerName = QStringLiteral("HTML Help");

class THTMLHelpSelector : public IViewerSelector {
public:
    // The index of the first offer that begins with the HTML help viewer's
    // name; 0 when none does.
    int SelectKeyword(const QStringList& offers) override;
    // The position of the HTML help viewer's name (any letter case); -1 when
    // it is not there.
    int TableOfContents(const QStringList& names) override;
};

// Installs one THTMLHelpSelector in the help system, which keeps it until the
// program ends. Runs once at start, before the main window is created.
void AssignHelpSelector();

}  // namespace rozsyl
