#include "agent/TlsLink.h"

#include "agent/TlsPins.h"
#include "base/Errors.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <poll.h>
#include <sys/socket.h>

#include <cstdint>

#include <cerrno>
#include <cstring>

namespace zelmora {

struct TlsLink::State {
    SSL* ssl = nullptr;
    ~State()
    {
        if (ssl)
            SSL_free(ssl);
    }
};

namespace {

QString openSslText(const char* what)
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return QString::fromLatin1(what);
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLatin1(buf));
}

bool waitFd(int fd, short events, TlsLink::Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TlsLink::Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return true; // the next call says what is wrong
    }
}

// OpenSSL's own socket layer writes with write(), which raises SIGPIPE when
// the agent has gone; the console never ignores that signal, so the bytes go
// through send() with MSG_NOSIGNAL as on the plain connection.
int socketFd(BIO* bio) { return int(reinterpret_cast<std::intptr_t>(BIO_get_data(bio))); }

int bioWrite(BIO* bio, const char* data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(socketFd(bio), data, size_t(size), MSG_NOSIGNAL);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_write(bio);
    return int(n);
}

int bioRead(BIO* bio, char* buffer, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(socketFd(bio), buffer, size_t(size), 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        BIO_set_retry_read(bio);
    return int(n);
}

long bioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }

int bioCreate(BIO* bio)
{
    BIO_set_init(bio, 1);
    return 1;
}

BIO_METHOD* socketMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zelmora agent socket");
        if (m) {
            BIO_meth_set_write(m, bioWrite);
            BIO_meth_set_read(m, bioRead);
            BIO_meth_set_ctrl(m, bioCtrl);
            BIO_meth_set_create(m, bioCreate);
        }
        return m;
    }();
    return method;
}

// One client context for the program, made at the first TLS connect and
// never changed after: OpenSSL 3 makes a context slowly, under locks every
// thread shares, and 64 connects at once each making its own waited on one
// another. SSL_new from a context nobody changes is safe on any thread.
SSL_CTX* clientContext()
{
    static SSL_CTX* const ctx = [] {
        SSL_CTX* c = SSL_CTX_new(TLS_client_method());
        if (c) {
            SSL_CTX_set_min_proto_version(c, TLS1_2_VERSION);
            // The pin is the trust: see the header.
            SSL_CTX_set_verify(c, SSL_VERIFY_NONE, nullptr);
            // Nothing of a session outlives its connection.
            SSL_CTX_set_session_cache_mode(c, SSL_SESS_CACHE_OFF);
        }
        return c;
    }();
    return ctx;
}

} // namespace

TlsLink::TlsLink() : m(std::make_unique<State>()) {}
TlsLink::~TlsLink() = default;

void TlsLink::handshake(int fd, Clock::time_point deadline)
{
    ERR_clear_error();
    SSL_CTX* const ctx = clientContext();
    if (!ctx)
        throw TransportError(openSslText("TLS cannot be set up"));
    m->ssl = SSL_new(ctx);
    BIO* bio = socketMethod() ? BIO_new(socketMethod()) : nullptr;
    if (!m->ssl || !bio) {
        BIO_free(bio);
        throw TransportError(openSslText("TLS cannot be set up"));
    }
    BIO_set_data(bio, reinterpret_cast<void*>(std::intptr_t(fd)));
    SSL_set_bio(m->ssl, bio, bio); // the SSL owns it now
    for (;;) {
        const int r = SSL_connect(m->ssl);
        if (r == 1)
            break;
        const int err = SSL_get_error(m->ssl, r);
        short events = 0;
        if (err == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (err == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else if (err == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
            throw TransportError(
                QStringLiteral("TLS handshake failed: the connection was closed (%1)")
                    .arg(errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("no TLS answer")));
        else
            throw TransportError(openSslText("TLS handshake failed"));
        if (!waitFd(fd, events, deadline))
            throw TransportError(QStringLiteral("TLS handshake failed: no answer in time"));
    }
    X509* cert = SSL_get1_peer_certificate(m->ssl);
    if (!cert)
        throw TransportError(QStringLiteral("TLS handshake failed: the computer showed no certificate"));
    unsigned char* der = nullptr;
    const int len = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    X509_free(cert);
    if (len <= 0 || !der)
        throw TransportError(openSslText("TLS handshake failed: unreadable key"));
    m_peerKey = tls::sha256Hex(QByteArrayView(reinterpret_cast<const char*>(der), len));
    OPENSSL_free(der);
}

namespace {

TlsLink::Io ioResult(SSL* ssl, int r)
{
    if (r > 0)
        return {r, TlsLink::Want::None};
    const int err = SSL_get_error(ssl, r);
    switch (err) {
    case SSL_ERROR_WANT_READ:
        return {0, TlsLink::Want::Read};
    case SSL_ERROR_WANT_WRITE:
        return {0, TlsLink::Want::Write};
    case SSL_ERROR_ZERO_RETURN:
        return {0, TlsLink::Want::None};
    case SSL_ERROR_SYSCALL:
        if (ERR_peek_error() == 0) {
            if (errno == 0 || errno == EPIPE)
                return {0, TlsLink::Want::None};
            if (errno == ECONNRESET)
                throw TransportError(QStringLiteral("Connection reset by the agent."));
            throw TransportError(QString::fromLocal8Bit(std::strerror(errno)));
        }
        [[fallthrough]];
    default:
        throw TransportError(openSslText("TLS error"));
    }
}

} // namespace

TlsLink::Io TlsLink::read(char* buffer, int size)
{
    ERR_clear_error();
    errno = 0;
    return ioResult(m->ssl, SSL_read(m->ssl, buffer, size));
}

TlsLink::Io TlsLink::write(const char* data, int size)
{
    ERR_clear_error();
    errno = 0;
    return ioResult(m->ssl, SSL_write(m->ssl, data, size));
}

bool TlsLink::hasPending() const { return m->ssl && SSL_pending(m->ssl) > 0; }

} // namespace zelmora
