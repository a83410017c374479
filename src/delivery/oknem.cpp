/*
 * Turns the window settings into mailto: links and opens them. Send_Oknem uses the sign of okna to
 * choose between one joined link (VseNajednou) and one link per checked row (PodleOken). Both pick
 * the recipients' field through FieldChoice, assemble the link through BuildLink, open it through
 * Open and tell DeliveryUi which rows were taken. A too long link and a refused address arrive as
 * exceptions that end the remaining windows; the first leaves the result as it was, the second
 * makes it false.
 */
#include "delivery/oknem.h"

#include <optional>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "i18n/errortext.h"
#include "platform/shell.h"

namespace rozsyl {

namespace {

enum class Field { Bcc, To, Cc };

// The recipients' field: the first true of skryta, komu, kopie.
std::optional<Field> FieldChoice(const OknemSettings& settings) {
    // Several true flags are no error: skryta wins over komu, which wins over kopie; e.g. komu and
    // kopie both true gives To.
    if (settings.skryta) return Field::Bcc;
    if (settings.komu) return Field::To;
    if (settings.kopie) return Field::Cc;
    // With no field chosen, both callers open no window and return true, so this counts as
    // success.
    return std::nullopt;
}

// The own address of the To part, or none.
QStringList OwnAddress(const OknemSettings& settings) {
    // adresaE is used only while adresa is true; otherwise it is dropped whatever it holds.
    if (!settings.adresa) return {};
    return {settings.adresaE};
}

// Everything a link needs apart from its recipients.
struct LinkParts {
    Field field;
    QStringList own;
    QString subject;
};

// Assembles the link of the chosen layout. `recipients` counts each address
// followed by "; " when `joined` (all at once), else as itself (one window
// per recipient).
TMailtoLink BuildLink(const LinkParts& parts, const QStringList& recipients, bool joined,
                      const TLinkText& body) {
    TMailtoLink link;
    // The own address is added before the field's part in every layout, so in the To layout it
    // precedes the recipients.
    link.Addresses(parts.own);
    switch (parts.field) {
        case Field::Bcc:
            // The literals open the query with ? or continue it with &, so the subject parameter
            // always follows the recipient parameter.
            link.Literal(u"?bcc=").Addresses(recipients, joined).Literal(u"&Subject=");
            break;
        case Field::To:
            link.Addresses(recipients, joined).Literal(u"?Subject=");
            break;
        case Field::Cc:
            link.Literal(u"?cc=").Addresses(recipients, joined).Literal(u"&Subject=");
            break;
    }
    link.Text(parts.subject).Literal(u"&body=").Body(body);
    return link;
}

bool Open(const OknemSeams& seams, const QString& link) {
    // A seam replaces the opener entirely; ShellOpen then never runs.
    if (seams.open) return seams.open(link);
    return ShellOpen(link, DefaultOpenProgram());
}

TextEnv EnvFor(const OknemSeams& seams, const DeliveryUi& ui) {
    // The injected environment is copied into the result, so the pointed-to object only has to
    // live until this returns.
    if (seams.env) return *seams.env;
    return TextEnv(ui.ProgramVersionText());
}

void LongMessageBox(DeliveryUi& ui) { ChybaBox(ui, ui.LangString(QStringLiteral("LongMessage"))); }

}  // namespace

OknemSettings OknemSettings::Read(const TIniFile& ini) {
    OknemSettings s;
    s.okna = ini.ReadInteger(keys::kOkna);
    s.skryta = ini.ReadBool(keys::kSkryta);
    s.komu = ini.ReadBool(keys::kKomu);
    s.kopie = ini.ReadBool(keys::kKopie);
    s.adresa = ini.ReadBool(keys::kAdresa);
    s.adresaE = ini.ReadString(keys::kAdresaE);
    return s;
}

bool Send_Oknem(const TMailList& mailList, const QString& body, const QString& subject,
                bool identifikace, const OknemSettings& settings, DeliveryUi& ui,
                const OknemSeams& seams) {
    // Zero gives one joined window; a negative okna falls through to false with no window and no
    // box.
    if (settings.okna == 0)
        return VseNajednou(mailList, body, subject, identifikace, settings, ui, seams);
    if (settings.okna > 0)
        return PodleOken(mailList, body, subject, identifikace, settings, ui, seams);
    return false;
}

bool VseNajednou(const TMailList& mailList, const QString& body, const QString& subject,
                 bool identifikace, const OknemSettings& settings, DeliveryUi& ui,
                 const OknemSeams& seams) {
    const std::optional<Field> field = FieldChoice(settings);
    if (!field) return true;
    const LinkParts parts{*field, OwnAddress(settings), subject};
    const TextEnv env = EnvFor(seams, ui);

    bool result = true;
    try {
        QStringList recipients;
        // This first call fills the list of checked addresses for the link itself; the second,
        // below, returns them as one text for the body.
        PripravAdresy(mailList, ui, &recipients);
        // The "%email%" of the one message is the joined text of everybody;
        // it has no one recipient whose name "%jmeno%" could give.
        const QString email = PripravAdresy(mailList, ui);
        const TMailtoLink link =
            BuildLink(parts, recipients, true, UvarMail(body, identifikace, email, env));
        // If the opener fails, no row is marked accepted, yet the progress below still reaches
        // total of total.
        if (!Open(seams, KontrolaDelky(link).Link())) {
            result = false;
        } else {
            for (int i = 0; i < mailList.Count(); ++i)
                if (mailList.Checked(i)) ui.RecipientAccepted(i);
        }
        const int total = CheckedCount(mailList);
        ui.Progress(total, total);
    } catch (const EMailTo_ToLong&) {
        // The result stays true: a too long link is reported to the user but is not a failed
        // delivery.
        LongMessageBox(ui);
    } catch (const EAddressError& e) {
        const QString text =
            ErrorMessage(e, [&ui](const QString& key) { return ui.LangString(key); });
        ui.AddressRefused(text);
        ChybaBox(ui, text);
        result = false;
    }
    return result;
}

bool PodleOken(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, const OknemSettings& settings, DeliveryUi& ui,
               const OknemSeams& seams) {
    // Send_Oknem passes only a positive okna; called directly with 0 or less, inBatch never equals
    // it and no pause box appears.
    const int batch = settings.okna;
    const std::optional<Field> field = FieldChoice(settings);
    if (!field) return true;
    const LinkParts parts{*field, OwnAddress(settings), subject};
    const TextEnv env = EnvFor(seams, ui);
    const int total = CheckedCount(mailList);

    bool result = true;
    int inBatch = 0;
    int done = 0;
    // The row under way, or -1; the address catch below marks only this row refused.
    int current = -1;
    try {
        for (int i = 0; i < mailList.Count(); ++i) {
            // Stop is checked before every row, unchecked ones too; windows already opened stay
            // open and result keeps its value.
            if (ui.StopRequested()) break;
            if (mailList.Checked(i)) {
                current = i;
                ++inBatch;
                // Each link carries only this row's address, so the body's placeholders are filled
                // from this recipient alone.
                const QString address = mailList.Address(i);
                const TMailtoLink link = BuildLink(
                    parts, {address}, false,
                    UvarMail(body, identifikace, address, env, PlainName(mailList.Name(i))));
                // A window that cannot open fails the delivery; the others
                // still open.
                if (Open(seams, KontrolaDelky(link).Link())) {
                    ui.RecipientAccepted(i);
                } else {
                    result = false;
                    ui.RecipientRefused(i, 0, QStringLiteral("The compose window did not open."));
                }
                // Reset once the row is reported, so an error thrown later cannot also mark a
                // finished row refused.
                current = -1;
                ui.Progress(++done, total);
            }
            // Popojed runs for every row, checked or not, so it passes over the whole list.
            ui.Popojed(i);
            // inBatch counts checked rows only; e.g. okna 3 with 7 checked rows shows the pause
            // box after the 3rd and the 6th window.
            if (inBatch == batch) {
                inBatch = 0;
                // Only a pause between batches: the answer is not asked for.
                ui.MessageBox(BoxIcon::Question,
                              QStringLiteral("Rozsyl: ") +
                                  ui.LangString(QStringLiteral("NextWindowPackTitle")),
                              ui.LangString(QStringLiteral("NextWindowPack")));
            }
            ui.ProcessEvents();
        }
    } catch (const EMailTo_ToLong&) {
        // This recipient and all after it get no window; those opened stay.
        LongMessageBox(ui);
    } catch (const EAddressError& e) {
        const QString text =
            ErrorMessage(e, [&ui](const QString& key) { return ui.LangString(key); });
        ui.AddressRefused(text);
        if (current >= 0) ui.RecipientRefused(current, 0, text);
        ChybaBox(ui, text);
        result = false;
    }
    return result;
}

}  // namespace rozsyl
