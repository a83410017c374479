/*
 * Implements the command-and-reply dialogue shared by the mail clients. SendCommand writes one
 * line, and ReadReply gathers the whole server reply into lastReply_ under a single time limit.
 * CheckReply then compares the reply's code with the accepted set. The message-writing methods
 * hand the message, this connection and the stored writer environment to the free writer
 * functions. OpenConnection and QuitAndClose wrap opening and closing the TCP connection.
 */
#include "mail/mailclient.h"

#include "mail/mailerrors.h"
#include "platform/controlchars.h"

namespace rozsyl {

TMailClient::TMailClient() = default;

void TMailClient::ReadReply() {
    // The whole reply, not only each wait, is bounded by the time limit; the
    // clock starts once everything written has gone out.
    Flush();
    BeginReadDeadline();
    try {
        lastReply_ = rozsyl::ReadReply([this] { return ReadLn(); });
    } catch (...) {
        // Ending the deadline here and on the normal path means it never stays armed after this
        // call, whether reading succeeds, times out or the reply cannot be parsed.
        EndReadDeadline();
        throw;
    }
    EndReadDeadline();
}

int TMailClient::CheckReply(std::initializer_list<int> accepted) const {
    return rozsyl::CheckReply(lastReply_, accepted);
}

int TMailClient::SendCommand(QByteArrayView command, std::initializer_list<int> accepted) {
    // The view is passed on as a string_view over the same bytes, with no copy.
    WriteLn(std::string_view(command.data(), static_cast<std::size_t>(command.size())));
    ReadReply();
    return CheckReply(accepted);
}

int TMailClient::SendCommand(QByteArrayView command, int accepted) {
    // -1 maps to the empty set, which accepts every code; any other value accepts that code alone.
    if (accepted == -1) return SendCommand(command, {});
    return SendCommand(command, {accepted});
}

void TMailClient::WriteMessage(const TMailMessage& message, bool headersOnly) {
    // Passing env_ lets the writer take its clock, time zone, locale and host name from what
    // SetEnv stored, so tests get fixed output.
    rozsyl::WriteMessage(message, *this, env_, headersOnly);
}

void TMailClient::WriteHeader(const TMailMessage& message) {
    rozsyl::WriteHeader(message, *this, env_);
}

void TMailClient::WriteBody(const TMailMessage& message) {
    rozsyl::WriteBody(message, *this, env_);
}

void TMailClient::WriteBodyLines(const TMailMessage& message) {
    // Body lines need nothing from the environment, so env_ is not passed.
    rozsyl::WriteBodyLines(message, *this);
}

void TMailClient::RefuseControlCharacters(QByteArrayView text, const char* what, bool showText) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // One control byte is enough to refuse the text, so the loop throws at the first one it
        // meets.
        if (!IsControlCharacter(byte)) continue;
        QString message = QStringLiteral(
                              "The %1 holds a control character (code %2) and cannot "
                              "be sent.")
                              .arg(QLatin1String(what))
                              .arg(byte);
        if (showText) {
            // The text with its control characters made visible, never raw.
            QByteArray visible;
            // Each control byte is shown as "\x" and lower-case hex without padding, so a TAB
            // appears as "\x9"; every other byte is copied.
            for (char v : text) {
                const auto b = static_cast<unsigned char>(v);
                visible += IsControlCharacter(b) ? QByteArray("\\x") + QByteArray::number(b, 16)
                                                 : QByteArray(1, v);
            }
            message += QStringLiteral(" (\"%1\")").arg(QString::fromUtf8(visible));
        }
        throw EMailError(message);
    }
}

void TMailClient::OpenConnection(int timeoutSeconds) {
    // Only implicit TLS asks Open for the hand-shake at once.
    Open(timeoutSeconds, tlsMode_ == TlsMode::Implicit);
}

void TMailClient::QuitAndClose() {
    // QUIT is only tried on a live connection, and its reply is never read, so a silent server
    // cannot delay the close.
    if (Connected()) {
        try {
            WriteLn("QUIT");
            Flush();
        } catch (const EConnectionError&) {
            // The connection is closed below in any case.
        }
    }
    // The qualified call uses the base class's Disconnect rather than any override.
    TTcpClient::Disconnect();
}

}  // namespace rozsyl
