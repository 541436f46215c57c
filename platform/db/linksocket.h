#pragma once
// The network link under a driver's connection, for closing it from outside the driver. The
// ODBC API gives no way to stop a statement whose server does not answer even its cancel (a
// link gone silent): the driver waits on its socket for as long as the link stays silent.
// Shutting that socket down makes the driver's wait end at once with a broken link.
//
// The driver opens its socket itself, so the link is found by what changed: the sockets the
// process holds before the open are noted, and the one new stream socket to the server's
// port after it is the link. The link kept is a duplicate of the driver's descriptor, so a
// number the driver frees can never name another socket here; it is closed with the
// connection.

#include <set>
#include <sys/types.h>

namespace db {

class LinkSocket {
public:
    LinkSocket() = default;
    ~LinkSocket() { forget(); }
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;

    // Before the driver opens its connection: the sockets already there.
    void noteBefore();
    // After it has opened: the one new stream socket connected to `port`. None is kept when
    // there is no such socket or more than one (another thread connecting to the same port at
    // the same moment): the link then cannot be closed from outside.
    void findAfter(int port);
    bool found() const { return fd_ >= 0; }
    // Shuts the link down, both ways: the driver's reads and writes on it fail from now on.
    // Nothing is sent but the end of the link.
    bool shutDown() const;
    // Takes the link `other` found (which then has none).
    void take(LinkSocket& other)
    {
        forget();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    // Lets go of the link (the connection is closed).
    void forget();

private:
    std::set<ino_t> before_;
    int fd_ = -1;
};

} // namespace db
