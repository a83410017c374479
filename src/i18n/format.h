// The formatting of message texts: "%s" and "%d" take the next argument in
// turn, "%%" is a percent sign. Texts come from language files, so a text
// may not fit the arguments its caller has: that fails with EFormatError,
// which the application's error report shows.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/texterror.h"

namespace rozsyl {

// A text with more placeholders than arguments, or a "%d" whose argument is
// not a whole number.
class EFormatError : public ETextError {
public:
    explicit EFormatError(const QString& format);
};

// Throws EFormatError when `format` does not fit `args`; arguments left
// over are not an error.
QString FormatText(const QString& format, const QStringList& args);

// The same, but a placeholder without a fitting argument becomes nothing,
// for the few places that must show something whatever the text (the window
// caption); they report the failure of FormatText themselves.
QString FormatTextLeniently(const QString& format, const QStringList& args);

}  // namespace rozsyl
