// Loading and saving large mailing files: parse (decode and split) and
// serialise (text and encoding), for UTF-8 and legacy Windows-1250 files.
// Run one size at a time (--benchmark_filter) to read its peak RSS.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <QString>

#include "app/mailingfile.h"

namespace {

using rozsyl::MailingFile;
using rozsyl::TextEncoding;

// A file of `count` recipients, lines like
// "jan.novak123@example.cz;1;Jan Novák 123" (about 45 bytes).
QByteArray MakeFile(int count, TextEncoding encoding) {
    QString text;
    text.reserve(static_cast<qsizetype>(count) * 48);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        text += u"jan.novak";
        text += n;
        text += u"@example.cz;";
        text += i % 3 ? u'1' : u'0';
        text += u";Jan Novák ";
        text += n;
        text += u"\r\n";
    }
    return rozsyl::EncodeText(text, encoding);
}

double PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Bytes the allocator has handed out and not taken back.
double HeapInUseMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

void Parse(benchmark::State& state, TextEncoding encoding) {
    const QByteArray file = MakeFile(static_cast<int>(state.range(0)), encoding);
    {
        // What the parsed list itself occupies.
        const double before = HeapInUseMb();
        const MailingFile kept = rozsyl::ParseMailingFile(file);
        state.counters["list_MB"] = HeapInUseMb() - before;
    }
    for (auto _ : state) {
        MailingFile loaded = rozsyl::ParseMailingFile(file);
        benchmark::DoNotOptimize(loaded.recipients.data());
    }
    state.counters["file_MB"] = static_cast<double>(file.size()) / (1024.0 * 1024.0);
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void Serialise(benchmark::State& state, TextEncoding encoding) {
    const MailingFile loaded =
        rozsyl::ParseMailingFile(MakeFile(static_cast<int>(state.range(0)), encoding));
    for (auto _ : state) {
        TextEncoding out = loaded.encoding;
        QByteArray bytes = rozsyl::SerializeMailingFile(loaded.recipients, out);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["peak_rss_MB"] = PeakRssMb();
}

void BM_ParseUtf8(benchmark::State& state) { Parse(state, TextEncoding::Utf8); }
void BM_ParseWindows1250(benchmark::State& state) { Parse(state, TextEncoding::Windows1250); }
void BM_SerialiseUtf8(benchmark::State& state) { Serialise(state, TextEncoding::Utf8); }
void BM_SerialiseWindows1250(benchmark::State& state) {
    Serialise(state, TextEncoding::Windows1250);
}

}  // namespace

BENCHMARK(BM_ParseUtf8)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseWindows1250)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialiseUtf8)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SerialiseWindows1250)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
