// The help system: help requests (a topic by its page name, or the table of
// contents) go to the viewers registered here; when more than one offers to
// serve a request, the installed viewer selector picks one.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QWidget;

namespace rozsyl {

// One way of showing the help file.
class IHelpViewer {
public:
    virtual ~IHelpViewer() = default;
    // The registered name; every offer of this viewer begins with it.
    virtual QString GetViewerName() const = 0;
    // Offers to show `topic` from `helpFile`, each "<name>: <topic>"; none
    // when this viewer cannot show it.
    virtual QStringList GetHelpStrings(const QString& topic, const QString& helpFile) = 0;
    // Shows the offer `offer` (one of GetHelpStrings's) from `helpFile`.
    virtual void ShowHelp(const QString& offer, const QString& helpFile) = 0;
    virtual bool CanShowTableOfContents() const = 0;
    virtual void ShowTableOfContents(const QString& helpFile) = 0;
    // Closes every window the viewer opened; runs when the program ends.
    virtual void ShutDown() = 0;
};

// The offer of the viewer `name` for `topic`: "<name>: <topic>".
QString HelpOffer(const QString& name, const QString& topic);
// The topic of an offer of the viewer `name`: the offer without "<name>: ".
QString OfferTopic(const QString& name, const QString& offer);

// Chooses among viewers when more than one can serve a request.
class IViewerSelector {
public:
    virtual ~IViewerSelector() = default;
    // `offers`: one text per offer, each beginning with its viewer's name.
    // Returns the index of the offer to show.
    virtual int SelectKeyword(const QStringList& offers) = 0;
    // `names`: the viewers that can show a table of contents. Returns the
    // index of the one to use, -1 for none of them.
    virtual int TableOfContents(const QStringList& names) = 0;
};

class THelpSystem {
public:
    // The one help system of the program. Its first use, once the application
    // object exists, registers the program's two viewers (the desktop's
    // browser, then the help window), installs the F1 handling of dialogs and
    // arranges for the viewers to close their windows when the application
    // object goes.
    static THelpSystem& Instance();

    void RegisterViewer(std::shared_ptr<IHelpViewer> viewer);
    void UnregisterViewer(const std::shared_ptr<IHelpViewer>& viewer);
    const std::vector<std::shared_ptr<IHelpViewer>>& Viewers() const { return viewers_; }

    // The selector is kept until the program ends or another replaces it.
    void AssignHelpSelector(std::shared_ptr<IViewerSelector> selector);
    IViewerSelector* HelpSelector() const { return selector_.get(); }

    // The application help file, resolved to a path (ResolveHelpFile).
    void SetHelpFile(const QString& path) { helpFile_ = path; }
    const QString& HelpFile() const { return helpFile_; }

    // Shows `topic` (a page name). False when no viewer offered to.
    bool ShowHelp(const QString& topic);
    // Shows the table of contents. False when no viewer can.
    bool ShowTableOfContents();

    // Closes every help window (ShutDown of each viewer).
    void ShutDown();

    // The running executable; the place of files "at the executable's path".
    // Tests may replace it; an empty path restores the real one.
    QString ExecutablePath() const;
    void SetExecutablePath(const QString& path) { executable_ = path; }

private:
    THelpSystem();

    std::vector<std::shared_ptr<IHelpViewer>> viewers_;
    std::shared_ptr<IViewerSelector> selector_;
    QString helpFile_;
    QString executable_;
};

// Where a file "at the executable's path" is: beside the executable, else in
// share/rozsyl under the install prefix; the first place when neither holds
// it. `executable` is the executable's full path.
QString FileAtExecutablePath(const QString& executable, const QString& fileName);

// The executable's own name with the extension ".chm" exists at its path:
// "rozsyl" looks for "rozsyl.chm".
bool HelpFileAtExecutablePath(const QString& executable);

// The application help file for `name`: an absolute name as it stands; a
// name without a folder as FileAtExecutablePath finds it.
QString ResolveHelpFile(const QString& executable, const QString& name);

// The help topic of `widget`: its own "helpKeyword" property or that of the
// nearest widget of the same window that contains it; empty when none names
// one.
QString HelpKeywordOf(const QWidget* widget);

}  // namespace rozsyl
