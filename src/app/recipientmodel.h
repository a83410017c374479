// The recipient list: one store behind the two lists of the main window. The
// data list (`MailList`) is the address of each row, the display list
// (`MailList_Z`) shows "address [name]" with a check box; both always have the
// same rows in the same order with the same check marks, because they are
// the same rows.
#pragma once

#include <QAbstractListModel>
#include <QLocale>
#include <algorithm>
#include <functional>
#include <vector>

#include "app/mailingfile.h"
#include "app/sendrun.h"
#include "delivery/deliveryui.h"

namespace rozsyl {

class RecipientModel : public QAbstractListModel, public TMailList {
    Q_OBJECT
public:
    // Measures a display text in pixels; the model keeps each row's width so
    // that the widest one is known without measuring the list again.
    using Measure = std::function<int(QStringView)>;

    explicit RecipientModel(QObject* parent = nullptr);

    void SetMeasure(Measure measure);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The data list, as the deliveries read it.
    int Count() const override { return static_cast<int>(rows_.size()); }
    QString Address(int i) const override { return rows_[static_cast<size_t>(i)].address; }
    bool Checked(int i) const override { return rows_[static_cast<size_t>(i)].checked; }
    QString Name(int i) const override { return rows_[static_cast<size_t>(i)].name; }
    // The name of row i, as it stands inside the display text.
    const QString& DejJmeno(int i) const { return rows_[static_cast<size_t>(i)].name; }
    QString DisplayText(int i) const;
    const std::vector<Recipient>& Recipients() const { return rows_; }

    void Append(Recipient recipient);
    void Remove(int i);
    void Clear();
    // Replaces every row at once (a loaded file).
    void Assign(std::vector<Recipient> recipients);
    // Orders the rows by display text in the collation of `locale` (the
    // user's), without regard to letter case; each row moves whole, with its
    // check mark. Rows that compare equal keep their order.
    void Sort(const QLocale& locale = QLocale());
    void SetChecked(int i, bool checked);

    // The outcome of the last send, per row of that send, shown until the
    // rows change (added, removed, sorted or loaded anew); check marks may
    // change meanwhile. `decorate` gives what a row with an outcome shows
    // for a role (its colours, its tool tip); an invalid value leaves the
    // role as it is.
    using Decorate =
        std::function<QVariant(int role, RecipientOutcome outcome, const QString& reason)>;
    void SetDecorate(Decorate decorate) { decorate_ = std::move(decorate); }
    void SetOutcomes(const SendResult& result);
    void ClearOutcomes();
    bool HasOutcomes() const { return !outcomes_.empty(); }
    // The row's outcome in the last send; false when it had none (it was not
    // checked then, or the rows have changed since).
    bool OutcomeOf(int i, RecipientOutcome* outcome) const;

    // The widest display text in pixels plus 20; 20 for an empty list.
    int MaxDelka() const;
    // The horizontal extent the display list lays its rows out to.
    void SetExtent(int width);
    // The height of a row; at least 13 pixels, more for a larger font.
    void SetItemHeight(int height) { itemHeight_ = std::max(height, 13); }

signals:
    // The user toggled a check mark in the display list.
    void CheckToggled(int row);

private:
    static QString Display(const Recipient& r);
    int WidthOf(const Recipient& r) const;
    void RecomputeMax() const;

    std::vector<Recipient> rows_;
    std::vector<int> widths_;
    // One per row while an outcome is shown, else empty; -1 for none, else a
    // RecipientOutcome.
    std::vector<signed char> outcomes_;
    std::vector<QString> reasons_;
    Decorate decorate_;
    Measure measure_;
    mutable int maxWidth_ = 0;
    mutable bool maxDirty_ = false;
    int extent_ = 20;
    int itemHeight_ = 13;
};

}  // namespace rozsyl
