#include "delivery/smtp.h"

#include <algorithm>

#include <QFileInfo>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "config/inifile.h"
#include "config/password.h"
#include "config/settingskeys.h"
#include "delivery/recipientloop.h"
#include "delivery/smtpconnections.h"
#include "delivery/smtpmessages.h"
#include "i18n/format.h"
#include "mail/headerencoding.h"
#include "mail/mailerrors.h"
#include "mail/pop3client.h"
#include "mail/quotedprintable.h"
#include "mail/secretcommand.h"
#include "mail/smtpclient.h"
#include "platform/connection.h"
#include "platform/textcodec.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

// A failure after which the delivery stops; `what` says why.
class EDeliveryStop : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

TlsMode TlsModeOf(int value) {
    switch (value) {
        case 1:
            return TlsMode::StartTls;
        case 2:
            return TlsMode::Implicit;
        default:
            return TlsMode::None;
    }
}

// The host part of the maker's web address ("https://www.x.example/a" gives
// "www.x.example").
QString WebHost() {
    QString web = QString::fromUtf8(buildinfo::kMakerWeb);
    const qsizetype scheme = web.indexOf(QStringLiteral("://"));
    if (scheme >= 0) web = web.mid(scheme + 3);
    const qsizetype slash = web.indexOf(QLatin1Char('/'));
    if (slash >= 0) web.truncate(slash);
    return web;
}

void Attach(TMailMessage& message, const QStringList& files) {
    message.Parts.Clear();
    for (const QString& file : files) {
        // Refused before the first message, so a mailing never stops half way
        // for a file that was missing from the start.
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            throw EDeliveryStop(
                QStringLiteral("The attachment %1 cannot be read.").arg(file).toStdString());
        message.Parts.Add(file);
    }
}

// Connects and logs in to the POP3 server, then says goodbye. The first
// login of a run shows its box when it fails; a login again before a new
// connection does not.
struct PopLogin {
    QString host;
    int port = 0;
    QString login;
    QString password;
    TlsMode tls = TlsMode::None;
    int timeout = 0;
};

// `ui` is null on a connection's own thread: no box, and waits block.
void PopBeforeSmtp(const PopLogin& login, const SmtpSendEnv& env, DeliveryUi* ui, bool box = true) {
    auto pop = std::make_unique<TPop3Client>();
    pop->SetHost(login.host);
    pop->SetPort(login.port);
    pop->SetUsername(login.login);
    pop->SetPassword(login.password);
    pop->SetTls(login.tls);
    const int timeout = login.timeout;
    pop->SetTimeout(timeout);
    pop->SetTlsCaFile(env.TlsCaFile);
    pop->SetEnv(env.Writer);
    // The window stays live through the lookup, the connect and each reply.
    if (ui) pop->SetWaitHook([ui] { ui->ProcessEvents(); });
    try {
        pop->Connect();
    } catch (const std::exception& e) {
        pop->Disconnect();
        if (!box || !ui) throw;
        ChybaBox(*ui, ui->LangString(QStringLiteral("POP3ConnectionError")));
        throw EDeliveryStop(e.what());
    }
    pop->Disconnect();
}

// Sets up `to` as `from` is set up: server, TLS, time limit, login, greeting
// and the writer's settings.
void CopySettings(const TSmtpClient& from, TSmtpClient& to) {
    to.SetEnv(from.Env());
    to.SetMailAgent(from.MailAgent());
    to.SetPort(from.Port());
    to.SetHost(from.Host());
    to.SetTls(from.Tls());
    to.SetPipelining(from.Pipelining());
    to.SetTimeout(from.Timeout());
    to.SetTlsCaFile(from.TlsCaFile());
    to.SetUseEhlo(from.UseEhlo());
    to.SetGreetingName(from.GreetingName());
    to.SetAuthType(from.AuthType());
    to.SetUsername(from.Username());
    to.SetPassword(from.Password());
}

struct Delivery {
    Delivery(const TMailList& l, const QString& b, const QString& s, bool id,
             const SmtpSettings& st, DeliveryUi& u, const SmtpSendEnv& e)
        : list(l), body(b), subject(s), identifikace(id), settings(st), ui(u), env(e) {}

