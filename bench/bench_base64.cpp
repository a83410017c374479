// The attachment path of the message writer: the base64 encoder alone, and a
// whole message with a 10 MiB attachment written to a sink that drops it.
#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cstdint>
#include <random>
#include <vector>

#include "mail/base64.h"
#include "mail/mailmessage.h"
#include "mail/messagewriter.h"

namespace {

using rozsyl::TBase64Encoder;

constexpr std::size_t kTenMiB = 10 * 1024 * 1024;

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
    std::mt19937_64 random(42);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

// The line form of an attachment (76 characters and CR LF per 57 bytes).
void BM_Base64Lines10MiB(benchmark::State& state) {
    const std::vector<std::uint8_t> input = RandomBytes(kTenMiB);
    std::vector<char> output(TBase64Encoder::LinesSize(input.size()));
    for (auto _ : state) {
        char* end = TBase64Encoder::EncodeLines(input.data(), input.size(), output.data());
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Base64Lines10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line, no breaks (the AUTH LOGIN form).
void BM_Base64OneLine10MiB(benchmark::State& state) {
    const std::vector<std::uint8_t> input = RandomBytes(kTenMiB);
    std::vector<char> output(TBase64Encoder::EncodedSize(input.size()));
    for (auto _ : state) {
        char* end = TBase64Encoder::Encode(input.data(), input.size(), output.data());
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
}
BENCHMARK(BM_Base64OneLine10MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

class NullSink : public rozsyl::ByteSink {
public:
    void Write(std::string_view bytes) override { written += bytes.size(); }
    std::size_t written = 0;
};

// A whole message as one recipient gets it: header, text, and the 10 MiB file
// read from disk and encoded anew.
void BM_MessageWith10MiBAttachment(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("attachment.bin"));
    {
        const std::vector<std::uint8_t> bytes = RandomBytes(kTenMiB);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            state.SkipWithError("cannot write the attachment");
            return;
        }
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    rozsyl::TMailMessage message;
    message.From.Address = "odesilatel@rozsyl.example";
    message.Recipients.Add("jana.novakova@example.org");
    message.Subject = "=?ISO-8859-2?Q?Pozv=E1nka?=";
    message.CharSet = "ISO-8859-2";
    message.ContentType = "text/plain";
    message.SetBodyText("Dobr\xFD den,\r\nv p\xF8\xEDloze je zpr\xE1va.\r\n");
    message.Parts.Add(path);
    rozsyl::WriterEnv env;
    env.Clock = [] { return QDateTime(QDate(2020, 12, 7), QTime(8, 5, 3), Qt::UTC); };
    env.TimeZone = QTimeZone(3600);

    NullSink sink;
    for (auto _ : state) {
        rozsyl::WriteMessage(message, sink, env);
    }
    benchmark::DoNotOptimize(sink.written);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTenMiB));
}
BENCHMARK(BM_MessageWith10MiBAttachment)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
