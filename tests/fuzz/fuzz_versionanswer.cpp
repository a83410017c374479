// The version check reads whatever a web server (or whoever sits between)
// answers. The body is split into lines and read for the version and the
// change lines; the redirect target is taken from the header block. The
// answer must come out as the plain reading of the lines says, found by a
// second, deliberately naive reading here.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "fuzzcheck.h"
#include "platform/textcodec.h"
#include "platform/textlines.h"
#include "update/verze.h"

using namespace rozsyl;

namespace {

const QString kRunning = QStringLiteral("1.14.6.0");

bool IsMarker(const QString& line, const char* marker) {
    return line.compare(QLatin1String(marker), Qt::CaseInsensitive) == 0;
}

bool HasMarker(const QStringList& lines, const char* marker) {
    for (const QString& line : lines)
        if (IsMarker(line, marker)) return true;
    return false;
}

// The reading step by step: drop lines while a start marker remains, drop
// the version line, drop lines from the end while an end marker remains.
VersionAnswer NaiveReading(QStringList lines) {
    VersionAnswer answer;
    qsizetype versionAt = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (IsMarker(lines[i], "+rozsyl+")) {
            versionAt = i + 1;
            break;
        }
    }
    if (versionAt >= lines.size()) return answer;
    answer.version = lines[versionAt];
    if (answer.version == kRunning) {
        answer.kind = VersionAnswer::Kind::Current;
        return answer;
    }
    answer.kind = VersionAnswer::Kind::Different;
    while (HasMarker(lines, "+rozsyl+")) lines.removeFirst();
    if (!lines.isEmpty()) lines.removeFirst();
    while (HasMarker(lines, "-rozsyl-")) lines.removeLast();
    answer.changes = lines;
    return answer;
}

// The body with every line break made one LF and a final one dropped.
QString Normalised(QString body) {
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(u'\r', u'\n');
    if (body.endsWith(u'\n')) body.chop(1);
    return body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString body = DecodeText(fuzz::Bytes(data, size)).text;
    const QStringList lines = SplitTextLines(body);
    for (const QString& line : lines) FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    FUZZ_CHECK(lines.join(u'\n') == Normalised(body));

    const VersionAnswer answer = ReadVersionAnswer(lines, kRunning);
    for (const QString& line : answer.changes) {
        FUZZ_CHECK(!IsMarker(line, "+rozsyl+") && !IsMarker(line, "-rozsyl-"));
    }
    if (answer.kind != VersionAnswer::Kind::Different) FUZZ_CHECK(answer.changes.isEmpty());
    // The naive reading is quadratic: compare on bodies of modest length.
    if (lines.size() <= 400) {
        const VersionAnswer naive = NaiveReading(lines);
        FUZZ_CHECK(answer.kind == naive.kind);
        FUZZ_CHECK(answer.version == naive.version);
        FUZZ_CHECK(answer.changes == naive.changes);
    }

    // The same bytes as a header block: a redirect target never carries a
    // line break or blanks at its ends.
    const QString target = DejAdr(lines);
    FUZZ_CHECK(!target.contains(u'\r') && !target.contains(u'\n'));
    FUZZ_CHECK(target.isEmpty() ||
               (target.front().unicode() > 0x20 && target.back().unicode() > 0x20));
    return 0;
}