    const TMailList& list;
    const QString& body;
    const QString& subject;
    bool identifikace;
    const SmtpSettings& settings;
    DeliveryUi& ui;
    const SmtpSendEnv& env;

    TSmtpClient client;
    // The row whose message is under way, -1 between messages.
    int current = -1;
    std::unique_ptr<RecipientLoop> loop;
    // The POP3 login again before a new connection, when one is set.
    std::optional<PopLogin> popLogin;

    void Run();
    void CheckSize(const TSmtpClient& server, TMailMessage& message);
    // A new connection for the rest of the run: the POP3 login when set,
    // then the connection (AUTH comes with its first message).
    void Reconnect() {
        if (popLogin) PopBeforeSmtp(*popLogin, env, &ui, false);
        client.Connect();
    }
};

// The first checked row, -1 when none is.
int FirstChecked(const TMailList& list) {
    const int count = list.Count();
    for (int i = 0; i < count; ++i)
        if (list.Checked(i)) return i;
    return -1;
}

// Waits `time` on the calling thread, letting the window repaint; false as
// soon as the user asks the run to stop.
bool WaitLive(DeliveryUi& ui, std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    for (;;) {
        ui.ProcessEvents();
        if (ui.StopRequested()) return false;
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(20)));
    }
}

// A message over the size limit the server stated would be refused for every
// recipient, after its whole upload; it stops the delivery before the first.
void Delivery::CheckSize(const TSmtpClient& server, TMailMessage& message) {
    const qint64 limit = server.SizeLimit();
    if (limit <= 0) return;
    message.ExtraHeaders.SetValue("X-Mailer", server.MailAgent());
    const qint64 size = server.MeasureMessage(message).Size;
    if (size <= limit) return;
    current = -1;
    ChybaBox(ui, FormatText(ui.LangString(QStringLiteral("SMTPMessageTooLarge")),
                            {QString::number(size), QString::number(limit)}));
    throw EDeliveryStop(
        QStringLiteral("The message is %1 bytes; the server accepts at most %2 bytes.")
            .arg(size)
            .arg(limit)
            .toStdString());
}

