// The message writer: whole messages compared with golden files, and the
// behaviour around them (errors, re-reading attachments, refused line breaks).
#include <gtest/gtest.h>

#include <QHostInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>

#include "mail/base64.h"
#include "mail/headerencoding.h"
#include "mail/mailerrors.h"
#include "mail/mailmessage.h"
#include "mail/messagewriter.h"
#include "writertestutil.h"

namespace rozsyl {
namespace {

using test::AttachmentPath;
using test::FixedEnv;

// The message as the SMTP delivery fills it for one recipient.
void FillLikeDelivery(TMailMessage& m) {
    // Clear runs first so a reused message starts empty. The subject is already an encoded word
    // and is expected to pass unchanged; the body holds 8-bit ISO-8859-2 text.
    m.Clear();
    m.From.Address = "odesilatel@rozsyl.example";
    m.Recipients.Add("jana.novakova@example.org");
    m.Subject = "=?ISO-8859-2?Q?Pozv=E1nka_na_sch=F9zi?=";
    m.CharSet = "ISO-8859-2";
    m.ContentType = "text/plain";
    m.SetBodyText("Dobr\xFD den,\r\n\r\nzveme V\xE1s na sch\xF9zi.\r\n-- \r\nRozsyl");
    m.ExtraHeaders.SetValue(
        "X-Mailer",
        "Rozsyl 1.0.0.0 (www.rozsyl.example), a program that sends one message to "
        "many recipients");
}

// change runs on the message after FillLikeDelivery, and changeEnv on the environment after
// FixedEnv. Most rows leave changeEnv at its no-op default.
struct GoldenCase {
    const char* name;
    std::function<void(TMailMessage&)> change;
    std::function<void(WriterEnv&)> changeEnv = [](WriterEnv&) {};
};

// Test names and failure messages show the row name.
void PrintTo(const GoldenCase& row, std::ostream* os) { *os << row.name; }

class WriterGolden : public ::testing::TestWithParam<GoldenCase> {};

// The written bytes are compared with a golden file named after the row, so any change to the
// layout shows up as a difference from that file.
TEST_P(WriterGolden, MatchesGoldenFile) {
    TMailMessage message;
    FillLikeDelivery(message);
    GetParam().change(message);
    WriterEnv env = FixedEnv();
    GetParam().changeEnv(env);
    ByteArraySink sink;
    WriteMessage(message, sink, env);
    test::ExpectGolden(GetParam().name, sink.data);
}

// 57 bytes are 19 three-byte groups, 76 base64 characters; 58 bytes need a 20th group. The two
// rows therefore sit on either side of that length. The Japanese rows change only the locale, once
// with a Shift_JIS body and once with the Czech body left as FillLikeDelivery set it.
const GoldenCase kGoldenCases[] = {
    {"plain-layout", [](TMailMessage&) {}},
    {"attachment-layout", [](TMailMessage& m) { m.Parts.Add(AttachmentPath("report.txt")); }},
    {"two-attachments",
     [](TMailMessage& m) {
         m.Parts.Add(AttachmentPath("report.txt"));
         m.Parts.Add(AttachmentPath("photo.jpg"));
     }},
    {"zero-byte-attachment", [](TMailMessage& m) { m.Parts.Add(AttachmentPath("empty.bin")); }},
    {"57-byte-attachment", [](TMailMessage& m) { m.Parts.Add(AttachmentPath("line57.bin")); }},
    {"58-byte-attachment", [](TMailMessage& m) { m.Parts.Add(AttachmentPath("line58.bin")); }},
    {"folded-subject",
     [](TMailMessage& m) {
         m.Subject =
             "=?ISO-8859-2?Q?Pozv=E1nka_na_v=FDro=E8n=ED_sch=F9zi_spole=E8enstv=ED_"
             "vlastn=EDk=F9_jednotek?=";
     }},
    {"charset-without-content-type", [](TMailMessage& m) { m.ContentType.clear(); }},
    {"no-charset", [](TMailMessage& m) { m.CharSet.clear(); }},
    {"dot-stuffed-lines",
     [](TMailMessage& m) { m.SetBodyText(".\r\n.x\r\n .y\r\n..z\r\na.b\r\n.\r\n"); }},
    {"dot-stuffed-lines-in-multipart",
     [](TMailMessage& m) {
         m.SetBodyText(".\r\n.x\r\nend");
         m.Parts.Add(AttachmentPath("line57.bin"));
     }},
    {"bare-lf-and-cr-breaks",
     [](TMailMessage& m) { m.SetBodyText("one\ntwo\rthree\r\nfour\n\rfive\n"); }},
    {"line-breaks-inside-body-lines",
     [](TMailMessage& m) {
         m.Body = {"first\nsecond", "third\r.\rfourth\r\n"};
     }},
    {"empty-body", [](TMailMessage& m) { m.Body.clear(); }},
    {"raw-subject-encoded",
     [](TMailMessage& m) {
         m.Subject =
             "Pozv\xE1nka na v\xFDro\xE8n\xED sch\xF9zi spole\xE8\x65nstv\xED "
             "vlastn\xEDk\xF9 jednotek v dom\xE9 \xE8. 12";
     }},
    {"every-header-row",
     [](TMailMessage& m) {
         m.From.Name = "Petr \"Pepa\" Dvorak";
         m.Recipients.Add("druhy@example.org", "Dvo\xF8\xE1k, Jan");
         m.CcList.Add("kopie@example.org");
         m.BccList.Add("skryta@example.org");
         m.Newsgroups = {"cz.test", "cz.comp.linux"};
         m.ContentTransferEncoding = "8bit";
         m.Sender.Address = "sekretariat@rozsyl.example";
         m.Sender.Name = "Sekretariat";
         m.ReplyTo.Add("odpovedi@rozsyl.example");
         m.Organization = "Spole\xE8nost p\xF8\xE1tel";
         m.NotifyTo.Address = "potvrzeni@rozsyl.example";
         m.References = "<a1@rozsyl.example> <b2@rozsyl.example>";
         m.Priority = TPriority::prHighest;
         m.Date = QDateTime(QDate(2021, 3, 5), QTime(14, 7, 8), Qt::UTC);
     }},
    {"japanese-locale",
     [](TMailMessage& m) {
         // "Nihongo" in kanji, half-width "gaba" with voiced marks, ASCII.
         m.Subject = "\x93\xFA\x96\x7B\x8C\xEA \xB6\xDE\xCA\xDF test";
         m.SetBodyText("\x93\xFA\x96\x7B\x8C\xEA\r\n.\x82\xA0\r\nplain");
         m.CharSet = "ISO-2022-JP";
     },
     [](WriterEnv& env) { env.Locale = QLocale(QLocale::Japanese, QLocale::Japan); }},
    // A body in another charset is never run through the Japanese converter.
    {"japanese-locale-czech-body", [](TMailMessage&) {},
     [](WriterEnv& env) { env.Locale = QLocale(QLocale::Japanese, QLocale::Japan); }},
    {"czech-attachment-name",
     [](TMailMessage& m) {
         m.Parts.Add(AttachmentPath("report.txt")).FileName = "P\xC5\x99\xC3\xADloha \"1\".txt";
     }},
    {"long-czech-attachment-name",
     [](TMailMessage& m) {
         QByteArray name;
         for (int i = 0; i < 12; ++i) name += "\xC5\x99\xC3\xADjen-";
         m.Parts.Add(AttachmentPath("report.txt")).FileName = name + ".pdf";
     }},
};

// The displayed test name gets a "row_" prefix, so 57-byte-attachment shows as
// row_57_byte_attachment. ExpectGolden still receives the plain row name.
INSTANTIATE_TEST_SUITE_P(Layouts, WriterGolden, ::testing::ValuesIn(kGoldenCases),
                         [](const ::testing::TestParamInfo<GoldenCase>& row) {
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return "row_" + name;
                         });

// Bytes that are no Shift_JIS character vanish in the conversion; a "." they
// leave at the start of a line is stuffed, so no line ends the DATA section.
TEST(MessageWriter, JapaneseLineStartingWithADotAfterConversionIsStuffed) {
    QFile file(test::TestDataDir() + QStringLiteral("/mail/japanese-dot-after-dropped-bytes.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TMailMessage message;
    message.SetBodyText(file.readAll());
    ByteArraySink sink;
    WriteBodyLines(message, sink, true);
    // Each of the three lines starts with "." once its other bytes are dropped, and each is
    // expected with one more dot in front.
    EXPECT_EQ(test::Visible(sink.data), "..\\r\\n..x\\r\\n...\\r\\n");
}

// Both writes use FixedEnv and must match byte for byte, so writing a message leaves nothing in it
// that changes the next write. The first output must also contain "charset=" exactly once.
TEST(MessageWriter, SameMessageWrittenTwiceGivesSameBytes) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.Parts.Add(AttachmentPath("line58.bin"));
    ByteArraySink first;
    ByteArraySink second;
    WriteMessage(message, first, FixedEnv());
    WriteMessage(message, second, FixedEnv());
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(first.data.count("charset="), 1);
}

// Parts holds only the path. The file is rewritten between the two writes, and each output must
// contain the base64 of the bytes the file held at that moment, alone on a line.
TEST(MessageWriter, AttachmentIsReadAnewForEveryMessage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("changing.txt"));
    const auto put = [&](const QByteArray& bytes) {
        QFile file(path);
        // Truncate makes the second content replace the first instead of overwriting only part of
        // it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    TMailMessage message;
    FillLikeDelivery(message);
    message.Parts.Add(path);

    put("first");
    ByteArraySink one;
    WriteMessage(message, one, FixedEnv());
    put("second");
    ByteArraySink two;
    WriteMessage(message, two, FixedEnv());
    EXPECT_TRUE(one.data.contains("\r\nZmlyc3Q=\r\n")) << test::Visible(one.data);
    EXPECT_TRUE(two.data.contains("\r\nc2Vjb25k\r\n")) << test::Visible(two.data);
}

// Records the size of every write instead of keeping the bytes.
class CountingSink : public ByteSink {
public:
    void Write(std::string_view bytes) override {
        total += bytes.size();
        largest = std::max(largest, bytes.size());
    }
    std::size_t total = 0;
    std::size_t largest = 0;
};

// The attachment is 3 MiB plus 5 bytes. The total must exceed LinesSize of the attachment alone,
// because the header and text part are written too. No single write may exceed 128 KiB, so the
// file reaches the sink in pieces, never as one block.
TEST(MessageWriter, LargeAttachmentGoesOutInBoundedPieces) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    constexpr qsizetype kSize = 3 * 1024 * 1024 + 5;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(kSize, '\x5A'));
    }
    TMailMessage message;
    FillLikeDelivery(message);
    message.Parts.Add(path);
    CountingSink sink;
    WriteMessage(message, sink, FixedEnv());
    EXPECT_GT(sink.total, TBase64Encoder::LinesSize(kSize));
    EXPECT_LE(sink.largest, std::size_t{128 * 1024});
}

