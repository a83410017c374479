/*
 * Keeps the recipient rows, their measured widths and the outcome of the last send behind a Qt
 * list model and the TMailList interface the deliveries read. Every change that adds, removes,
 * reorders or replaces rows also clears the shown outcomes, because `outcomes_` and `reasons_` are
 * indexed by the row numbers of that send. Widths are kept per row so that the widest one is known
 * without measuring again; it is recomputed lazily when `maxDirty_` is set. Views learn of changes
 * through the model's insert, remove, reset, layout and dataChanged signals.
 */
#include "app/recipientmodel.h"

#include <QCollator>
#include <QSize>
#include <algorithm>
#include <numeric>

namespace rozsyl {

namespace {
constexpr int kExtentMargin = 20;
}  // namespace

RecipientModel::RecipientModel(QObject* parent) : QAbstractListModel(parent) {}

// A new measure makes every stored width stale, so each row is measured again and the maximum is
// marked for recomputing.
void RecipientModel::SetMeasure(Measure measure) {
    measure_ = std::move(measure);
    widths_.clear();
    widths_.reserve(rows_.size());
    for (const Recipient& r : rows_) widths_.push_back(WidthOf(r));
    maxDirty_ = true;
}

int RecipientModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : Count();
}

QString RecipientModel::Display(const Recipient& r) {
    QString s;
    s.reserve(r.address.size() + r.name.size() + 3);
    s += r.address;
    s += u" [";
    s += r.name;
    s += u']';
    return s;
}

QString RecipientModel::DisplayText(int i) const { return Display(rows_[static_cast<size_t>(i)]); }

QVariant RecipientModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count()) return {};
    const Recipient& r = rows_[static_cast<size_t>(index.row())];
    // Only colours and the tool tip are decorated, and only for a row with an outcome; an invalid
    // value falls through to the defaults below.
    if (decorate_ &&
        (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::ToolTipRole)) {
        RecipientOutcome outcome;
        if (OutcomeOf(index.row(), &outcome)) {
            // OutcomeOf succeeding means `outcomes_` covers the row, and SetOutcomes gives
            // `reasons_` the same size.
            QVariant shown = decorate_(role, outcome, reasons_[static_cast<size_t>(index.row())]);
            if (shown.isValid()) return shown;
        }
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return Display(r);
        case Qt::CheckStateRole:
            return r.checked ? Qt::Checked : Qt::Unchecked;
        case Qt::SizeHintRole:
            // Every row is as wide as the widest one needs, so the view's
            // horizontal scroll range is the extent set from MaxDelka.
            return QSize(extent_, itemHeight_);
        default:
            return {};
    }
}

bool RecipientModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.row() >= Count() || role != Qt::CheckStateRole) return false;
    // Any state other than Checked, such as PartiallyChecked, unchecks the row.
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    rows_[static_cast<size_t>(index.row())].checked = checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    // Emitted for every accepted change, including those that come through SetChecked.
    emit CheckToggled(index.row());
    return true;
}

Qt::ItemFlags RecipientModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

int RecipientModel::WidthOf(const Recipient& r) const {
    // Without a measure every width is 0, so MaxDelka gives just the margin.
    if (!measure_) return 0;
    return measure_(Display(r));
}

void RecipientModel::Append(Recipient recipient) {
    ClearOutcomes();
    const int row = Count();
    beginInsertRows(QModelIndex(), row, row);
    // Measured before the move, which empties `recipient`.
    const int w = WidthOf(recipient);
    rows_.push_back(std::move(recipient));
    widths_.push_back(w);
    // A clean maximum can only grow on an append; a dirty one will count the new width when it is
    // recomputed.
    if (!maxDirty_) maxWidth_ = std::max(maxWidth_, w);
    endInsertRows();
}

void RecipientModel::Remove(int i) {
    if (i < 0 || i >= Count()) return;
    ClearOutcomes();
    beginRemoveRows(QModelIndex(), i, i);
    const auto pos = static_cast<size_t>(i);
    // Only losing the widest row can make the maximum smaller.
    if (widths_[pos] >= maxWidth_) maxDirty_ = true;
    rows_.erase(rows_.begin() + i);
    widths_.erase(widths_.begin() + i);
    endRemoveRows();
}

