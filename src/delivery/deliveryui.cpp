/*
 * Counts a list's checked rows and shows a delivery's error, warning and information boxes, each
 * captioned "Rozsyl: " plus its kind's title in the language in use.
 */
#include "delivery/deliveryui.h"

namespace rozsyl {

int CheckedCount(const TMailList& list) {
    int n = 0;
    const int count = list.Count();
    for (int i = 0; i < count; ++i)
        if (list.Checked(i)) ++n;
    return n;
}

namespace {
void Box(DeliveryUi& ui, BoxIcon icon, const char* titleKey, const QString& text) {
    // For example, "WarningTitle" becomes "Rozsyl: " followed by LangString's text for that key.
    ui.MessageBox(icon, QStringLiteral("Rozsyl: ") + ui.LangString(QString::fromLatin1(titleKey)),
                  text);
}
}  // namespace

void ChybaBox(DeliveryUi& ui, const QString& text) { Box(ui, BoxIcon::Error, "ErrorTitle", text); }
void VarovaniBox(DeliveryUi& ui, const QString& text) {
    Box(ui, BoxIcon::Warning, "WarningTitle", text);
}
void InfoBox(DeliveryUi& ui, const QString& text) {
    Box(ui, BoxIcon::Information, "InfoTitle", text);
}

}  // namespace rozsyl
