// The message writer is given whatever the user typed and the mailing file
// held: subject, body, names and addresses. Whatever they are, the message
// either is refused (an address or name with a control byte) or comes out
// with every line ended by CR LF, only the header lines the writer makes
// (nothing a field holds starts a line of its own), header lines no longer
// than 998 bytes unless they hold no place to fold, and the body lines as
// given, dot-stuffed.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QTimeZone>
#include <cstddef>
#include <cstdint>
#include <string>

#include "delivery/smtp.h"
#include "fuzzcheck.h"
#include "mail/mailerrors.h"
#include "mail/mailmessage.h"
#include "mail/messagewriter.h"

using namespace rozsyl;

namespace {

constexpr qsizetype kMaxLine = 998;
constexpr qsizetype kFoldWidth = 78;

const QList<QByteArray> kHeaderNames = {
    "From",       "Subject",      "To",           "Cc",
    "Newsgroups", "Content-Type", "MIME-Version", "Content-Transfer-Encoding",
    "Sender",     "Reply-To",     "Organization", "Disposition-Notification-To",
    "References", "Date",         "Message-ID",   "X-Priority"};

QByteArray Take(FuzzedDataProvider& in, std::size_t max) {
    const std::string s = in.ConsumeRandomLengthString(max);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

bool HasControlByte(QByteArrayView text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) return true;
    }
    return false;
}

// A folded line may only run past 998 bytes where the folding found no
// blank or comma outside quotes to break at. The folding counts quotes over
// the whole field, so `inQuotes` comes in from the field's earlier lines and
// goes out to its next one.
bool CouldHaveBeenFolded(QByteArrayView line, bool& inQuotes) {
    bool could = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') inQuotes = !inQuotes;
        if (!inQuotes && i + 2 < line.size() && i > kFoldWidth + 1 &&
            (c == ' ' || c == '\t' || c == ','))
            could = true;
    }
    return could;
}

QLocale LocaleOf(std::uint8_t choice) {
    switch (choice % 5) {
        case 0:
            return QLocale(QLocale::Czech);
        case 1:
            return QLocale(QLocale::Japanese);
        case 2:
            return QLocale(QLocale::Chinese, QLocale::China);
        case 3:
            return QLocale(QLocale::Korean);
        default:
            return QLocale(QLocale::English);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const auto flags = in.ConsumeIntegral<std::uint8_t>();
    const QLocale locale = LocaleOf(in.ConsumeIntegral<std::uint8_t>());

    TMailMessage message;
    message.CharSet = "ISO-8859-2";
    message.ContentType = "text/plain";
    message.DotStuffing = (flags & 1) == 0;
    if (flags & 4) message.Encoding = TMessageEncoding::encUu;

    QList<QByteArray> fields;  // addresses and names: refused with a control byte
    bool badAddress = false;   // "<", ">", a blank, or too long for a mailbox
    const auto address = [&](TAddressItem& item) {
        item.Address = Take(in, 300);
        if (flags & 8) item.Name = Take(in, 300);
        fields << item.Address << item.Name;
        badAddress = badAddress || item.Address.size() > 254 || item.Address.contains('<') ||
                     item.Address.contains('>') || item.Address.contains(' ');
    };
    address(message.From);
    const int recipients = 1 + in.ConsumeIntegralInRange(0, 2);
    for (int i = 0; i < recipients; ++i) address(message.Recipients.Add());
    if (flags & 16) address(message.CcList.Add());
    if (flags & 32) message.Organization = Take(in, 200);
    // As the delivery makes it, or whatever bytes.
    const QByteArray subject = Take(in, 1200);
    message.Subject = (flags & 64) ? EncodeSubject(QString::fromUtf8(subject)) : subject;
    message.SetBodyText(in.ConsumeRemainingBytesAsString());

    // A default environment asks the system for its zone and host name:
    // once per run is enough.
    static const WriterEnv fixed = [] {
        WriterEnv e;
        e.Clock = [] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), QTimeZone::utc()); };
        e.TimeZone = QTimeZone::utc();
        e.HostName = "host.example";
        return e;
    }();
    WriterEnv env = fixed;
    env.Locale = locale;

    bool refusable = badAddress;
    for (const QByteArray& f : fields) refusable = refusable || HasControlByte(f);
    ByteArraySink sink;
    try {
        WriteMessage(message, sink, env);
    } catch (const EMailError&) {
        FUZZ_CHECK(refusable);
        FUZZ_CHECK(sink.data.isEmpty());  // nothing half written
        return 0;
    }
    FUZZ_CHECK(!refusable);

    const QByteArray& out = sink.data;
    FUZZ_CHECK(!fuzz::HasBareLineBreak(out));
    FUZZ_CHECK(out.endsWith("\r\n"));
    const qsizetype headerEnd = out.indexOf("\r\n\r\n");
    FUZZ_CHECK(headerEnd > 0);

    QList<QByteArray> seen;
    bool inQuotes = false;
    for (const QByteArray& line : out.first(headerEnd).split('\n')) {
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        FUZZ_CHECK(!text.isEmpty());
        const bool continuation = text[0] == ' ' || text[0] == '\t';
        if (!continuation) inQuotes = false;
        const bool could = CouldHaveBeenFolded(text, inQuotes);
        if (text.size() > kMaxLine) FUZZ_CHECK(!could);
        if (continuation) {
            FUZZ_CHECK(!seen.isEmpty());  // a continuation follows a header line
            continue;
        }
        const qsizetype colon = text.indexOf(':');
        FUZZ_CHECK(colon > 0);
        const QByteArray name = text.first(colon);
        FUZZ_CHECK(kHeaderNames.contains(name));
        FUZZ_CHECK(!seen.contains(name));
        seen << name;
    }
    const bool japanese = locale.language() == QLocale::Japanese;
    // A Japanese locale converts header words from Shift_JIS, which drops
    // bytes that are no Shift_JIS character; the subject the delivery makes
    // is plain ASCII.
    if (!japanese) FUZZ_CHECK(seen.contains("Subject") == !message.Subject.isEmpty());

    // The body: every line as given, a leading dot doubled.
    const QByteArray body = out.sliced(headerEnd + 4);
    QList<QByteArray> lines = body.split('\n');
    lines.removeLast();  // after the last CR LF
    const QList<QByteArray>& expected = message.Body;
    if (!japanese) FUZZ_CHECK(lines.size() == expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray text = lines[i].chopped(1);
        if (message.DotStuffing) {
            FUZZ_CHECK(text != ".");
            if (text.startsWith('.')) {
                FUZZ_CHECK(text.startsWith(".."));
                text.remove(0, 1);
            }
        }
        if (!japanese) FUZZ_CHECK(text == expected[i]);
    }
    return 0;
}
