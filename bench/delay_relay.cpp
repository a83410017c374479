// A TCP relay on 127.0.0.1 that makes loopback behave like a network with a
// round trip: every chunk read from one side is held for DELAY_MS before it is
// written to the other side, in each direction, so one round trip through the
// relay costs 2 * DELAY_MS (a 20 ms round trip is DELAY_MS = 10).
//
//   delay_relay LISTEN_PORT TARGET_PORT DELAY_MS
//
// Each accepted connection gets a connection of its own to 127.0.0.1:TARGET_PORT.
// Bytes keep their order; the delay does not add up behind a slow reader, it
// only holds each chunk until its own time has come (like a wire of infinite
// bandwidth and fixed latency). An end of stream travels like a chunk: it is
// passed on (shutdown for writing) once the bytes before it have been written,
// and a connection is closed when both directions have ended or either side
// fails. LISTEN_PORT 0 takes a free port; the port in use is printed on
// standard output as "listening on 127.0.0.1:PORT". On SIGTERM or SIGINT it
// prints "connections=N most_at_once=M" (what it accepted) and exits, so a
// benchmark can check how many connections a client really opened. One
// thread, ppoll, no limit on the number of connections other than the
// open-file limit.
// The benchmark scripts in this folder start it between the client and the sink.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;

void OnStop(int) { gStop = 1; }

using Clock = std::chrono::steady_clock;

// A direction stops reading while this much waits in it, so a fast writer
// facing a slow reader cannot make the relay grow without bound.
constexpr std::size_t kMaxQueued = 8u << 20;
constexpr std::size_t kReadSize = 64u << 10;

struct TChunk {
    Clock::time_point Due;
    std::string Data;  // empty: the end of the stream
};

struct TDirection {
    int From = -1;
    int To = -1;
    std::deque<TChunk> Queue;
    std::size_t Written = 0;  // bytes of the head chunk already written
    std::size_t Queued = 0;
    bool ReadEnded = false;   // end of stream read from From
    bool WriteEnded = false;  // end of stream passed on to To

    bool WantsRead() const { return !ReadEnded && Queued < kMaxQueued; }
    bool HeadDue(Clock::time_point now) const { return !Queue.empty() && Queue.front().Due <= now; }
};

struct TLink {
    int Client = -1;
    int Target = -1;
    bool Connected = false;
    bool Failed = false;
    TDirection Up;    // client to target
    TDirection Down;  // target to client
};

void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads what is there into the direction's queue, due DELAY from now.
void ReadSide(TLink& link, TDirection& direction, Clock::duration delay) {
    char buffer[kReadSize];
    const ssize_t n = recv(direction.From, buffer, sizeof buffer, 0);
    if (n > 0) {
        direction.Queue.push_back({Clock::now() + delay, std::string(buffer, n)});
        direction.Queued += static_cast<std::size_t>(n);
    } else if (n == 0) {
        direction.ReadEnded = true;
        direction.Queue.push_back({Clock::now() + delay, std::string()});
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        link.Failed = true;
    }
}

// Writes every chunk whose time has come, as far as the socket takes it.
void WriteSide(TLink& link, TDirection& direction, Clock::time_point now) {
    while (direction.HeadDue(now)) {
        TChunk& head = direction.Queue.front();
        if (head.Data.empty()) {
            shutdown(direction.To, SHUT_WR);
            direction.WriteEnded = true;
            direction.Queue.pop_front();
            continue;
        }
        const ssize_t n = send(direction.To, head.Data.data() + direction.Written,
                               head.Data.size() - direction.Written, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) link.Failed = true;
            return;
        }
        direction.Written += static_cast<std::size_t>(n);
        if (direction.Written < head.Data.size()) return;
        direction.Queued -= head.Data.size();
        direction.Written = 0;
        direction.Queue.pop_front();
    }
}

