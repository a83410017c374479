// The crash report dialog: the error's message, a technical report shown on
// request, and the buttons to go on, to see the report, to mail it and to end
// the program at once.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

#include "crash/crashinfo.h"

class QFrame;
class QPlainTextEdit;
class QPushButton;

namespace rozsyl {

class TCrashDialog : public QDialog {
    Q_OBJECT
public:
    // The size of the client area with the details shown.
    static constexpr int kDesignWidth = 432;
    static constexpr int kDesignHeight = 288;

    explicit TCrashDialog(TCrashInfo info, QWidget* parent = nullptr);
    ~TCrashDialog() override;

    // The five lines above the error's message.
    static QStringList IntroLines();
    // The error's message as shown: a full stop added when missing, one line
    // per line of the message.
    static QStringList ErrorLines(const QString& message);

    // The message text: the lines of TextLabel joined with CR LF.
    QString MessageText() const;
    // The technical report: every line of DetailsMemo followed by CR LF.
    QString DetailsText() const;
    // What Ctrl+C puts on the clipboard.
    QString ClipboardText() const;

    bool ReportBuilt() const { return reportBuilt_; }
    bool DetailsShown() const { return detailsShown_; }
    // The height with the details hidden: the window ends at Bevel1.
    int HiddenHeight() const;
    // Pixels the message area has grown to show the whole message.
    int TextGrowth() const { return textGrowth_; }

    // What Halt runs; the default ends the process at once with status 1.
    using HaltFunction = std::function<void()>;
    static void SetHaltFunction(HaltFunction halt);

protected:
    virtual void BeforeReport() {}
    virtual void AfterReport() {}
    virtual int ReportWidth() const { return 100; }
    virtual void SendBtnClick() {}

    const TCrashInfo& Info() const { return info_; }
    QPushButton* SendBtn() const { return sendBtn_; }

    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildReport();
    void AddBlock(const QStringList& lines);
    void DetailsBtnClick();
    void Button1Click();
    void CopyReport();
    void ShowDetails(bool show);
    void PlaceControls();
    void FitText();

    TCrashInfo info_;
    QStringList messageLines_;
    QStringList reportLines_;
    bool shownOnce_ = false;
    int textGrowth_ = 0;
    bool reportBuilt_ = false;
    bool detailsShown_ = true;
    int shownHeight_ = kDesignHeight;

    QPlainTextEdit* textLabel_;
    QPushButton* okBtn_;
    QPushButton* sendBtn_;
    QPushButton* detailsBtn_;
    QPushButton* button1_;
    QFrame* bevel1_;
    QPlainTextEdit* detailsMemo_;
    QString detailsCaption_;
};

}  // namespace rozsyl
