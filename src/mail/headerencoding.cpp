/*
 * Turns header text into what a mail header may carry, and checks it first. EncodeHeaderValue
 * splits a value into blank-separated words and sends each run of words that need encoding either
 * through EncodedWordWriter (any charset) or through Utf8EncodedWords (UTF-8). FormatAddress and
 * FormatAddressList check addresses and names with CheckAddressForm and CheckNoControlBytes before
 * they format them, and encode names that hold high bytes. The date stamp is built from
 * FormatUtcOffset. ToIso2022Jp converts Shift_JIS bytes before encoding when the transfer asks for
 * ISO-2022-JP.
 */
#include "mail/headerencoding.h"

#include <algorithm>
#include <array>
#include <string>

#include "mail/base64.h"
#include "platform/controlchars.h"

namespace rozsyl {

namespace {

// An encoded word may be at most 75 characters long (RFC 2047, section 2).
constexpr qsizetype kMaxEncodedWord = 75;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A byte needs encoding when it is below 32, 127 or above, or one of the caller's specials. Tested
// as unsigned, so bytes of 128 and up count as high.
bool NeedsEncoding(char c, std::string_view specials) {
    const auto b = static_cast<unsigned char>(c);
    return b < 32 || b >= 127 || specials.find(c) != std::string_view::npos;
}

bool WordNeedsEncoding(QByteArrayView word, std::string_view specials) {
    for (const char c : word) {
        if (NeedsEncoding(c, specials)) return true;
    }
    return false;
}

// Writes `run` as encoded words, starting a new word (after `separator`)
// before a unit would make the current one longer than 75 characters.
class EncodedWordWriter {
public:
    // The opening "=?charset?X?" is built once here and copied at the start of every word this
    // writer opens.
    EncodedWordWriter(QByteArray& out, char encoding, QByteArrayView charset,
                      QByteArrayView separator = "\r\n\t")
        : out_(out), encoding_(encoding), separator_(separator) {
        prefix_.append("=?").append(charset).append('?').append(encoding).append('?');
    }

    // Each call writes one or more whole encoded words: it opens a word, adds the run unit by
    // unit, and closes the last word with "?=".
    void Write(QByteArrayView run, std::string_view specials) {
        Open();
        // B: each slice of up to three bytes becomes one four-character unit. Only the last slice
        // can be short, so "=" padding appears only in the run's final unit, and the units join
        // into one valid base64 text.
        if (encoding_ == 'B') {
            char unit[4];
            for (qsizetype i = 0; i < run.size(); i += 3) {
                const qsizetype size = std::min<qsizetype>(3, run.size() - i);
                TBase64Encoder::Encode(reinterpret_cast<const std::uint8_t*>(run.data() + i),
                                       static_cast<std::size_t>(size), unit);
                Add(QByteArrayView(unit, 4));
            }
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            for (const char c : run) {
                // In Q a blank becomes "_". Bytes that need encoding, and "=", "?" and "_"
                // themselves, become "=XX" in upper-case hex, so the word's delimiters never
                // appear in its text.
                if (c == ' ') {
                    Add("_");
                } else if (NeedsEncoding(c, specials) || c == '=' || c == '?' || c == '_') {
                    const auto b = static_cast<unsigned char>(c);
                    const char unit[3] = {'=', kHex[b >> 4], kHex[b & 15]};
                    Add(QByteArrayView(unit, 3));
                } else {
                    Add(QByteArrayView(&c, 1));
                }
            }
        }
        out_.append("?=");
    }

private:
    void Open() {
        out_.append(prefix_);
        length_ = prefix_.size();
    }
    // Starts a new word only when the current one already holds a unit, so every word carries at
    // least one unit. The 2 makes room for the closing "?=". Example: with prefix
    // "=?ISO-8859-1?Q?" (15 characters), a Q word holds at most 58 characters of units, since 15 +
    // 58 + 2 = 75.
    void Add(QByteArrayView unit) {
        if (length_ > prefix_.size() && length_ + unit.size() + 2 > kMaxEncodedWord) {
            out_.append("?=").append(separator_);
            Open();
        }
        out_.append(unit);
        length_ += unit.size();
    }

