// Every section and key of the settings file, with the default each reader
// applies when the file, the section or the key is missing.
//
// Most keys have one default at every reader. Three keys of section smtp have
// two on purpose: the settings dialog offers an example server and the user
// name "login", while delivery falls back to an empty server, the example
// address as sender and an empty user name. `def` is the default at the
// program's own readers (start-up, send command, delivery), `dialogDef` the
// one the settings dialog shows.
#pragma once

#include <QLatin1StringView>

namespace rozsyl::keys {

// Examples under the reserved .example domain, never a real host.
inline constexpr QLatin1StringView kExampleAddress("jmeno@domena.example");
inline constexpr QLatin1StringView kExampleSmtpHost("smtp.domena.example");
inline constexpr QLatin1StringView kExamplePop3Host("pop3.domena.example");

inline constexpr QLatin1StringView kConfig("Config");
inline constexpr QLatin1StringView kOknem("oknem");
inline constexpr QLatin1StringView kMapi("mapi");
inline constexpr QLatin1StringView kSmtp("smtp");

struct StringKey {
    QLatin1StringView section;
    QLatin1StringView name;
    QLatin1StringView def;
    QLatin1StringView dialogDef;
};

struct BoolKey {
    QLatin1StringView section;
    QLatin1StringView name;
    bool def;
    bool dialogDef;
};

struct IntKey {
    QLatin1StringView section;
    QLatin1StringView name;
    int def;
    int dialogDef;
    int min;  // range the settings dialog writes
    int max;
};

inline constexpr QLatin1StringView kEmpty("");

// Section Config.
// Full path of the loaded language file; empty for the built-in Czech texts.
inline constexpr StringKey kTrans{kConfig, QLatin1StringView("Trans"), kEmpty, kEmpty};
// Reopen the last mailing file at start-up.
inline constexpr BoolKey kPosledni{kConfig, QLatin1StringView("posledni"), false, false};
// The mailing file open when the program was last closed.
inline constexpr StringKey kLastFile{kConfig, QLatin1StringView("1"), kEmpty, kEmpty};
// Full path of the signature file. The settings dialog writes it spelled
// kSigAsWritten; names are matched without regard to case, so both are one key.
inline constexpr StringKey kSig{kConfig, QLatin1StringView("Sig"), kEmpty, kEmpty};
inline constexpr QLatin1StringView kSigAsWritten("sig");
// Allow the identification footer.
inline constexpr BoolKey kIdentifikace{kConfig, QLatin1StringView("identifikace"), true, true};
// Delivery method; the send command takes the first true of oknem, mapi, smtp.
inline constexpr BoolKey kMethodOknem{kConfig, QLatin1StringView("oknem"), true, true};
inline constexpr BoolKey kMethodMapi{kConfig, QLatin1StringView("mapi"), false, false};
inline constexpr BoolKey kMethodSmtp{kConfig, QLatin1StringView("smtp"), false, false};
// Check for a new version after each interactive send.
inline constexpr BoolKey kAutover{kConfig, QLatin1StringView("autover"), true, true};

// Section oknem: delivery by mail-client windows.
inline constexpr IntKey kOkna{kOknem, QLatin1StringView("okna"), 0, 0, 0, 999};
inline constexpr BoolKey kSkryta{kOknem, QLatin1StringView("skryta"), true, true};
inline constexpr BoolKey kKomu{kOknem, QLatin1StringView("komu"), false, false};
inline constexpr BoolKey kKopie{kOknem, QLatin1StringView("kopie"), false, false};
inline constexpr BoolKey kAdresa{kOknem, QLatin1StringView("adresa"), true, true};
inline constexpr StringKey kAdresaE{kOknem, QLatin1StringView("adresaE"), kExampleAddress,
                                    kExampleAddress};

// Section mapi: hand-over to the system's submission program.
inline constexpr BoolKey kMapiOkno{kMapi, QLatin1StringView("okno"), false, false};
inline constexpr BoolKey kMapiPriloha{kMapi, QLatin1StringView("priloha"), false, false};
// Commands of the submission stand-in, split into words and run without a shell.
inline constexpr StringKey kMapiSendmail{kMapi, QLatin1StringView("sendmail"),
                                         QLatin1StringView("/usr/sbin/sendmail -i --"),
                                         QLatin1StringView("/usr/sbin/sendmail -i --")};
inline constexpr StringKey kMapiCompose{kMapi, QLatin1StringView("compose"),
                                        QLatin1StringView("xdg-email"),
                                        QLatin1StringView("xdg-email")};
// Seconds the submission program may take for one message before it is
// stopped (a synchronous one delivering a large attachment on a slow line
// needs long); 0 or less means the default.
inline constexpr IntKey kMapiTimeout{kMapi, QLatin1StringView("timeout"), 120, 120, 0, 86400};

// Section smtp: delivery over SMTP.
inline constexpr StringKey kServer{kSmtp, QLatin1StringView("server"), kEmpty, kExampleSmtpHost};
inline constexpr IntKey kPort{kSmtp, QLatin1StringView("port"), 25, 25, 0, 9999};
inline constexpr StringKey kSender{kSmtp, QLatin1StringView("sender"), kExampleAddress, kEmpty};
inline constexpr BoolKey kOvereni{kSmtp, QLatin1StringView("overeni"), false, false};
inline constexpr BoolKey kAPop{kSmtp, QLatin1StringView("aPOP"), false, false};
inline constexpr BoolKey kSmtpAuth{kSmtp, QLatin1StringView("SMTPauth"), false, false};
inline constexpr StringKey kLogin{kSmtp, QLatin1StringView("login"), kEmpty,
                                  QLatin1StringView("login")};
// Stored in the form of config/password.h, never in the clear.
inline constexpr StringKey kPasswd{kSmtp, QLatin1StringView("passwd"), kEmpty, kEmpty};
inline constexpr StringKey kPopServer{kSmtp, QLatin1StringView("POPserver"), kExamplePop3Host,
                                      kExamplePop3Host};
inline constexpr IntKey kPopPort{kSmtp, QLatin1StringView("POPport"), 110, 110, 0, 9999};
inline constexpr BoolKey kSmtpPriloha{kSmtp, QLatin1StringView("priloha"), false, false};
// Connection security of the SMTP and the POP3 server, numbered as TlsMode of
// platform/connection.h: 0 none, 1 STARTTLS (SMTP) or STLS (POP3), 2 TLS from
// the first byte.
inline constexpr IntKey kTls{kSmtp, QLatin1StringView("tls"), 0, 0, 0, 2};
inline constexpr IntKey kPopTls{kSmtp, QLatin1StringView("POPtls"), 0, 0, 0, 2};
// Time limit in seconds for the connect and every reply of SMTP and POP3; 0
// or less means the connection's own default of 60 seconds.
inline constexpr IntKey kTimeout{kSmtp, QLatin1StringView("timeout"), 60, 60, 0, 3600};
// How SMTP logs in: "password" (AUTH LOGIN or PLAIN) or "oauth2" (an access
// token by XOAUTH2 or OAUTHBEARER).
inline constexpr StringKey kAuth{kSmtp, QLatin1StringView("auth"), QLatin1StringView("password"),
                                 QLatin1StringView("password")};
// A command (run without a shell) whose first line of output is the password
// or, with auth=oauth2, the access token; empty: the stored password.
inline constexpr StringKey kHesloCmd{kSmtp, QLatin1StringView("heslocmd"), kEmpty, kEmpty};
// Send the commands of a message together when the server offers
// PIPELINING; 0 keeps to one command at a time.
inline constexpr BoolKey kPipelining{kSmtp, QLatin1StringView("pipelining"), true, true};
// How many connections to the server carry the mailing at once.
inline constexpr IntKey kSpojeni{kSmtp, QLatin1StringView("spojeni"), 1, 1, 1, 8};
// The sender's name for "From: Name <address>"; empty: the bare address.
inline constexpr StringKey kOdesilatelJmeno{kSmtp, QLatin1StringView("odesilateljmeno"), kEmpty,
                                            kEmpty};
// "To:" carries the recipient's name from the mailing file beside the
// address.
inline constexpr BoolKey kKomuJmeno{kSmtp, QLatin1StringView("komujmeno"), false, false};
// A mailto: or https: address for unsubscribing ("%email%" replaced); when
// set, every message carries List-Unsubscribe.
inline constexpr StringKey kOdhlaseni{kSmtp, QLatin1StringView("odhlaseni"), kEmpty, kEmpty};

// Past refused recipients and within a provider's limits (section smtp):
// a refused recipient is recorded and the run goes on (also for the
// submission program), messages per connection and messages per minute (0:
// no limit).
inline constexpr BoolKey kPokracovat{kSmtp, QLatin1StringView("pokracovat"), false, false};
inline constexpr IntKey kMaxZprav{kSmtp, QLatin1StringView("maxzprav"), 0, 0, 0, 1000000};
inline constexpr IntKey kZaMinutu{kSmtp, QLatin1StringView("zaminutu"), 0, 0, 0, 100000};

// Ask before a send started by the Send button (not by -run or -runc); the
// box's "Příště se neptat" writes 0.
inline constexpr BoolKey kPotvrzeni{kConfig, QLatin1StringView("potvrzeni"), true, true};

}  // namespace rozsyl::keys