TEST(MessageWriter, HeaderCharsetEventOverridesTheLocaleChoice) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.Subject = "P\xF8\xEDloha";
    // The callback receives transfer, encoding and charset by reference. Setting 'B' and
    // ISO-8859-2 must give the raw subject as one B word in that charset, whatever the locale
    // chose.
    message.OnHeaderCharset = [](THeaderTransfer&, char& encoding, QByteArray& charset) {
        encoding = 'B';
        charset = "ISO-8859-2";
    };
    const THeaderList header = BuildHeader(message, FixedEnv());
    EXPECT_EQ(header.GetValue("Subject"), "=?ISO-8859-2?B?UPjtbG9oYQ==?=");
}

// With encUu the header has no Content-Type. Adding an attachment must make WriteMessage throw
// EMailError before a single byte reaches the sink.
TEST(MessageWriter, AttachmentsNeedAMimeMessage) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.Encoding = TMessageEncoding::encUu;
    const THeaderList plain = BuildHeader(message, FixedEnv());
    EXPECT_EQ(plain.GetValue("Content-Type"), "");  // rows 6 to 8 are MIME only
    message.Parts.Add(AttachmentPath("empty.bin"));
    ByteArraySink sink;
    EXPECT_THROW(WriteMessage(message, sink, FixedEnv()), EMailError);
    EXPECT_TRUE(sink.data.isEmpty());
}