    QByteArray& out_;
    char encoding_;
    QByteArrayView separator_;
    QByteArray prefix_;
    // Characters of the current word so far, its prefix included; Open resets it to the prefix
    // size.
    qsizetype length_ = 0;
};

}  // namespace

THeaderCharset ChooseHeaderCharset(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Chinese:
            // Only the People's Republic has the simplified sublanguage; the
            // other Chinese locales get Big5.
            if (locale.territory() == QLocale::China) {
                return {THeaderTransfer::tr8bit, 'B', "GB2312"};
            }
            return {THeaderTransfer::tr8bit, 'B', "Big5"};
        case QLocale::Japanese:
            return {THeaderTransfer::trIso2022Jp, 'B', "ISO-2022-JP"};
        case QLocale::Korean:
            return {THeaderTransfer::tr8bit, 'B', "EUC-KR"};
        default:
            return {THeaderTransfer::tr8bit, 'Q', "ISO-8859-1"};
    }
}

// Japanese gets the Shift_JIS lead-byte ranges; Chinese and Korean get the generic double-byte
// ranges.
TLeadBytes LeadBytesOf(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Japanese:
            return TLeadBytes::ShiftJis;
        case QLocale::Chinese:
        case QLocale::Korean:
            return TLeadBytes::Dbcs;
        default:
            return TLeadBytes::None;
    }
}

QByteArray EncodeHeaderValue(QByteArrayView value, std::string_view specials, char encoding,
                             THeaderTransfer transfer, QByteArrayView charset) {
    QByteArray converted;
    // `converted` must outlive `value`, which points into it from here on.
    if (transfer == THeaderTransfer::trIso2022Jp) {
        converted = ToIso2022Jp(value);
        value = converted;
    }
    // '8' means no encoding: the value goes out as it is, after any ISO-2022-JP conversion.
    if (encoding == '8') return value.toByteArray();

    QByteArray out;
    out.reserve(value.size() + 16);
    // One writer serves every run in the value; each Write opens fresh words with the same prefix
    // and the default CR LF TAB separator.
    EncodedWordWriter words(out, encoding, charset);
    // Matched without regard to case, so "utf-8" also takes the path that keeps characters whole.
    const bool utf8 = QByteArrayView(charset).compare("UTF-8", Qt::CaseInsensitive) == 0;
    const qsizetype n = value.size();
    // The end of the word that starts at `from`.
    const auto wordEnd = [&](qsizetype from) {
        while (from < n && !IsBlank(value[from])) ++from;
        return from;
    };
    const auto blanksEnd = [&](qsizetype from) {
        while (from < n && IsBlank(value[from])) ++from;
        return from;
    };

    // Each round copies the blanks before a word as they are, then either the plain word or a
    // whole run of encoded words. Example: in "Hello Wörld Ça va", "Hello" is copied, "Wörld Ça"
    // becomes one run, and " va" follows plain.
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = blanksEnd(i);
        if (start == n) {  // trailing blanks after a plain word
            out.append(value.sliced(i));
            break;
        }
        qsizetype end = wordEnd(start);
        out.append(value.sliced(i, start - i));
        if (!WordNeedsEncoding(value.sliced(start, end - start), specials)) {
            out.append(value.sliced(start, end - start));
            i = end;
            continue;
        }
        // The run goes on over following words that need encoding and the
        // blanks between them; at the end of the value it takes the trailing
        // blanks too.
        while (true) {
            const qsizetype next = blanksEnd(end);
            // The run reached the end of the value, so it also takes the trailing blanks: in Q
            // they become "_" inside the last word.
            if (next == n) {
                end = n;
                break;
            }
            const qsizetype nextEnd = wordEnd(next);
            if (!WordNeedsEncoding(value.sliced(next, nextEnd - next), specials)) break;
            end = nextEnd;
        }
        // Any letter other than 'B' is passed on as 'Q'.
        if (utf8) {
            // Words that never end inside a character (RFC 2047, section 5).
            out.append(Utf8EncodedWords(QString::fromUtf8(value.sliced(start, end - start)),
                                        encoding == 'B' ? 'B' : 'Q')
                           .join("\r\n\t"));
        } else {
            words.Write(value.sliced(start, end - start), specials);
        }
        i = end;
    }
    return out;
}

