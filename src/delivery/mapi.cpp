#include "delivery/mapi.h"

#include <exception>
#include <memory>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "i18n/errortext.h"

namespace rozsyl {

namespace {

ETextError CancelledError() {
    return ETextError(QStringLiteral("SubmissionCancelled"), {},
                      QStringLiteral("The mail program did not take a message (cancelled); no "
                                     "further message was handed over."));
}

// Walks the list; true when every checked recipient's message was taken,
// false after a cancelled one. Errors end the walk at that recipient.
// `current` is the row being handed over, -1 outside.
bool Walk(const TMailList& list, const QString& body, const QString& subject, bool identifikace,
          DeliveryUi& ui, const MapiSendEnv& env, int& current) {
    bool result = true;
    const TIniFile ini;
    const bool okno = ini.ReadBool(keys::kMapiOkno);
    // The submitted message carries the recipient's name in To and the
    // unsubscribe address as the SMTP ones do; a wrong address stops the
    // walk before the first hand-over.
    const bool nameInTo = ini.ReadBool(keys::kKomuJmeno);
    const QString unsubscribe = ini.ReadString(keys::kOdhlaseni).trimmed();
    if (!unsubscribe.isEmpty()) UnsubscribeUrl(unsubscribe, QString());
    TextEnv textEnv = env.Text;
    if (textEnv.ProgramVersion.isEmpty()) textEnv.ProgramVersion = ui.ProgramVersionText();
    auto mail = std::make_unique<TMapiMail>(
        env.Commands ? *env.Commands : TSubmissionCommands::FromSettings(), env.Writer);

    if (ui.CmdLineAttachments()) {
        mail->Attachments() = ui.CmdLineAttachmentFiles();
    } else if (ini.ReadBool(keys::kMapiPriloha)) {
        // Cancelled: the messages go without files.
        mail->Attachments() = ui.OpenFileNames(kAttachmentFilter, QString());
    }

    const int total = CheckedCount(list);
    const int count = list.Count();
    int done = 0;
    ui.Progress(done, total);
    const QString cancelled =
        ErrorMessage(CancelledError(), [&ui](const QString& key) { return ui.LangString(key); });

    for (int i = 0; i < count; ++i) {
        if (!list.Checked(i)) continue;
        ui.ProcessEvents();
        if (ui.StopRequested()) break;
        current = i;
        const QString item = list.Address(i);
        const QString name = PlainName(list.Name(i));
        mail->ClearRecipients();
        mail->AddRecipient(item, nameInTo ? name : QString());
        if (!unsubscribe.isEmpty())
            mail->SetListUnsubscribe(UnsubscribeUrl(unsubscribe, TrimmedRecipient(item)));
        mail->SetBody(body);
        mail->SetSubject(subject);
        // The body ends with CR LF here, so an empty line comes before "--".
        if (identifikace) mail->SetBody(mail->Body() + IdentificationFooter());
        mail->SetBody(ReplacePlaceholders(mail->Body(), item, name, textEnv));
        if (env.DryRun) {
            env.DryRun(i, mail->SubmissionMessage(true));
            ui.RecipientAccepted(i);
        } else if (result) {
            result = mail->Send(okno);
            if (result)
                ui.RecipientAccepted(i);
            else
                ui.RecipientRefused(i, 0, cancelled);
        }
        current = -1;
        ++done;
        ui.Popojed(i);
        ui.Progress(done, total);
        ui.ProcessEvents();
    }
    return result;
}

}  // namespace

bool Send_MAPI(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, DeliveryUi& ui) {
    return Send_MAPI(mailList, body, subject, identifikace, ui, MapiSendEnv());
}

bool Send_MAPI(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, DeliveryUi& ui, const MapiSendEnv& env) {
    const auto fail = [&env, &ui](const QString& why) {
        ui.DeliveryFailed(why);
        if (env.OnFailure) env.OnFailure(why);
        return false;
    };
    // Why, in the language in use.
    const auto text = [&ui](const std::exception& e) {
        return ErrorMessage(e, [&ui](const QString& key) { return ui.LangString(key); });
    };
    int current = -1;
    try {
        if (Walk(mailList, body, subject, identifikace, ui, env, current)) return true;
        return fail(text(CancelledError()));
    } catch (const EMapiAddressError& e) {
        ui.AddressRefused(text(e));
        if (current >= 0) ui.RecipientRefused(current, 0, text(e));
        return fail(text(e));
    } catch (const std::exception& e) {
        if (current >= 0) ui.RecipientRefused(current, 0, text(e));
        return fail(text(e));
    } catch (...) {
        return fail(QStringLiteral("Unknown error."));
    }
}

}  // namespace rozsyl