void Delivery::Run() {
    TextEnv textEnv = env.Text;
    if (textEnv.ProgramVersion.isEmpty()) textEnv.ProgramVersion = ui.ProgramVersionText();

    client.SetEnv(env.Writer);
    // The window stays live through the lookup, the connect and each reply.
    client.SetWaitHook([u = &ui] { u->ProcessEvents(); });
    client.SetMailAgent(MailAgentText(textEnv.ProgramVersion));
    client.SetPort(settings.port);
    client.SetHost(settings.server);
    client.SetTls(settings.tls);
    client.SetPipelining(settings.pipelining);
    client.SetTimeout(settings.timeout);
    client.SetTlsCaFile(env.TlsCaFile);
    // The unsubscribe address is checked here, before any connection.
    const SmtpMessageTemplate messages(body, subject, identifikace, textEnv, settings.fields);

    // A login over a connection without TLS sends the password readable; an
    // unattended run is told so once, after the greeting when the SMTP
    // server could have secured it with STARTTLS.
    bool smtpInClear = false;
    bool popInClear = false;
    bool warned = false;
    const auto warnInClear = [&](bool startTlsOffered) {
        if (!(smtpInClear || popInClear) || warned) return;
        warned = true;
        ui.Notice(ui.LangString(startTlsOffered ? QStringLiteral("PasswordInClearStartTls")
                                                : QStringLiteral("PasswordInClear")));
    };

    const bool dryRun = static_cast<bool>(env.DryRun);
    if (!dryRun && settings.overeni) {
        const bool smtpAuth = settings.smtpAuth;
        const bool popFirst = settings.popFirst;
        if (smtpAuth || popFirst) {
            smtpInClear = smtpAuth && client.Tls() == TlsMode::None;
            popInClear = popFirst && settings.popTls == TlsMode::None;
            // An unreadable stored password stops the delivery before any
            // connection is made.
            const QString& command = settings.passwordCommand;
            const bool token = settings.accessToken;
            // POP3 has no token login: with an access token for SMTP, the
            // POP3 login takes the stored password.
            const bool useCommand = !command.trimmed().isEmpty();
            const QString stored =
                !useCommand || (token && popFirst) ? Dekoduj(settings.storedPassword) : QString();
            QString password;
            if (!useCommand) {
                password = stored;
            } else {
                try {
                    password = RunSecretCommand(command);
                } catch (const std::exception& e) {
                    ChybaBox(ui, ui.LangString(QStringLiteral("SMTPConnectionError")));
                    throw EDeliveryStop(e.what());
                }
            }
            if (smtpAuth) {
                client.SetAuthType(token ? TAuthType::authOAuth2 : TAuthType::authLogin);
                client.SetPassword(password);
                client.SetUsername(settings.login);
            }
            if (popFirst) {
                const PopLogin login{settings.popServer,        settings.popPort, settings.login,
                                     token ? stored : password, settings.popTls,  settings.timeout};
                try {
                    PopBeforeSmtp(login, env, &ui);
                } catch (...) {
                    warnInClear(false);
                    throw;
                }
                popLogin = login;
            }
        }
    }

    // With more than one connection, a connection that cannot be made is left
    // out and the others carry the mailing; only when none can be made does
    // the delivery stop as it does with one.
    const int connections = settings.spojeni;
    std::unique_ptr<SmtpConnections> parallel;
    if (!dryRun) {
        try {
            if (connections > 1) {
                parallel = std::make_unique<SmtpConnections>(
                    connections, [this](TSmtpClient& each) { CopySettings(client, each); });
                QString failure;
                if (parallel->Connect(ui, failure) == 0) throw EDeliveryStop(failure.toStdString());
            } else {
                client.Connect();
            }
        } catch (const std::exception& e) {
            warnInClear(false);
            ChybaBox(ui, ui.LangString(QStringLiteral("SMTPConnectionError")));
            throw EDeliveryStop(e.what());
        }
    }
    // A server that offers no login this client can use gets no password.
    // What the server offers, as its (first) connection's greeting told.
    const TSmtpClient& server = parallel ? parallel->Lead() : client;
    if (!server.CanAuthenticate(server.AuthType())) smtpInClear = false;
    warnInClear(server.StartTlsOffered());
    ui.ProcessEvents();

    const QString& sender = settings.sender;
    if (IsMakersSender(sender)) {
        // The box text is fixed on purpose: no language file may soften it.
        ChybaBox(ui, QStringLiteral("Chybný odesílatel!"));
        throw EWrongSender();
    }
    RefuseNonMailbox(TrimBlanks(sender));
    // A non-ASCII domain goes out in its ASCII form; a non-ASCII local part
    // only to a server that takes UTF-8 addresses.
    const QString from = AsciiDomainAddress(TrimBlanks(sender));
    if (HasNonAsciiLocalPart(from) && !server.SmtpUtf8Offered())
        throw EDeliveryStop(QStringLiteral("The sender address %1: %2")
                                .arg(from, QLatin1String(kNoSmtpUtf8))
                                .toStdString());
    SmtpMessageSlot slot(messages);
    TMailMessage& message = slot.Message();
    message.From.Address = from.toUtf8();

    QStringList files;
    if (ui.CmdLineAttachments()) {
        files = ui.CmdLineAttachmentFiles();
        Attach(message, files);
    } else if (settings.priloha) {
        files = ui.OpenFileNames(kAttachmentFilter, QString());
        if (!files.isEmpty()) Attach(message, files);
    }

    loop = std::make_unique<RecipientLoop>(list, settings.loop, env.Loop);
    loop->Report(ui);

    if (parallel) {
        // The size limit, checked on the first recipient's message as the
        // single connection does.
        const int first = FirstChecked(list);
        if (first >= 0 && server.SizeLimit() > 0 && IsMailbox(TrimBlanks(list.Address(first)))) {
            slot.Fill(list.Address(first), AsciiDomainAddress(TrimBlanks(list.Address(first))),
                      server.EightBitMimeOffered(), list.Name(first));
            CheckSize(server, message);
            slot.Done();
        }
        std::function<void()> popAgain;
        if (popLogin) popAgain = [login = *popLogin, this] { PopBeforeSmtp(login, env, nullptr); };
        parallel->Send(messages, message.From.Address, files, list, *loop, ui, popAgain);
        return;
    }

    // The caller's waits (a put-off recipient's pause, the pace, a
    // reconnect) keep the window live and end at a stop.
    const LoopWait wait = [this](std::chrono::milliseconds time) { return WaitLive(ui, time); };
    ConnectionTurn turn(settings.loop.maxzprav);
    bool sizeChecked = false;
    // A stop asked for while a message is under way takes effect once it
    // is done; a successor already announced behind it is under way too.
    std::optional<int> announced;
    for (;;) {
        std::optional<int> row = std::exchange(announced, std::nullopt);
        if (!row) {
            if (ui.StopRequested()) loop->RequestStop();
            row = loop->Next(wait);
        }
        if (!row) break;
        const int i = *row;
        if (!dryRun) {
            const ConnectionTurn::Ready ready =
                turn.Prepare(client, *loop, i, wait, [this] { Reconnect(); });
            if (ready == ConnectionTurn::Ready::End) break;
            if (ready == ConnectionTurn::Ready::TryAgain) continue;
        }
        current = i;
        bool filled = false;
        try {
            // "%email%" gets the item as it stands in the list; the envelope
            // and the header get the address without the blanks around it.
            const QString item = list.Address(i);
            // An address that is not one mailbox, or one the server cannot
            // take, is refused like a recipient the server refuses.
            const QString address = EnvelopeAddress(item, client);
            slot.Fill(item, address, client.EightBitMimeOffered(), list.Name(i));
            filled = true;
            if (dryRun) {
                // The message itself, as a file of it holds it: no
                // transparency dots.
                client.StampMessage(message);
                const bool dotStuffing = message.DotStuffing;
                message.DotStuffing = false;
                ByteArraySink sink;
                WriteMessage(message, sink, client.Env());
                message.DotStuffing = dotStuffing;
                slot.Done();
                current = -1;
                env.DryRun(i, sink.data);
                loop->Accepted(i, false);
                loop->Report(ui);
                ui.ProcessEvents();
                continue;
            }
            if (!sizeChecked) {
                sizeChecked = true;
                CheckSize(client, message);
            }
            // The next recipient's envelope can go out behind this message
            // when the server pipelines, unless this is the last message of
            // the connection; an address the next round refuses is not
            // announced.
            const bool mayAnnounce = !ui.StopRequested() && turn.MayAnnounce(client);
            std::optional<QString> nextAddress;
            if (mayAnnounce) {
                announced = loop->NextNow();
                if (announced) {
                    nextAddress = AnnounceableAddress(list.Address(*announced), client);
                    if (!nextAddress) {
                        loop->PutBack(*announced);
                        announced.reset();
                    }
                }
            }
            turn.Sending();
            if (nextAddress) {
                const TEnvelope nextEnvelope{message.From.Address, {nextAddress->toUtf8()}};
                client.Send(message, &nextEnvelope);
            } else {
                client.Send(message);
            }
            slot.Done();
            current = -1;
            loop->Accepted(i);
        } catch (const EDeliveryStop&) {
            throw;
        } catch (const std::exception& e) {
            if (filled) slot.Done();
            current = -1;
            if (!turn.Failed(*loop, i, e, client, announced)) break;
        }
        turn.MessageDone();
        loop->Report(ui);
        ui.ProcessEvents();
    }
    loop->Report(ui);
}

}  // namespace

