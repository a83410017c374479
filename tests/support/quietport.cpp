/*
 * Opens loopback TCP listeners on a port the kernel picks and never accepts on them. UnusedPort
 * binds port 0 and reads the chosen port back with getsockname; on any failure Port() stays 0.
 * UnansweredPort uses a zero backlog and connects nonblocking sockets until one connect hangs,
 * keeping those sockets open until it is destroyed.
 */
#include "support/quietport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rozsyl::test {

namespace {

sockaddr_in Loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

}  // namespace

UnusedPort::UnusedPort() : UnusedPort(4) {}

UnusedPort::UnusedPort(int backlog) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t size = sizeof address;
    if (listenFd_ < 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, backlog) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
}

UnusedPort::~UnusedPort() {
    if (listenFd_ >= 0) ::close(listenFd_);
}

bool UnusedPort::Knocked() const {
    pollfd waiting{listenFd_, POLLIN, 0};
    // A zero timeout makes this a snapshot: the socket is readable only while a connection sits in
    // the accept queue.
    return ::poll(&waiting, 1, 0) == 1;
}

UnansweredPort::UnansweredPort() : UnusedPort(0) {
    if (port_ == 0) return;
    const sockaddr_in address = Loopback(port_);
    // Connections that nobody accepts fill the queue; the first request that
    // is not answered within a moment shows that it is full.
    for (int i = 0; i < 16 && !full_; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            fillers_.push_back(fd);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        // A connect still pending after 300 ms is taken as dropped by the full queue. Sockets that
        // connected or ended sooner are kept as fillers. If 16 sockets pass without such a wait,
        // Full() stays false.
        if (::poll(&p, 1, 300) == 0) {
            full_ = true;
            ::close(fd);
        } else {
            fillers_.push_back(fd);
        }
    }
}

UnansweredPort::~UnansweredPort() {
    for (const int fd : fillers_) ::close(fd);
}

}  // namespace rozsyl::test