// A default WriterEnv must match the system's time zone, locale and host name. Now() must fall
// between two UTC readings taken around the call.
TEST(WriterEnvironment, DefaultReadsTheSystem) {
    const WriterEnv env;
    EXPECT_EQ(env.TimeZone, QTimeZone::systemTimeZone());
    EXPECT_EQ(env.Locale, QLocale::system());
    EXPECT_EQ(env.HostName, QHostInfo::localHostName().toUtf8());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QDateTime now = env.Now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, QDateTime::currentDateTimeUtc());
}

// The message is written in order as it goes. The header, the text part and the first attachment,
// and even the part header of the missing file, are in the sink when the read fails. The error
// must name the file.
TEST(MessageWriter, MissingAttachmentStopsAfterWhatWasWritten) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.Parts.Add(AttachmentPath("line57.bin"));
    message.Parts.Add(AttachmentPath("no-such-file.bin"));
    ByteArraySink sink;
    try {
        WriteMessage(message, sink, FixedEnv());
        FAIL() << "no error for a missing attachment";
    } catch (const EMailError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-file.bin"), std::string::npos) << e.what();
    }
    // Header, text part and the first attachment went out; no closing boundary.
    EXPECT_TRUE(sink.data.contains("zveme")) << test::Visible(sink.data);
    EXPECT_TRUE(sink.data.contains("filename=\"line57.bin\""));
    EXPECT_TRUE(sink.data.contains("filename=\"no-such-file.bin\""));
    EXPECT_FALSE(sink.data.contains("--=_NextPart_rozsyl9k2mwq7xv4ntb8phd3--"));
}

