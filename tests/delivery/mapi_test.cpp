// The delivery through the installed mail program against a fake submission
// program that records its arguments and standard input: one hand-over per
// checked recipient, the message read back, the compose command, the walk
// stopping at a failure; and the encoded words of the subject.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <optional>

#include "config/inifile.h"
#include "config/settingskeys.h"
#include "config/testenv.h"
#include "delivery/mapi.h"
#include "mail/messagewriter.h"
#include "platform/submission.h"
#include "support/fakedeliveryui.h"
#include "support/qtapp.h"

namespace rozsyl {
namespace {

// ROZSYL_TEST_DATA, when set, overrides the source folder compiled in as ROZSYL_SOURCE_TEST_DATA;
// `relative` is resolved against whichever is used.
QString TestData(const char* relative) {
    QByteArray folder = qgetenv("ROZSYL_TEST_DATA");
    if (folder.isEmpty()) folder = ROZSYL_SOURCE_TEST_DATA;
    return QDir(QString::fromLocal8Bit(folder)).absoluteFilePath(QLatin1String(relative));
}

// The script's path is quoted so a folder with blanks still works; `tail` becomes the script's
// first arguments, before the address the delivery adds.
QString FakeCommand(const QString& tail) {
    return QStringLiteral("/bin/sh \"%1\" %2").arg(TestData("submission/fake-mailer.sh"), tail);
}

// Czech letters and a horse (four UTF-8 bytes), long enough for three words.
const QString kSubject =
    QStringLiteral("Žluťoučký kůň 🐎 úpěl ďábelské ódy, příliš dlouhý předmět zprávy 🐎🐎");

// One recorded call of the fake program.
struct Call {
    // `args` are the script's arguments in order; `input` is every byte it read on standard input.
    QStringList args;
    QByteArray input;
};

// A message read back: unfolded header fields and the body.
struct Parsed {
    // Fields keep their header order; Field gives the trimmed value of the first field with that
    // name, ignoring case, or an empty array, and Has tells a missing field from an empty one.
    QList<QPair<QByteArray, QByteArray>> fields;
    QByteArray body;

