// How live the main window stays while it sends: a window run of many
// recipients over SMTP to a server on 127.0.0.1 (smtp-sink, started by
// run_window_send_bench.sh), with a repaint asked for every 5 ms. Prints the
// longest gap between two paints of the window during the run, the 99th
// percentile of the gaps, the run's length and its message rate.
//
//   bench_window_send PORT [RECIPIENTS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/ui/hlavni.h"

using namespace rozsyl;

namespace {

// Records when any widget of the window is painted.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* window) : window_(window) { clock_.start(); }

    std::vector<qint64> paints;  // nanoseconds since the start

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            paints.push_back(clock_.nsecsElapsed());
        return false;
    }

private:
    QWidget* window_;
    QElapsedTimer clock_;
};

void WriteFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: bench_window_send PORT [RECIPIENTS]\n", stderr);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("ROZSYL_INI", dir.filePath(QStringLiteral("rozsyl.ini")).toUtf8());
    qputenv("XDG_STATE_HOME", dir.filePath(QStringLiteral("state")).toUtf8());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    WriteFile(dir.filePath(QStringLiteral("rozsyl.ini")),
              QStringLiteral("[Config]\noknem=0\nmapi=0\nsmtp=1\nautover=0\nidentifikace=0\n"
                             "potvrzeni=0\n[smtp]\nserver=127.0.0.1\nport=%1\n"
                             "sender=bench@example.org\n")
                  .arg(port)
                  .toUtf8());
    QByteArray list;
    for (int i = 0; i < count; ++i)
        list += "prijemce" + QByteArray::number(i) + "@example.org;1;Příjemce " +
                QByteArray::number(i) + "\r\n";
    const QString listFile = dir.filePath(QStringLiteral("list.txt"));
    WriteFile(listFile, list);

    QApplication app(argc, argv);
    // Nothing in this run asks a question: the list is sound, the journal
    // new, the confirmation off.
    TRozsylMainForm window(TRozsylMainForm::Options{});
    window.show();
    while (!window.FirstActivationDone()) QCoreApplication::processEvents();
    window.Nacti(listFile);
    window.SubjectEdit()->setText(QStringLiteral("Zkušební zpráva"));
    // 2 KB of body in lines of 64 characters.
    QString body;
    for (int j = 0; j < 32; ++j) body += QStringLiteral("%1\n").arg(j, 62, 10, QLatin1Char('0'));
    window.BodyEdit()->setPlainText(body);
    QCoreApplication::processEvents();

    PaintClock paints(&window);
    app.installEventFilter(&paints);
    QTimer ask;
    QObject::connect(&ask, &QTimer::timeout, &window, [&window] { window.update(); });
    ask.start(5);

    QElapsedTimer run;
    run.start();
    // The run keeps the event loop turning until it ends.
    window.SendButton()->click();
    const double seconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    ask.stop();
    app.removeEventFilter(&paints);

    // Each gap with the time it ended, the longest first.
    std::vector<std::pair<qint64, qint64>> longest;
    std::vector<qint64> gaps;
    for (size_t i = 1; i < paints.paints.size(); ++i) {
        gaps.push_back(paints.paints[i] - paints.paints[i - 1]);
        longest.emplace_back(gaps.back(), paints.paints[i]);
    }
    std::sort(gaps.begin(), gaps.end());
    std::sort(longest.rbegin(), longest.rend());
    const auto ms = [](qint64 ns) { return static_cast<double>(ns) / 1e6; };
    for (size_t i = 0; i < std::min<size_t>(5, longest.size()); ++i)
        std::printf("gap %.1f ms ending %.2f s into the run\n", ms(longest[i].first),
                    static_cast<double>(longest[i].second) / 1e9);
    const QString status = window.StatusText();
    std::printf("recipients %d, run %.1f s, %.0f msg/s, paints %zu\n", count, seconds,
                count / seconds, paints.paints.size());
    if (!gaps.empty())
        std::printf("longest gap between repaints %.1f ms, 99th percentile %.1f ms\n",
                    ms(gaps.back()), ms(gaps[gaps.size() * 99 / 100]));
    std::printf("status: %s\n", qPrintable(status));
    return 0;
}
