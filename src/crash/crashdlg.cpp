/*
 * Shows a critical-error dialog that reports a crash and lets the user copy, mail, inspect or
 * halt. The constructor builds controls at fixed positions of a design client area and shows the
 * error message. On the first show, the header block goes into the report, the introduction lines
 * are put before the message, and FitText grows the upper text area. BuildReport is then queued,
 * so the remaining blocks are gathered after the window appears. reportLines_ collects every
 * block, each followed by a dash rule, and feeds both the details memo and the clipboard text.
 * PlaceControls redoes the geometry on every resize and after FitText or ShowDetails change
 * textGrowth_ or the height limits.
 */
#include "crash/crashdlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include <cstdio>
#include <cstdlib>

#include "crash/sysinfo.h"

namespace rozsyl {

namespace {

// The clipboard text uses CRLF line ends, while the on-screen edits join with '\n'.
const QString kCrLf = QStringLiteral("\r\n");

// Places of the controls in the design client area (432 by 288).
constexpr QRect kTextLabelRect(56, 8, 281, 101);
constexpr int kButtonLeft = 352;
constexpr QSize kButtonSize(75, 25);
constexpr QRect kBevelRect(3, 119, 428, 2);
constexpr int kMemoLeft = 4;
constexpr int kMemoTop = 132;
constexpr int kMemoWidth = 424;
// DetailsMemo ends this far above the bottom of the window.
constexpr int kMemoBottomGap = 3;
constexpr int kIconGap = 15;

// A function-local static, so the hook exists on first use whatever the static initialisation
// order. It stays empty until SetHaltFunction sets it, in which case Button1Click exits by itself.
TCrashDialog::HaltFunction& Halt() {
    static TCrashDialog::HaltFunction halt;
    return halt;
}

// The hourglass while the report is being built, restored also on an error.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    // With autoDefault off, only okBtn_, made default explicitly, answers Enter.
    button->setAutoDefault(false);
    return button;
}

// The application's title: "Rozsyl" at start, "Rozsyl ver. x.y.z" once the
// main window has set it.
QString ApplicationTitle() {
    // qApp is null outside the life of the application object. In that case, or when the property
    // is unset or empty, the plain name is used.
    const QString title = qApp ? qApp->property("applicationTitle").toString() : QString();
    return title.isEmpty() ? QStringLiteral("Rozsyl") : title;
}

}  // namespace

// messageLines_ is built from info_ after info_ has taken the moved value. This holds only while
// info_ is declared before messageLines_, since members are initialised in declaration order.
TCrashDialog::TCrashDialog(TCrashInfo info, QWidget* parent)
    : QDialog(parent), info_(std::move(info)), messageLines_(ErrorLines(info_.message)) {
    setWindowTitle(QStringLiteral("%1: critical error").arg(ApplicationTitle()));
    // Only a close box in the title bar.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setMinimumWidth(200);

    textLabel_ = new QPlainTextEdit(this);
    textLabel_->setObjectName(QStringLiteral("TextLabel"));
    textLabel_->setReadOnly(true);
    textLabel_->setFrameShape(QFrame::NoFrame);
    textLabel_->setTabChangesFocus(true);
    textLabel_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    textLabel_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textLabel_->setToolTip(QStringLiteral("Ctrl+C copies the report to the clipboard"));
    QPalette labelPalette = textLabel_->palette();
    // Gives the read-only edit the window's background so that it reads as a label.
    labelPalette.setColor(QPalette::Base, palette().color(QPalette::Window));
    textLabel_->setPalette(labelPalette);

    okBtn_ = MakeButton(this, "OkBtn", QStringLiteral("&OK"), QString());
    okBtn_->setDefault(true);
    sendBtn_ = MakeButton(this, "SendBtn", QStringLiteral("&Send"),
                          QStringLiteral("Mail the report with the default mail program"));
    detailsCaption_ = QStringLiteral("&Details");
    detailsBtn_ = MakeButton(this, "DetailsBtn", detailsCaption_,
                             QStringLiteral("Show or hide the technical report"));
    detailsBtn_->setEnabled(false);
    button1_ = MakeButton(this, "Button1", QStringLiteral("&Halt"),
                          QStringLiteral("End the program at once"));

    bevel1_ = new QFrame(this);
    bevel1_->setObjectName(QStringLiteral("Bevel1"));
    bevel1_->setFrameShape(QFrame::HLine);
    bevel1_->setFrameShadow(QFrame::Sunken);

    detailsMemo_ = new QPlainTextEdit(this);
    detailsMemo_->setObjectName(QStringLiteral("DetailsMemo"));
    detailsMemo_->setReadOnly(true);
    detailsMemo_->setTabChangesFocus(true);
    detailsMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    detailsMemo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailsMemo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    detailsMemo_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    textLabel_->setPlainText(messageLines_.join(u'\n'));

    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(sendBtn_, &QPushButton::clicked, this, [this] { SendBtnClick(); });
    connect(detailsBtn_, &QPushButton::clicked, this, &TCrashDialog::DetailsBtnClick);
    connect(button1_, &QPushButton::clicked, this, &TCrashDialog::Button1Click);

    // Keyboard preview: Ctrl+C is the dialog's wherever the focus is.
    installEventFilter(this);
    // Only children that exist at this point get the filter; a widget created later would not pass
    // Ctrl+C to the dialog.
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);

    resize(kDesignWidth, kDesignHeight);
    ShowDetails(false);
}

