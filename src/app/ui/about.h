// The About dialog: version, credit, the maker's links and a help button.
#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

namespace rozsyl {

class TRozsylMainForm;

// A label that opens its link when clicked and turns white under the pointer.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    LinkLabel(const QString& text, QString link, QWidget* parent);
    const QString& Link() const { return link_; }

signals:
    void Clicked(const QString& link);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void SetColour(const QString& colour, const QString& background = {});
    QString link_;
};

class TAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutForm(TRozsylMainForm* owner);

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    LinkLabel* Label3 = nullptr;
    LinkLabel* Label4 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};

}  // namespace rozsyl
