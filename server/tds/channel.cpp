#include "server/tds/channel.h"

#include <openssl/ssl.h>

#include <linux/sock_diag.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace server::tds {

int Channel::read(char* p, int n)
{
    for (;;) {
        const ssize_t got = ::recv(fd_, p, size_t(n), MSG_DONTWAIT);
        if (got > 0) return int(got);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        return -1;
    }
}

bool Channel::writeAll(const char* p, int n)
{
    while (n > 0) {
        const ssize_t put = ::send(fd_, p, size_t(n), MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= int(put);
    }
    return true;
}

bool Channel::writable() const
{
    pollfd out{fd_, POLLOUT, 0};
    return ::poll(&out, 1, 0) > 0 && (out.revents & POLLOUT);
}

qsizetype Channel::room() const
{
    // The socket keeps bytes while the memory they take (queued, or on their way) is within
    // its send buffer; each piece it keeps costs some beside its bytes (and over TLS each
    // record a few more), so only part of the free memory is counted.
    quint32 memory[SK_MEMINFO_VARS] = {};
    socklen_t size = sizeof memory;
    if (::getsockopt(fd_, SOL_SOCKET, SO_MEMINFO, memory, &size) != 0
        || size < sizeof(quint32) * (SK_MEMINFO_WMEM_QUEUED + 1))
        return 0;
    const qint64 taken = qMax(memory[SK_MEMINFO_WMEM_QUEUED], memory[SK_MEMINFO_WMEM_ALLOC]);
    const qint64 free = qint64(memory[SK_MEMINFO_SNDBUF]) - taken;
    return qsizetype(qMax<qint64>(0, free / 4 * 3 - 8192));
}

TlsChannel::~TlsChannel() { SSL_free(ssl_); }

int TlsChannel::read(char* p, int n)
{
    // The socket is non-blocking for this one read (its writes wait): a record that has
    // arrived in part stays in the library's buffer for the next.
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    const int got = SSL_read(ssl_, p, n);
    const int error = got > 0 ? SSL_ERROR_NONE : SSL_get_error(ssl_, got);
    ::fcntl(fd_, F_SETFL, flags);
    if (got > 0) return got;
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE ? 0 : -1;
}

bool TlsChannel::writeAll(const char* p, int n)
{
    while (n > 0) {
        const int put = SSL_write(ssl_, p, n);
        if (put <= 0) return false;
        p += put;
        n -= put;
    }
    return true;
}

} // namespace server::tds
