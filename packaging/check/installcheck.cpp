// A check of an installed rozsyl, run inside the real program. Qt loads this
// plugin when QT_PLUGIN_PATH names the folder above "generic/" and
// QT_QPA_GENERIC_PLUGINS names "rozsylcheck". Once the main window is up it
// does what a user would:
//   1. presses F1 and waits for the help window to show a page, and checks
//      that the help file it registered is share/rozsyl/rozsyl.chm beside
//      the program's bin/ folder;
//   2. chooses "Překlad...", checks that the file dialog opens in
//      share/rozsyl/lang, picks en.xml and waits for the window's menus to
//      turn English;
//   3. opens the settings, switches on the file manager entry for text files
//      and confirms, then checks that the entry names this program.
// Each step is printed; the program exits with 0 when all pass and with 1 at
// the first failure or when a step waits longer than the time limit.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGenericPlugin>
#include <QHelpEngineCore>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kPollMs = 100;
constexpr int kStepLimitMs = 60000;

void Say(const QString& text) {
    QTextStream(stdout) << QStringLiteral("installcheck: ") << text << Qt::endl;
}

[[noreturn]] void Fail(const QString& text) {
    Say(QStringLiteral("FAILED: ") + text);
    std::fflush(stdout);
    std::_Exit(1);
}

QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

QWidget* VisibleTopLevel(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == objectName) return w;
    return nullptr;
}

QFileDialog* VisibleFileDialog() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

// Runs `what` from the event loop rather than from the poll, since it may
// open a modal dialog whose own loop must let the poll go on.
void Later(QObject* context, std::function<void()> what) {
    QMetaObject::invokeMethod(context, std::move(what), Qt::QueuedConnection);
}

class InstallCheck : public QObject {
public:
    InstallCheck() {
        connect(&poll_, &QTimer::timeout, this, &InstallCheck::Poll);
        poll_.start(kPollMs);
        Next(QStringLiteral("the main window"), [this] { return WaitMainWindow(); });
    }

private:
    // One step: what is awaited, and a test that returns true once it is done.
    void Next(const QString& awaited, std::function<bool()> step) {
        awaited_ = awaited;
        step_ = std::move(step);
        waited_ = 0;
    }

