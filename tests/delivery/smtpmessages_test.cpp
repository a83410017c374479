// The messages of an SMTP mailing as they go between DATA and the final ".",
// byte for byte against the golden files of tests/data/mail/: text beyond
// ISO-8859-2, the recipient's name in the text and in To, the sender name and
// both kinds of unsubscribe address. Each message is built as the delivery
// builds it (template, slot, the client's X-Mailer) and written by the
// writer the client uses.
#include <gtest/gtest.h>

#include <ostream>

#include "delivery/smtp.h"
#include "delivery/smtpmessages.h"
#include "mail/writer/writertestutil.h"
#include "platform/bytesink.h"

namespace rozsyl {
namespace {

struct MessageRow {
    const char* name;  // the golden file, without ".eml"
    const char* subject;
    const char* body;
    const char* item;  // the list's item, as it stands
    const char* recipientName;
    SmtpHeaderFields fields;
    bool eightBitMime = false;
};
void PrintTo(const MessageRow& row, std::ostream* out) { *out << row.name; }

std::string RowName(const ::testing::TestParamInfo<MessageRow>& row) {
    std::string name = row.param.name;
    for (char& c : name) {
        if (c == '-') c = '_';
    }
    return name;
}

// The placeholders see 7 December 2020, 09:05:03 in US English.
TextEnv FixedTextEnv() {
    TextEnv env(QStringLiteral("1.14.6"));
    env.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(9, 5, 3)); };
    env.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
    return env;
}

SmtpHeaderFields Fields(const char* senderName, bool nameInTo, const char* unsubscribe) {
    SmtpHeaderFields fields;
    fields.SenderName = QString::fromUtf8(senderName);
    fields.NameInTo = nameInTo;
    fields.Unsubscribe = QString::fromUtf8(unsubscribe);
    return fields;
}

QByteArray Written(const MessageRow& row) {
    const SmtpMessageTemplate messages(QString::fromUtf8(row.body), QString::fromUtf8(row.subject),
                                       false, FixedTextEnv(), row.fields);
    SmtpMessageSlot slot(messages);
    slot.Message().From.Address = "rozesilac@firma.example";
    const QString item = QString::fromUtf8(row.item);
    slot.Fill(item, TrimBlanks(item), row.eightBitMime, QString::fromUtf8(row.recipientName));
    // As the client adds it before it writes the message.
    slot.Message().ExtraHeaders.SetValue("X-Mailer", MailAgentText(QStringLiteral("1.14.6")));
    ByteArraySink sink;
    WriteMessage(slot.Message(), sink, test::FixedEnv());
    slot.Done();
    return sink.data;
}

class SmtpGolden : public ::testing::TestWithParam<MessageRow> {};

TEST_P(SmtpGolden, MatchesGoldenFile) { test::ExpectGolden(GetParam().name, Written(GetParam())); }

constexpr const char* kUtf8Subject = "„Pozvánka“ na výroční schůzi 🎉";
constexpr const char* kUtf8Body =
    "Dobrý den,\r\n"
    "vstupné je 25 € – platí se na místě.\r\n"
    ".tečka na začátku řádku\r\n"
    "Pro %email%\r\n";
constexpr const char* kNameBody =
    "Dobrý den, %jmeno%,\r\n"
    "zpráva pro %email% ze dne %date%.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Delivery, SmtpGolden,
    ::testing::Values(
        MessageRow{
            "smtp-utf8-quoted-printable", kUtf8Subject, kUtf8Body, "jana@example.org", "", {}},
        MessageRow{"smtp-utf8-8bit", kUtf8Subject, kUtf8Body, "jana@example.org", "", {}, true},
        // The name fits ISO-8859-2: the message stays in it.
        MessageRow{"smtp-recipient-name", "Pozvánka", kNameBody, " jana@example.org ",
                   "Jana Nováková", Fields("", true, "")},
        // "ø" is not in ISO-8859-2: this recipient's message goes in UTF-8,
        // the name in To as an encoded word.
        MessageRow{"smtp-recipient-name-utf8", "Pozvánka", kNameBody, "soren@example.org",
                   "Søren Kierkegaard", Fields("", true, "")},
        // Without the option the name goes into the text only.
        MessageRow{"smtp-recipient-name-text-only", "Pozvánka", kNameBody, "jana@example.org",
                   "Jana Nováková", Fields("", false, "")},
        MessageRow{"smtp-sender-name", "Pozvánka", "Dobrý den.\r\n", "jana@example.org", "",
                   Fields("Rozesílač, s.r.o.", false, "")},
        MessageRow{"smtp-sender-name-ascii", "Invitation", "Hello.\r\n", "jana@example.org", "",
                   Fields("Firma \"Novak\", s.r.o.", false, "")},
        MessageRow{"smtp-unsubscribe-mailto", "Pozvánka", "Dobrý den.\r\n",
                   "jana+novinky@example.org", "",
                   Fields("", false, "mailto:odhlaseni@firma.example?subject=odhlasit%20%email%")},
        MessageRow{"smtp-unsubscribe-https", "Pozvánka", "Dobrý den.\r\n",
                   "jana+novinky@example.org", "",
                   Fields("Rozesílač", true, "https://firma.example/odhlasit?e=%email%")}),
    RowName);

// One template, two recipients: the first in ISO-8859-2, the second in UTF-8
// for its name only, then a third back in ISO-8859-2.
TEST(SmtpSlot, CharsetFollowsEachRecipientsName) {
    const SmtpMessageTemplate messages(QStringLiteral("Dobrý den, %jmeno%.\r\n"),
                                       QStringLiteral("Pozvánka"), false, FixedTextEnv(),
                                       Fields("Rozesílač", true, ""));
    SmtpMessageSlot slot(messages);
    slot.Message().From.Address = "rozesilac@firma.example";
    const struct {
        const char* name;
        QByteArray charset;
        QByteArray from;
        QByteArray to;
    } rows[] = {
        {"Jana Nováková", "ISO-8859-2", "=?ISO-8859-2?Q?Rozes=EDla=E8?= <rozesilac@firma.example>",
         "Jana =?ISO-8859-2?Q?Nov=E1kov=E1?= <a@example.org>"},
        {"Søren", "UTF-8", "=?UTF-8?Q?Rozes=C3=ADla=C4=8D?= <rozesilac@firma.example>",
         "=?UTF-8?Q?S=C3=B8ren?= <a@example.org>"},
        {"Petr", "ISO-8859-2", "=?ISO-8859-2?Q?Rozes=EDla=E8?= <rozesilac@firma.example>",
         "\"Petr\" <a@example.org>"},
    };
    for (const auto& row : rows) {
        slot.Fill(QStringLiteral("a@example.org"), QStringLiteral("a@example.org"), false,
                  QString::fromUtf8(row.name));
        const THeaderList header = BuildHeader(slot.Message(), test::FixedEnv());
        EXPECT_EQ(slot.Message().CharSet, row.charset) << row.name;
        EXPECT_EQ(header.GetValue("From"), row.from) << row.name;
        EXPECT_EQ(header.GetValue("To"), row.to) << row.name;
        slot.Done();
    }
}

TEST(SmtpSlot, WrongUnsubscribeAddressStopsBeforeAnyMessage) {
    EXPECT_THROW(SmtpMessageTemplate(QStringLiteral("x"), QStringLiteral("y"), false,
                                     FixedTextEnv(), Fields("", false, "http://f.example/u")),
                 ETextError);
}

}  // namespace
}  // namespace rozsyl