bool Finished(const TLink& link) {
    return link.Failed || (link.Up.WriteEnded && link.Down.WriteEnded);
}

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s LISTEN_PORT TARGET_PORT DELAY_MS\n", program);
    return 2;
}

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || value < 0 || value > 65535) return false;
    port = static_cast<int>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage(argv[0]);
    int listenPort = 0;
    int targetPort = 0;
    if (!ParsePort(argv[1], listenPort) || !ParsePort(argv[2], targetPort) || targetPort == 0) {
        return Usage(argv[0]);
    }
    char* end = nullptr;
    const long delayMs = std::strtol(argv[3], &end, 10);
    if (*argv[3] == '\0' || *end != '\0' || delayMs < 0 || delayMs > 60000) return Usage(argv[0]);
    const Clock::duration delay = std::chrono::milliseconds(delayMs);
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM and SIGINT are let in only while waiting in ppoll, so a stop
    // between two waits is not lost.
    sigset_t stops;
    sigset_t waiting;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, &waiting);
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address = Loopback(listenPort);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 128) != 0) {
        std::perror("delay_relay: listen");
        return 1;
    }
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    SetNonBlocking(listener);
    std::printf("listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    std::list<TLink> links;
    std::vector<pollfd> fds;
    long accepted = 0;
    std::size_t mostAtOnce = 0;
    while (gStop == 0) {
        // Pass on what is due, drop finished links, then wait for the next
        // event or the next chunk's time.
        Clock::time_point now = Clock::now();
        Clock::time_point wake = Clock::time_point::max();
        for (auto it = links.begin(); it != links.end();) {
            TLink& link = *it;
            if (link.Connected) {
                WriteSide(link, link.Up, now);
                WriteSide(link, link.Down, now);
            }
            if (Finished(link)) {
                close(link.Client);
                close(link.Target);
                it = links.erase(it);
                continue;
            }
            for (const TDirection* direction : {&link.Up, &link.Down}) {
                if (!direction->Queue.empty() && direction->Queue.front().Due > now &&
                    direction->Queue.front().Due < wake) {
                    wake = direction->Queue.front().Due;
                }
            }
            ++it;
        }

        fds.assign(1, pollfd{listener, POLLIN, 0});
        for (const TLink& link : links) {
            short client = 0;
            short target = 0;
            if (link.Up.WantsRead()) client |= POLLIN;
            if (link.Down.WantsRead() && link.Connected) target |= POLLIN;
            if (!link.Connected) {
                target |= POLLOUT;
            } else {
                if (link.Up.HeadDue(now)) target |= POLLOUT;
                if (link.Down.HeadDue(now)) client |= POLLOUT;
            }
            // A socket with nothing to wait for is left out: a peer that has
            // hung up would otherwise wake the loop again and again.
            fds.push_back({client != 0 ? link.Client : -1, client, 0});
            fds.push_back({target != 0 ? link.Target : -1, target, 0});
        }
        timespec timeout{};
        timespec* wait = nullptr;
        if (wake != Clock::time_point::max()) {
            const auto ns =
                std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now).count();
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            wait = &timeout;
        }
        if (ppoll(fds.data(), fds.size(), wait, &waiting) < 0) {
            if (errno == EINTR) continue;
            std::perror("delay_relay: ppoll");
            return 1;
        }

        std::size_t index = 1;
        for (TLink& link : links) {
            const short client = fds[index++].revents;
            const short target = fds[index++].revents;
            if (!link.Connected && (target & (POLLOUT | POLLERR | POLLHUP))) {
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(link.Target, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error != 0) {
                    link.Failed = true;
                    continue;
                }
                link.Connected = true;
            }
            // Reading also notices a peer that is gone (POLLHUP/POLLERR make
            // recv return 0 or an error).
            if (client & (POLLIN | POLLHUP | POLLERR) && link.Up.WantsRead()) {
                ReadSide(link, link.Up, delay);
            }
            if (link.Connected && target & (POLLIN | POLLHUP | POLLERR) && link.Down.WantsRead()) {
                ReadSide(link, link.Down, delay);
            }
            if ((client | target) & POLLERR) link.Failed = true;
        }

        if (fds[0].revents & POLLIN) {
            for (;;) {
                const int client = accept(listener, nullptr, nullptr);
                if (client < 0) break;
                const int target = socket(AF_INET, SOCK_STREAM, 0);
                if (target < 0) {
                    close(client);
                    continue;
                }
                SetNonBlocking(client);
                SetNonBlocking(target);
                const sockaddr_in to = Loopback(targetPort);
                if (connect(target, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
                    errno != EINPROGRESS) {
                    close(client);
                    close(target);
                    continue;
                }
                TLink& link = links.emplace_back();
                link.Client = client;
                link.Target = target;
                link.Up.From = client;
                link.Up.To = target;
                link.Down.From = target;
                link.Down.To = client;
                ++accepted;
                mostAtOnce = std::max(mostAtOnce, links.size());
            }
        }
    }
    std::printf("connections=%ld most_at_once=%zu\n", accepted, mostAtOnce);
    return 0;
}
