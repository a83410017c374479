// Texts of the settings dialog's controls that the form translation table
// does not cover: the submission commands, the connection security, the time
// limits, the port range, and the report of a failed save. Each has a key of section Setup, so that
// language files translate it; the Czech text stands while no language file is loaded and when the
// loaded one lacks the key.
#pragma once

#include <QString>
#include <QStringView>
#include <span>

namespace rozsyl {

struct SetupText {
    QStringView key;
    QStringView czech;
};

// Every such key with its Czech text, in the order the dialog shows them.
std::span<const SetupText> NastaveniSetupTexts();

// The Czech text of `key`; empty for a key of no such control.
QString OwnSetupText(QStringView key);

}  // namespace rozsyl