QByteArray EncodedWordRun(QByteArrayView run, std::string_view specials, char encoding,
                          QByteArrayView charset, QByteArrayView separator) {
    QByteArray out;
    // Three output bytes per input byte covers Q's worst case of "=XX" for every byte, plus room
    // for the opening and closing.
    out.reserve(run.size() * 3 + 32);
    EncodedWordWriter(out, encoding, charset, separator).Write(run, specials);
    return out;
}

void CheckNoControlBytes(QByteArrayView text, const char* what) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (IsControlCharacter(b)) {
            // The text is shown percent-encoded, keeping blanks, "@", "<", ">" and quotes as they
            // are, so the control byte that caused the error does not appear raw in the message.
            throw EMailError(
                std::string("The ") + what + " \"" +
                QByteArray(text.toByteArray()).toPercentEncoding(" @<>\"").toStdString() +
                "\" holds a control character (such as a line break).");
        }
    }
}

void CheckAddressForm(QByteArrayView address) {
    CheckNoControlBytes(address, "address");
    // The length is checked before the characters, and the message quotes only the first 40 bytes
    // of the long address.
    if (address.size() > kMaxAddressLength)
        throw EMailError(QStringLiteral("The address \"%1...\" is longer than %2 characters.")
                             .arg(QString::fromUtf8(address.first(40)))
                             .arg(kMaxAddressLength));
    for (const char c : address) {
        if (c == '<' || c == '>' || c == ' ')
            throw EMailError(QStringLiteral("The address \"%1\" holds \"<\", \">\" or a blank.")
                                 .arg(QString::fromUtf8(address)));
    }
}

QList<QByteArray> Utf8EncodedWords(QStringView text, char encoding) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Printable ASCII that a Q word may carry as it is (RFC 2047, 5 (3)).
    const auto plainInQ = [](unsigned char b) {
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
               b == '!' || b == '*' || b == '+' || b == '-' || b == '/';
    };
    const bool q = encoding == 'Q';
    const QByteArray open = q ? "=?UTF-8?Q?" : "=?UTF-8?B?";
    // At most 69 characters in all (the opening, the payload and "?="; RFC
    // 2047 allows 75), so "Subject: " and the first word fit a header line
    // of 78 columns: folding must never leave the field name alone on its
    // line, which readers take as a subject starting with a blank.
    constexpr qsizetype kMaxWord = 69;
    // Room for the payload: 69 − 10 ("=?UTF-8?B?") − 2 ("?=") = 57 characters.
    const qsizetype room = kMaxWord - open.size() - 2;
    QList<QByteArray> words;
    QByteArray bytes;    // B: the raw bytes of the word so far
    QByteArray payload;  // Q: the encoded text of the word so far
    // Does nothing when the word is empty, so empty text gives an empty list and no word is ever
    // empty.
    const auto flush = [&] {
        if (q ? payload.isEmpty() : bytes.isEmpty()) return;
        words.append(open + (q ? payload : bytes.toBase64()) + "?=");
        payload.clear();
        bytes.clear();
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        // A high surrogate followed by a low one is taken as one character. A lone surrogate is
        // taken by itself.
        const qsizetype len =
            (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QByteArray ch = text.sliced(i, len).toUtf8();
        i += len;
        if (q) {
            QByteArray piece;
            for (const char c : ch) {
                const auto b = static_cast<unsigned char>(c);
                if (b == ' ') {
                    piece += '_';
                } else if (plainInQ(b)) {
                    piece += c;
                } else {
                    piece += '=';
                    piece += kHex[b >> 4];
                    piece += kHex[b & 15];
                }
            }
            // A character's whole piece moves to the next word if it does not fit, so no "=XX"
            // sequence of one character is split across words.
            if (payload.size() + piece.size() > room) flush();
            payload += piece;
        } else {
            // The base64 length that the bytes would have with this character added. Example: 42
            // bytes give 56 characters, which fit, while 43 bytes give 60 characters, which exceed
            // 57, so a B word holds at most 42 bytes.
            if ((bytes.size() + ch.size() + 2) / 3 * 4 > room) flush();
            bytes += ch;
        }
    }
    flush();
    return words;
}

