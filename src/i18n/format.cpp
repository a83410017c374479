/*
 * Walks the format once, copying each character, turning "%%" into "%" and each "%s" or "%d" into
 * the next argument in turn; the strict form throws on a mismatch, while the lenient form drops
 * the placeholder: "%d files" with {"x"} gives " files".
 */
#include "i18n/format.h"

namespace rozsyl {

namespace {

QString Format(const QString& format, const QStringList& args, bool strict) {
    QString out;
    out.reserve(format.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A "%" at the very end, or before any other letter, is copied unchanged.
        if (c == u'%' && i + 1 < format.size()) {
            const QChar spec = format.at(i + 1);
            if (spec == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (spec == u's' || spec == u'd') {
                // "%d" fits only when toLongLong parses its argument; "%s" takes any.
                const bool fits = next < args.size() && (spec == u's' || [&] {
                                      bool number = false;
                                      args.at(next).toLongLong(&number);
                                      return number;
                                  }());
                if (!fits && strict) throw EFormatError(format);
                if (fits) out += args.at(next);
                // Advances even for a dropped placeholder, so later placeholders keep their
                // argument positions.
                ++next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

}  // namespace

EFormatError::EFormatError(const QString& format)
    : ETextError(
          QStringLiteral("FormatMismatch"), {format},
          QStringLiteral("The text \"%1\" does not fit the values it is to show.").arg(format)) {}

QString FormatText(const QString& format, const QStringList& args) {
    return Format(format, args, true);
}

QString FormatTextLeniently(const QString& format, const QStringList& args) {
    return Format(format, args, false);
}

}  // namespace rozsyl
