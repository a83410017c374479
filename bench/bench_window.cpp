// The main window with large lists: opening a mailing file (read, both lists,
// caption with the widest item), sorting, toggling a check mark, scrolling.
// Runs on the offscreen platform unless a display is given.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include "app/recipientmodel.h"
#include "app/ui/hlavni.h"
#include "support/fakeui.h"

using namespace rozsyl;

namespace {

// A function-local static, so one temporary directory outlives every benchmark and the list files
// are shared between them; it is removed at program exit.
QTemporaryDir* Dir() {
    static QTemporaryDir dir;
    return &dir;
}

// Written once per count and reused afterwards. The address index i * 7919 % count scrambles the
// order so sorting has work (count 10, i = 1 gives 9); i % 97 spreads rows over 97 hosts, and rows
// with i % 3 == 0 get 0 in the second field.
QString ListFile(int count) {
    const QString path = Dir()->filePath(QStringLiteral("list-%1.txt").arg(count));
    if (QFile::exists(path)) return path;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray chunk;
    for (int i = 0; i < count; ++i) {
        chunk += "prijemce" + QByteArray::number(i * 7919 % count) + "@posta" +
                 QByteArray::number(i % 97) + ".example;" + (i % 3 ? "1" : "0") +
                 ";Příjmení Jméno " + QByteArray::number(i) + "\r\n";
        // Flushing past 1 MiB keeps the buffer small even for a million rows.
        if (chunk.size() > (1 << 20)) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    return path;
}

// Spins the event loop until the first activation has run, then once more so its follow-up events
// are handled before any timing starts.
std::unique_ptr<TRozsylMainForm> Window(test::FakeUi& ui) {
    TRozsylMainForm::Options o;
    o.ui = &ui;
    auto w = std::make_unique<TRozsylMainForm>(std::move(o));
    w->show();
    while (!w->FirstActivationDone()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return w;
}

// ru_maxrss is in KiB on Linux; integer division truncates to whole MiB.
long PeakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void BM_OpenInWindow(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const QString path = ListFile(count);
    test::FakeUi ui;
    auto w = Window(ui);
    for (auto _ : state) {
        // Reset before each load so Nacti sees an unmodified list on every iteration.
        w->ListModified = false;
        w->Nacti(path);
        QCoreApplication::processEvents();  // the view lays out and paints
        benchmark::DoNotOptimize(w->MailList()->Count());
    }
    state.counters["recipients"] = w->MailList()->Count();
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRssMb());
}
BENCHMARK(BM_OpenInWindow)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort(benchmark::State& state) {
    const QString path = ListFile(static_cast<int>(state.range(0)));
    test::FakeUi ui;
    auto w = Window(ui);
    for (auto _ : state) {
        // The reload is untimed and restores the same unsorted order, so each timed step is one
        // sort click and its event processing.
        state.PauseTiming();
        w->ListModified = false;
        w->Nacti(path);
        state.ResumeTiming();
        w->Setdit1Click();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_Sort)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ToggleAndScroll(benchmark::State& state) {
    const QString path = ListFile(static_cast<int>(state.range(0)));
    test::FakeUi ui;
    auto w = Window(ui);
    w->Nacti(path);
    QCoreApplication::processEvents();
    QScrollBar* bar = w->MailList_Z()->verticalScrollBar();
    int row = 0;
    for (auto _ : state) {
        // One check toggle with its caption rebuild, then a page of scrolling
        // with a repaint: what a user's click and wheel turn cost.
        w->MailList()->SetChecked(row, !w->MailList()->Checked(row));
        w->RefreshCaption();
        // Steps 977 modulo the maximum, with max(1, …) avoiding a modulo by zero when nothing
        // scrolls; value 500, maximum 1000 gives 477.
        bar->setValue((bar->value() + 977) % std::max(1, bar->maximum()));
        w->MailList_Z()->viewport()->repaint();
        // Stride 7919 scatters toggled rows over the list (0, 7919, 15838 for 100000 rows).
        row = (row + 7919) % w->MailList()->Count();
    }
}
BENCHMARK(BM_ToggleAndScroll)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_ToggleOnly(benchmark::State& state) {
    const QString path = ListFile(static_cast<int>(state.range(0)));
    test::FakeUi ui;
    auto w = Window(ui);
    w->Nacti(path);
    QCoreApplication::processEvents();
    int row = 0;
    for (auto _ : state) {
        w->MailList()->SetChecked(row, !w->MailList()->Checked(row));
        QCoreApplication::processEvents();
        // Cycles through the first 20 rows only, so each is flipped every 20 iterations.
        row = (row + 1) % 20;
    }
}
BENCHMARK(BM_ToggleOnly)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_CaptionOnly(benchmark::State& state) {
    const QString path = ListFile(static_cast<int>(state.range(0)));
    test::FakeUi ui;
    auto w = Window(ui);
    w->Nacti(path);
    QCoreApplication::processEvents();
    for (auto _ : state) {
        w->RefreshCaption();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_CaptionOnly)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

// The platform variable must be set before QApplication is built; QApplication also takes its own
// arguments out of argv before benchmark::Initialize parses the rest, and ROZSYL_INI points
// settings at a fresh temporary file.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir iniDir;
    qputenv("ROZSYL_INI", iniDir.filePath(QStringLiteral("rozsyl.ini")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
