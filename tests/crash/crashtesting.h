// Helpers of the crash dialog tests: answering modal windows from the event
// loop, objects whose handlers throw, and temporary settings.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <stdexcept>

namespace rozsyl::test {

// Calls `answer` from the event loop once the active modal widget satisfies
// `ready`; it keeps looking until then.
inline void WhenModal(std::function<bool(QWidget*)> ready, std::function<void(QWidget*)> answer) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, answer] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !ready(modal)) return;
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

// Throws from its event handler whenever it gets a QEvent::User.
class Thrower : public QObject {
public:
    explicit Thrower(QString message) : message_(std::move(message)) {}
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw std::runtime_error(message_.toStdString());
        return QObject::event(e);
    }

private:
    QString message_;
};

// A settings file of its own whose compose command records its arguments
// (or, with `fail`, fails), set through ROZSYL_INI until destroyed.
class ComposeSettings {
public:
    explicit ComposeSettings(bool fail = false) {
        const QString script =
            qEnvironmentVariable("ROZSYL_TEST_DATA") + QStringLiteral("/crash/record-args.sh");
        const QString ini = dir_.filePath(QStringLiteral("rozsyl.ini"));
        QFile file(ini);
        if (file.open(QIODevice::WriteOnly)) {
            const QString target = fail ? QStringLiteral("fail") : RecordPath();
            file.write(
                QStringLiteral("[mapi]\ncompose=/bin/sh %1 %2\n").arg(script, target).toUtf8());
        }
        old_ = qgetenv("ROZSYL_INI");
        hadOld_ = qEnvironmentVariableIsSet("ROZSYL_INI");
        qputenv("ROZSYL_INI", ini.toLocal8Bit());
    }
    ~ComposeSettings() {
        if (hadOld_)
            qputenv("ROZSYL_INI", old_);
        else
            qunsetenv("ROZSYL_INI");
    }
    ComposeSettings(const ComposeSettings&) = delete;
    ComposeSettings& operator=(const ComposeSettings&) = delete;

    QString RecordPath() const { return dir_.filePath(QStringLiteral("args")); }
    // The arguments the compose command got, in order.
    QStringList RecordedArguments() const {
        QFile file(RecordPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList args;
        for (const QByteArray& arg : file.readAll().split('\0')) args << QString::fromUtf8(arg);
        if (!args.isEmpty() && args.last().isEmpty()) args.removeLast();
        return args;
    }

private:
    QTemporaryDir dir_;
    QByteArray old_;
    bool hadOld_ = false;
};

// The lines of a report split at its delimiter lines of `width` "-".
inline QList<QStringList> ReportBlocks(const QString& details, int width) {
    QList<QStringList> blocks{{}};
    const QString delimiter(width, u'-');
    QStringList lines = details.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (const QString& line : lines) {
        if (line == delimiter)
            blocks << QStringList();
        else
            blocks.last() << line;
    }
    if (blocks.last().isEmpty()) blocks.removeLast();
    return blocks;
}

}  // namespace rozsyl::test
