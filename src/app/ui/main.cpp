// Program entry: the command line, the application object, the main window,
// the event loop.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryFile>
#include <QTextStream>
#include <cstdio>
#include <cstring>

#include "app/batchsend.h"
#include "app/batchui.h"
#include "app/dryrun.h"
#include "app/importcommand.h"
#include "app/mailingfile.h"
#include "app/sendrun.h"
#include "app/ui/application.h"
#include "app/ui/hlavni.h"
#include "app/ui/htmlhelpselector.h"
#include "crash/crashhandler.h"
#include "crash/errorreport.h"
#include "delivery/textrules.h"
#include "rozsyl/buildinfo.h"

namespace {

// Exit statuses of an unattended run.
enum Status { kSent = 0, kSendFailed = 1, kUsage = 2, kBadInput = 3, kStopped = 4 };

// Printed on standard output by --help, and on standard error after an unknown option.
const char kHelp[] =
    "Usage: rozsyl [MAILING-FILE]\n"
    "       rozsyl [--batch [--resume] [--report FILE] [--dry-run DIR] [--force]]\n"
    "              -run|-runc MAILING-FILE MESSAGE-FILE [ATTACHMENT...]\n"
    "       rozsyl --import FILE [--import-column N] --output MAILING-FILE\n"
    "\n"
    "Sends one e-mail message to every checked recipient of a mailing file.\n"
    "\n"
    "  MAILING-FILE   one recipient per line: address;1;name (0 for unchecked)\n"
    "  MESSAGE-FILE   line 1 is the subject, the other lines the body\n"
    "  -run           load both files and send, then stay open\n"
    "  -runc          load both files, send, and close\n"
    "  --batch        run -run/-runc with no window and nobody to answer:\n"
    "                 every message box is printed on standard error and\n"
    "                 takes its default answer; -run ends like -runc\n"
    "  --report FILE  with --batch: write every checked recipient's outcome to\n"
    "                 FILE as CSV (e-mail, name, outcome, reply code, reply\n"
    "                 text, time), UTF-8\n"
    "  --resume       with --batch: when the journal shows that an earlier run of\n"
    "                 the same mailing stopped part way, send only to the\n"
    "                 recipients it does not record as sent; those whose message\n"
    "                 was in flight when the connection failed (\"unknown\") are\n"
    "                 skipped too and listed on standard error. Without it,\n"
    "                 --batch sends to every checked recipient and warns, naming\n"
    "                 the journal\n"
    "  --dry-run DIR  with --batch: send nothing (no connection, no mail\n"
    "                 program) but write every checked recipient's message to\n"
    "                 DIR as 0001.eml, 0002.eml, ... (replaced if there): the\n"
    "                 bytes the SMTP or mail-program method would send, CR LF\n"
    "                 line ends, without SMTP's added transparency dots; DIR is\n"
    "                 created if missing. The window method writes nothing\n"
    "  --force        with --batch: send even when the check before the send\n"
    "                 finds checked addresses that cannot work (empty, no \"@\",\n"
    "                 a blank or control character inside, \"<\" or \">\", the\n"
    "                 same address as an earlier checked line, its domain\n"
    "                 compared in any letter case); without it they are\n"
    "                 printed and nothing is sent (status 3)\n"
    "  --import FILE  make a mailing file from a CSV or vCard file, with no\n"
    "                 window; every recipient is checked, addresses met\n"
    "                 twice and cells without \"@\" are skipped\n"
    "  --import-column N  take the addresses from column N (from 1) instead\n"
    "                 of the column the header or the contents point to\n"
    "  --output FILE  the mailing file --import writes (replaced)\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "  --             end of the options: a file name starting with \"-\" follows\n"
    "\n"
    "Exit status with --batch:\n"
    "  0  the send ran and no error or warning was shown\n"
    "  1  the send failed: a delivery error, a connection error, the sender check\n"
    "  2  a usage error\n"
    "  3  an input could not be used: a missing or unreadable list, message or\n"
    "     attachment file (then nothing is sent), no recipients, a refused address,\n"
    "     addresses that cannot work without --force, a --dry-run folder that\n"
    "     cannot be written or a method that writes no messages (then nothing\n"
    "     is sent or written)\n"
    "  4  stopped before every recipient was tried: SIGINT (Ctrl+C) or SIGTERM\n"
    "     stops the run once the message under way is sent\n"
    "Each refused recipient gets a line on standard error, and the last line\n"
    "counts the checked recipients:\n"
    "  Rozsyl: 255 sent, 1 refused, 1 not tried of 257\n"
    "Exit status with --import: 0 the mailing file was written; 3 it was not,\n"
    "and standard error says why.\n"
    "\n"
    "Settings: $ROZSYL_INI, else rozsyl.ini beside the program, else\n"
    "~/.config/rozsyl/rozsyl.ini.\n"
    "\n"
    "Journal: every recipient whose message the server accepted is recorded at\n"
    "once in $XDG_STATE_HOME/rozsyl/ (~/.local/state/rozsyl/ by default), one\n"
    "file per mailing (the mailing file's path and the subject, body and\n"
    "attachments), so a run cut short can be resumed; journals not written to\n"
    "for 90 days are removed.\n";

// Why the dry run cannot write into `dir` (created when missing); empty
// when it can. A file is made and removed, since the permission bits do
// not tell (a root user passes them).
QString DryRunFolderProblem(const QString& dir) {
    // mkpath also succeeds when the folder already exists, and it creates missing parent folders.
    if (!QDir().mkpath(dir)) return QStringLiteral("the folder %1 cannot be created").arg(dir);
    // The XXXXXX is replaced by a unique suffix; the file is removed when probe goes out of scope,
    // so a successful check leaves the folder as it found it.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".rozsyl-dry-run-XXXXXX")));
    if (!probe.open())
        return QStringLiteral("the folder %1 cannot be written: %2").arg(dir, probe.errorString());
    return {};
}

QString FaultText(const rozsyl::AddressProblem& p) {
    switch (p.fault) {
        case rozsyl::AddressFault::Empty:
            return QStringLiteral("empty");
        case rozsyl::AddressFault::Blank:
            return QStringLiteral("a blank inside");
        case rozsyl::AddressFault::Control:
            return QStringLiteral("a control character inside");
        case rozsyl::AddressFault::NoAt:
            return QStringLiteral("no \"@\"");
        case rozsyl::AddressFault::NotMailbox:
            return QStringLiteral("\"<\" or \">\", or longer than 254 bytes");
        case rozsyl::AddressFault::Duplicate:
            break;
    }
    return QStringLiteral("the same address as line %1").arg(p.firstRow + 1);
}

// The unattended run: no window and no display, every box printed on
// standard error; the exit status says how it went.
int RunBatch(int& argc, char** argv, QStringList params, bool resume, bool force,
             const QString& report, const QString& dryRunDir) {
    // Exception tracking, before anything runs; removed again on return.
    const rozsyl::TCrashHandlerScope crashHandler;
    // A QCoreApplication rather than the GUI application, so the batch run needs no display.
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("rozsyl"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(rozsyl::buildinfo::kVersion));

    rozsyl::BatchUi batchUi;
    rozsyl::BatchOptions options;
    options.params = std::move(params);
    options.resume = resume;
    // A dry run writes its messages here; the first failure to write stops it.
    int written = 0;
    QString writeError;
    if (!dryRunDir.isEmpty()) {
        // The folder is checked before the send object exists, so an unusable folder exits with
        // status 3 and nothing is built or sent.
        const QString why = DryRunFolderProblem(dryRunDir);
        if (!why.isEmpty()) {
            QTextStream(stderr) << QStringLiteral("rozsyl: --dry-run: ") << why << Qt::endl;
            return kBadInput;
        }
        // The lambda holds references to the locals above, which live until RunBatch returns and
        // so outlast the run. The row argument is ignored; files are numbered in the order
        // written, so the first message goes to DryRunFileName(1).
        options.dryRun = [&written, &writeError, &dryRunDir](int, const QByteArray& message) {
            const QString file = QDir(dryRunDir).filePath(rozsyl::DryRunFileName(written + 1));
            try {
                rozsyl::SaveFileAtomically(file, message);
            } catch (const std::exception& e) {
                writeError = QStringLiteral("%1: %2").arg(file, QString::fromUtf8(e.what()));
                // The exception is rethrown so the run stops at the first failed write; writeError
                // keeps the file and reason for the summary.
                throw;
            }
            ++written;
        };
    }
    // Prints each problem with its 1-based line, the address with MaskControls applied, and the
    // fault. The return value decides whether the send goes on: true only with --force.
    options.addressProblems = [force](const QList<rozsyl::AddressProblem>& problems) {
        QTextStream err(stderr);
        for (const rozsyl::AddressProblem& p : problems)
            err << QStringLiteral("Rozsyl: bad address on line %1 \"%2\": %3")
                       .arg(p.row + 1)
                       .arg(rozsyl::MaskControls(p.address), FaultText(p))
                << Qt::endl;
        // Without --force, a closing line gives the count, and the false returned below stops the
        // send.
        if (!force)
            err << QStringLiteral(
                       "Rozsyl: %1 checked address(es) cannot work; nothing was "
                       "sent (--force sends anyway)")
                       .arg(problems.size())
                << Qt::endl;
        return force;
    };
    // An error that escapes the run is printed, not shown: no crash report
    // dialog in an unattended run.
    rozsyl::AppErrorReport::SetErrorReport([&batchUi](std::exception_ptr e) {
        // An escaped error goes through the batch UI's message box, like every other box in the
        // batch run, instead of a crash dialog.
        batchUi.MessageBox(rozsyl::BoxIcon::Error, QStringLiteral("Rozsyl"),
                           rozsyl::AppErrorReport::ErrorText(e));
    });
    rozsyl::BatchSend run(batchUi, std::move(options));
    // Signal handling is installed after the run object exists and before Run, so SIGINT or
    // SIGTERM ends the run after the message in progress.
    rozsyl::BatchSend::StopOnSignals();
    try {
        // Any exception, of any type, is passed to ReportError, which calls the handler set above.
        run.Run();
    } catch (...) {
        rozsyl::AppErrorReport::ReportError(std::current_exception());
    }
    // What the run's threads handed over last (an error among them) is
    // delivered before the summary.
    QCoreApplication::processEvents();

    // The summary, report and exit status below all read this one result.
    const rozsyl::SendResult& result = run.LastSend();
    QTextStream err(stderr);
    for (const rozsyl::RecipientResult& r : result.recipients) {
        if (r.outcome != rozsyl::RecipientOutcome::Refused &&
            r.outcome != rozsyl::RecipientOutcome::Unknown)
            continue;
        err << QStringLiteral("Rozsyl: %1 %2:").arg(rozsyl::OutcomeName(r.outcome), r.address);
        if (r.code > 0) err << u' ' << r.code;
        err << u' ' << r.reason << Qt::endl;
    }
    bool reportFailed = false;
    // The report is attempted whatever the run's outcome. A failure to write it is printed and,
    // through reportFailed, makes the status 1.
    if (!report.isEmpty()) {
        try {
            rozsyl::SaveFileAtomically(
                report, rozsyl::ReportCsv(result, [&run](int row) { return run.NameOf(row); }));
        } catch (const std::exception& e) {
            err << QStringLiteral("rozsyl: the report %1 was not written: %2")
                       .arg(report, QString::fromUtf8(e.what()))
                << Qt::endl;
            reportFailed = true;
        }
    }
    // In a dry run, this line replaces the usual counts. For example, if the fourth of 10 writes
    // fails, it reads "3 of 10 messages written".
    if (!dryRunDir.isEmpty()) {
        if (!writeError.isEmpty())
            err << QStringLiteral("rozsyl: --dry-run: not written: ") << writeError << Qt::endl;
        err << QStringLiteral("Rozsyl: dry run, nothing sent: %1 of %2 messages written to %3")
                   .arg(written)
                   .arg(result.Total())
                   .arg(dryRunDir)
            << Qt::endl;
        // A failed dry-run write exits with 3 before the checks below are made.
        if (!writeError.isEmpty()) return kBadInput;
    } else {
        err << QStringLiteral("Rozsyl: ") << result.CountsText() << Qt::endl;
    }
    // The checks go in order: an input problem (3), then a failed send, a shown problem or an
    // unwritten report (1), then a stop (4). So a run stopped by Ctrl+C whose report could not be
    // written exits with 1, not 4.
    if (run.FirstInputProblem() != rozsyl::SendInputProblem::None) return kBadInput;
    if (run.SendFailed() || batchUi.ShowedProblem() || reportFailed) return kSendFailed;
    if (result.stop == rozsyl::SendStop::Stopped) return kStopped;
    return kSent;
}

}  // namespace

