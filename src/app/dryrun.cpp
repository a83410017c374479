/*
 * Builds the dry-run deliveries, which run the real SMTP and MAPI senders with the output callback
 * set as DryRun in their environment. Also names message files and picks the row the preview
 * shows.
 */
#include "app/dryrun.h"

#include "delivery/mapi.h"
#include "delivery/smtp.h"

namespace rozsyl {

SendDeliveries DryRunDeliveries(const MessageOut& out) {
    SendDeliveries d;
    // `out` is captured by value, so the returned deliveries stay usable after the caller's
    // callback object is gone.
    d.smtp = [out](const TMailList& list, const QString& body, const QString& subject,
                   const SendSettings& settings, DeliveryUi& ui) {
        SmtpSendEnv env;
        env.DryRun = out;
        return Send_SMTP(list, body, subject, settings.identifikace, settings.smtp, ui, env);
    };
    d.mapi = [out](const TMailList& list, const QString& body, const QString& subject,
                   const SendSettings& settings, DeliveryUi& ui) {
        MapiSendEnv env;
        env.DryRun = out;
        return Send_MAPI(list, body, subject, settings.identifikace, settings.mapi, ui, env);
    };
    return d;
}

bool WritesMessages(SendMethod method) {
    return method == SendMethod::Smtp || method == SendMethod::Mapi;
}

// Padded to four digits but never cut: 7 gives "0007.eml", 12345 gives "12345.eml".
QString DryRunFileName(int n) { return QStringLiteral("%1.eml").arg(n, 4, 10, QLatin1Char('0')); }

int PreviewRow(const TMailList& list, int selected) {
    if (selected >= 0 && selected < list.Count()) return selected;
    for (int i = 0; i < list.Count(); ++i)
        if (list.Checked(i)) return i;
    return -1;
}

}  // namespace rozsyl
