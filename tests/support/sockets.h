#pragma once
// This process's sockets, for tests that find the ends of a link they did not open
// themselves (the server's, or a driver's).

#include <QDir>
#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace testenv {

// The port of a socket's own end, or of its peer's: 0 for what is not an IPv4 socket.
inline quint16 portOf(int fd, bool peer)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return r == 0 && sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
}

// The descriptors this process has open.
inline QList<int> openFds()
{
    QList<int> fds;
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        fds.append(entry.toInt());
    return fds;
}

// Little on the way between a client's socket and the server's of its link, as on a slow
// network: a reply of a few packets fills it, and the server's sends wait for the client's
// reading. False when the sockets cannot be set so.
inline bool littleOnTheWay(int client, int server)
{
    const int little = 4096;
    return client >= 0 && server >= 0 && ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &little, sizeof little) == 0
           && ::setsockopt(server, SOL_SOCKET, SO_SNDBUF, &little, sizeof little) == 0;
}

} // namespace testenv
