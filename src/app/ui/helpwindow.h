// The program's own help window and the HTML help viewer that shows it: a
// contents list beside a text browser that reads the pages out of the help
// file through Qt Help, topics addressed by their page names.
#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <QWidget>

#include "app/ui/helpsystem.h"

class QHelpContentWidget;
class QHelpEngine;
class QSplitter;

namespace rozsyl {

// A text browser whose pages and pictures come from the help file.
class THelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    THelpBrowser(QHelpEngine* engine, QWidget* parent);
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine* engine_;
};

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    // Opens `helpFile`; a file that cannot be read leaves a note in the page
    // area instead of a page.
    explicit THelpWindow(const QString& helpFile);
    ~THelpWindow() override;

    const QString& HelpFile() const { return helpFile_; }
    // Shows the page `page` ("menu.htm"); a page the file lacks leaves a note.
    void ShowTopic(const QString& page);
    // Shows the contents list and, when no page is shown yet, the first page
    // it names.
    void ShowContents();

    QHelpContentWidget* Contents() const { return contents_; }
    QTextBrowser* Browser() const { return browser_; }
    // True once the contents list has been filled from the help file.
    bool ContentsReady() const { return contentsReady_; }

signals:
    void ContentsCreated();

private:
    void Note(const QString& text);
    void ShowFirstPage();
    void Present();
    void SourceChanged(const QUrl& url);
    void LinkClicked(const QUrl& url);

    QString helpFile_;
    QString nameSpace_;
    QHelpEngine* engine_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QHelpContentWidget* contents_ = nullptr;
    THelpBrowser* browser_ = nullptr;
    bool contentsReady_ = false;
    bool firstPageWanted_ = false;
};

// The HTML help viewer: offers every topic and shows it in the help window.
class THTMLHelpViewer : public IHelpViewer {
public:
    ~THTMLHelpViewer() override;
    QString GetViewerName() const override;
    QStringList GetHelpStrings(const QString& topic, const QString& helpFile) override;
    void ShowHelp(const QString& offer, const QString& helpFile) override;
    bool CanShowTableOfContents() const override { return true; }
    void ShowTableOfContents(const QString& helpFile) override;
    void ShutDown() override;

    // The window, once a request has opened it.
    THelpWindow* Window() const { return window_; }

private:
    THelpWindow* WindowFor(const QString& helpFile);

    QPointer<THelpWindow> window_;
};

}  // namespace rozsyl
