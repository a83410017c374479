#include "app/batchsend.h"

#include <signal.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <csignal>
#include <exception>

#include "app/closerecord.h"
#include "app/journal.h"
#include "config/inifile.h"
#include "config/settingskeys.h"
#include "delivery/textrules.h"
#include "i18n/format.h"
#include "i18n/preklad.h"
#include "platform/programversion.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

const QString kMainApp = QStringLiteral("MainApp");

// The longest subject the window's subject field holds.
constexpr qsizetype kSubjectFieldMax = 32767;

volatile std::sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int) { stopSignal = 1; }

// The body as the window's text field gives it back once the message
// file's lines are in it: a lone CR and the paragraph separators end a
// line too, a line separator becomes a line break and a no-break space a
// blank; the lines are joined with CR LF.
QString BodyOfLines(const QStringList& lines) {
    const QString text = lines.join(u'\n');
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        switch (c.unicode()) {
            case u'\r':
            case u'\n':
            case 0x2028:
            case 0x2029:
            case 0xFDD0:
            case 0xFDD1:
                out += QStringLiteral("\r\n");
                break;
            case 0x00A0:
                out += u' ';
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

BatchSend::BatchSend(BatchUi& boxes, BatchOptions options)
    : boxes_(boxes), options_(std::move(options)) {
    const TIniFile ini;
    preklad_ = std::make_unique<TPreklad>(ini.ReadString(keys::kTrans));
}

BatchSend::~BatchSend() = default;

void BatchSend::StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // The first signal asks for the stop; the second one acts as usual.
    action.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool BatchSend::StopRequested() const { return stopSignal != 0; }

void BatchSend::Run() {
    // The settings are recorded whatever happens on the way, as the
    // window's close does; an error goes on to the caller afterwards.
    std::exception_ptr error;
    try {
        CheckSignature();
        LoadList(options_.params.value(1));
        LoadMessage(options_.params.value(2));
        CheckAttachments();
        // Nobody is there to notice the built-in texts going out, or a
        // mailing without its attachment: an input that cannot be read
        // stops the run before anything is sent.
        if (inputProblem_ == SendInputProblem::MissingFile ||
            inputProblem_ == SendInputProblem::Unreadable) {
            lastSend_ = NothingTried(*this, SendStop::Input);
        } else {
            Send();
        }
    } catch (...) {
        error = std::current_exception();
    }
    RecordAtClose();
    if (error) std::rethrow_exception(error);
}

void BatchSend::CheckSignature() {
    // The window puts the signature file under the body at start; the
    // message file then replaces the body, so only a file that cannot be
    // read shows.
    const QString sig = TIniFile().ReadString(keys::kSig);
    if (sig.isEmpty() || !QFileInfo(sig).isFile()) return;
    QFile file(sig);
    if (!file.open(QIODevice::ReadOnly))
        ChybaBox(*this, FormatText(LangString(QStringLiteral("LoadingError")), {sig}));
}

void BatchSend::LoadList(const QString& fileName) {
    if (fileName.isEmpty()) return;
    // A folder is no mailing file: it is missing like any other.
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        VarovaniBox(*this, FormatText(LangString(QStringLiteral("LastUsedNotFound")), {fileName}));
        ReportInput(SendInputProblem::MissingFile);
        return;
    }
    try {
        rows_ = ReadMailingFile(fileName).recipients;
        listFile_ = fileName;
    } catch (const EMailingFileEmptyLine& e) {
        // Where the empty line is, so it can be found in a long list.
        ChybaBox(*this, FormatText(LangString(QStringLiteral("LoadingErrorEmptyLine")),
                                   {fileName, QString::number(e.Line())}));
        ReportInput(SendInputProblem::Unreadable);
        rows_.clear();
    } catch (const std::exception&) {
        ChybaBox(*this, FormatText(LangString(QStringLiteral("LoadingError")), {fileName}));
        ReportInput(SendInputProblem::Unreadable);
        rows_.clear();
    }
}

void BatchSend::LoadMessage(const QString& fileName) {
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile()) {
        ChybaBox(*this, FormatText(LangString(QStringLiteral("FileNotFound")), {fileName}));
        ReportInput(SendInputProblem::MissingFile);
        return;
    }
    try {
        const MessageFile message = ReadMessageFile(fileName);
        subject_ = message.subject.left(kSubjectFieldMax);
        body_ = BodyOfLines(message.body);
    } catch (const std::exception&) {
        ChybaBox(*this, FormatText(LangString(QStringLiteral("LoadingError")), {fileName}));
        ReportInput(SendInputProblem::Unreadable);
    }
}

void BatchSend::CheckAttachments() {
    for (const QString& file : CmdLineAttachmentFiles()) {
        const QFileInfo info(file);
        if (!info.exists()) {
            ChybaBox(*this, FormatText(LangString(QStringLiteral("FileNotFound")), {file}));
            ReportInput(SendInputProblem::MissingFile);
        } else if (!info.isFile() || !info.isReadable()) {
            ChybaBox(*this, FormatText(LangString(QStringLiteral("LoadingError")), {file}));
            ReportInput(SendInputProblem::Unreadable);
        }
    }
}

