// Helpers of the client dialogue tests: a fixed environment, a standard
// message with its lines as the server must see them, and what a dialogue
// ended with.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <string>

#include "mail/mailclient.h"
#include "mail/mailerrors.h"
#include "mail/mailmessage.h"
#include "platform/connection.h"
#include "support/scriptedserver.h"

namespace rozsyl::test {

// Monday 7 December 2020, 09:05:03 at UTC+1, a Czech locale, host
// "client.test", a fixed Message-ID.
inline WriterEnv ClientEnv() {
    WriterEnv env;
    env.UniqueId = [] { return QByteArray("kih3w0yr.2k9x7f1q0zb5"); };
    env.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
    env.TimeZone = QTimeZone(3600);
    env.Locale = QLocale(QLocale::Czech, QLocale::CzechRepublic);
    env.HostName = "client.test";
    return env;
}

inline QString TlsFile(const char* name) {
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QString::fromLocal8Bit(folder) + QStringLiteral("/tls/") + QLatin1String(name);
}

// The message every dialogue sends unless a row changes it.
inline void FillMessage(TMailMessage& message) {
    message.Clear();
    message.From.Address = "sender@example.org";
    message.Recipients.Add("rcpt@example.net");
    message.Subject = "=?ISO-8859-2?Q?Hi?=";
    message.CharSet = "ISO-8859-2";
    message.ContentType = "text/plain";
    message.Body = {"Hello", ".dot"};
}

// The DATA part of that message with mail agent "Rozsyl 1.0", as script rows,
// including the final ".".
inline QList<QByteArray> MessageRows() {
    return {"C: From: sender@example.org",
            "C: Subject: =?ISO-8859-2?Q?Hi?=",
            "C: To: rcpt@example.net",
            "C: Content-Type: text/plain;",
            "C: \tcharset=\"ISO-8859-2\"",
            "C: MIME-Version: 1.0",
            "C: Date: Mon, 7 Dec 2020 09:05:03 +0100",
            "C: Message-ID: <kih3w0yr.2k9x7f1q0zb5@example.org>",
            "C: X-Priority: 3",
            "C: X-Mailer: Rozsyl 1.0",
            "C: ",
            "C: Hello",
            "C: ..dot",
            "C: ."};
}

// How a dialogue ended.
struct Outcome {
    enum Kind { Success, ReplyError, MailError, ConnectionError };
    Kind kind = Success;
    int code = 0;  // reply code, or the connection failure
    std::string text;

    static Outcome Ok() { return {}; }
    static Outcome Reply(int replyCode, std::string message = {}) {
        return {ReplyError, replyCode, std::move(message)};
    }
    static Outcome Mail(std::string message) { return {MailError, 0, std::move(message)}; }
    static Outcome Connection(ConnectionFailure failure) {
        return {ConnectionError, static_cast<int>(failure), {}};
    }
};

inline Outcome Capture(const std::function<void()>& steps) {
    try {
        steps();
    } catch (const EReplyError& e) {
        return {Outcome::ReplyError, e.Code(), e.what()};
    } catch (const EMailError& e) {
        return {Outcome::MailError, 0, e.what()};
    } catch (const EConnectionError& e) {
        return {Outcome::ConnectionError, static_cast<int>(e.Failure()), e.what()};
    }
    return Outcome::Ok();
}

// Compares kinds and codes; a non-empty expected text must start the actual
// one.
inline void ExpectOutcome(const Outcome& expected, const Outcome& actual) {
    EXPECT_EQ(expected.kind, actual.kind) << "error text: " << actual.text;
    EXPECT_EQ(expected.code, actual.code) << "error text: " << actual.text;
    if (!expected.text.empty()) {
        EXPECT_EQ(actual.text.substr(0, expected.text.size()), expected.text);
    }
}

}  // namespace rozsyl::test
