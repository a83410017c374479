/*
 * Checks the checked rows of a recipient list before a send and turns the problems found into
 * lines of text for a box or the terminal. FindAddressProblems walks the list once in order, trims
 * each address, and gives it the first fault of a fixed sequence; a hash of keys from earlier good
 * rows finds duplicates. AddressProblemsText formats those problems through the string table, one
 * per line.
 */
#include "app/preflight.h"

#include <QHash>

#include <algorithm>

#include "delivery/textrules.h"
#include "i18n/format.h"
#include "platform/controlchars.h"

namespace rozsyl {

namespace {

bool IsControl(QChar c) { return IsTerminalControl(c.unicode()); }

// The address as duplicates are compared: the domain in lower case.
QString DuplicateKey(const QString& address) {
    // The callers reach this only for addresses that contain "@", so `at` is never -1 here.
    const qsizetype at = address.lastIndexOf(u'@');
    // A domain in lower-case ASCII, as nearly all are, leaves the address as
    // it is: the key shares it, and a long list's keys cost no copies.
    const QStringView domain = QStringView(address).sliced(at + 1);
    if (std::all_of(domain.begin(), domain.end(), [](QChar c) {
            return c.unicode() < 128 && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
        }))
        return address;
    return address.left(at + 1) + address.mid(at + 1).toLower();
}

// String-table keys of each fault; Duplicate falls out of the switch to the final return.
const char* FaultKey(AddressFault fault) {
    switch (fault) {
        case AddressFault::Empty:
            return "PreflightEmpty";
        case AddressFault::Blank:
            return "PreflightBlank";
        case AddressFault::Control:
            return "PreflightControl";
        case AddressFault::NoAt:
            return "PreflightNoAt";
        case AddressFault::NotMailbox:
            return "PreflightNotMailbox";
        case AddressFault::Duplicate:
            break;
    }
    return "PreflightDuplicate";
}

}  // namespace

QList<AddressProblem> FindAddressProblems(const TMailList& list,
                                          const std::function<void()>& pause) {
    constexpr int kRowsBetweenPauses = 4096;
    QList<AddressProblem> problems;
    QHash<QString, int> seen;
    const int count = list.Count();
    for (int row = 0; row < count; ++row) {
        // With 4096, the pause comes before rows 4095, 8191 and so on, whether or not those rows
        // are checked.
        if (pause && row % kRowsBetweenPauses == kRowsBetweenPauses - 1) pause();
        // Unchecked rows are never entered in `seen`, so they count neither as duplicates nor as
        // the first of one.
        if (!list.Checked(row)) continue;
        const QString item = list.Address(row);
        const QString address = TrimBlanks(item);
        // The problem keeps the untrimmed item, so the report shows the row as it stands.
        AddressProblem problem{row, item, AddressFault::Empty, -1};
        bool faulty = true;
        if (address.isEmpty()) {
            problem.fault = AddressFault::Empty;
        } else if (std::any_of(address.begin(), address.end(),
                               [](QChar c) { return c.isSpace() && !IsControl(c); }) ||
                   address.contains(u'\t')) {
            problem.fault = AddressFault::Blank;
        } else if (std::any_of(address.begin(), address.end(), IsControl)) {
            problem.fault = AddressFault::Control;
        } else if (!address.contains(u'@')) {
            problem.fault = AddressFault::NoAt;
        } else if (!IsMailbox(address)) {
            problem.fault = AddressFault::NotMailbox;
        } else {
            // Only rows that pass every earlier test enter `seen`, so `firstRow` is the first good
            // checked row with that key.
            const QString key = DuplicateKey(address);
            const auto earlier = seen.constFind(key);
            if (earlier != seen.constEnd()) {
                problem.fault = AddressFault::Duplicate;
                problem.firstRow = *earlier;
            } else {
                seen.insert(key, row);
                faulty = false;
            }
        }
        if (faulty) problems.append(problem);
    }
    return problems;
}

QString AddressProblemsText(const QList<AddressProblem>& problems,
                            const std::function<QString(const QString&)>& lang, int shown) {
    QStringList lines;
    const qsizetype n = std::min<qsizetype>(problems.size(), shown);
    for (qsizetype i = 0; i < n; ++i) {
        const AddressProblem& p = problems[i];
        // Every fault's text gets the earlier row, one-based; for faults other than Duplicate it
        // is -1 + 1, that is "0".
        const QString why = FormatTextLeniently(lang(QString::fromLatin1(FaultKey(p.fault))),
                                                {QString::number(p.firstRow + 1)});
        lines << FormatTextLeniently(lang(QStringLiteral("PreflightLine")),
                                     {QString::number(p.row + 1), MaskControls(p.address), why});
    }
    // With 13 problems and `shown` 10, ten lines are listed and one more line counts the other 3.
    if (problems.size() > n)
        lines << FormatTextLeniently(lang(QStringLiteral("PreflightMore")),
                                     {QString::number(problems.size() - n)});
    return lines.join(u'\n');
}

}  // namespace rozsyl