    QByteArray Field(const QByteArray& name) const {
        for (const auto& f : fields)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0) return f.second.trimmed();
        return {};
    }
    bool Has(const QByteArray& name) const {
        for (const auto& f : fields)
            if (f.first.compare(name, Qt::CaseInsensitive) == 0) return true;
        return false;
    }
};

// The header ends at the first "\n\n", since the recorded input has LF line ends; without one the
// whole message is header and the body is empty. A line starting with a blank or tab is added to
// the previous field after one space.
Parsed Parse(const QByteArray& message) {
    Parsed p;
    const qsizetype end = message.indexOf("\n\n");
    const QByteArray head = message.first(end < 0 ? message.size() : end);
    p.body = end < 0 ? QByteArray() : message.mid(end + 2);
    for (const QByteArray& line : head.split('\n')) {
        if (!line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
            p.fields.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        p.fields.append({line.first(colon), line.mid(colon + 1).trimmed()});
    }
    return p;
}

// Stateless, so each piece is judged on its own: a piece that ends inside a multibyte character
// sets the error flag, which is how DecodeWords finds a split character.
bool IsValidUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

// Decodes "=?UTF-8?B?...?=" words separated by blanks; every word must be at
// most 75 characters and hold whole characters.
std::optional<QString> DecodeWords(const QByteArray& value) {
    // Parse has already joined folded lines with single blanks, so the words can be split on one
    // blank. A four-byte character cut across two words leaves both pieces invalid UTF-8, and the
    // whole decode gives nullopt.
    static const QRegularExpression word(QStringLiteral("^=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]+)\\?=$"));
    QByteArray bytes;
    for (const QByteArray& w : value.split(' ')) {
        const auto m = word.match(QString::fromLatin1(w));
        if (!m.hasMatch() || w.size() > 75) return std::nullopt;
        const QByteArray piece = QByteArray::fromBase64(m.captured(1).toLatin1());
        if (!IsValidUtf8(piece)) return std::nullopt;
        bytes += piece;
    }
    return QString::fromUtf8(bytes);
}

// The parts of a multipart body, each split into its header and content.
QList<Parsed> Parts(const QByteArray& body) {
    // A line starting with "--" and the boundary ends the part before it and starts a new one; the
    // closing delimiter ends with "--", so nothing after it is kept. Text before the first
    // boundary is dropped because no part is open yet.
    QList<Parsed> parts;
    const QByteArray boundary = QByteArray("--") + kMimeBoundary;
    const QList<QByteArray> pieces = body.split('\n');
    QByteArray current;
    bool inPart = false;
    for (const QByteArray& line : pieces) {
        if (line.startsWith(boundary)) {
            // chopped(1) drops the line break added before the boundary line, which belongs to the
            // delimiter and not to the part's content.
            if (inPart) parts.append(Parse(current.chopped(1)));
            current.clear();
            inPart = !line.endsWith("--");
            continue;
        }
        if (inPart) current += line + '\n';
    }
    return parts;
}

// Records the reasons given for refused addresses; the stop tests compare their count with each
// row's `refused` flag.
class Ui : public test::FakeDeliveryUi {
public:
    void AddressRefused(const QString& reason) override { refused.append(reason); }
    QStringList refused;
};

class MapiDelivery : public ::testing::Test {
protected:
    // The temporary folder holds the settings file and the folder where each run of the mail
    // program is recorded; both variables point there for the fixture's lifetime.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        calls_ = dir_.filePath(QStringLiteral("calls"));
        ASSERT_TRUE(QDir().mkpath(calls_));
        iniPath_ = dir_.filePath(QStringLiteral("rozsyl.ini"));
        iniEnv_ = std::make_unique<testing::ScopedEnv>("ROZSYL_INI", iniPath_);
        fakeEnv_ = std::make_unique<testing::ScopedEnv>("ROZSYL_FAKE_DIR", calls_);
        ini_ = std::make_unique<TIniFile>(iniPath_);
        ini_->WriteString(keys::kMapiSendmail, FakeCommand(QStringLiteral("-i --")));
        ini_->WriteString(keys::kMapiCompose, FakeCommand(QStringLiteral("compose")));
        // Monday 7 December 2020, 09:05:03 at UTC+1; the placeholders see
        // the same moment in US English.
        env_.Writer.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
        env_.Writer.TimeZone = QTimeZone(3600);
        env_.Writer.Locale = QLocale(QLocale::Japanese, QLocale::Japan);
        // This clock and locale feed only the placeholders in the text, such as %date%.
        env_.Text.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(9, 5, 3)); };
        env_.Text.Locale = QLocale(QLocale::English, QLocale::UnitedStates);
        // Each failure text is collected; every failing send in these tests is expected to report
        // exactly one.
        env_.OnFailure = [this](const QString& why) { failures_.append(why); };
    }

    // The settings are read from a fresh TIniFile on each call, so values written through ini_
    // between two sends take effect on the second.
    bool Send(const test::FakeMailList& list, const QString& body, bool identifikace = false,
              const QString& subject = kSubject) {
        return Send_MAPI(list, body, subject, identifikace, MapiSettings::Read(TIniFile()), ui_,
                         env_);
    }

    // Each run of the recording program leaves one .args file, so this counts the runs.
    int CallCount() const {
        return static_cast<int>(
            QDir(calls_).entryList({QStringLiteral("*.args")}, QDir::Files).size());
    }
    // Runs are numbered from 1. Each argument is written with a NUL after it, so splitting leaves
    // an empty last element, which is removed.
    Call CallNo(int n) const {
        const QString base = calls_ + QLatin1Char('/') + QString::number(n);
        Call c;
        const QByteArray args = testing::ReadBytes(base + QStringLiteral(".args"));
        for (const QByteArray& a : args.split('\0')) c.args.append(QString::fromUtf8(a));
        c.args.removeLast();  // after the last NUL
        c.input = testing::ReadBytes(base + QStringLiteral(".stdin"));
        return c;
    }
    // Call n exits with `status` after writing `error` to standard error.
    void FailCall(int n, int status, const QByteArray& error) {
        const QString base = calls_ + QLatin1Char('/') + QString::number(n);
        testing::WriteBytes(base + QStringLiteral(".status"), QByteArray::number(status));
        testing::WriteBytes(base + QStringLiteral(".stderr"), error);
    }
    // Writes the file into the temporary folder and returns its full path, ready to be used as an
    // attachment.
    QString File(const char* name, const QByteArray& content) {
        const QString path = dir_.filePath(QString::fromUtf8(name));
        testing::WriteBytes(path, content);
        return path;
    }

    // Declared first so it is destroyed last, after the environment variables have been restored
    // and the settings object is gone.
    QTemporaryDir dir_;
    QString calls_;
    QString iniPath_;
    std::unique_ptr<testing::ScopedEnv> iniEnv_;
    std::unique_ptr<testing::ScopedEnv> fakeEnv_;
    std::unique_ptr<TIniFile> ini_;
    MapiSendEnv env_;
    Ui ui_;
    QStringList failures_;
};