// The zone offset is needed before any output. An invalid zone must therefore throw ETimeZoneError
// while the sink is still empty.
TEST(MessageWriter, InvalidTimeZoneWritesNothing) {
    TMailMessage message;
    FillLikeDelivery(message);
    WriterEnv env = FixedEnv();
    env.TimeZone = QTimeZone();
    ByteArraySink sink;
    EXPECT_THROW(WriteMessage(message, sink, env), ETimeZoneError);
    EXPECT_TRUE(sink.data.isEmpty());
}

// With the fourth argument true, output stops after the empty line ending the header. The expected
// tail shows X-Priority 3 for the default priority and the folded X-Mailer line.
TEST(MessageWriter, HeadersOnlyEndsAfterTheEmptyLine) {
    TMailMessage message;
    FillLikeDelivery(message);
    ByteArraySink sink;
    WriteMessage(message, sink, FixedEnv(), true);
    EXPECT_TRUE(
        sink.data.endsWith("X-Priority: 3\r\nX-Mailer: Rozsyl 1.0.0.0 (www.rozsyl.example), "
                           "a program that sends one\r\n message to many recipients\r\n\r\n"))
        << test::Visible(sink.data);
}

// The message's own ContentType must still read "text/plain" after a write with an attachment.
TEST(MessageWriter, ContentTypeOfTheMessageIsNotChanged) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.Parts.Add(AttachmentPath("empty.bin"));
    ByteArraySink sink;
    WriteMessage(message, sink, FixedEnv());
    EXPECT_EQ(message.ContentType, "text/plain");
}

// Text that would start a header line of its own.
struct InjectionCase {
    const char* name;
    std::function<void(TMailMessage&)> change;
    // When true, the row must throw EMailError. Otherwise the row's text must be written in the
    // form given by mustContain.
    bool refused;             // EMailError before anything is written
    const char* mustContain;  // when written: how the text came out
};