QByteArray FormatAddress(const TAddressItem& item, char encoding, THeaderTransfer transfer,
                         QByteArrayView charset) {
    CheckAddressForm(item.Address);
    CheckNoControlBytes(item.Name, "display name");
    // Both texts are checked before this early return, so a nameless item is still checked.
    if (item.Name.isEmpty()) return item.Address;

    QByteArray name;
    bool eightBit = false;
    // Any byte above 126 makes the name go out as encoded words. Otherwise it becomes a quoted
    // string.
    for (const char c : item.Name) eightBit = eightBit || static_cast<unsigned char>(c) > 126;
    if (eightBit) {
        // Passing the RFC 822 specials means that a word of the name holding one of them is also
        // encoded rather than left bare.
        name = EncodeHeaderValue(item.Name, kRfc822Specials, encoding, transfer, charset);
    } else {
        // Quoting with backslashes before "\\" and '"'. Example: Al "Bo" becomes "Al \"Bo\"".
        name.append('"');
        for (const char c : item.Name) {
            if (c == '\\' || c == '"') name.append('\\');
            name.append(c);
        }
        name.append('"');
    }
    return name + " <" + item.Address + ">";
}

QByteArray FormatAddressList(const TAddressList& list, char encoding, THeaderTransfer transfer,
                             QByteArrayView charset) {
    QByteArray out;
    for (qsizetype i = 0; i < list.Count(); ++i) {
        if (i > 0) out.append(", ");
        out.append(FormatAddress(list[i], encoding, transfer, charset));
    }
    return out;
}

int LocalUtcOffset(const QDateTime& moment, const QTimeZone& zone) {
    // An invalid zone throws before any offset is asked for.
    if (!zone.isValid()) throw ETimeZoneError();
    return zone.offsetFromUtc(moment);
}

QByteArray FormatUtcOffset(int offsetSeconds, bool isGmt) {
    if (isGmt && offsetSeconds == 0) return "GMT";
    // Example: −19800 seconds gives 330 minutes, written "-" "05" "30", that is "-0530". Leftover
    // seconds are dropped by the division.
    const int minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    return QByteArray(offsetSeconds < 0 ? "-" : "+") +
           QByteArray::number(minutes / 60).rightJustified(2, '0') +
           QByteArray::number(minutes % 60).rightJustified(2, '0');
}

QByteArray FormatDateStamp(const QDateTime& moment, int offsetSeconds, bool isGmt) {
    static constexpr const char* kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The UTC time is shifted by the offset and then read as a plain date and time. Example:
    // 08:05:03 UTC with offset 3600 reads 09:05:03, followed by "+0100".
    const QDateTime local = moment.toUTC().addSecs(offsetSeconds);
    const QDate date = local.date();
    const QTime time = local.time();
    const auto two = [](int v) { return QByteArray::number(v).rightJustified(2, '0'); };
    // Qt numbers weekdays 1 (Monday) to 7, hence the −1. The day of the month gets no leading
    // zero.
    return QByteArray(kDays[date.dayOfWeek() - 1]) + ", " + QByteArray::number(date.day()) + ' ' +
           kMonths[date.month() - 1] + ' ' + QByteArray::number(date.year()) + ' ' +
           two(time.hour()) + ':' + two(time.minute()) + ':' + two(time.second()) + ' ' +
           FormatUtcOffset(offsetSeconds, isGmt);
}