// Of three entries the second is unchecked, so two runs happen, in list order.
TEST_F(MapiDelivery, OneCompleteMessagePerCheckedRecipient) {
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true},
                            {QStringLiteral("skip@x.cz"), false},
                            {QStringLiteral("b@y.cz"), true}};
    // The text has CRLF line ends and a line starting with a dot; the expected body has LF ends,
    // keeps the dot line as it is, and ends with a line break the text did not have.
    ASSERT_TRUE(Send(list, QStringLiteral("Dobrý den, %email%.\r\n.tečka na začátku\r\n%date%")))
        << failures_.join(u'\n').toStdString();
    EXPECT_TRUE(failures_.isEmpty());
    ASSERT_EQ(CallCount(), 2);
    const QList<QByteArray> addresses = {"a@x.cz", "b@y.cz"};
    for (int n = 1; n <= 2; ++n) {
        const Call call = CallNo(n);
        const QByteArray& to = addresses[n - 1];
        EXPECT_EQ(call.args, (QStringList{QStringLiteral("-i"), QStringLiteral("--"),
                                          QString::fromLatin1(to)}));
        EXPECT_FALSE(call.input.contains('\r')) << "LF line ends on standard input";
        const Parsed msg = Parse(call.input);
        EXPECT_EQ(msg.Field("To"), to);
        // The message carries no From field, leaving the sender to the submission program.
        EXPECT_FALSE(msg.Has("From")) << "the submission program's own sender";
        EXPECT_EQ(msg.Field("MIME-Version"), "1.0");
        EXPECT_EQ(msg.Field("Content-Type"), "text/plain; charset=\"UTF-8\"");
        EXPECT_EQ(msg.Field("Content-Transfer-Encoding"), "8bit");
        EXPECT_EQ(msg.Field("Date"), "Mon, 7 Dec 2020 09:05:03 +0100");
        const auto subject = DecodeWords(msg.Field("Subject"));
        ASSERT_TRUE(subject.has_value()) << msg.Field("Subject").toStdString();
        EXPECT_EQ(*subject, kSubject);
        EXPECT_EQ(QString::fromUtf8(msg.body),
                  QStringLiteral("Dobrý den, %1.\n.tečka na začátku\n12/7/20\n")
                      .arg(QString::fromLatin1(to)));
    }
    // Highlights are list indices of the checked recipients; progress is (done, total), starting
    // at (0, 2), and the total counts only the checked entries.
    EXPECT_EQ(ui_.highlights, (QList<int>{0, 2}));
    EXPECT_EQ(ui_.progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(ui_.openDialogs, 0);
}

TEST_F(MapiDelivery, BlankBeforeTheAddressIsTrimmedButKeptForEmail) {
    // The address with blanks around it reaches the arguments and To trimmed, while %email% keeps
    // the entry as the list has it.
    test::FakeMailList list{{QStringLiteral("  a@x.cz\t"), true}};
    ASSERT_TRUE(Send(list, QStringLiteral("[%email%]")));
    ASSERT_EQ(CallCount(), 1);
    const Call call = CallNo(1);
    EXPECT_EQ(call.args.last(), QStringLiteral("a@x.cz"));
    const Parsed msg = Parse(call.input);
    EXPECT_EQ(msg.Field("To"), "a@x.cz");
    EXPECT_EQ(msg.body, "[  a@x.cz\t]\n");
}

TEST_F(MapiDelivery, InternationalDomainGoesInItsAsciiForm) {
    // Both the program's argument and the To field get the domain's ASCII form.
    test::FakeMailList list{{QStringLiteral("jan@háj.cz"), true}};
    ASSERT_TRUE(Send(list, QStringLiteral("[%email%]")));
    ASSERT_EQ(CallCount(), 1);
    const Call call = CallNo(1);
    EXPECT_EQ(call.args.last(), QStringLiteral("jan@xn--hj-mia.cz"));
    const Parsed msg = Parse(call.input);
    EXPECT_EQ(msg.Field("To"), "jan@xn--hj-mia.cz");
    // The body keeps the address as the list has it.
    EXPECT_EQ(QString::fromUtf8(msg.body), QStringLiteral("[jan@háj.cz]\n"));
}

TEST_F(MapiDelivery, RecipientNameGoesIntoTheTextAndWhenAskedIntoTo) {
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true, QStringLiteral("Søren Nováček")},
                            {QStringLiteral("b@x.cz"), true}};
    // The same list is sent twice, first with the setting off and then on; `before` counts the
    // earlier runs, so this round's runs are before + 1 and before + 2.
    for (const bool nameInTo : {false, true}) {
        ini_->WriteBool(keys::kKomuJmeno, nameInTo);
        const int before = CallCount();
        ASSERT_TRUE(Send(list, QStringLiteral("Dobrý den, %jmeno%! (%email%)")));
        ASSERT_EQ(CallCount(), before + 2);
        const Parsed first = Parse(CallNo(before + 1).input);
        EXPECT_EQ(QString::fromUtf8(first.body),
                  QStringLiteral("Dobrý den, Søren Nováček! (a@x.cz)\n"));
        // With the setting on, To holds the name as an encoded word followed by the address in
        // angle brackets.
        EXPECT_EQ(first.Field("To"),
                  nameInTo ? QByteArray("=?UTF-8?B?U8O4cmVuIE5vdsOhxI1law==?= <a@x.cz>")
                           : QByteArray("a@x.cz"));
        const Parsed second = Parse(CallNo(before + 2).input);
        // An entry without a name leaves %jmeno% empty.
        EXPECT_EQ(second.body, "Dobrý den, ! (b@x.cz)\n");
        EXPECT_EQ(second.Field("To"), "b@x.cz") << "no name, the bare address";
        // The program still gets the bare address.
        EXPECT_EQ(CallNo(before + 1).args.last(), QStringLiteral("a@x.cz"));
    }
}

