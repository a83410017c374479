#include "app/ui/helpsystem.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "app/ui/browserhelpviewer.h"
#include "app/ui/helpwindow.h"

namespace rozsyl {

namespace {

// F1 in a window that does not handle it itself (the dialogs) shows the help
// topic of the focused widget or of the nearest one around it that names one.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier || key->isAutoRepeat())
            return false;
        const QString topic = HelpKeywordOf(static_cast<QWidget*>(watched));
        if (topic.isEmpty()) return false;
        THelpSystem::Instance().ShowHelp(topic);
        return true;
    }
};

QPointer<HelpKeyFilter> keyFilter;

void ShutDownHelp() { THelpSystem::Instance().ShutDown(); }

// The name a viewer's offer begins with, when it begins with "<name>:".
bool OfferOf(const QString& offer, const QString& name) {
    return offer.size() > name.size() && offer.startsWith(name) && offer.at(name.size()) == u':';
}

}  // namespace

QString HelpOffer(const QString& name, const QString& topic) {
    return name + QStringLiteral(": ") + topic;
}

QString OfferTopic(const QString& name, const QString& offer) {
    const QString prefix = HelpOffer(name, QString());
    return offer.startsWith(prefix) ? offer.mid(prefix.size()) : offer;
}

THelpSystem::THelpSystem() {
    RegisterViewer(std::make_shared<TBrowserHelpViewer>());
    RegisterViewer(std::make_shared<THTMLHelpViewer>());
}

THelpSystem& THelpSystem::Instance() {
    static THelpSystem system;
    // The key handling and the clean-up need the application object; they are
    // set up at the first use after it exists.
    if (!keyFilter && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        keyFilter = new HelpKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(keyFilter);
        // Runs first thing when the application object goes, while the
        // viewers' windows can still be freed.
        qAddPostRoutine(ShutDownHelp);
    }
    return system;
}

void THelpSystem::RegisterViewer(std::shared_ptr<IHelpViewer> viewer) {
    if (viewer && std::find(viewers_.begin(), viewers_.end(), viewer) == viewers_.end())
        viewers_.push_back(std::move(viewer));
}

void THelpSystem::UnregisterViewer(const std::shared_ptr<IHelpViewer>& viewer) {
    const auto it = std::find(viewers_.begin(), viewers_.end(), viewer);
    if (it == viewers_.end()) return;
    (*it)->ShutDown();
    viewers_.erase(it);
}

void THelpSystem::AssignHelpSelector(std::shared_ptr<IViewerSelector> selector) {
    selector_ = std::move(selector);
}

bool THelpSystem::ShowHelp(const QString& topic) {
    // Every offer with the viewer that made it; a copy of the list, since a
    // viewer may be registered or removed while one shows its window.
    const auto viewers = viewers_;
    QStringList offers;
    std::vector<IHelpViewer*> owners;
    for (const auto& viewer : viewers) {
        const QString name = viewer->GetViewerName();
        for (const QString& offer : viewer->GetHelpStrings(topic, helpFile_)) {
            if (!OfferOf(offer, name)) continue;
            offers << offer;
            owners.push_back(viewer.get());
        }
    }
    if (offers.isEmpty()) return false;
    int index = 0;
    if (offers.size() > 1 && selector_) index = selector_->SelectKeyword(offers);
    // An answer outside the list takes the first offer, as no selector would.
    if (index < 0 || index >= offers.size()) index = 0;
    owners.at(static_cast<size_t>(index))->ShowHelp(offers.at(index), helpFile_);
    return true;
}

bool THelpSystem::ShowTableOfContents() {
    const auto viewers = viewers_;
    QStringList names;
    std::vector<IHelpViewer*> able;
    for (const auto& viewer : viewers) {
        if (!viewer->CanShowTableOfContents()) continue;
        names << viewer->GetViewerName();
        able.push_back(viewer.get());
    }
    if (names.isEmpty()) return false;
    int index = 0;
    if (names.size() > 1 && selector_) index = selector_->TableOfContents(names);
    // -1 says the preferred viewer is not there: any other can still serve.
    if (index < 0 || index >= names.size()) index = 0;
    able.at(static_cast<size_t>(index))->ShowTableOfContents(helpFile_);
    return true;
}

void THelpSystem::ShutDown() {
    const auto viewers = viewers_;
    for (const auto& viewer : viewers) viewer->ShutDown();
}

QString THelpSystem::ExecutablePath() const {
    return executable_.isEmpty() ? QCoreApplication::applicationFilePath() : executable_;
}

QString FileAtExecutablePath(const QString& executable, const QString& fileName) {
    const QDir folder = QFileInfo(executable).absoluteDir();
    const QString beside = folder.filePath(fileName);
    if (QFileInfo::exists(beside)) return beside;
    const QString shared =
        QDir::cleanPath(folder.filePath(QStringLiteral("../share/rozsyl/") + fileName));
    if (QFileInfo::exists(shared)) return shared;
    return beside;
}

bool HelpFileAtExecutablePath(const QString& executable) {
    const QString name = QFileInfo(executable).completeBaseName() + QStringLiteral(".chm");
    return QFileInfo(FileAtExecutablePath(executable, name)).isFile();
}

QString ResolveHelpFile(const QString& executable, const QString& name) {
    if (name.isEmpty()) return {};
    if (QFileInfo(name).isAbsolute()) return name;
    return FileAtExecutablePath(executable, name);
}

QString HelpKeywordOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QString topic = w->property("helpKeyword").toString();
        if (!topic.isEmpty()) return topic;
        // A window's owner is not around it: the search ends at the window.
        if (w->isWindow()) break;
    }
    return {};
}

}  // namespace rozsyl
