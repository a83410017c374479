/*
 * Adapts a list view for the recipient list: one selection at a time, with Enter and Return turned
 * into EnterPressed instead of the default key handling. A drop is taken only while acceptFiles_
 * is set and when at least one URL is a local file; those paths are then emitted through
 * FilesDropped. dataChanged avoids a full relayout for check-mark and outcome-colour changes, and
 * ItemDecorationWidth measures the room a row needs besides its text.
 */
#include "app/ui/recipientview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QUrl>

namespace rozsyl {

namespace {
// True as soon as one URL is a local file. Null data or data with no URLs gives false.
bool HasLocalFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}
}  // namespace

RecipientView::RecipientView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setAcceptDrops(true);
    // Drops arrive on the viewport, so both the view and its viewport accept them. DropOnly keeps
    // rows from being dragged out.
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

int RecipientView::ItemDecorationWidth() const {
    // A checked row with a check box is laid out 1000 pixels wide, and whatever the style does not
    // give to the text counts as decoration. Example: a text rectangle 970 wide with a margin of 3
    // gives 30 + 6 = 36.
    constexpr int kProbeWidth = 1000;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.checkState = Qt::Checked;
    option.rect = QRect(0, 0, kProbeWidth, option.fontMetrics.height());
    const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    // The style draws the text inside its rectangle less this margin on
    // either side.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return kProbeWidth - text.width() + 2 * margin;
}

void RecipientView::dragEnterEvent(QDragEnterEvent* event) {
    if (acceptFiles_ && HasLocalFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecipientView::dragMoveEvent(QDragMoveEvent* event) {
    if (acceptFiles_ && HasLocalFile(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void RecipientView::dropEvent(QDropEvent* event) {
    if (!acceptFiles_ || !HasLocalFile(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    // In a mixed drop, URLs that are not local files are left out of paths.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    event->acceptProposedAction();
    emit FilesDropped(paths);
}

void RecipientView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    // A check mark changes no row's size: repaint the row instead of laying
    // out the whole list again, which costs a pass over every row.
    if (roles == QList<int>{Qt::CheckStateRole} && topLeft == bottomRight) {
        const QRect rect = visualRect(topLeft);
        if (viewport()->rect().intersects(rect)) viewport()->update(rect);
        return;
    }
    // Nor do a send's outcome colours: repaint what is shown.
    if (roles == QList<int>{Qt::BackgroundRole, Qt::ForegroundRole, Qt::ToolTipRole}) {
        viewport()->update();
        return;
    }
    QListView::dataChanged(topLeft, bottomRight, roles);
}

void RecipientView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit EnterPressed();
        return;
    }
    QListView::keyPressEvent(event);
}

}  // namespace rozsyl