// Test names and failure messages show the row name.
void PrintTo(const InjectionCase& row, std::ostream* os) { *os << row.name; }

class WriterInjection : public ::testing::TestWithParam<InjectionCase> {};

// For refused rows, change and write both sit inside EXPECT_THROW. ExtraHeaders.SetValue refuses
// at once, while addresses and other fields are only checked when the message is written.
TEST_P(WriterInjection, NoHeaderLineIsForged) {
    TMailMessage message;
    FillLikeDelivery(message);
    ByteArraySink sink;
    if (GetParam().refused) {
        // Refused where the text is set or when the message is written.
        EXPECT_THROW(
            {
                GetParam().change(message);
                WriteMessage(message, sink, FixedEnv());
            },
            EMailError);
        EXPECT_TRUE(sink.data.isEmpty()) << test::Visible(sink.data);
        return;
    }
    GetParam().change(message);
    WriteMessage(message, sink, FixedEnv());
    // The header is everything before the first empty line. No line in it may begin with "Bcc:".
    const QByteArray header = sink.data.left(sink.data.indexOf("\r\n\r\n"));
    EXPECT_FALSE(header.contains("\r\nBcc:")) << test::Visible(header);
    EXPECT_FALSE(header.contains("\nBcc:")) << test::Visible(header);
    EXPECT_TRUE(sink.data.contains(GetParam().mustContain)) << test::Visible(sink.data);
}

// 243 "a" characters plus "@example.org" make 255 characters and are refused; 242 make 254 and
// pass. A subject with CRLF must come out Q-encoded as =0D=0A in a single word. A line feed in a
// file name must become "_", with its quotes escaped.
const InjectionCase kInjectionCases[] = {
    {"recipient-address-with-crlf",
     [](TMailMessage& m) { m.Recipients[0].Address = "a@example.org\r\nBcc: x@example.org"; }, true,
     ""},
    {"sender-address-with-lf", [](TMailMessage& m) { m.From.Address = "a@example.org\nBcc: x"; },
     true, ""},
    {"display-name-with-cr", [](TMailMessage& m) { m.Recipients[0].Name = "Jana\rBcc: x"; }, true,
     ""},
    {"cc-address-with-del", [](TMailMessage& m) { m.CcList.Add("a@example.org\x7F"); }, true, ""},
    {"references-with-crlf", [](TMailMessage& m) { m.References = "<a@b>\r\nBcc: x"; }, true, ""},
    {"mailer-with-lf",
     [](TMailMessage& m) { m.ExtraHeaders.SetValue("X-Mailer", "agent\nBcc: x"); }, true, ""},
    {"charset-with-crlf", [](TMailMessage& m) { m.CharSet = "ISO-8859-2\r\nBcc: x"; }, true, ""},
    {"recipient-address-with-angle-bracket",
     [](TMailMessage& m) { m.Recipients[0].Address = "c@example.org> NOTIFY=NEVER ORCPT=rfc822"; },
     true, ""},
    {"recipient-address-with-opening-bracket",
     [](TMailMessage& m) { m.Recipients[0].Address = "Jana <jana@example.org"; }, true, ""},
    {"sender-address-with-blank", [](TMailMessage& m) { m.From.Address = "Roz sylac@example.org"; },
     true, ""},
    {"address-of-255-characters",
     [](TMailMessage& m) { m.Recipients[0].Address = QByteArray(243, 'a') + "@example.org"; }, true,
     ""},
    {"address-of-254-characters",
     [](TMailMessage& m) { m.Recipients[0].Address = QByteArray(242, 'a') + "@example.org"; },
     false, "@example.org\r\n"},
    {"subject-with-crlf-is-encoded",
     [](TMailMessage& m) { m.Subject = "Hello\r\nBcc: x@example.org"; }, false,
     "Subject: =?ISO-8859-2?Q?Hello=0D=0ABcc:?= x@example.org\r\n"},
    {"file-name-with-lf-is-replaced",
     [](TMailMessage& m) {
         TAttachment& part = m.Parts.Add(AttachmentPath("empty.bin"));
         part.FileName = "a\nBcc: \"x\".txt";
     },
     false, "        filename=\"a_Bcc: \\\"x\\\".txt\"\r\n"},
};

