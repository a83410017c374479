// Ports on 127.0.0.1 that never hold a conversation, for tests of what
// happens before the first reply.
//
// UnusedPort listens and never accepts; Knocked() tells whether a client
// connected all the same. UnansweredPort listens with a backlog that is kept
// full, so the kernel drops every further connection request and a client's
// connect waits until its own time limit, as with an address that never
// answers.
#pragma once

#include <QtGlobal>
#include <vector>

namespace rozsyl::test {

class UnusedPort {
public:
    UnusedPort();
    ~UnusedPort();
    UnusedPort(const UnusedPort&) = delete;
    UnusedPort& operator=(const UnusedPort&) = delete;

    // 0 when no socket could be set up.
    quint16 Port() const { return port_; }
    // True when a connection is waiting to be accepted.
    bool Knocked() const;

protected:
    explicit UnusedPort(int backlog);

    int listenFd_ = -1;
    quint16 port_ = 0;
};

class UnansweredPort : public UnusedPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    // True when a connection request was seen to go unanswered.
    bool Full() const { return full_; }

private:
    std::vector<int> fillers_;
    bool full_ = false;
};

}  // namespace rozsyl::test