// The trimmed address fills %email%. In the https form both "+" and "@" are percent-encoded; in
// the mailto form only the "+" is, and the one-click field goes only with https.
TEST_F(MapiDelivery, UnsubscribeAddressGoesWithEveryMessage) {
    test::FakeMailList list{{QStringLiteral(" jana+x@x.cz "), true}};
    ini_->WriteString(keys::kOdhlaseni, QStringLiteral("https://f.example/u?e=%email%"));
    ASSERT_TRUE(Send(list, QStringLiteral("Text")));
    const Parsed https = Parse(CallNo(1).input);
    EXPECT_EQ(https.Field("List-Unsubscribe"), "<https://f.example/u?e=jana%2Bx%40x.cz>");
    EXPECT_EQ(https.Field("List-Unsubscribe-Post"), "List-Unsubscribe=One-Click");
    ini_->WriteString(keys::kOdhlaseni, QStringLiteral("mailto:off@f.example?subject=%email%"));
    ASSERT_TRUE(Send(list, QStringLiteral("Text")));
    const Parsed mailto = Parse(CallNo(2).input);
    EXPECT_EQ(mailto.Field("List-Unsubscribe"), "<mailto:off@f.example?subject=jana%2Bx@x.cz>");
    EXPECT_FALSE(mailto.Has("List-Unsubscribe-Post"));
}

// A plain http address is rejected before any run, and the failure text quotes the configured
// value.
TEST_F(MapiDelivery, WrongUnsubscribeAddressHandsNothingOver) {
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}};
    ini_->WriteString(keys::kOdhlaseni, QStringLiteral("http://f.example/u"));
    EXPECT_FALSE(Send(list, QStringLiteral("Text")));
    EXPECT_EQ(CallCount(), 0);
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("http://f.example/u")))
        << failures_[0].toStdString();
}

// With identifikace the footer follows the text after an empty line, and the %rozsylver%
// placeholder in the text is filled as well.
TEST_F(MapiDelivery, FooterFollowsAnEmptyLineBeforeThePlaceholders) {
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}};
    ASSERT_TRUE(Send(list, QStringLiteral("Text %rozsylver%"), true));
    const Parsed msg = Parse(CallNo(1).input);
    EXPECT_EQ(msg.body, "Text 1.14.6\n\n--\nGenerated with Rozsyl.\nInfo: www.rozsyl.example\n");
}

TEST_F(MapiDelivery, CommandLineAttachmentsGoInBase64WithEveryMessage) {
    QByteArray binary;
    // Taking i * 7 into a char gives 3000 bytes spread over every byte value, so base64 must carry
    // arbitrary binary data.
    for (int i = 0; i < 3000; ++i) binary.append(static_cast<char>(i * 7));
    ui_.attachmentFiles = {File("data.bin", binary), File("poznámky.txt", "a\r\n.b\r\n")};
    ini_->WriteBool(keys::kMapiPriloha, true);  // the command line wins
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}};
    // Files given on the command line are used even with the attachment setting on, so no file
    // dialog opens; each of the two recipients gets the same three parts.
    ASSERT_TRUE(Send(list, QStringLiteral("Příloha.")));
    EXPECT_EQ(ui_.openDialogs, 0);
    ASSERT_EQ(CallCount(), 2);
    for (int n = 1; n <= 2; ++n) {
        const Parsed msg = Parse(CallNo(n).input);
        EXPECT_TRUE(msg.Field("Content-Type").startsWith("multipart/mixed;"));
        // The charset belongs to the text part; the multipart field at the top carries none.
        EXPECT_FALSE(msg.Field("Content-Type").contains("charset"));
        EXPECT_EQ(msg.Field("Content-Transfer-Encoding"), "8bit");
        const QList<Parsed> parts = Parts(msg.body);
        ASSERT_EQ(parts.size(), 3);
        EXPECT_EQ(parts[0].Field("Content-Type"), "text/plain; charset=\"UTF-8\"");
        EXPECT_EQ(parts[0].Field("Content-Transfer-Encoding"), "8bit");
        EXPECT_EQ(QString::fromUtf8(parts[0].body), QStringLiteral("Příloha.\n"));
        EXPECT_TRUE(parts[1].Field("Content-Disposition").contains("filename=\"data.bin\""));
        EXPECT_EQ(parts[1].Field("Content-Transfer-Encoding"), "base64");
        EXPECT_EQ(QByteArray::fromBase64(parts[1].body), binary);
        // A non-ASCII name by RFC 2231, and as an encoded word for older readers.
        EXPECT_TRUE(
            parts[2].Field("Content-Disposition").contains("filename*=UTF-8''pozn%C3%A1mky.txt"))
            << parts[2].Field("Content-Disposition").toStdString();
        EXPECT_TRUE(parts[2].Field("Content-Type").contains("name=\"=?UTF-8?B?"))
            << parts[2].Field("Content-Type").toStdString();
        // The text file's CRLF and its line starting with a dot come back byte for byte, since the
        // file travels in base64.
        EXPECT_EQ(QByteArray::fromBase64(parts[2].body), "a\r\n.b\r\n");
    }
}

