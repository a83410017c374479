/*
 * A help window built on a Qt help engine over the collection at HelpCollectionPath(). The help
 * file is registered into that collection to get a namespace, and pages are addressed as qthelp
 * URLs that HelpPageUrl finds by page name. The engine's contents widget sits beside a
 * THelpBrowser in a splitter. The contents are built in the background, and their completion
 * handler shows any first page that was asked for earlier, selects the current page and re-emits
 * ContentsCreated. THTMLHelpViewer keeps at most one window through a QPointer, replaces it when a
 * request names another help file, and deletes it on ShutDown.
 */
#include "app/ui/helpwindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpFilterEngine>
#include <QShortcut>
#include <QSplitter>

#include "app/ui/helpcollection.h"
#include "app/ui/htmlhelpselector.h"
#include "platform/shell.h"

namespace rozsyl {

namespace {

const QString kHelpScheme = QStringLiteral("qthelp");
const QString kTitle = QStringLiteral("Rozsyl: Nápověda");

}  // namespace

THelpBrowser::THelpBrowser(QHelpEngine* engine, QWidget* parent)
    : QTextBrowser(parent), engine_(engine) {}

// Only the help file's own pages, style sheets and pictures are read; any
// other address (a local file, the network) gives nothing.
QVariant THelpBrowser::loadResource(int type, const QUrl& name) {
    // The type is ignored because pages, style sheets and pictures all come from the same engine
    // lookup by URL.
    Q_UNUSED(type);
    if (name.scheme() != kHelpScheme || !engine_) return {};
    return engine_->fileData(name);
}

THelpWindow::THelpWindow(const QString& helpFile) : helpFile_(helpFile) {
    setObjectName(QStringLiteral("HelpWindow"));
    // Without this, closing the help window as the last visible one could end the application's
    // event loop.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(QStringLiteral(":/rozsyl/rozsyl.png")));

    engine_ = new QHelpEngine(HelpCollectionPath(), this);
    QString error;
    // An empty namespace means registration failed, with the reason in `error`; the note is shown
    // only after the widgets exist, because Note writes into browser_.
    nameSpace_ = RegisterHelpFile(*engine_, helpFile, &error);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("HelpSplitter"));
    // The contents widget is created by the engine and moved into the splitter, so deleting the
    // splitter in the destructor removes the view before its model.
    contents_ = engine_->contentWidget();
    contents_->setObjectName(QStringLiteral("HelpContents"));
    contents_->header()->hide();
    contents_->setParent(splitter_);
    browser_ = new THelpBrowser(engine_, splitter_);
    browser_->setObjectName(QStringLiteral("HelpBrowser"));
    // The browser does not follow anchors itself; anchorClicked goes to LinkClicked, which decides
    // by scheme.
    browser_->setOpenLinks(false);
    splitter_->addWidget(contents_);
    splitter_->addWidget(browser_);
    // Only the page pane grows when the window is resized; the contents keep their width.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({270, 650});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
    resize(920, 620);

    connect(contents_, &QHelpContentWidget::linkActivated, browser_,
            [this](const QUrl& url) { browser_->setSource(url); });
    // One click on an entry opens it, as in the desktop's help viewers.
    connect(contents_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const QHelpContentItem* item = engine_->contentModel()->contentItemAt(index))
            browser_->setSource(item->url());
    });
    // Esc closes the window, like a dialog.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WindowShortcut lets Esc work from the contents list and from the browser alike.
    close->setContext(Qt::WindowShortcut);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpWindow::LinkClicked);
    connect(browser_, &QTextBrowser::sourceChanged, this, &THelpWindow::SourceChanged);
    // SourceChanged is called here because a page shown before the contents were ready could not
    // be selected in the list at that time.
    connect(engine_->contentModel(), &QHelpContentModel::contentsCreated, this, [this] {
        contentsReady_ = true;
        contents_->expandAll();
        if (firstPageWanted_) ShowFirstPage();
        SourceChanged(browser_->source());
        emit ContentsCreated();
    });

    // Returning before createContents means the contents are never built, so contentsReady_ stays
    // false and ContentsCreated is never emitted.
    if (nameSpace_.isEmpty()) {
        Note(error);
        return;
    }
    // The contents are built in the background; ContentsCreated says when.
    engine_->contentModel()->createContents(engine_->filterEngine()->activeFilter());
}

