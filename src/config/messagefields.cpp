/*
 * Checks the sender and unsubscribe fields by plain character rules rather than full address
 * grammar; both trim surrounding blanks first, so spaces around a typed address never cause a
 * refusal.
 */
#include "config/messagefields.h"

namespace rozsyl {

namespace {

constexpr qsizetype kMaxAddressBytes = 254;

}  // namespace

bool IsBareAddress(const QString& address) {
    const QString text = address.trimmed();
    const qsizetype at = text.indexOf(u'@');
    // at <= 0 refuses a missing "@" (-1) or one at the start; lastIndexOf refuses a second "@";
    // the last test refuses an empty domain.
    if (at <= 0 || at != text.lastIndexOf(u'@') || at == text.size() - 1) return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 32 || u == 127 || u == u'<' || u == u'>' || u == u'(' || u == u')' || u == u',' ||
            u == u';' || u == u'"')
            return false;
    }
    // Counts UTF-8 bytes, so "é" uses two of the 254.
    return text.toUtf8().size() <= kMaxAddressBytes;
}

bool IsUnsubscribeAddress(const QString& address) {
    const QString text = address.trimmed();
    for (const QLatin1StringView scheme :
         {QLatin1StringView("mailto:"), QLatin1StringView("https:")}) {
        if (text.startsWith(scheme, Qt::CaseInsensitive) && text.size() > scheme.size())
            return true;
    }
    return false;
}

}  // namespace rozsyl