TEST_F(MapiDelivery, DialogAttachesEverySelectedFileAndCancelAttachesNone) {
    ini_->WriteBool(keys::kMapiPriloha, true);
    // With the setting on and no command-line files, a file dialog opens for each send; each
    // queued list answers one dialog in order.
    ui_.openNameLists.enqueue({File("a.txt", "A"), File("b.txt", "B")});
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}};
    ASSERT_TRUE(Send(list, QStringLiteral("x")));
    EXPECT_EQ(ui_.lastFilter, QStringLiteral("*.*|*.*"));
    EXPECT_EQ(Parts(Parse(CallNo(1).input).body).size(), 3);

    // An empty list answers the dialog as cancelled, so the next send is a plain single-part
    // message.
    ui_.openNameLists.enqueue({});  // the dialog cancelled
    ASSERT_TRUE(Send(list, QStringLiteral("x")));
    EXPECT_EQ(ui_.openDialogs, 2);
    const Parsed plain = Parse(CallNo(2).input);
    EXPECT_EQ(plain.Field("Content-Type"), "text/plain; charset=\"UTF-8\"");
    EXPECT_EQ(plain.body, "x\n");
}

TEST_F(MapiDelivery, LongLinesGoInQuotedPrintable) {
    QString line;
    // Each "ž=" is three UTF-8 bytes, so 600 of them make one line of 1800 bytes, above the line
    // limit.
    for (int i = 0; i < 600; ++i) line += QStringLiteral("ž=");  // 1800 bytes
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}};
    ASSERT_TRUE(Send(list, line + QStringLiteral("\r\nkrátký ")));
    const Parsed msg = Parse(CallNo(1).input);
    EXPECT_EQ(msg.Field("Content-Transfer-Encoding"), "quoted-printable");
    QByteArray decoded;
    for (const QByteArray& l : msg.body.split('\n')) {
        EXPECT_LE(l.size(), 76);
        // A literal "=" is always written "=3D", so a final "=" is a soft
        // line break.
        QByteArray text = l;
        // A line ending in "=" joins the next one without a line break; any other line end adds a
        // "\n".
        const bool soft = text.endsWith('=');
        if (soft) text.chop(1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == '=') {
                // The two hex digits after "=" give one byte; i += 2 together with the loop's ++i
                // moves past the "=" and both digits.
                decoded += static_cast<char>(text.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else {
                decoded += text[i];
            }
        }
        if (!soft) decoded += '\n';
    }
    EXPECT_TRUE(decoded.startsWith((line + QStringLiteral("\nkrátký")).toUtf8()))
        << decoded.left(200).toStdString();
}

// The limit is on the bytes of a line: 998 still go as they are.
struct LineLimitRow {
    // `transfer` is the expected Content-Transfer-Encoding and `body` the exact bytes expected
    // after the header.
    const char* name;
    QString line;
    QByteArray transfer;
    QByteArray body;
};
// Lets gtest print a row by its name in failure messages instead of its long line.
void PrintTo(const LineLimitRow& row, std::ostream* out) { *out << row.name; }

class MapiLineLimit : public MapiDelivery, public ::testing::WithParamInterface<LineLimitRow> {};

TEST_P(MapiLineLimit, ChoosesTheTransferEncoding) {
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}};
    ASSERT_TRUE(Send(list, GetParam().line)) << failures_.join(u'\n').toStdString();
    const Parsed msg = Parse(CallNo(1).input);
    EXPECT_EQ(msg.Field("Content-Transfer-Encoding"), GetParam().transfer);
    EXPECT_EQ(msg.body, GetParam().body);
}

// Each line is 75 letters and a soft break, 76 characters, the longest a quoted-printable line may
// be.
QByteArray SoftLines(int count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) out += QByteArray(75, 'x') + "=\n";
    return out;
}

// The second row is 996 letters and a two-byte letter, 998 bytes, which stays 8bit. The third is
// 999 bytes: 13 soft lines carry 975 letters, and the last line has the remaining 22 and the
// letter as two escaped bytes.
INSTANTIATE_TEST_SUITE_P(
    Delivery, MapiLineLimit,
    ::testing::Values(LineLimitRow{"ascii_line_of_998_bytes_stays_7bit", QString(998, u'x'), "7bit",
                                   QByteArray(998, 'x') + "\n"},
                      LineLimitRow{"line_of_998_bytes_with_two_byte_letters_stays_8bit",
                                   QString(996, u'x') + QStringLiteral("ř"), "8bit",
                                   QByteArray(996, 'x') + "\xC5\x99\n"},
                      LineLimitRow{"line_of_999_bytes_goes_in_quoted_printable",
                                   QString(997, u'x') + QStringLiteral("ř"), "quoted-printable",
                                   SoftLines(13) + QByteArray(22, 'x') + "=C5=99\n"}),
    [](const ::testing::TestParamInfo<LineLimitRow>& p) { return testing::RowName(p.param.name); });

