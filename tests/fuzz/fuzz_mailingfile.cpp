// Mailing files come from other programs and other people. Whatever the
// reader accepts, a save and a second read give the same list, and a second
// save the same bytes; the file keeps its encoding unless the text could not
// survive in it.
#include <cstddef>
#include <cstdint>

#include "app/mailingfile.h"
#include "fuzzcheck.h"

using namespace rozsyl;

namespace {

bool SameList(const std::vector<Recipient>& a, const std::vector<Recipient>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].address != b[i].address || a[i].name != b[i].name || a[i].checked != b[i].checked)
            return false;
    }
    return true;
}

bool IsAscii(QByteArrayView bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MailingFile first;
    try {
        first = ParseMailingFile(fuzz::Bytes(data, size));
    } catch (const EMailingFileError&) {
        return 0;  // an empty line: the file is refused as a whole
    }
    for (const Recipient& r : first.recipients) {
        FUZZ_CHECK(!r.address.contains(u';') && !r.address.contains(u'\n'));
        FUZZ_CHECK(!r.name.contains(u'\n'));
    }

    // Everything read can be written: the reader never yields a field the
    // format cannot hold.
    TextEncoding written = first.encoding;
    const QByteArray saved = SerializeMailingFile(first.recipients, written);
    // Only a legacy file may change its encoding, and only to UTF-8.
    FUZZ_CHECK(written == first.encoding ||
               (first.encoding == TextEncoding::Windows1250 && written == TextEncoding::Utf8));

    const MailingFile second = ParseMailingFile(saved);
    FUZZ_CHECK(SameList(first.recipients, second.recipients));
    // The next load sees the encoding the save reported; pure ASCII reads
    // the same in both, and a load calls it UTF-8.
    FUZZ_CHECK(second.encoding == written ||
               (written == TextEncoding::Windows1250 && IsAscii(saved) &&
                second.encoding == TextEncoding::Utf8));

    TextEncoding again = second.encoding;
    FUZZ_CHECK(SerializeMailingFile(second.recipients, again) == saved);
    return 0;
}
