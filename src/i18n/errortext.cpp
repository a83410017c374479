#include "i18n/errortext.h"

#include "i18n/format.h"
#include "i18n/strings.h"
#include "platform/texterror.h"

namespace rozsyl {

QString ErrorMessage(const std::exception& error, const TextLookup& lookup) {
    const QString english = QString::fromUtf8(error.what());
    const auto* keyed = dynamic_cast<const ETextError*>(&error);
    if (!keyed) return english;
    const QString text = lookup ? lookup(keyed->Key()) : BuiltInString(keyed->Key());
    if (text.isEmpty()) return english;
    try {
        const QString suffix = keyed->Suffix();
        return FormatText(text, keyed->Args()) +
               (suffix.isEmpty() ? QString() : QStringLiteral(" ") + suffix);
    } catch (const std::exception&) {
        // A translation that does not fit its values must not hide the error
        // it was to describe.
        return english;
    }
}

}  // namespace rozsyl