QByteArray EncodeSubject(const QString& subject) {
    // A subject too long for one word goes on in further words, separated
    // by a blank, which decoders join again.
    return EncodedWordRun(ToIso88592(subject), "\"(),./:;<=>?@[\\]_", 'Q', "ISO-8859-2", " ");
}

QByteArray MailAgentText(const QString& programVersion) {
    return QStringLiteral("Rozsyl ver. %1 [%2 (%3; %4)]")
        .arg(programVersion, QString::fromUtf8(buildinfo::kMakerName), WebHost(),
             QString::fromUtf8(buildinfo::kMakerSupport))
        .toUtf8();
}

bool IsMakersSender(const QString& sender) {
    const QString domain = QString::fromUtf8(buildinfo::kMakerMailDomain);
    if (domain.isEmpty()) return false;
    const qsizetype at = sender.indexOf(domain, 0, Qt::CaseSensitive);
    if (at < 0) return false;
    const qsizetype firstAt = sender.indexOf(QLatin1Char('@'));
    return firstAt < 0 || firstAt < at;
}

SmtpSettings SmtpSettings::Read(const TIniFile& ini) {
    SmtpSettings s;
    s.server = ini.ReadString(keys::kServer);
    s.port = ini.ReadInteger(keys::kPort);
    s.tls = TlsModeOf(ini.ReadInteger(keys::kTls));
    s.pipelining = ini.ReadBool(keys::kPipelining);
    s.timeout = ini.ReadInteger(keys::kTimeout);
    s.spojeni = std::clamp(ini.ReadInteger(keys::kSpojeni), keys::kSpojeni.min, keys::kSpojeni.max);
    s.sender = ini.ReadString(keys::kSender);
    s.fields.SenderName = ini.ReadString(keys::kOdesilatelJmeno);
    s.fields.NameInTo = ini.ReadBool(keys::kKomuJmeno);
    s.fields.Unsubscribe = ini.ReadString(keys::kOdhlaseni);
    s.loop.pokracovat = ini.ReadBool(keys::kPokracovat);
    s.loop.maxzprav =
        std::clamp(ini.ReadInteger(keys::kMaxZprav), keys::kMaxZprav.min, keys::kMaxZprav.max);
    s.loop.zaminutu =
        std::clamp(ini.ReadInteger(keys::kZaMinutu), keys::kZaMinutu.min, keys::kZaMinutu.max);
    s.priloha = ini.ReadBool(keys::kSmtpPriloha);
    s.overeni = ini.ReadBool(keys::kOvereni);
    s.smtpAuth = ini.ReadBool(keys::kSmtpAuth);
    s.popFirst = ini.ReadBool(keys::kAPop);
    s.login = ini.ReadString(keys::kLogin);
    s.accessToken =
        ini.ReadString(keys::kAuth).compare(QLatin1String("oauth2"), Qt::CaseInsensitive) == 0;
    s.passwordCommand = ini.ReadString(keys::kHesloCmd);
    s.storedPassword = ini.ReadString(keys::kPasswd);
    s.popServer = ini.ReadString(keys::kPopServer);
    s.popPort = ini.ReadInteger(keys::kPopPort);
    s.popTls = TlsModeOf(ini.ReadInteger(keys::kPopTls));
    return s;
}

