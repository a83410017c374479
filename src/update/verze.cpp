#include "update/verze.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <memory>

#include "i18n/format.h"
#include "platform/mainui.h"
#include "platform/textcodec.h"
#include "platform/textlines.h"
#include "rozsyl/buildinfo.h"

namespace rozsyl {

namespace {

const QString kStartMarker = QStringLiteral("+rozsyl+");
const QString kEndMarker = QStringLiteral("-rozsyl-");

bool IsMarker(const QString& line, const QString& marker) {
    return line.compare(marker, Qt::CaseInsensitive) == 0;
}

struct HttpAnswer {
    bool responded = false;
    QStringList headers;
    QByteArray body;
};

// Errors that come with a complete HTTP response (a status and its body):
// the status plays no part in the check, so these still count as an answer.
// Everything else (connection, proxy, timeout, a transfer cut short, a reply
// that could not be parsed) means no answer came.
bool IsHttpLevelError(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return code == 0 || (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

// One GET with a fresh client, no automatic redirects, and a limit on the
// whole exchange. Waits in a local event loop that leaves user input queued.
HttpAnswer HttpGet(const QUrl& url, int timeoutMs) {
    HttpAnswer answer;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QNetworkReply* const raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64) {
        if (received > kVersionMaxBodyBytes) raw->abort();
    });
    limit.start(timeoutMs);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    limit.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.responded = status.isValid() && IsHttpLevelError(reply->error());
    if (!answer.responded) return answer;
    for (const auto& [name, value] : reply->rawHeaderPairs()) {
        answer.headers.append(QString::fromLatin1(name) + QStringLiteral(": ") +
                              QString::fromLatin1(value));
    }
    answer.body = reply->readAll();
    // The whole of a large body may arrive before the progress check above.
    if (answer.body.size() > kVersionMaxBodyBytes) answer.responded = false;
    return answer;
}

bool IsWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

QString VersionCheckUrl() {
    const QString fromEnv = qEnvironmentVariable("ROZSYL_VERSION_URL");
    if (!fromEnv.isEmpty()) return fromEnv;
    const QString host = QString::fromUtf8(buildinfo::kVersionHost);
    if (host.isEmpty()) return {};
    return QStringLiteral("http://") + host + QStringLiteral("/?rozsyl");
}

bool HasUpdateSource(const QString& url) {
    if (url.isEmpty()) return false;
    QString host = QUrl(url).host().toLower();
    if (host.endsWith(u'.')) host.chop(1);
    return !(host == u"example" || host.endsWith(QStringLiteral(".example")));
}

VersionTexts NaplnStringy(const TextLookup& texts) {
    VersionTexts out;
    out.errorCaption = QStringLiteral("Rozsyl: ") + texts(QStringLiteral("ErrorTitle"));
    out.newVerHeading = texts(QStringLiteral("NewVerOn")) + QStringLiteral("\n\r");
    out.whatsNew = texts(QStringLiteral("WhatsNew"));
    out.resultCaption =
        QStringLiteral("Rozsyl: ") + texts(QStringLiteral("NewVerTitle")) + QStringLiteral("?");
    out.errorText = texts(QStringLiteral("VersionCheckError"));
    out.upToDate = texts(QStringLiteral("UsingActualVer"));
    return out;
}

VersionAnswer ReadVersionAnswer(const QStringList& lines, const QString& fullVersion) {
    VersionAnswer answer;
    // The line after the first start marker is the server's version; without
    // a marker, the first line.
    qsizetype firstStart = -1;
    qsizetype lastStart = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!IsMarker(lines.at(i), kStartMarker)) continue;
        if (firstStart < 0) firstStart = i;
        lastStart = i;
    }
    const qsizetype versionAt = firstStart + 1;
    // An empty body, or a marker with nothing after it, carries no version.
    if (versionAt >= lines.size()) return answer;
    answer.version = lines.at(versionAt);
    if (answer.version == fullVersion) {
        answer.kind = VersionAnswer::Kind::Current;
        return answer;
    }
    // Any difference counts: versions are not ordered. The change lines
    // follow the version line after the last start marker and end before the
    // first end marker after them.
    answer.kind = VersionAnswer::Kind::Different;
    const qsizetype from = qMin(lastStart + 2, lines.size());
    qsizetype to = from;
    while (to < lines.size() && !IsMarker(lines.at(to), kEndMarker)) ++to;
    answer.changes = lines.mid(from, to - from);
    return answer;
}

QString DejAdr(const QStringList& headers) {
    const QString block =
        QStringLiteral("\r\n") + headers.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    const QString key = QStringLiteral("\r\nLocation:");
    const qsizetype at = block.indexOf(key);
    if (at < 0) return {};
    const qsizetype from = at + key.size();
    qsizetype to = block.indexOf(QStringLiteral("\r\n"), from);
    if (to < 0) to = block.size();
    QString value = block.mid(from, to - from);
    // Blanks and control characters go from both ends.
    qsizetype b = 0;
    qsizetype e = value.size();
    while (b < e && value.at(b).unicode() <= 0x20) ++b;
    while (e > b && value.at(e - 1).unicode() <= 0x20) --e;
    return value.mid(b, e - b);
}

bool DejVerzi(const QString& url, QStringList& lines, int timeoutMs, int maxRedirects) {
    QUrl target(url);
    lines.clear();
    for (int redirects = 0;; ++redirects) {
        if (!IsWebUrl(target)) return false;
        const HttpAnswer answer = HttpGet(target, timeoutMs);
        if (!answer.responded) return false;
        lines = SplitTextLines(DecodeText(answer.body).text);
        const QString next = DejAdr(answer.headers);
        if (next.isEmpty()) return true;
        // A loop of redirects never ends on its own: give up after a bound.
        if (redirects >= maxRedirects) return false;
        target = QUrl(next);
    }
}

void TestujVerzi(const QString& fullVersion, MainUi& ui, const TextLookup& langString,
                 const VersionCheckOptions& options) {
    if (!HasUpdateSource(options.url)) {
        if (options.automatic) return;
        ui.MessageBox(BoxIcon::Information,
                      QStringLiteral("Rozsyl: ") + langString(QStringLiteral("NewVerTitle")) +
                          QStringLiteral("?"),
                      langString(QStringLiteral("NoUpdateSource")));
        return;
    }
    const VersionTexts texts = NaplnStringy(langString);
    ui.ProcessEvents();

    QStringList lines;
    if (!DejVerzi(options.url, lines, options.timeoutMs, options.maxRedirects)) {
        ui.MessageBox(BoxIcon::Error, texts.errorCaption, texts.errorText);
        return;
    }

    const VersionAnswer answer = ReadVersionAnswer(lines, fullVersion);
    if (answer.kind == VersionAnswer::Kind::NoVersion) {
        ui.MessageBox(BoxIcon::Error, texts.errorCaption, texts.errorText);
        return;
    }
    if (answer.kind == VersionAnswer::Kind::Current) {
        ui.MessageBox(BoxIcon::Information, texts.resultCaption,
                      FormatText(texts.upToDate,
                                 {fullVersion.chopped(qMin<qsizetype>(2, fullVersion.size()))}));
        return;
    }

    lines = answer.changes;
    lines.prepend(texts.whatsNew);
    lines.prepend(texts.newVerHeading);
    QString text;
    for (const QString& line : std::as_const(lines)) text += line + QStringLiteral("\r\n");
    ui.MessageBox(BoxIcon::Information, texts.resultCaption, text);
}

}  // namespace rozsyl