INSTANTIATE_TEST_SUITE_P(LineBreaks, WriterInjection, ::testing::ValuesIn(kInjectionCases),
                         [](const ::testing::TestParamInfo<InjectionCase>& row) {
                             std::string name = row.param.name;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

// Finds the value of the header named name. Only a header preceded by CRLF is found, so the
// message's very first line never matches. The offset of 4 covers CRLF and ": ". For a folded
// header only the first physical line is returned.
QByteArray HeaderValue(const QByteArray& message, const QByteArray& name) {
    const qsizetype start = message.indexOf("\r\n" + name + ": ");
    if (start < 0) return {};
    const qsizetype from = start + name.size() + 4;
    return message.mid(from, message.indexOf("\r\n", from) - from);
}

TEST(MessageId, IsNewForEveryMessageInTheSendersDomain) {
    TMailMessage message;
    FillLikeDelivery(message);
    WriterEnv env = FixedEnv();
    // Both messages are written with random unique ids. They must differ while both use the domain
    // of the sender's address.
    env.UniqueId = nullptr;  // the real random source
    ByteArraySink one;
    ByteArraySink two;
    WriteMessage(message, one, env);
    WriteMessage(message, two, env);
    const QByteArray first = HeaderValue(one.data, "Message-ID");
    const QByteArray second = HeaderValue(two.data, "Message-ID");
    EXPECT_TRUE(first.startsWith('<') && first.endsWith("@rozsyl.example>")) << first.data();
    EXPECT_TRUE(second.endsWith("@rozsyl.example>")) << second.data();
    EXPECT_NE(first, second);
    EXPECT_EQ(HeaderValue(one.data, "MIME-Version"), "1.0");
}

struct DomainRow {
    const char* name;
    QByteArray from;
    QByteArray host;
    QByteArray expected;
};
void PrintTo(const DomainRow& row, std::ostream* os) { *os << row.name; }

class MessageIdDomain : public ::testing::TestWithParam<DomainRow> {};

TEST_P(MessageIdDomain, ComesFromTheSenderOrTheHost) {
    TMailMessage message;
    message.From.Address = GetParam().from;
    WriterEnv env = FixedEnv();
    env.HostName = GetParam().host;
    // The part before "@" is fixed by FixedEnv. The rows expect the domain of the From address,
    // else HostName, else "localhost". A non-ASCII domain must appear in its ASCII "xn--" form.
    EXPECT_EQ(NewMessageId(message, env), "<kih3w0yr.2k9x7f1q0zb5@" + GetParam().expected + ">");
}

INSTANTIATE_TEST_SUITE_P(
    Writer, MessageIdDomain,
    ::testing::Values(DomainRow{"sender", "a@firma.example", "pc.local", "firma.example"},
                      DomainRow{"no-sender", "", "pc.example", "pc.example"},
                      DomainRow{"no-sender-no-host", "", "", "localhost"},
                      DomainRow{"international-domain", "a@p\xC5\x99\xC3\xADklad.example", "",
                                "xn--pklad-zsa96e.example"}),
    [](const ::testing::TestParamInfo<DomainRow>& row) {
        std::string name = row.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A body line holding the boundary gets a longer boundary for that message,
// so the text cannot close the text part or start one of its own.
struct BoundaryRow {
    // attachment adds report.txt. extended expects MessageBoundary to differ from kMimeBoundary.
    const char* name;
    QByteArray body;
    bool attachment;
    bool extended;
};
void PrintTo(const BoundaryRow& row, std::ostream* os) { *os << row.name; }

class WriterBoundary : public ::testing::TestWithParam<BoundaryRow> {};

// MessageBoundary must return the same value on each call. With an attachment the header names
// that boundary, which must open exactly two parts and close once. No body line may contain it.
TEST_P(WriterBoundary, IsNeverHeldByTheBody) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.SetBodyText(GetParam().body);
    if (GetParam().attachment) message.Parts.Add(AttachmentPath("report.txt"));
    const QByteArray boundary = MessageBoundary(message);
    EXPECT_EQ(boundary == kMimeBoundary, !GetParam().extended) << boundary.data();
    EXPECT_EQ(MessageBoundary(message), boundary);  // the same every time
    ByteArraySink sink;
    WriteMessage(message, sink, FixedEnv());
    if (!GetParam().attachment) {
        EXPECT_FALSE(sink.data.contains("multipart"));
        return;
    }
    EXPECT_TRUE(sink.data.contains("boundary=\"" + boundary + "\""));
    // The header's boundary opens the text part and the attachment, and closes.
    EXPECT_EQ(sink.data.count("\r\n--" + boundary + "\r\n"), 2);
    EXPECT_EQ(sink.data.count("\r\n--" + boundary + "--\r\n"), 1);
    for (const QByteArray& line : message.Body) EXPECT_FALSE(line.contains(boundary));
}

// Holds a line that is exactly the default delimiter, followed by a part header. This text would
// start a part of its own if the boundary stayed unchanged.
const QByteArray kForgedPart = "Hello\r\n--" + QByteArray(kMimeBoundary) +
                               "\r\nContent-Type: text/html; name=\"pay-here.html\"\r\n\r\n<a>";

// A bare "--" line leaves the boundary unchanged. Without an attachment the boundary stays
// kMimeBoundary even with the forged text, and nothing multipart is written.
INSTANTIATE_TEST_SUITE_P(
    Writer, WriterBoundary,
    ::testing::Values(BoundaryRow{"plain-body", "Hello\r\n--\r\nbye", true, false},
                      BoundaryRow{"forged-part", kForgedPart, true, true},
                      BoundaryRow{"boundary-inside-a-line",
                                  "see " + QByteArray(kMimeBoundary) + " here", true, true},
                      BoundaryRow{"no-attachment", kForgedPart, false, false}),
    [](const ::testing::TestParamInfo<BoundaryRow>& row) {
        std::string name = row.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// Clear must empty the header fields, the body and the parts, reset the date to now and the
// priority to normal, and keep Encoding.
TEST(MailMessage, ClearEmptiesHeaderAndBodyButKeepsEncoding) {
    TMailMessage message;
    FillLikeDelivery(message);
    message.Parts.Add(AttachmentPath("empty.bin"));
    message.Priority = TPriority::prLow;
    message.Date = QDateTime::currentDateTimeUtc();
    message.Encoding = TMessageEncoding::encUu;
    message.Clear();
    EXPECT_TRUE(message.From.IsEmpty());
    EXPECT_TRUE(message.Recipients.IsEmpty());
    EXPECT_TRUE(message.Subject.isEmpty());
    EXPECT_TRUE(message.ContentType.isEmpty());
    EXPECT_TRUE(message.ExtraHeaders.IsEmpty());
    EXPECT_TRUE(message.Body.isEmpty());
    EXPECT_TRUE(message.Parts.IsEmpty());
    EXPECT_TRUE(message.DateIsNow());
    EXPECT_EQ(message.Priority, TPriority::prNormal);
    EXPECT_EQ(message.Encoding, TMessageEncoding::encUu);
}

// FileName must be the last path component, in UTF-8; the blank in the folder name does not affect
// it.
TEST(MailMessage, AttachmentFileNameIsTheLastPathPart) {
    TMailMessage message;
    const TAttachment& part =
        message.Parts.Add(QString::fromUtf8("/tmp/some folder/zpr\xC3\xA1va.pdf"));
    EXPECT_EQ(part.FileName, "zpr\xC3\xA1va.pdf");
}

}  // namespace
}  // namespace rozsyl