    void Poll() {
        if (!step_) return;
        waited_ += kPollMs;
        if (step_()) return;
        if (waited_ <= kStepLimitMs) return;
        // What is on screen tells why: a message box, a dialog left open.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            QString text;
            if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
            Say(QStringLiteral("on screen: %1 \"%2\" %3")
                    .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                         text));
        }
        Fail(QStringLiteral("still waiting for ") + awaited_);
    }

    QString DataFolder() const {
        return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../share/rozsyl"));
    }

    bool WaitMainWindow() {
        main_ = VisibleTopLevel(QStringLiteral("RozsylMainForm"));
        if (!main_) return false;
        if (!main_->isActiveWindow()) {
            main_->activateWindow();
            return false;
        }
        Say(QStringLiteral("program %1, data %2")
                .arg(QCoreApplication::applicationFilePath(), DataFolder()));
        QWidget* window = main_;
        Later(this, [window] { QTest::keyClick(window, Qt::Key_F1); });
        Next(QStringLiteral("the help window to show a page"), [this] { return WaitHelp(); });
        return true;
    }

    bool WaitHelp() {
        QWidget* help = VisibleTopLevel(QStringLiteral("HelpWindow"));
        if (!help) return false;
        auto* browser = help->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
        if (!browser || browser->toPlainText().trimmed().isEmpty()) return false;
        auto* engine = help->findChild<QHelpEngineCore*>();
        if (!engine) Fail(QStringLiteral("the help window has no help engine"));
        const QString expected = Canonical(DataFolder() + QStringLiteral("/rozsyl.chm"));
        if (expected.isEmpty()) Fail(DataFolder() + QStringLiteral("/rozsyl.chm is missing"));
        QStringList files;
        for (const QString& ns : engine->registeredDocumentations())
            files << Canonical(engine->documentationFileName(ns));
        if (!files.contains(expected))
            Fail(QStringLiteral("the help registered %1, not %2")
                     .arg(files.join(QStringLiteral(", ")), expected));
        Say(QStringLiteral("F1 shows the help from %1: %2 (\"%3\")")
                .arg(expected, browser->source().toString(), browser->documentTitle()));
        help->close();

        auto* language = main_->findChild<QAction*>(QStringLiteral("Peklad1"));
        if (!language) Fail(QStringLiteral("no menu command Peklad1"));
        czechMenu_ = FirstMenuTitle();
        Later(this, [language] { language->trigger(); });
        Next(QStringLiteral("the language file dialog"), [this] { return WaitLanguageDialog(); });
        return true;
    }

    QString FirstMenuTitle() const {
        auto* window = qobject_cast<QMainWindow*>(main_);
        if (!window || window->menuBar()->actions().isEmpty()) return {};
        return window->menuBar()->actions().first()->text();
    }

    bool WaitLanguageDialog() {
        QFileDialog* dialog = VisibleFileDialog();
        if (!dialog) return false;
        const QString folder = Canonical(dialog->directory().absolutePath());
        const QString expected = Canonical(DataFolder() + QStringLiteral("/lang"));
        if (expected.isEmpty()) Fail(DataFolder() + QStringLiteral("/lang is missing"));
        if (folder != expected)
            Fail(QStringLiteral("the language dialog opens in %1, not %2").arg(folder, expected));
        const QString english = expected + QStringLiteral("/en.xml");
        if (!QFileInfo(english).isFile()) Fail(english + QStringLiteral(" is missing"));
        Say(QStringLiteral("the language dialog opens in %1").arg(folder));
        english_ = english;
        Next(QStringLiteral("the window to turn English"), [this] { return WaitTranslated(); });
        return true;
    }

    bool WaitTranslated() {
        // Typed into the file name field, as a user would; the dialog reads
        // its folder in the background, so try again until it has taken it.
        if (QFileDialog* dialog = VisibleFileDialog()) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) Fail(QStringLiteral("the file dialog has no file name field"));
            name->setText(QFileInfo(english_).fileName());
            static_cast<QDialog*>(dialog)->accept();  // as the Open button does
            return false;
        }
        const QString title = FirstMenuTitle();
        if (title.isEmpty() || title == czechMenu_) return false;
        Say(QStringLiteral("en.xml loaded: the first menu reads \"%1\" instead of \"%2\"")
                .arg(title, czechMenu_));
        auto* settings = main_->findChild<QAction*>(QStringLiteral("Nastaven1"));
        if (!settings) Fail(QStringLiteral("no menu command Nastaven1"));
        Later(this, [settings] { settings->trigger(); });
        Next(QStringLiteral("the settings dialog"), [this] { return WaitSettings(); });
        return true;
    }

    static QString DesktopEntryFile() {
        QString data = qEnvironmentVariable("XDG_DATA_HOME");
        if (data.isEmpty()) data = QDir::homePath() + QStringLiteral("/.local/share");
        return data + QStringLiteral("/applications/rozsyl-mailing-file.desktop");
    }

    bool WaitSettings() {
        QWidget* dialog = VisibleTopLevel(QStringLiteral("NastavForm"));
        if (!dialog) return false;
        auto* verb = dialog->findChild<QCheckBox*>(QStringLiteral("praveChB"));
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"));
        if (!verb || !ok) Fail(QStringLiteral("the settings dialog lacks praveChB or OKBtn"));
        verb->setChecked(true);
        Later(this, [ok] { ok->click(); });
        Next(QStringLiteral("the file manager entry"), [this] { return WaitDesktopEntry(); });
        return true;
    }

    bool WaitDesktopEntry() {
        if (VisibleTopLevel(QStringLiteral("NastavForm"))) return false;
        QFile file(DesktopEntryFile());
        if (!file.open(QIODevice::ReadOnly))
            Fail(file.fileName() + QStringLiteral(" was not written"));
        const QString text = QString::fromUtf8(file.readAll());
        if (!text.contains(QCoreApplication::applicationFilePath()))
            Fail(file.fileName() + QStringLiteral(" does not name ") +
                 QCoreApplication::applicationFilePath());
        Say(QStringLiteral("the file manager entry %1 names the program").arg(file.fileName()));
        Say(QStringLiteral("all checks passed"));
        step_ = nullptr;
        poll_.stop();
        QCoreApplication::exit(0);
        return true;
    }

    QTimer poll_;
    QString awaited_;
    std::function<bool()> step_;
    int waited_ = 0;
    QWidget* main_ = nullptr;
    QString czechMenu_;
    QString english_;
};

}  // namespace

class RozsylCheckPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "rozsylcheck.json")

public:
    QObject* create(const QString& key, const QString& pluginArguments) override {
        Q_UNUSED(pluginArguments);
        if (key.compare(QStringLiteral("rozsylcheck"), Qt::CaseInsensitive) != 0) return nullptr;
        return new InstallCheck;
    }
};

#include "installcheck.moc"
