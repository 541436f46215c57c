#include "platform/db/linksocket.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace db {

namespace {
struct OpenSocket {
    int fd;
    ino_t inode;
};

// The sockets among the process's descriptors now.
std::vector<OpenSocket> openSockets()
{
    std::vector<OpenSocket> out;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return out;
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        struct stat st {};
        if (::fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode)) out.push_back({int(fd), st.st_ino});
    }
    ::closedir(dir);
    return out;
}

bool streamTo(int fd, int port)
{
    int type = 0;
    socklen_t size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage peer {};
    socklen_t peerSize = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) return false;
    if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) == port;
    if (peer.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port) == port;
    return false;
}
} // namespace

void LinkSocket::noteBefore()
{
    forget();
    before_.clear();
    for (const OpenSocket& s : openSockets()) before_.insert(s.inode);
}

void LinkSocket::findAfter(int port)
{
    forget();
    int link = -1, found = 0;
    for (const OpenSocket& s : openSockets()) {
        if (before_.count(s.inode) || !streamTo(s.fd, port)) continue;
        link = s.fd;
        ++found;
    }
    before_.clear();
    if (found == 1) fd_ = ::fcntl(link, F_DUPFD_CLOEXEC, 0);
}

bool LinkSocket::shutDown() const { return fd_ >= 0 && ::shutdown(fd_, SHUT_RDWR) == 0; }

void LinkSocket::forget()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

} // namespace db
