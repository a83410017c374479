// Settings files are edited by hand. Whatever a file holds, reading a value
// and writing it back leaves that value and every other one reading as
// before, whatever the file's encoding; a new key reads back as written.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "config/inifile.h"
#include "fuzzcheck.h"
#include "platform/textcodec.h"

using namespace rozsyl;

namespace {

const QString kMissing = QStringLiteral("\x01missing");
const QString kNewSection = QStringLiteral("rozsyl-fuzz-new");
constexpr std::size_t kMaxNames = 12;

// Every write is flushed to disk: in memory (/dev/shm) that costs nothing.
QString FilePath() {
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/rozsyl-fuzz-ini-XXXXXX"));
    FUZZ_CHECK(dir.isValid());
    return dir.filePath(QStringLiteral("rozsyl.ini"));
}

struct Entry {
    QString section;
    QString key;
    QString value;
};

// The section and key names the file spells, roughly as the reader sees
// them: they are only questions, so a name the reader would not find just
// reads as missing, before and after.
std::vector<Entry> NamesOf(const QByteArray& bytes) {
    std::vector<Entry> entries;
    const QString text = DecodeText(bytes).text;
    QString section;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[')) {
            qsizetype close = line.indexOf(u']');
            if (close < 0) close = line.size();
            section = line.mid(1, close - 1);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0 || section.isNull()) continue;
        entries.push_back({section, line.left(equals), QString()});
        if (entries.size() == kMaxNames) break;
    }
    return entries;
}

void ReadAll(const TIniFile& ini, std::vector<Entry>& entries) {
    for (Entry& e : entries) {
        e.value = ini.ReadString(e.section, e.key, kMissing);
        FUZZ_CHECK(e.value.size() <= TIniFile::kMaxValueLength);
    }
}

bool IsNewSection(const QString& section) {
    return section.trimmed().compare(kNewSection, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Every read opens the file anew, so an input costs dozens of buffers: fresh
// pages for each from a large quarantine, filled with a pattern, made this
// target a hundred times slower than the others.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32:max_malloc_fill_size=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size).toByteArray();
    const QString path = FilePath();
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    TIniFile ini(path);
    std::vector<Entry> before = NamesOf(bytes);
    ReadAll(ini, before);

    // Write one value back as it was read; which one, the input decides.
    if (!before.empty()) {
        const Entry& chosen = before[static_cast<std::size_t>(data[0]) % before.size()];
        if (chosen.value != kMissing) {
            bool written = true;
            try {
                ini.WriteString(chosen.section, chosen.key, chosen.value);
            } catch (const EIniValueError&) {
                written = false;  // a name or value the file cannot hold
            }
            if (written)
                FUZZ_CHECK(ini.ReadString(chosen.section, chosen.key, kMissing) == chosen.value);
            std::vector<Entry> after = before;
            ReadAll(ini, after);
            for (std::size_t i = 0; i < before.size(); ++i)
                FUZZ_CHECK(after[i].value == before[i].value);
        }
    }

    // A new key in a new section: everything else stays as it was.
    const QString value = QStringLiteral(" Ă©ric \"x\" ");
    ini.WriteString(kNewSection, QStringLiteral("key"), value);
    FUZZ_CHECK(ini.ReadString(kNewSection, QStringLiteral("key"), kMissing) == value);
    std::vector<Entry> after = before;
    ReadAll(ini, after);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (!IsNewSection(before[i].section)) FUZZ_CHECK(after[i].value == before[i].value);
    }
    return 0;
}
