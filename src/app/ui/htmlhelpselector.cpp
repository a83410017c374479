/*
 * Implements the selector's two lookups by scanning the offered viewer names for the HTML help
 * viewer's name, and installs a shared instance in the help system's singleton.
 */
#include "app/ui/htmlhelpselector.h"

namespace rozsyl {

int THTMLHelpSelector::SelectKeyword(const QStringList& offers) {
    for (qsizetype i = 0; i < offers.size(); ++i)
        if (offers.at(i).startsWith(kHtmlHelpViewerName)) return static_cast<int>(i);
    // No match still yields the first offer.
    return 0;
}

int THTMLHelpSelector::TableOfContents(const QStringList& names) {
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names.at(i).compare(kHtmlHelpViewerName, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void AssignHelpSelector() {
    THelpSystem::Instance().AssignHelpSelector(std::make_shared<THTMLHelpSelector>());
}

}  // namespace rozsyl
