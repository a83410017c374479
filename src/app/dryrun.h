// Messages written instead of sent: the unattended run's "--dry-run" and the
// window's preview use the deliveries themselves, with nothing going out.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

#include "app/sendrun.h"

namespace rozsyl {

// Where each written message goes: the row and the message's bytes.
using MessageOut = std::function<void(int row, const QByteArray& message)>;

// The SMTP and submission deliveries writing every checked row's message to
// `out` instead of sending it: no connection, no login, no program. The
// window method builds no message of its own (the mail client does), so it
// has none here.
SendDeliveries DryRunDeliveries(const MessageOut& out);

// True when `method` builds the messages itself, so that they can be
// written: SMTP and the submission program.
bool WritesMessages(SendMethod method);

// The name of the n-th message file (from 1): "0001.eml", "0002.eml", ...
QString DryRunFileName(int n);

// A list whose only checked row is `row` of `list`; every other row keeps
// its place, so the message of that row is built as in a whole send.
class OneRowOf : public TMailList {
public:
    OneRowOf(const TMailList& list, int row) : list_(list), row_(row) {}
    int Count() const override { return list_.Count(); }
    QString Address(int i) const override { return list_.Address(i); }
    QString Name(int i) const override { return list_.Name(i); }
    bool Checked(int i) const override { return i == row_; }

private:
    const TMailList& list_;
    int row_;
};

// The row the preview shows: `selected` when it is a row of the list, else
// the first checked row; -1 when there is none.
int PreviewRow(const TMailList& list, int selected);

}  // namespace rozsyl