void BatchSend::Send() {
    TIniFile ini;
    // No settings yet: the window would offer them; nobody is there to
    // take the offer.
    if (!ini.FileExists())
        Question(BoxIcon::Warning,
                 QStringLiteral("Rozsyl: ") + LangString(QStringLiteral("WarningTitle")),
                 LangString(QStringLiteral("NoSetupFound")));
    const SendSettings settings = SendSettings::Read(ini);
    SendCommandInput input;
    input.list = this;
    input.listPath = listFile_.isEmpty() ? QString() : QFileInfo(listFile_).absoluteFilePath();
    input.subject = subject_;
    input.body = body_;
    input.attachments = CmdLineAttachmentFiles();
    input.dryRun = options_.dryRun;
    const SendCommandResult result = RunSendCommand(
        input, settings, options_.deliveries ? *options_.deliveries : ProgramDeliveries(), *this);
    lastSend_ = result.send;
    if (result.end != SendCommandEnd::Ran) return;
    switch (lastSend_.stop) {
        case SendStop::None:
        case SendStop::Stopped:
            break;
        case SendStop::Input:
            ReportInput(rows_.empty() ? SendInputProblem::NoRecipients : SendInputProblem::Refused);
            break;
        case SendStop::Connection:
        case SendStop::Refused:
        case SendStop::WrongSender:
            sendFailed_ = true;
            break;
    }
}

void BatchSend::RecordAtClose() {
    // What the window's close records: the language file, and the mailing
    // file when the last one is to be reopened. A failure is reported once.
    const QStringList failures = RecordAtEnd(preklad_->FileName(), listFile_);
    if (!failures.isEmpty())
        ChybaBox(*this, FormatText(LangString(QStringLiteral("SettingsSaveFailed")),
                                   {failures.join(QStringLiteral("\n\r"))}));
}

void BatchSend::MessageBox(BoxIcon icon, const QString& caption, const QString& text) {
    boxes_.MessageBox(icon, caption, text);
}

bool BatchSend::Question(BoxIcon icon, const QString& caption, const QString& text) {
    return boxes_.Question(icon, caption, text);
}

QString BatchSend::OpenFileName(const QString& filter, const QString& defaultSuffix,
                                const QString& folder) {
    return boxes_.OpenFileName(filter, defaultSuffix, folder);
}

QString BatchSend::SaveFileName(const QString& filter, const QString& defaultSuffix,
                                const QString& folder) {
    return boxes_.SaveFileName(filter, defaultSuffix, folder);
}

void BatchSend::ProcessEvents() {
    // Deliveries ask after every recipient; a pass every few milliseconds
    // is enough for the queued work of an unattended run.
    constexpr qint64 kEveryMs = 15;
    if (repaintClock_.isValid() && repaintClock_.elapsed() < kEveryMs) return;
    boxes_.ProcessEvents();
    repaintClock_.start();
}

QString BatchSend::LangString(const QString& key) const {
    return preklad_->LangString(key, kMainApp);
}

QString BatchSend::ProgramVersionText() const {
    return ProgramVersionOf(QString::fromLatin1(buildinfo::kVersion));
}

bool BatchSend::CmdLineAttachments() const { return !options_.params.value(3).isEmpty(); }

QStringList BatchSend::CmdLineAttachmentFiles() const {
    return CmdLineAttachments() ? options_.params.mid(3) : QStringList();
}

void BatchSend::Notice(const QString& text) {
    QTextStream err(stderr);
    err << QStringLiteral("Rozsyl: ") << PrintableText(text) << Qt::endl;
}

bool BatchSend::AddressProblems(const QList<AddressProblem>& problems) {
    const bool go = !options_.addressProblems || options_.addressProblems(problems);
    if (!go) ReportInput(SendInputProblem::BadAddresses);
    return go;
}

bool BatchSend::DecideResume(const JournalState& state, QSet<QString>& skip, bool& resume) {
    QTextStream err(stderr);
    const QString when = state.last.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    if (!options_.resume) {
        err << QStringLiteral(
                   "Rozsyl: warning: the journal %1 records %2 of %3 recipients as "
                   "sent (%4); sending to every checked recipient again (--resume "
                   "sends only to the rest)")
                   .arg(state.file)
                   .arg(state.sent.size())
                   .arg(state.total)
                   .arg(when)
            << Qt::endl;
        return true;
    }
    // Checked recipients in doubt: the server may have them.
    const QStringList unknown = RecipientsInDoubt(*this, state);
    for (const QString& address : unknown)
        err << QStringLiteral(
                   "Rozsyl: skipped unknown %1: the connection failed before the "
                   "server confirmed the message (%2)")
                   .arg(address, state.file)
            << Qt::endl;
    skip = state.sent;
    for (const QString& address : unknown) skip.insert(address);
    resume = true;
    return true;
}

void BatchSend::JournalFailed(const QString& text) {
    QTextStream(stderr) << QStringLiteral("Rozsyl: ") << BoxLines(text).replace(u'\n', u' ')
                        << Qt::endl;
}

}  // namespace rozsyl