// Compose mode runs the compose command once per recipient. The subject is passed with its
// placeholder left as written, while the body is filled, turned to LF line ends and given a final
// line break. The untrimmed list entry gives "Ahoj" two blanks, yet the last argument is the
// trimmed address.
TEST_F(MapiDelivery, ComposeWindowGetsSubjectBodyFilesAndTheAddressLast) {
    ini_->WriteBool(keys::kMapiOkno, true);
    const QString file = File("a.txt", "A");
    ui_.attachmentFiles = {file};
    test::FakeMailList list{{QStringLiteral(" a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}};
    ASSERT_TRUE(Send(list, QStringLiteral("Ahoj %email%\r\nřádek 2"), false,
                     QStringLiteral("Předmět %email%")))
        << failures_.join(u'\n').toStdString();
    ASSERT_EQ(CallCount(), 2);
    EXPECT_EQ(CallNo(1).args,
              (QStringList{QStringLiteral("compose"), QStringLiteral("--subject"),
                           QStringLiteral("Předmět %email%"), QStringLiteral("--body"),
                           QStringLiteral("Ahoj  a@x.cz\nřádek 2\n"), QStringLiteral("--attach"),
                           file, QStringLiteral("a@x.cz")}));
    EXPECT_EQ(CallNo(2).args.last(), QStringLiteral("b@x.cz"));
}

// A failure ends the walk at that recipient: earlier messages stay handed
// over, the highlight stays on the last one handed over, and later
// recipients get nothing.
struct StopRow {
    const char* name;
    // Changes the fixture or replaces the list before the send.
    std::function<void(MapiDelivery&, test::FakeMailList&)> setUp;
    int calls;              // hand-overs that ran
    QList<int> highlights;  // Popojed
    const char* failure;    // in the text given to OnFailure
    bool refused = false;   // reported as a refused address
};

// The using-declarations make the fixture's protected members public, so the row lambdas, which
// receive a MapiDelivery&, can cast it to this class and reach them.
class MapiStops : public MapiDelivery, public ::testing::WithParamInterface<StopRow> {
public:
    using MapiDelivery::FailCall;
    using MapiDelivery::File;
    using MapiDelivery::ini_;
    using MapiDelivery::ui_;
};

// The row may replace this list in its setUp.
TEST_P(MapiStops, AtTheFailingRecipient) {
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true},
                            {QStringLiteral("b@x.cz"), true},
                            {QStringLiteral("c@x.cz"), true}};
    GetParam().setUp(*this, list);
    EXPECT_FALSE(Send(list, QStringLiteral("Text")));
    EXPECT_EQ(CallCount(), GetParam().calls);
    EXPECT_EQ(ui_.highlights, GetParam().highlights);
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QString::fromUtf8(GetParam().failure)))
        << failures_[0].toStdString();
    EXPECT_EQ(ui_.refused.size(), GetParam().refused ? 1 : 0);
    EXPECT_TRUE(ui_.boxes.isEmpty()) << "the send command shows the one box";
    // Every recipient handed over is accepted, the failing one refused with
    // a local reason, and the rest are not mentioned.
    const QList<int>& done = GetParam().highlights;
    // One "ok" outcome for each recipient handed over plus one refusal. For the first row,
    // highlights {0} give "0 ok" and then an outcome starting "1 refused 0 "; for a row with no
    // highlights, the one outcome starts with "0 refused 0 ".
    ASSERT_EQ(ui_.outcomes.size(), done.size() + 1) << ui_.outcomes.join(u'|').toStdString();
    for (qsizetype i = 0; i < done.size(); ++i)
        EXPECT_EQ(ui_.outcomes[i], QStringLiteral("%1 ok").arg(done[i]));
    EXPECT_TRUE(ui_.outcomes.last().startsWith(QStringLiteral("%1 refused 0 ").arg(done.size())))
        << ui_.outcomes.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Delivery, MapiStops,
    ::testing::Values(StopRow{"second-exits-1-with-its-error-output",
                              [](MapiDelivery& fixture, test::FakeMailList&) {
                                  // The second run exits 1 and counts among the two runs; in the
                                  // failure text its error output appears with the escape
                                  // character shown as "?".
                                  static_cast<MapiStops&>(fixture).FailCall(
                                      2, 1, "sendmail: host down\n\x1b[31m");
                              },
                              2,
                              {0},
                              "skončil se stavem 1. sendmail: host down\n?[31m"},
                      StopRow{"missing-attachment-runs-nothing",
                              [](MapiDelivery& fixture, test::FakeMailList&) {
                                  // A missing attachment is found before any run.
                                  static_cast<MapiStops&>(fixture).ui_.attachmentFiles = {
                                      QStringLiteral("/nonexistent/priloha.pdf")};
                              },
                              0,
                              {},
                              "/nonexistent/priloha.pdf"},
                      StopRow{"program-that-cannot-start",
                              [](MapiDelivery& fixture, test::FakeMailList&) {
                                  // A program that cannot be started leaves no record, so no run
                                  // is counted.
                                  static_cast<MapiStops&>(fixture).ini_->WriteString(
                                      keys::kMapiSendmail,
                                      QStringLiteral("/nonexistent/sendmail -i --"));
                              },
                              0,
                              {},
                              "/nonexistent/sendmail nelze spustit"},
                      StopRow{"control-character-in-an-address-refused",
                              [](MapiDelivery&, test::FakeMailList& list) {
                                  // The address with a line break and a Bcc field is refused
                                  // before it reaches the program; only the first recipient runs.
                                  list = test::FakeMailList{
                                      {QStringLiteral("a@x.cz"), true},
                                      {QStringLiteral("b@x.cz\r\nBcc: c@x.cz"), true},
                                      {QStringLiteral("c@x.cz"), true}};
                              },
                              1,
                              {0},
                              "řídicí znak",
                              true},
                      StopRow{"dash-address-refused-for-the-compose-window",
                              [](MapiDelivery& fixture, test::FakeMailList& list) {
                                  // In compose mode an address starting with "-" is refused; in
                                  // sendmail mode such an address is passed after the "--"
                                  // instead.
                                  static_cast<MapiStops&>(fixture).ini_->WriteBool(keys::kMapiOkno,
                                                                                   true);
                                  list = test::FakeMailList{{QStringLiteral("a@x.cz"), true},
                                                            {QStringLiteral("-oQ/tmp@x.cz"), true}};
                              },
                              1,
                              {0},
                              "začíná znakem \"-\"",
                              true},
                      StopRow{"compose-window-that-fails",
                              [](MapiDelivery& fixture, test::FakeMailList&) {
                                  auto& s = static_cast<MapiStops&>(fixture);
                                  s.ini_->WriteBool(keys::kMapiOkno, true);
                                  // The compose window's first run exits 3, so one run is counted
                                  // and nothing is highlighted.
                                  s.FailCall(1, 3, "xdg-email: no method available");
                              },
                              1,
                              {},
                              "no method available"}),
    [](const ::testing::TestParamInfo<StopRow>& p) { return testing::RowName(p.param.name); });

