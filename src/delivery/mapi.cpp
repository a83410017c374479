#include "delivery/mapi.h"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "delivery/recipientloop.h"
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
          const MapiSettings& settings, DeliveryUi& ui, const MapiSendEnv& env, int& current) {
    bool result = true;
    const bool okno = settings.okno;
    // The submitted message carries the recipient's name in To and the
    // unsubscribe address as the SMTP ones do; a wrong address stops the
    // walk before the first hand-over.
    const bool nameInTo = settings.nameInTo;
    const QString unsubscribe = settings.unsubscribe.trimmed();
    if (!unsubscribe.isEmpty()) UnsubscribeUrl(unsubscribe, QString());
    TextEnv textEnv = env.Text;
    if (textEnv.ProgramVersion.isEmpty()) textEnv.ProgramVersion = ui.ProgramVersionText();
    auto mail =
        std::make_unique<TMapiMail>(env.Commands ? *env.Commands : settings.commands, env.Writer);

    if (ui.CmdLineAttachments()) {
        mail->Attachments() = ui.CmdLineAttachmentFiles();
    } else if (settings.priloha) {
        // Cancelled: the messages go without files.
        mail->Attachments() = ui.OpenFileNames(kAttachmentFilter, QString());
    }

    // The shared loop decides which row goes next, the stop and whether a
    // refusal ends the run; the walk itself reports each row it passes.
    // A recipient the program refuses is recorded and, with pokracovat, the
    // walk goes on.
    RecipientLoop loop(list, settings.loop, env.Loop);
    const int total = loop.Total();
    int done = 0;
    ui.Progress(done, total);
    const QString cancelled =
        ErrorMessage(CancelledError(), [&ui](const QString& key) { return ui.LangString(key); });
    const LoopWait noWait = [](std::chrono::milliseconds) { return true; };
    const auto passed = [&](int i) {
        ++done;
        ui.Popojed(i);
        ui.Progress(done, total);
        ui.ProcessEvents();
    };

    int last = -1;
    for (;;) {
        ui.ProcessEvents();
        if (ui.StopRequested()) loop.RequestStop();
        const std::optional<int> row = loop.Next(noWait);
        if (!row) break;
        const int i = *row;
        last = i;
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
            loop.Accepted(i, false);
        } else {
            try {
                result = mail->Send(okno);
            } catch (const EMapiError& e) {
                // Refused by the program or for its address: recorded, and
                // the walk goes on when the settings say so.
                const bool recipients = dynamic_cast<const EMapiRefused*>(&e) != nullptr ||
                                        dynamic_cast<const EMapiAddressError*>(&e) != nullptr;
                if (!recipients || !settings.loop.pokracovat) throw;
                const QString why =
                    ErrorMessage(e, [&ui](const QString& key) { return ui.LangString(key); });
                if (dynamic_cast<const EMapiAddressError*>(&e) != nullptr) ui.AddressRefused(why);
                ui.RecipientRefused(i, 0, why);
                loop.Refused(i, 0, why, why);
                current = -1;
                passed(i);
                continue;
            }
            if (result) {
                ui.RecipientAccepted(i);
                loop.Accepted(i, false);
            } else {
                ui.RecipientRefused(i, 0, cancelled);
                loop.Refused(i, 0, cancelled, cancelled);
            }
        }
        current = -1;
        passed(i);
        if (!result) break;
    }
    // After a cancelled message nothing more is handed over, while the walk
    // still passes every later checked row.
    if (!result) {
        for (int i = last + 1; i < list.Count(); ++i)
            if (list.Checked(i)) passed(i);
    }
    if (result && !loop.Succeeded()) {
        // Recipients were refused and the walk went on past them.
        throw EMapiError(loop.Failure().toStdString());
    }
    return result;
}

}  // namespace

MapiSettings MapiSettings::Read(const TIniFile& ini) {
    MapiSettings s;
    s.okno = ini.ReadBool(keys::kMapiOkno);
    s.priloha = ini.ReadBool(keys::kMapiPriloha);
    s.commands = TSubmissionCommands::FromSettings(ini);
    s.nameInTo = ini.ReadBool(keys::kKomuJmeno);
    s.unsubscribe = ini.ReadString(keys::kOdhlaseni);
    s.loop.pokracovat = ini.ReadBool(keys::kPokracovat);
    return s;
}

bool Send_MAPI(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, const MapiSettings& settings, DeliveryUi& ui,
               const MapiSendEnv& env) {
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
        if (Walk(mailList, body, subject, identifikace, settings, ui, env, current)) return true;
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