bool Send_SMTP(const TMailList& mailList, const QString& body, const QString& subject,
               bool identifikace, const SmtpSettings& settings, DeliveryUi& ui,
               const SmtpSendEnv& env) {
    auto delivery =
        std::make_unique<Delivery>(mailList, body, subject, identifikace, settings, ui, env);
    bool ok = false;
    const auto fail = [&](const QString& why) {
        ui.DeliveryFailed(why);
        if (env.OnFailure) env.OnFailure(why);
    };
    try {
        delivery->Run();
        // Each recipient's outcome is told; the run failed when one was
        // refused or left in doubt, or the run ended early.
        ok = delivery->loop->Succeeded();
        if (!ok) fail(delivery->loop->Failure());
    } catch (const EWrongSender&) {
        delivery->client.Disconnect();
        throw;
    } catch (const EAddressError& e) {
        // The sender address, before any recipient.
        ui.AddressRefused(e.Message());
        fail(SmtpFailureText(e));
    } catch (const std::exception& e) {
        if (delivery->loop) delivery->loop->Report(ui);
        fail(SmtpFailureText(e));
    } catch (...) {
        fail(QStringLiteral("Unknown error."));
    }
    // QUIT after the last message, or at the first failure.
    if (delivery->client.Connected()) delivery->client.Disconnect();
    return ok;
}

}  // namespace rozsyl