void RecipientModel::Clear() { Assign({}); }

// A reset tells the views everything changed, so the outcomes are dropped without their own
// dataChanged.
void RecipientModel::Assign(std::vector<Recipient> recipients) {
    beginResetModel();
    outcomes_.clear();
    reasons_.clear();
    rows_ = std::move(recipients);
    widths_.clear();
    widths_.reserve(rows_.size());
    for (const Recipient& r : rows_) widths_.push_back(WidthOf(r));
    maxDirty_ = true;
    endResetModel();
}

void RecipientModel::Sort(const QLocale& locale) {
    ClearOutcomes();
    // The order of the user's language ("č" between "c" and "d" in Czech),
    // letter case aside; one collation key per row, made once.
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows_.size());
    // One key per row, made once, instead of two collations per comparison.
    for (const Recipient& r : rows_) keys.push_back(collator.sortKey(Display(r)));
    // Sorts a permutation of row numbers, so rows and their widths are moved together afterwards;
    // the set of widths is unchanged, so the maximum stays valid.
    std::vector<size_t> order(rows_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    std::vector<Recipient> sorted;
    std::vector<int> widths;
    sorted.reserve(rows_.size());
    widths.reserve(rows_.size());
    for (size_t i : order) {
        sorted.push_back(std::move(rows_[i]));
        widths.push_back(widths_[i]);
    }
    emit layoutAboutToBeChanged();
    rows_ = std::move(sorted);
    widths_ = std::move(widths);
    emit layoutChanged();
}

void RecipientModel::SetChecked(int i, bool checked) {
    setData(index(i), checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

void RecipientModel::SetOutcomes(const SendResult& result) {
    // Rows not named in the result stay -1, which OutcomeOf reports as no outcome; rows out of
    // range are ignored.
    outcomes_.assign(rows_.size(), -1);
    reasons_.assign(rows_.size(), QString());
    for (const RecipientResult& r : result.recipients) {
        if (r.row < 0 || r.row >= Count()) continue;
        const auto pos = static_cast<size_t>(r.row);
        outcomes_[pos] = static_cast<signed char>(r.outcome);
        if (r.outcome == RecipientOutcome::Refused && r.code > 0)
            reasons_[pos] = QStringLiteral("%1 %2").arg(r.code).arg(r.reason);
        else
            reasons_[pos] = r.reason;
    }
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

void RecipientModel::ClearOutcomes() {
    // Nothing shown: no signal, so repeated clears on each edit cost nothing.
    if (outcomes_.empty()) return;
    outcomes_.clear();
    reasons_.clear();
    if (Count() > 0)
        emit dataChanged(index(0), index(Count() - 1),
                         {Qt::BackgroundRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

bool RecipientModel::OutcomeOf(int i, RecipientOutcome* outcome) const {
    if (i < 0 || static_cast<size_t>(i) >= outcomes_.size()) return false;
    const signed char value = outcomes_[static_cast<size_t>(i)];
    // -1 marks a row that had no outcome in that send.
    if (value < 0) return false;
    *outcome = static_cast<RecipientOutcome>(value);
    return true;
}

void RecipientModel::RecomputeMax() const {
    // Const through the mutable fields, so MaxDelka can recompute on demand.
    maxWidth_ = widths_.empty() ? 0 : *std::max_element(widths_.begin(), widths_.end());
    maxDirty_ = false;
}

// Widths 100 and 240 give 260; an empty list gives 20.
int RecipientModel::MaxDelka() const {
    if (maxDirty_) RecomputeMax();
    return maxWidth_ + kExtentMargin;
}

void RecipientModel::SetExtent(int width) {
    // An unchanged width makes no layout signals and no repeated size queries.
    if (width == extent_) return;
    extent_ = width;
    // Rows share one size; a layout change makes the view ask again.
    emit layoutAboutToBeChanged();
    emit layoutChanged();
}

}  // namespace rozsyl