// With smtp/pokracovat a recipient the program refuses (or whose address is
// refused) is recorded with the program's error output and the walk goes
// on; a failure that is nobody's address (a missing attachment) still stops
// it.
TEST_F(MapiStops, GoOnPastARefusedRecipient) {
    // With going on, the address with a line break is refused without a run, so run 2 is the third
    // recipient. That run fails with the error output, and the fourth recipient is still handed
    // over as run 3.
    ini_->WriteBool(keys::kPokracovat, true);
    FailCall(2, 1, "sendmail: no such user\n");
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true},
                            {QStringLiteral("b@x.cz\r\nBcc: e@x.cz"), true},
                            {QStringLiteral("c@x.cz"), true},
                            {QStringLiteral("d@x.cz"), true}};
    EXPECT_FALSE(Send(list, QStringLiteral("Text")));
    // The address with a line break never reaches the program.
    EXPECT_EQ(CallCount(), 3);
    ASSERT_EQ(ui_.outcomes.size(), 4) << ui_.outcomes.join(u'|').toStdString();
    EXPECT_EQ(ui_.outcomes[0], QStringLiteral("0 ok"));
    EXPECT_TRUE(ui_.outcomes[1].startsWith(QStringLiteral("1 refused 0 ")));
    EXPECT_TRUE(ui_.outcomes[2].startsWith(QStringLiteral("2 refused 0 ")));
    EXPECT_TRUE(ui_.outcomes[2].contains(QStringLiteral("sendmail: no such user")))
        << ui_.outcomes[2].toStdString();
    EXPECT_EQ(ui_.outcomes[3], QStringLiteral("3 ok"));
    // Only the refused address goes to AddressRefused; the program's refusal of the third
    // recipient shows only in its outcome, and one failure text is still reported.
    EXPECT_EQ(ui_.refused.size(), 1);
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(ui_.boxes.isEmpty()) << "the send command shows the one box";
}

TEST_F(MapiStops, GoingOnStillStopsAtAMissingAttachment) {
    // Even with going on set, a missing attachment stops the send before any run.
    ini_->WriteBool(keys::kPokracovat, true);
    ui_.attachmentFiles = {QStringLiteral("/nonexistent/priloha.pdf")};
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}, {QStringLiteral("b@x.cz"), true}};
    EXPECT_FALSE(Send(list, QStringLiteral("Text")));
    EXPECT_EQ(CallCount(), 0);
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("/nonexistent/priloha.pdf")));
}

TEST_F(MapiDelivery, DashAddressGoesToSendmailAfterItsDoubleDash) {
    // In sendmail mode the dash address comes after "--" and so is taken as an address and not as
    // an option.
    test::FakeMailList list{{QStringLiteral("-x@y.cz"), true}};
    ASSERT_TRUE(Send(list, QStringLiteral("x")));
    EXPECT_EQ(CallNo(1).args,
              (QStringList{QStringLiteral("-i"), QStringLiteral("--"), QStringLiteral("-x@y.cz")}));
}

