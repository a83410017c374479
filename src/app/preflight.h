// The check before a send: addresses in the checked rows that cannot reach
// anybody, found before the first message goes out.
#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "delivery/deliveryui.h"

namespace rozsyl {

enum class AddressFault {
    // Nothing but blanks.
    Empty,
    // A blank (space, TAB or another white space) inside the address.
    Blank,
    // A control character inside the address.
    Control,
    // No "@".
    NoAt,
    // "<" or ">", or more than 254 bytes: refused as it stands.
    NotMailbox,
    // The same address as an earlier checked row: the blanks around both
    // removed, the domain compared without regard to letter case, the part
    // before the last "@" with it.
    Duplicate,
};

struct AddressProblem {
    int row = -1;
    // The item as it stands in the list.
    QString address;
    AddressFault fault = AddressFault::Empty;
    // For a duplicate, the earlier row.
    int firstRow = -1;
};

// The first fault of every checked row's address, in list order; blanks
// around an address are no fault (they are removed before it is used).
// `pause`, when given, is called every few thousand rows, so a window can
// repaint while a long list is checked.
QList<AddressProblem> FindAddressProblems(const TMailList& list,
                                          const std::function<void()>& pause = {});

// The problems for a box or the terminal: one line per problem, at most
// `shown` of them ("Řádek 3: „x“: chybí „@“"), then a line counting the rest.
// `lang` gives the texts of the string table.
QString AddressProblemsText(const QList<AddressProblem>& problems,
                            const std::function<QString(const QString&)>& lang, int shown = 10);

}  // namespace rozsyl