namespace {

// Half-width katakana 0xA1-0xDF as JIS X 0208 codes of their full-width forms.
constexpr std::array<std::uint16_t, 63> kHalfWidthKana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523,  // A1-A8
    0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543, 0x213C,  // A9-B0
    0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F,  // B1-B8
    0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F,  // B9-C0
    0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D,  // C1-C8
    0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F,  // C9-D0
    0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569, 0x256A,  // D1-D8
    0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C,          // D9-DF
};

// The JIS X 0208 code of a Shift_JIS pair, or 0 when the trail byte is not
// one.
std::uint16_t ShiftJisToJis(unsigned char lead, unsigned char trail) {
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return 0;
    // The lead byte picks a row, and the trail byte decides whether the result is the odd or the
    // even first byte of it. Example: lead 0x82 and trail 0xA0 give row 1, first byte 0x23 + 1 =
    // 0x24, second byte 0xA0 − 0x7E = 0x22, so 0x2422.
    const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
    int first = 0x21 + 2 * row;
    int second = 0;
    if (trail >= 0x9F) {
        ++first;
        second = trail - 0x7E;
    } else {
        // Trail bytes above 0x7F are shifted by one more, because 0x7F is never a trail byte.
        // Example: lead 0x81 with trail 0x80 gives 0x2160.
        second = trail < 0x7F ? trail - 0x1F : trail - 0x20;
    }
    return static_cast<std::uint16_t>((first << 8) | second);
}

}  // namespace

QByteArray ToIso2022Jp(QByteArrayView shiftJis) {
    QByteArray out;
    out.reserve(shiftJis.size() * 2);
    // True while the output is in two-byte mode, so the escape sequence is written only when the
    // mode changes.
    bool twoByte = false;
    const auto putJis = [&](std::uint16_t code) {
        if (!twoByte) {
            out.append("\x1B$B");
            twoByte = true;
        }
        out.append(static_cast<char>(code >> 8)).append(static_cast<char>(code & 0xFF));
    };
    const qsizetype n = shiftJis.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(shiftJis[i]);
        // ASCII bytes switch the output back to single-byte mode first.
        if (b < 0x80) {
            if (twoByte) {
                out.append("\x1B(B");
                twoByte = false;
            }
            out.append(static_cast<char>(b));
        } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
            // A lead byte with no trail byte ends the conversion, and the lead byte is dropped.
            if (i + 1 >= n) break;  // a lead byte at the very end
            const std::uint16_t code = ShiftJisToJis(b, static_cast<unsigned char>(shiftJis[++i]));
            // The trail byte is consumed even when the pair has no code, so an invalid pair drops
            // both bytes.
            if (code != 0) putJis(code);
        } else if (b >= 0xA1 && b <= 0xDF) {
            // 0xA1 is the first entry of the table.
            std::uint16_t code = kHalfWidthKana[b - 0xA1];
            const int next = i + 1 < n ? static_cast<unsigned char>(shiftJis[i + 1]) : -1;
            const bool kaToTo = b >= 0xB6 && b <= 0xC4;
            const bool haToHo = b >= 0xCA && b <= 0xCE;
            // A following 0xDE or 0xDF is merged into the kana before it and consumed. The voiced
            // form is taken as the code one above the plain one, the semi-voiced form as two
            // above.
            if (next == 0xDE && (kaToTo || haToHo || b == 0xB3)) {
                code = b == 0xB3 ? 0x2574 : code + 1;  // voiced; U+30F4 for "u"
                ++i;
            } else if (next == 0xDF && haToHo) {
                code += 2;  // semi-voiced
                ++i;
            }
            putJis(code);
        } else if (b >= 0xF0 && b <= 0xFC) {
            ++i;  // user-defined area: dropped with its trail byte
        }
        // 0x80, 0xA0 and 0xFD-0xFF are dropped.
    }
    // Ends in single-byte mode, so whatever follows the converted text starts in ASCII.
    if (twoByte) out.append("\x1B(B");
    return out;
}

}  // namespace rozsyl
