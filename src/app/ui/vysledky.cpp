// What the window shows of a send once it has ended: each recipient's
// outcome in the list, the command that checks the recipients not reached,
// and the status bar's summary.
#include <QAction>
#include <QBrush>
#include <QColor>
#include <QMenu>

#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "i18n/format.h"

namespace rozsyl {

namespace {

// Light backgrounds with dark text, readable under a light or a dark theme.
QColor BackgroundOf(RecipientOutcome outcome) {
    // NotTried, and any value the switch does not name, gets the grey after it.
    switch (outcome) {
        case RecipientOutcome::Accepted:
            return QColor(0xd4, 0xef, 0xd4);
        case RecipientOutcome::Refused:
            return QColor(0xf6, 0xcc, 0xcc);
        case RecipientOutcome::Unknown:
            return QColor(0xfa, 0xeb, 0xb0);
        case RecipientOutcome::NotTried:
            break;
    }
    return QColor(0xe2, 0xe2, 0xe2);
}

// Gives each outcome a key into the language strings; as with the colours, NotTried falls through
// to the end.
QString OutcomeKey(RecipientOutcome outcome) {
    switch (outcome) {
        case RecipientOutcome::Accepted:
            return QStringLiteral("OutcomeSent");
        case RecipientOutcome::Refused:
            return QStringLiteral("OutcomeRefused");
        case RecipientOutcome::Unknown:
            return QStringLiteral("OutcomeUnknown");
        case RecipientOutcome::NotTried:
            break;
    }
    return QStringLiteral("OutcomeNotTried");
}

}  // namespace

void TRozsylMainForm::SetupOutcomeMarks() {
    // The model calls this with a role, an outcome and a reason. The background comes from
    // BackgroundOf and the text is black whatever the theme. The tooltip is the outcome's text,
    // plus ": " and the reason when one is given. Other roles get an empty QVariant.
    model_->SetDecorate([this](int role, RecipientOutcome outcome, const QString& reason) {
        switch (role) {
            case Qt::BackgroundRole:
                return QVariant(QBrush(BackgroundOf(outcome)));
            case Qt::ForegroundRole:
                return QVariant(QBrush(Qt::black));
            case Qt::ToolTipRole: {
                QString tip = LangString(OutcomeKey(outcome));
                if (!reason.isEmpty()) tip += QStringLiteral(": ") + reason;
                return QVariant(tip);
            }
            default:
                return QVariant();
        }
    });
    auto* command = findChild<QAction*>(QStringLiteral("Zaskrtnoutneodeslane1"));
    if (auto* menu = findChild<QMenu*>(QStringLiteral("Adresy1")); menu && command) {
        // The command starts disabled and is enabled again each time the Adresy1 menu opens, but
        // only while the model holds outcomes. If either object is missing, nothing is connected.
        command->setEnabled(false);
        connect(menu, &QMenu::aboutToShow, this,
                [this, command] { command->setEnabled(model_->HasOutcomes()); });
    }
    OutcomeCaptions();
}

void TRozsylMainForm::OutcomeCaptions() {
    if (auto* command = findChild<QAction*>(QStringLiteral("Zaskrtnoutneodeslane1")))
        command->setText(LangString(QStringLiteral("CheckUnsentMenu")));
}

// Rechecks the list from the last send's outcomes. Refused and NotTried rows become checked and
// accepted rows unchecked. Rows in doubt are checked only if the user agrees, and rows with no
// outcome are unchecked.
void TRozsylMainForm::Zaskrtnoutneodeslane1Click() {
    if (!model_->HasOutcomes()) return;
    // A message whose reply was lost may have arrived: sending it again is
    // the user's choice.
    int unknown = 0;
    // Counting first means the question is asked once, with the number, before any mark changes.
    for (int i = 0; i < model_->Count(); ++i) {
        RecipientOutcome outcome;
        if (model_->OutcomeOf(i, &outcome) && outcome == RecipientOutcome::Unknown) ++unknown;
    }
    bool withUnknown = false;
    if (unknown > 0) {
        withUnknown = Question(
            BoxIcon::Question, QStringLiteral("Rozsyl"),
            FormatText(LangString(QStringLiteral("CheckUnknownToo")), {QString::number(unknown)}));
    }
    for (int i = 0; i < model_->Count(); ++i) {
        RecipientOutcome outcome;
        bool check = false;
        if (model_->OutcomeOf(i, &outcome)) {
            check = outcome == RecipientOutcome::Refused || outcome == RecipientOutcome::NotTried ||
                    (outcome == RecipientOutcome::Unknown && withUnknown);
        }
        // Only rows whose mark actually changes are set, so rows that stay the same raise no model
        // change.
        if (model_->Checked(i) != check) model_->SetChecked(i, check);
    }
}

// Example: 10 accepted of 10 gives the all-sent text, with no stop notice even if the run was
// stopped. 7 accepted, 2 refused and 1 in doubt of 10 gives the counts text with 7, 2, 0 and 10,
// then the unknown text with 1. If the user stopped the run, the stopped text comes first.
QString TRozsylMainForm::EndOfRunText(const SendResult& result) const {
    const int sent = result.Count(RecipientOutcome::Accepted);
    const int total = result.Total();
    const QString stopped =
        result.stop == SendStop::Stopped ? LangString(QStringLiteral("SendStopped")) : QString();
    if (sent == total)
        return FormatText(LangString(QStringLiteral("SendEndedAll")),
                          {QString::number(sent), QString::number(total)});
    QString text = stopped + FormatText(LangString(QStringLiteral("SendEndedCounts")),
                                        {QString::number(sent),
                                         QString::number(result.Count(RecipientOutcome::Refused)),
                                         QString::number(result.Count(RecipientOutcome::NotTried)),
                                         QString::number(total)});
    const int unknown = result.Count(RecipientOutcome::Unknown);
    if (unknown > 0)
        text +=
            FormatText(LangString(QStringLiteral("SendEndedUnknown")), {QString::number(unknown)});
    return text;
}

}  // namespace rozsyl