TEST_F(MapiDelivery, ProgramThatNeverEndsIsStopped) {
    TSubmissionCommands commands;
    // The address arrives as $0 of the script.
    commands.Sendmail = QStringLiteral("/bin/sh -c \"exec sleep 60\"");
    // The run is given up on after 300 milliseconds, far short of the script's sleep, and that is
    // reported as a failure.
    commands.SubmitWaitMs = 300;
    env_.Commands = commands;
    test::FakeMailList list{{QStringLiteral("a@x.cz"), true}};
    EXPECT_FALSE(Send(list, QStringLiteral("x")));
    ASSERT_EQ(failures_.size(), 1);
    EXPECT_TRUE(failures_[0].contains(QStringLiteral("neskončil do")))
        << failures_[0].toStdString();
}

// The command runner under the hand-over: its error output is bounded, and a
// program that ends without reading its input is a plain failure.
TEST(SubmissionCommand, KeepsOnlyTheStartOfALongErrorOutput) {
    // 200000 bytes are written to error output and only the first kMaxErrorOutput of them are
    // kept; the program still counts as having exited with status 2.
    const TCommandResult result =
        RunCommand({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                    QStringLiteral("head -c 200000 /dev/zero | tr '\\0' x >&2; exit 2")},
                   QByteArray(), 60000);
    EXPECT_EQ(result.outcome, TCommandResult::Outcome::Exited);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.errorOutput, QByteArray(kMaxErrorOutput, 'x'));
}

TEST(SubmissionCommand, ProgramThatIgnoresItsInputFailsCleanly) {
    // /bin/false never reads the 4 MiB on its input, yet the result is an ordinary exit with
    // status 1 and a failure text naming that status.
    const TCommandResult result =
        RunCommand({QStringLiteral("/bin/false")}, QByteArray(4 * 1024 * 1024, 'a'), 60000);
    EXPECT_EQ(result.outcome, TCommandResult::Outcome::Exited);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.FailureText().contains(QStringLiteral("ended with status 1")));
}

TEST(SubmissionCommand, WholeInputReachesTheProgram) {
    QByteArray input;
    for (int i = 0; i < 3 * 1024 * 1024; ++i) input.append(static_cast<char>('a' + i % 26));
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    // The output path arrives as $0 of the script; the file must match all 3 MiB of input byte for
    // byte.
    const TCommandResult result = RunCommand(
        {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("cat > \"$0\""), out},
        input, 60000);
    EXPECT_TRUE(result.Ok()) << result.FailureText().toStdString();
    EXPECT_EQ(testing::ReadBytes(out), input);
}

// The subject's encoded words: each at most 75 characters, each holding
// whole UTF-8 characters, together the subject.
struct SubjectRow {
    const char* name;
    QString subject;
    // True means the encoded result must equal the subject's Latin-1 bytes unchanged.
    bool plain;  // stays as it is
};

class Utf8Subject : public ::testing::TestWithParam<SubjectRow> {};

TEST_P(Utf8Subject, NeverSplitsACharacter) {
    const QByteArray encoded = EncodeUtf8Subject(GetParam().subject);
    if (GetParam().plain) {
        EXPECT_EQ(encoded, GetParam().subject.toLatin1());
        return;
    }
    // Fails if any word is longer than 75 characters, is not a UTF-8 base64 word, or splits a
    // character.
    const auto decoded = DecodeWords(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded.toStdString();
    EXPECT_EQ(*decoded, GetParam().subject);
}

QString Repeat(const QString& s, int n) { return s.repeated(n); }

// An ASCII subject that looks like an encoded word is still encoded, as is one holding a line
// break, so its text cannot become another header field. A 69-character run after a blank stays
// plain, while a 2000-character run without blanks is split into encoded words.
INSTANTIATE_TEST_SUITE_P(
    Delivery, Utf8Subject,
    ::testing::Values(
        SubjectRow{"plain-ascii-stays", QStringLiteral("Hello, world: 1. (test)"), true},
        SubjectRow{"encoded-word-lookalike-is-encoded", QStringLiteral("=?x?="), false},
        SubjectRow{"czech-letters", QStringLiteral("Příliš žluťoučký kůň"), false},
        SubjectRow{"emoji-at-every-offset", Repeat(QStringLiteral("a🐎"), 40), false},
        SubjectRow{"two-byte-letters-fill-words", Repeat(QStringLiteral("ž"), 100), false},
        SubjectRow{"three-byte-characters", Repeat(QStringLiteral("€x"), 50), false},
        SubjectRow{"line-break-inside-a-word", QStringLiteral("a\r\nBcc: x@y.cz"), false},
        // No header line may pass 998 bytes: a long run without blanks is
        // split into encoded words.
        SubjectRow{"run-of-69-stays", QStringLiteral("a ") + QString(69, u'x'), true},
        SubjectRow{"run-of-2000-is-split", QString(2000, u'x'), false}),
    [](const ::testing::TestParamInfo<SubjectRow>& p) { return testing::RowName(p.param.name); });

}  // namespace
}  // namespace rozsyl
