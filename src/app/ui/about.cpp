/*
 * Builds the About dialog at fixed pixel positions. LinkLabel is an underlined label that emits
 * Clicked with its link on a left-button release inside it, and swaps its colours while the
 * pointer is over it. The dialog connects both link labels to the desktop's opener and connects
 * the help button to the owner window.
 */
#include "app/ui/about.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include "app/ui/hlavni.h"
#include "platform/shell.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

LinkLabel::LinkLabel(const QString& text, QString link, QWidget* parent)
    : QLabel(text, parent), link_(std::move(link)) {
    // Plain text, so the link text is never read as rich text.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    SetColour(QStringLiteral("blue"));
}

// Each call replaces the whole style sheet; an empty background sets the text colour alone. Both
// values are also stored as dynamic properties.
void LinkLabel::SetColour(const QString& colour, const QString& background) {
    setStyleSheet(background.isEmpty()
                      ? QStringLiteral("color: %1;").arg(colour)
                      : QStringLiteral("color: %1; background: %2;").arg(colour, background));
    setProperty("colour", colour);
    setProperty("background", background);
}

// Under the mouse the link is drawn as the desktop draws a selection: its
// own pair of colours, readable on any theme (white text alone vanished on
// a light dialog).
void LinkLabel::enterEvent(QEnterEvent* event) {
    SetColour(palette().color(QPalette::HighlightedText).name(),
              palette().color(QPalette::Highlight).name());
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    SetColour(QStringLiteral("blue"));
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the label, so pressing and dragging off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit Clicked(link_);
    QLabel::mouseReleaseEvent(event);
}

TAboutForm::TAboutForm(TRozsylMainForm* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("O aplikaci"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // Modal to the main window only, so that the help window it opens can be used.
    setWindowModality(Qt::WindowModal);
    setProperty("helpKeyword", QStringLiteral("menu.htm"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(owner->windowIcon().pixmap(32, 32));
    Image1->setGeometry(8, 8, 32, 32);

    const QString web = QString::fromUtf8(buildinfo::kMakerWeb);
    const QString support = QString::fromUtf8(buildinfo::kMakerSupport);

    Label1 = new QLabel(QStringLiteral("Rozsyl, verze ") + owner->ProgramVersion, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(104, 16);
    Label2 = new QLabel(QStringLiteral("© 2026 ") + QString::fromUtf8(buildinfo::kMakerName), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(104, 40);
    Label3 = new LinkLabel(web, QStringLiteral("http://") + web + u'/', this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->move(104, 64);
    Label4 = new LinkLabel(
        support, QStringLiteral("mailto:") + support + QStringLiteral("?Subject=Rozsyl"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(104, 88);
    // Each label is sized to its text. The dialog is 12 pixels wider than the rightmost label edge
    // and at least 233 wide: an edge at 300 gives 312, and an edge at 200 gives 233.
    int right = 0;
    for (QLabel* label :
         {Label1, Label2, static_cast<QLabel*>(Label3), static_cast<QLabel*>(Label4)}) {
        label->adjustSize();
        right = std::max(right, label->geometry().right());
    }
    setFixedSize(std::max(233, right + 12), 120);
    // A failure to open a link is not reported; the dialog stays open.
    for (LinkLabel* link : {Label3, Label4})
        connect(link, &LinkLabel::Clicked, this,
                [](const QString& url) { ShellOpen(url, DefaultOpenProgram()); });

    // The caption is the title of the owner's fourth top menu (index 3), so the owner must have at
    // least four. A click calls the owner's Obsah1Click.
    Button2 = new QPushButton(owner->TopMenus().at(3)->title(), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(8, 56, 75, 25);
    connect(Button2, &QPushButton::clicked, owner, &TRozsylMainForm::Obsah1Click);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(8, 88, 75, 25);
    // As the default button, Enter accepts and closes the dialog.
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace rozsyl