THelpWindow::~THelpWindow() {
    // The contents list shows the engine's model: it goes first.
    delete splitter_;
    delete engine_;
}

void THelpWindow::Note(const QString& text) {
    browser_->clear();
    browser_->setPlainText(text);
    // The title falls back to kTitle because no page is shown.
    setWindowTitle(kTitle);
}

void THelpWindow::Present() {
    show();
    // showNormal restores a minimized window; raise and activateWindow bring an already open
    // window to the front.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

void THelpWindow::ShowTopic(const QString& page) {
    Present();
    // Without a registered file the window is still presented, showing the note left by the
    // constructor.
    if (nameSpace_.isEmpty()) return;
    const QUrl url = HelpPageUrl(*engine_, nameSpace_, page);
    // An empty URL means the namespace holds no page by that name.
    if (url.isEmpty()) {
        Note(QStringLiteral("Stránka „%1“ v nápovědě %2 není.").arg(page, helpFile_));
        return;
    }
    // This is cleared so that contents finishing later do not replace the requested topic with the
    // first page.
    firstPageWanted_ = false;
    browser_->setSource(url);
    browser_->setFocus();
}

void THelpWindow::ShowContents() {
    Present();
    contents_->setFocus();
    // A page is loaded only when the browser is blank; if the contents are not built yet,
    // firstPageWanted_ leaves the first page to the contentsCreated handler.
    if (nameSpace_.isEmpty() || !browser_->source().isEmpty()) return;
    firstPageWanted_ = true;
    if (contentsReady_) ShowFirstPage();
}

void THelpWindow::ShowFirstPage() {
    firstPageWanted_ = false;
    QHelpContentModel* model = engine_->contentModel();
    // A help file without contents entries leaves the browser as it is.
    if (model->rowCount() == 0) return;
    if (QHelpContentItem* item = model->contentItemAt(model->index(0, 0)))
        browser_->setSource(item->url());
}

void THelpWindow::SourceChanged(const QUrl& url) {
    const QString title = browser_->documentTitle();
    // A page titled "Menu" gives kTitle followed by " – Menu".
    setWindowTitle(title.isEmpty() ? kTitle : kTitle + QStringLiteral(" – ") + title);
    if (!contentsReady_ || url.isEmpty()) return;
    // An invalid index, for a page that is not in the contents, leaves the selection unchanged.
    const QModelIndex index = contents_->indexOf(url);
    if (index.isValid()) contents_->setCurrentIndex(index);
}

// Pages of the help file open here; web and mail links go to the desktop's
// handler; any other link is ignored.
void THelpWindow::LinkClicked(const QUrl& url) {
    // The scheme is lowercased, so "HTTP" and "http" are handled alike.
    const QString scheme = url.scheme().toLower();
    if (scheme == kHelpScheme) {
        browser_->setSource(url);
    } else if (scheme == u"http" || scheme == u"https" || scheme == u"mailto") {
        ShellOpen(url.toString(QUrl::FullyEncoded), DefaultOpenProgram());
    }
}

THTMLHelpViewer::~THTMLHelpViewer() { ShutDown(); }

QString THTMLHelpViewer::GetViewerName() const { return kHtmlHelpViewerName; }

QStringList THTMLHelpViewer::GetHelpStrings(const QString& topic, const QString& helpFile) {
    Q_UNUSED(helpFile);
    // The help file is ignored, so every topic is offered; a page that does not exist turns up
    // only in ShowTopic, which leaves a note.
    return {HelpOffer(GetViewerName(), topic)};
}

void THTMLHelpViewer::ShowHelp(const QString& offer, const QString& helpFile) {
    WindowFor(helpFile)->ShowTopic(OfferTopic(GetViewerName(), offer));
}

void THTMLHelpViewer::ShowTableOfContents(const QString& helpFile) {
    WindowFor(helpFile)->ShowContents();
}

// When no window exists, data() is null and the delete does nothing; after a delete the QPointer
// reads null, so WindowFor builds a new window.
void THTMLHelpViewer::ShutDown() { delete window_.data(); }

// One window, for the help file of the latest request.
THelpWindow* THTMLHelpViewer::WindowFor(const QString& helpFile) {
    // A window open for a.chm and a request for b.chm: the old window is deleted and a new one
    // opens b.chm.
    if (window_ && window_->HelpFile() != helpFile) ShutDown();
    if (!window_) window_ = new THelpWindow(helpFile);
    return window_;
}

}  // namespace rozsyl
