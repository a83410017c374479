// Importing 100,000 rows: a spreadsheet's CSV (semicolons, Windows-1250,
// quoted names with commas, a header) and a vCard file, from the bytes to the
// recipients, into an empty list and into a list that already holds them all.
#include <benchmark/benchmark.h>

#include <QString>

#include "app/importer.h"
#include "platform/textcodec.h"

namespace {

constexpr int kRows = 100000;

QByteArray MakeCsv(int count) {
    QString text = QStringLiteral("Jméno;Příjmení;E-mail;Telefon\r\n");
    text.reserve(static_cast<qsizetype>(count) * 64);
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        text += u"\"Jiří, ";
        text += n;
        text += u"\";Šťastný;jiri.stastny";
        text += n;
        text += u"@example.cz;+420 601 ";
        text += n;
        text += u"\r\n";
    }
    return rozsyl::ToWindows1250(text);
}

// One vCard 3.0 per contact, with non-ASCII bytes written as escapes; the index goes into FN and
// EMAIL so every card has its own address.
QByteArray MakeVCards(int count) {
    QByteArray text;
    text.reserve(static_cast<qsizetype>(count) * 120);
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Marie Hor\xC3\xA1kov\xC3\xA1 " + n +
                "\r\nN:Hor\xC3\xA1kov\xC3\xA1;Marie;;;\r\nEMAIL;TYPE=INTERNET:marie" + n +
                "@example.cz\r\nEND:VCARD\r\n";
    }
    return text;
}

// With listHoldsThem, the list is built once before timing from the same bytes, so each timed
// import meets every row already listed; each iteration parses, chooses columns and builds afresh,
// so parsing counts in the time.
void Import(benchmark::State& state, const QByteArray& bytes, bool listHoldsThem) {
    std::vector<rozsyl::Recipient> list;
    if (listHoldsThem) {
        const rozsyl::ImportTable table = rozsyl::ParseImport(bytes);
        list = rozsyl::BuildImport(table, rozsyl::ChooseColumns(table), {}).recipients;
    }
    std::size_t added = 0;
    for (auto _ : state) {
        const rozsyl::ImportTable table = rozsyl::ParseImport(bytes);
        const rozsyl::ImportResult result =
            rozsyl::BuildImport(table, rozsyl::ChooseColumns(table), list);
        added = result.recipients.size();
        benchmark::DoNotOptimize(added);
    }
    // Both counters come from the last iteration; kIsIterationInvariantRate multiplies kRows by
    // the iterations and divides by elapsed time, giving rows per second.
    state.counters["added"] = static_cast<double>(added);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The three cases differ only in the input bytes and in whether the list starts filled.
void BM_ImportCsv100k(benchmark::State& state) { Import(state, MakeCsv(kRows), false); }
void BM_ImportCsv100kAllListed(benchmark::State& state) { Import(state, MakeCsv(kRows), true); }
void BM_ImportVCard100k(benchmark::State& state) { Import(state, MakeVCards(kRows), false); }

BENCHMARK(BM_ImportCsv100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportCsv100kAllListed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportVCard100k)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
