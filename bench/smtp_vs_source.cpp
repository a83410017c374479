// Message rate and memory of TSmtpClient against a local SMTP sink.
//
//   smtp_vs_source messages PORT [COUNT] [SIZE]
//       COUNT messages (default 10000) of SIZE body bytes (default 2048), one
//       recipient each, over one connection; prints the rate.
//   smtp_vs_source attach PORT [MIB] [RECIPIENTS]
//       a MIB MiB attachment (default 10) sent to RECIPIENTS recipients
//       (default 20), one message each, the file read anew every time; prints
//       the rate and the peak resident memory.
//
// run_smtp_bench.sh starts the sink and compares with smtp-source.
#include <sys/resource.h>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include "mail/smtpclient.h"

namespace {

using Clock = std::chrono::steady_clock;

rozsyl::WriterEnv BenchEnv() {
    rozsyl::WriterEnv env;
    env.HostName = "bench.test";
    return env;
}

void Prepare(rozsyl::TSmtpClient& client, int port) {
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    client.SetEnv(BenchEnv());
    client.SetMailAgent("Rozsyl benchmark");
    client.Connect();
}

void FillMessage(rozsyl::TMailMessage& message) {
    message.Clear();
    message.From.Address = "sender@bench.test";
    message.Subject = "=?ISO-8859-2?Q?Benchmark?=";
    message.CharSet = "ISO-8859-2";
    message.ContentType = "text/plain";
    message.Recipients.Add("rcpt@bench.test");
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int Messages(int port, int count, int size) {
    rozsyl::TMailMessage message;
    FillMessage(message);
    // Body lines of 78 characters plus CR LF until SIZE bytes are reached.
    int left = size;
    for (int i = 0; left > 0; ++i) {
        const int line = std::min(78, std::max(0, left - 2));
        message.Body.append(QByteArray(line, static_cast<char>('a' + i % 26)));
        left -= line + 2;
    }

    rozsyl::TSmtpClient client;
    Prepare(client, port);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        message.Recipients[0].Address = "rcpt" + QByteArray::number(i) + "@bench.test";
        // With pipelining the next envelope travels behind this message.
        const rozsyl::TEnvelope next{message.From.Address,
                                     {"rcpt" + QByteArray::number(i + 1) + "@bench.test"}};
        client.Send(message, i + 1 < count ? &next : nullptr);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.Disconnect();
    std::printf("messages=%d body_bytes=%d seconds=%.3f rate=%.1f\n", count, size, seconds,
                count / seconds);
    return 0;
}

int Attach(int port, int mib, int recipients) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("attachment.bin"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return 2;
        std::mt19937 random(7);
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < mib; ++i) {
            for (char& c : block) c = static_cast<char>(random());
            file.write(block);
        }
    }
    const long before = PeakRssKiB();

    rozsyl::TMailMessage message;
    FillMessage(message);
    message.Body = {"The file is attached."};
    message.Parts.Add(path);

    rozsyl::TSmtpClient client;
    Prepare(client, port);
    const auto start = Clock::now();
    for (int i = 0; i < recipients; ++i) {
        message.ContentType = "text/plain";
        message.Recipients[0].Address = "rcpt" + QByteArray::number(i) + "@bench.test";
        client.Send(message);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.Disconnect();
    std::printf(
        "attachment_mib=%d recipients=%d seconds=%.3f per_message_ms=%.1f "
        "file_mib_per_s=%.0f peak_rss_before_kib=%ld peak_rss_kib=%ld\n",
        mib, recipients, seconds, seconds * 1000 / recipients, mib * recipients / seconds, before,
        PeakRssKiB());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s messages|attach PORT [COUNT|MIB] [SIZE|RECIPIENTS]\n",
                     argv[0]);
        return 2;
    }
    const QByteArray mode(argv[1]);
    const int port = std::atoi(argv[2]);
    try {
        if (mode == "messages") {
            return Messages(port, argc > 3 ? std::atoi(argv[3]) : 10000,
                            argc > 4 ? std::atoi(argv[4]) : 2048);
        }
        if (mode == "attach") {
            return Attach(port, argc > 3 ? std::atoi(argv[3]) : 10,
                          argc > 4 ? std::atoi(argv[4]) : 20);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
