// Delivery through the user's mail client: mailto: links (RFC 6068) handed
// to the desktop's default handler, which opens one compose window per link.
// The user sends each window from the mail client.
//
// Settings of section "oknem" (OknemSettings, read by the caller):
//   okna     0: one window for all checked recipients (VseNajednou);
//            N > 0: one window per recipient, a pause question after every
//            N windows (PodleOken); negative: the delivery fails at once
//   skryta / komu / kopie   the recipients' field: the first true of the
//            three decides (blind copy, To, copy); none true sends nothing
//   adresa / adresaE        the user's own address first in the To part
//
// Link layouts (P the own address, A the recipients, S the subject, B the
// body with placeholders replaced and the footer):
//   skryta  mailto:P?bcc=A&Subject=S&body=B
//   komu    mailto:P,A?Subject=S&body=B
//   kopie   mailto:P?cc=A&Subject=S&body=B
#pragma once

#include <QString>
#include <functional>

#include "config/settingskeys.h"
#include "delivery/deliveryui.h"
#include "delivery/textrules.h"

namespace rozsyl {

class TIniFile;

// What the window delivery takes from the settings file (section oknem),
// read once by the caller before the send. The defaults are those of a file
// without the keys.
struct OknemSettings {
    int okna = keys::kOkna.def;
    bool skryta = keys::kSkryta.def;
    bool komu = keys::kKomu.def;
    bool kopie = keys::kKopie.def;
    bool adresa = keys::kAdresa.def;
    QString adresaE{keys::kAdresaE.def};

    static OknemSettings Read(const TIniFile& ini);
    bool operator==(const OknemSettings&) const = default;
};

// Opens one link; false when it could not be opened. The default runs
// ShellOpen with DefaultOpenProgram() (xdg-open, or ROZSYL_OPEN_COMMAND).
using LinkOpener = std::function<bool(const QString& link)>;

// What a window delivery takes besides the user's input. Defaults: the
// system clock and locale with the program version of `ui`, and ShellOpen.
struct OknemSeams {
    LinkOpener open;
    const TextEnv* env = nullptr;
};

// Delivers `body` and `subject` to the checked recipients of `mailList` by
// `settings`. True for success; false when okna is negative, a link could
// not be opened, or an address holds a control character (its own error box
// is shown first, and earlier windows stay open). A link too long for a mail
// client shows LongMessage and does not count as a failure.
bool Send_Oknem(const TMailList& mailList, const QString& body, const QString& subject,
                bool identifikace, const OknemSettings& settings, DeliveryUi& ui,
                const OknemSeams& seams = {});

// One window for every checked recipient.
bool VseNajednou(const TMailList& mailList, const QString& body, const QString& subject,
                 bool identifikace, const OknemSettings& settings, DeliveryUi& ui,
                 const OknemSeams& seams = {});

// One window per checked recipient, the NextWindowPack question after every
// `okna` windows.
bool PodleOken(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, const OknemSettings& settings, DeliveryUi& ui,
               const OknemSeams& seams = {});

}  // namespace rozsyl
