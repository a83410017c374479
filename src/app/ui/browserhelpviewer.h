// The plain help viewer: the desktop's web browser. The pages it is asked for
// are copied out of the help file into the user's cache folder and opened
// there through the desktop's handler.
#pragma once

#include <QString>

#include "app/ui/helpsystem.h"

namespace rozsyl {

class TBrowserHelpViewer : public IHelpViewer {
public:
    QString GetViewerName() const override;
    // Offers a topic only when the help file is there to copy it from.
    QStringList GetHelpStrings(const QString& topic, const QString& helpFile) override;
    void ShowHelp(const QString& offer, const QString& helpFile) override;
    bool CanShowTableOfContents() const override { return true; }
    // Opens the help file's first page, the one its contents begin with.
    void ShowTableOfContents(const QString& helpFile) override;
    void ShutDown() override {}
};

// Copies every file of `helpFile` below `folder` and returns the path there of
// `page` (the contents' first page when empty); empty when the file cannot be
// read or has no such page. A name in the help file that would lead out of
// `folder` is skipped.
QString ExtractHelpPage(const QString& helpFile, const QString& page, const QString& folder);

}  // namespace rozsyl
