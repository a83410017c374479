/*
 * Gives the test double's lookups and recorders their bodies: string overrides fall back to the
 * built-in table, and each highlight and progress call is appended for later checks.
 */
#include "support/fakedeliveryui.h"

#include "i18n/strings.h"

namespace rozsyl::test {

QString FakeDeliveryUi::LangString(const QString& key) const {
    const auto it = strings.constFind(key);
    return it != strings.constEnd() ? *it : BuiltInString(key);
}

void FakeDeliveryUi::Popojed(int index) {
    highlights.append(index);
    if (onPopojed) onPopojed(index);
}

void FakeDeliveryUi::Progress(int done, int total) { progress.append({done, total}); }

QStringList FakeDeliveryUi::BoxTexts() const {
    QStringList texts;
    for (const ShownBox& box : boxes) texts.append(box.text);
    return texts;
}

}  // namespace rozsyl::test
