// The display list: rows with check boxes, one selection at a time, files
// dropped from the desktop, and Enter pressing the window's Send button.
#pragma once

#include <QListView>

namespace rozsyl {

class RecipientView : public QListView {
    Q_OBJECT
public:
    explicit RecipientView(QWidget* parent = nullptr);

    // What a row takes besides its text: the check box, the spacing and the
    // margins the style puts around the text. A row narrower than its text
    // plus this shows the text cut short with "…".
    int ItemDecorationWidth() const;

    void SetAcceptFiles(bool accept) { acceptFiles_ = accept; }
    bool AcceptsFiles() const { return acceptFiles_; }

signals:
    void FilesDropped(const QStringList& paths);
    void EnterPressed();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;

private:
    bool acceptFiles_ = true;
};

}  // namespace rozsyl