// Reads this program's own options from argv[1] up to the first argument that is not one of them.
// From then on, first indexes the parameters left for the batch run or the window.
int main(int argc, char** argv) {
    // Options of our own come first and are taken off before the window sees
    // the parameters.
    bool batch = false;
    bool resume = false;
    bool force = false;
    QString report;
    QString dryRunDir;
    rozsyl::ImportCommand importCommand;
    int first = 1;
    for (; first < argc; ++first) {
        const char* arg = argv[first];
        if (std::strcmp(arg, "--batch") == 0) {
            batch = true;
        } else if (std::strcmp(arg, "--resume") == 0) {
            resume = true;
        } else if (std::strcmp(arg, "--report") == 0) {
            // --report takes the next argument unchanged, whatever it starts with.
            if (first + 1 >= argc) {
                std::fputs("rozsyl: --report needs a file\nTry 'rozsyl --help'.\n", stderr);
                return kUsage;
            }
            report = QString::fromLocal8Bit(argv[++first]);
        } else if (std::strcmp(arg, "--dry-run") == 0) {
            // An empty folder name is refused as well, because an empty dryRunDir means no dry run
            // further on.
            if (first + 1 >= argc || argv[first + 1][0] == '\0') {
                std::fputs("rozsyl: --dry-run needs a folder\nTry 'rozsyl --help'.\n", stderr);
                return kUsage;
            }
            dryRunDir = QString::fromLocal8Bit(argv[++first]);
        } else if (std::strcmp(arg, "--force") == 0) {
            force = true;
        } else if (std::strcmp(arg, "--help") == 0) {
            std::fputs(kHelp, stdout);
            return kSent;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::printf("rozsyl %s\n", rozsyl::buildinfo::kVersion);
            return kSent;
        } else if (std::strcmp(arg, "--") == 0) {
            // The end of the options: a file whose name starts with "-" may
            // follow.
            ++first;
            // first already points past "--", so "--" itself is not passed on.
            break;
        } else if (std::strcmp(arg, "--import") == 0 || std::strcmp(arg, "--import-column") == 0 ||
                   std::strcmp(arg, "--output") == 0) {
            // Import of a CSV or vCard file into a mailing file.
            if (first + 1 >= argc) {
                // Each of the three import options takes the next argument as its value, even one
                // starting with "-".
                std::fprintf(stderr, "rozsyl: %s needs a value\nTry 'rozsyl --help'.\n", arg);
                return kUsage;
            }
            const QString value = QString::fromLocal8Bit(argv[++first]);
            bool ok = true;
            if (std::strcmp(arg, "--output") == 0) {
                importCommand.output = value;
            } else if (std::strcmp(arg, "--import-column") == 0) {
                // A value that is not a number, such as "abc", or one below 1, such as "0", is a
                // usage error. Only this branch can clear ok, so the message names just
                // --import-column.
                importCommand.column = value.toInt(&ok);
                ok = ok && importCommand.column >= 1;
            } else {
                importCommand.file = value;
            }
            if (!ok) {
                std::fputs("rozsyl: --import-column needs a column number from 1\n", stderr);
                return kUsage;
            }
        } else if (arg[0] == '-' && arg[1] != '\0' && std::strcmp(arg, "-run") != 0 &&
                   std::strcmp(arg, "-runc") != 0) {
            // "-h", "--frobnicate", "-RUN": an option this program does not
            // have, never a mailing file to look for.
            std::fprintf(stderr, "rozsyl: unknown option %s\n\n", arg);
            // A single "-" and the exact words -run and -runc do not come here; they end the
            // options at the else below.
            std::fputs(kHelp, stderr);
            return kUsage;
        } else {
            // The first parameter stays at argv[first], for the checks below and for the window.
            break;
        }
    }
    // Any one of the import settings selects the import command, which then needs its whole set.
    if (!importCommand.file.isEmpty() || !importCommand.output.isEmpty() ||
        importCommand.column > 0) {
        // Both the file and --output are required, with no --batch and no parameters left. For
        // example, "--import a.csv --output b.txt list.txt" is a usage error.
        if (importCommand.file.isEmpty() || importCommand.output.isEmpty() || batch ||
            first < argc) {
            std::fputs(
                "rozsyl: --import needs a file and --output a mailing file, and nothing else\n"
                "Try 'rozsyl --help'.\n",
                stderr);
            return kUsage;
        }
        // The import runs with a QCoreApplication and no window; its result is the exit status.
        const QCoreApplication app(argc, argv);
        return rozsyl::RunImportCommand(importCommand);
    }
    // These options are refused without --batch instead of being ignored.
    if ((!report.isEmpty() || !dryRunDir.isEmpty() || force) && !batch) {
        std::fputs(
            "rozsyl: --report, --dry-run and --force go with --batch\n"
            "Try 'rozsyl --help'.\n",
            stderr);
        return kUsage;
    }
    if (resume && !batch) {
        std::fputs("rozsyl: --resume goes with --batch\nTry 'rozsyl --help'.\n", stderr);
        return kUsage;
    }
    if (batch) {
        // At least three parameters are needed, starting with -run or -runc: "--batch -runc
        // list.txt msg.txt" leaves argc - first equal to 3. Attachments may follow.
        const bool runs = argc - first >= 3 && (std::strcmp(argv[first], "-run") == 0 ||
                                                std::strcmp(argv[first], "-runc") == 0);
        if (!runs) {
            std::fputs(
                "rozsyl: --batch needs -run or -runc, a mailing file and a message file\n"
                "Try 'rozsyl --help'.\n",
                stderr);
            return kUsage;
        }
        QStringList params;
        // The parameters passed on include -run or -runc itself.
        for (int i = first; i < argc; ++i) params << QString::fromLocal8Bit(argv[i]);
        return RunBatch(argc, argv, std::move(params), resume, force, report, dryRunDir);
    }

    // Exception tracking and the crash report dialog, before any window
    // exists; removed again when main returns.
    const rozsyl::TCrashHandlerScope crashHandler;

    // Created only after the crash handler, which is set up just above.
    rozsyl::RozsylApplication app(argc, argv);
    rozsyl::RozsylApplication::setApplicationName(QStringLiteral("rozsyl"));
    rozsyl::RozsylApplication::setApplicationVersion(
        QString::fromLatin1(rozsyl::buildinfo::kVersion));
    // The program ends when the close sequence says so: a close during long
    // work waits for that work to return.
    rozsyl::RozsylApplication::setQuitOnLastWindowClosed(false);
    // Help requests go to the program's own help window.
    rozsyl::AssignHelpSelector();

    rozsyl::TRozsylMainForm::Options options;
    // The window gets the parameters left after the options, in their order.
    for (int i = first; i < argc; ++i) options.params << QString::fromLocal8Bit(argv[i]);
    rozsyl::TRozsylMainForm window(std::move(options));
    window.show();
    // The event loop's return value becomes the program's exit status.
    return rozsyl::RozsylApplication::exec();
}