TCrashDialog::~TCrashDialog() = default;

QStringList TCrashDialog::IntroLines() {
    return {QStringLiteral("V aplikaci Rozsyl se vyskytla kritická chyba."),
            QStringLiteral("Tlačítkem Send odešlete informace o chybě autorovi."),
            QStringLiteral("   Pokud to jen trochu půjde, odešlete, prosím, Bug Report."),
            QStringLiteral("Tlačítkem Halt program násilně ukončíte."), QString()};
}

// For example, "Access violation\r\n" loses both line breaks and gains a stop, giving "Access
// violation.". A message already ending in '.' gets no second stop, and an empty message becomes
// ".".
QStringList TCrashDialog::ErrorLines(const QString& message) {
    QString text = message;
    // A trailing line break would put the full stop on a line of its own.
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) text.chop(1);
    if (!text.endsWith(u'.')) text += u'.';
    return SplitAtLineBreaks(text);
}

QString TCrashDialog::MessageText() const { return messageLines_.join(kCrLf); }

QString TCrashDialog::DetailsText() const {
    QString text;
    for (const QString& line : reportLines_) text += line + kCrLf;
    return text;
}

QString TCrashDialog::ClipboardText() const {
    return MessageText() + kCrLf + kCrLf + DetailsText();
}

// kBevelRect.bottom() is 120, so with no growth the collapsed window is 121 px high, down to just
// below Bevel1.
int TCrashDialog::HiddenHeight() const { return kBevelRect.bottom() + 1 + textGrowth_; }

// The upper part grows by as much as the message needs, so that the cause,
// which follows the introduction, is seen without scrolling; half the
// screen at most.
void TCrashDialog::FitText() {
    const QMargins margins = textLabel_->contentsMargins();
    const int margin = 2 * static_cast<int>(textLabel_->document()->documentMargin());
    // The label's design width plus however much wider the window is than the design, minus the
    // frame margins, the document margins and a scrollbar. Keeping the scrollbar's width here
    // means the measured wrapping matches even when the scrollbar appears.
    const int textWidth = kTextLabelRect.width() + (width() - kDesignWidth) - margins.left() -
                          margins.right() - margin -
                          textLabel_->verticalScrollBar()->sizeHint().width();
    // A 100000 px tall box with word wrap yields the full wrapped height. The width floor of 50
    // keeps a very narrow window from measuring with a zero or negative width.
    const QRect needed = textLabel_->fontMetrics().boundingRect(
        QRect(0, 0, std::max(textWidth, 50), 100000), Qt::TextWordWrap, textLabel_->toPlainText());
    const int textHeight = needed.height() + margins.top() + margins.bottom() + margin + 4;
    int limit = 400;
    if (const QScreen* s = screen()) limit = s->availableGeometry().height() / 2;
    // Example: text needing 180 px against the label's 101 gives a growth of 79. Text shorter than
    // 101 gives 0, and on a screen with 1080 px available the growth is capped at 540.
    const int growth = std::clamp(textHeight - kTextLabelRect.height(), 0, limit);
    if (growth == textGrowth_) return;
    const int change = growth - textGrowth_;
    textGrowth_ = growth;
    const int hidden = HiddenHeight();
    // With details shown, the window keeps its extra height and only adds the change. With details
    // hidden, the height is pinned to exactly HiddenHeight.
    if (detailsShown_) {
        setMinimumHeight(hidden + 40);
        resize(width(), height() + change);
    } else {
        setMinimumHeight(hidden);
        setMaximumHeight(hidden);
        resize(width(), hidden);
    }
    PlaceControls();
}

void TCrashDialog::SetHaltFunction(HaltFunction halt) { Halt() = std::move(halt); }

void TCrashDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Guards against a later show prepending the introduction again or queuing a second report.
    if (shownOnce_) return;
    shownOnce_ = true;
    // The header block is known from the start; the rest follows once the
    // window is on the screen.
    AddBlock(HeaderBlock(info_));
    BeforeReport();
    QApplication::beep();
    messageLines_ = IntroLines() + messageLines_;
    textLabel_->setPlainText(messageLines_.join(u'\n'));
    FitText();
    // Queued, so it runs only after this event has returned to the event loop and the dialog has
    // been drawn.
    QMetaObject::invokeMethod(this, &TCrashDialog::BuildReport, Qt::QueuedConnection);
}

void TCrashDialog::BuildReport() {
    // The cursor is restored when BuildReport leaves, also if a block throws.
    const WaitCursor wait;
    for (const QStringList& block :
         {CallStackBlock(info_), SystemBlock(true), ModuleLines(), ControlsBlock(info_)})
        if (!block.isEmpty()) AddBlock(block);
    detailsMemo_->moveCursor(QTextCursor::Start);
    AfterReport();
    okBtn_->setEnabled(true);
    detailsBtn_->setEnabled(true);
    okBtn_->setFocus();
    reportBuilt_ = true;
}

void TCrashDialog::AddBlock(const QStringList& lines) {
    // The memo is rewritten from all collected lines each time, not appended to.
    reportLines_ << lines << QString(ReportWidth(), u'-');
    detailsMemo_->setPlainText(reportLines_.join(u'\n'));
}

void TCrashDialog::DetailsBtnClick() { ShowDetails(!detailsShown_); }

void TCrashDialog::ShowDetails(bool show) {
    if (show == detailsShown_) return;
    detailsShown_ = show;
    const int hidden = HiddenHeight();
    if (show) {
        // Returns to the last height used with details, but at least 100 px above the collapsed
        // height and no taller than the screen. For example, with a HiddenHeight of 121 and no
        // larger remembered height, the target is 221.
        int target = std::max(shownHeight_, hidden + 100);
        if (const QScreen* s = screen()) target = std::min(target, s->availableGeometry().height());
        setMinimumHeight(hidden + 40);
        setMaximumHeight(QWIDGETSIZE_MAX);
        resize(width(), target);
        detailsBtn_->setText(QStringLiteral("<< ") + detailsCaption_);
    } else {
        // The current height is remembered before it is pinned, so reopening the details restores
        // it.
        shownHeight_ = height();
        setMinimumHeight(hidden);
        setMaximumHeight(hidden);
        resize(width(), hidden);
        detailsBtn_->setText(detailsCaption_ + QStringLiteral(" >>"));
    }
    detailsMemo_->setEnabled(show);
    detailsMemo_->setVisible(show);
    PlaceControls();
}

void TCrashDialog::Button1Click() {
    if (Halt()) {
        Halt()();
        return;
    }
    // With no hook set, all C output streams are flushed first, because _Exit skips atexit
    // handlers, static destructors and stream flushing.
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void TCrashDialog::CopyReport() {
    QApplication::clipboard()->setText(ClipboardText());
    QApplication::beep();
}

bool TCrashDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // The copy runs from any watched widget and is consumed, so the focused edit never copies
        // just its own selection.
        CopyReport();
        return true;
    }
    // The read-only edits would take Ctrl+C for their own copy.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TCrashDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    PlaceControls();
}

// The anchors of the design: TextLabel and Bevel1 grow with the width, the
// buttons keep to the right edge, DetailsMemo grows both ways.
void TCrashDialog::PlaceControls() {
    // dw is negative when the window is narrower than the design. Buttons step 28 px (25 high plus
    // a 3 px gap), giving tops of 4, 32, 60 and 88.
    const int dw = width() - kDesignWidth;
    textLabel_->setGeometry(kTextLabelRect.adjusted(0, 0, dw, textGrowth_));
    int top = 4;
    for (QPushButton* button : {okBtn_, sendBtn_, detailsBtn_, button1_}) {
        button->setGeometry(QRect(QPoint(kButtonLeft + dw, top), kButtonSize));
        top += 28;
    }
    bevel1_->setGeometry(kBevelRect.adjusted(0, textGrowth_, dw, textGrowth_));
    const int memoTop = kMemoTop + textGrowth_;
    // The memo fills down to kMemoBottomGap above the bottom. Both sizes are clamped at 0 for the
    // collapsed window, whose height ends above memoTop.
    detailsMemo_->setGeometry(kMemoLeft, memoTop, std::max(0, kMemoWidth + dw),
                              std::max(0, height() - memoTop - kMemoBottomGap));
}

void TCrashDialog::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    // The icon sits kIconGap px left of the text label and aligns with its top. For example, a 32
    // px icon is drawn at x = 56 − 15 − 32 = 9.
    icon.paint(&painter,
               QRect(kTextLabelRect.left() - kIconGap - size, kTextLabelRect.top(), size, size));
}

}  // namespace rozsyl
