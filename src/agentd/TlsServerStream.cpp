#include "agentd/TlsServerStream.h"

#include "agent/TlsPins.h"
#include "base/SecureClear.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace zelmora::agentd {
namespace {

std::string openSslError()
{
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0)
        return "unknown error";
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    return buf;
}

[[noreturn]] void fail(const QString& what) { throw std::runtime_error((what.toStdString() + ": " + openSslError())); }

bool waitFd(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left));
        if (r > 0)
            return !(p.revents & POLLNVAL);
        if (r < 0 && errno != EINTR)
            return false;
    }
}

class TlsStream : public IConnectionStream {
public:
    TlsStream(SSL_CTX* ctx, int fd) : m_fd(fd), m_ssl(SSL_new(ctx))
    {
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        // Each reply is one small record: no waiting for more to fill a segment.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (m_ssl)
            SSL_set_fd(m_ssl, fd);
    }
    ~TlsStream() override
    {
        if (m_ssl)
            SSL_free(m_ssl);
        ::close(m_fd);
    }

    qsizetype read(char* buffer, qsizetype size, int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!m_ssl || (!m_ready && !handshake(deadline)))
            return -1;
        for (;;) {
            ERR_clear_error();
            const int n = SSL_read(m_ssl, buffer, int(std::min<qsizetype>(size, 1 << 30)));
            if (n > 0) {
                m_readAny = true;
                return n;
            }
            const int err = SSL_get_error(m_ssl, n);
            if (err == SSL_ERROR_WANT_READ) {
                if (!waitFd(m_fd, POLLIN, deadline))
                    return std::chrono::steady_clock::now() >= deadline ? 0 : -1;
                continue;
            }
            if (err == SSL_ERROR_WANT_WRITE) {
                if (!waitFd(m_fd, POLLOUT, deadline))
                    return std::chrono::steady_clock::now() >= deadline ? 0 : -1;
                continue;
            }
            // A console whose pin does not match this key leaves right after
            // the handshake (TLS 1.3 gives the agent no other sign of it).
            if (!m_readAny)
                m_failure = QStringLiteral("the console left after the TLS handshake without a line (a console "
                                           "whose pin is not this key's does so)");
            return -1;
        }
    }

    bool write(const QByteArray& bytes, int timeoutMs) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (!m_ssl || (!m_ready && !handshake(deadline)))
            return false;
        qsizetype done = 0;
        while (done < bytes.size()) {
            ERR_clear_error();
            const int n = SSL_write(m_ssl, bytes.constData() + done, int(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            const int err = SSL_get_error(m_ssl, n);
            const short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (events == 0 || !waitFd(m_fd, events, deadline))
                return false;
        }
        return true;
    }

    void interrupt() override { ::shutdown(m_fd, SHUT_RDWR); }
    QString failure() const override { return m_failure; }

private:
    bool handshake(std::chrono::steady_clock::time_point deadline)
    {
        for (;;) {
            ERR_clear_error();
            const int r = SSL_accept(m_ssl);
            if (r == 1) {
                m_ready = true;
                return true;
            }
            const int err = SSL_get_error(m_ssl, r);
            const short events = err == SSL_ERROR_WANT_READ ? POLLIN : err == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
            if (events == 0) {
                // The console's own words when it gave up (a pin that does
                // not match closes the connection right after the handshake).
                m_failure = QStringLiteral("TLS handshake failed: ") + QString::fromStdString(openSslError());
                return false;
            }
            if (!waitFd(m_fd, events, deadline)) {
                m_failure = QStringLiteral("no TLS handshake in time; disconnected");
                return false;
            }
        }
    }

    const int m_fd;
    SSL* m_ssl;
    bool m_ready = false;
    bool m_readAny = false;
    QString m_failure;
};

} // namespace

struct TlsServerContext::Ctx {
    SSL_CTX* ctx = nullptr;
    ~Ctx()
    {
        if (ctx)
            SSL_CTX_free(ctx);
    }
};

TlsServerContext::TlsServerContext(const QString& certificatePath, const QString& keyPath) : m(std::make_unique<Ctx>())
{
    ERR_clear_error();
    m->ctx = SSL_CTX_new(TLS_server_method());
    if (!m->ctx)
        fail(QStringLiteral("TLS cannot be set up"));
    SSL_CTX_set_min_proto_version(m->ctx, TLS1_2_VERSION);
    // The console's password arrives in OpenSSL's read buffer, deciphered in
    // place: wiped there as soon as it is handed over (and at SSL_free), and
    // the buffers of an idle connection given back.
    SSL_CTX_set_options(m->ctx, SSL_OP_CLEANSE_PLAINTEXT);
    SSL_CTX_set_mode(m->ctx, SSL_MODE_RELEASE_BUFFERS);
    // No session tickets or cache: a console makes one connection at a time
    // and pins the key, and nothing of a session is kept past it.
    SSL_CTX_set_session_cache_mode(m->ctx, SSL_SESS_CACHE_OFF);
    SSL_CTX_set_num_tickets(m->ctx, 0);
    const QByteArray cert = certificatePath.toLocal8Bit(), key = keyPath.toLocal8Bit();
    if (SSL_CTX_use_certificate_file(m->ctx, cert.constData(), SSL_FILETYPE_PEM) != 1)
        fail(QStringLiteral("the certificate %1 cannot be used").arg(certificatePath));
    // The key read on its own first, so a key of another certificate is
    // told apart from a file that holds no key.
    EVP_PKEY* pkey = nullptr;
    if (BIO* in = BIO_new_file(key.constData(), "r")) {
        pkey = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
        BIO_free(in);
    }
    if (!pkey)
        fail(QStringLiteral("the key %1 cannot be used").arg(keyPath));
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ownedKey(pkey, EVP_PKEY_free);
    if (X509_check_private_key(SSL_CTX_get0_certificate(m->ctx), pkey) != 1)
        fail(QStringLiteral("the key %1 does not belong to the certificate %2").arg(keyPath, certificatePath));
    if (SSL_CTX_use_PrivateKey(m->ctx, pkey) != 1)
        fail(QStringLiteral("the key %1 cannot be used").arg(keyPath));
    X509* x = SSL_CTX_get0_certificate(m->ctx);
    unsigned char* der = nullptr;
    const int len = x ? i2d_X509_PUBKEY(X509_get_X509_PUBKEY(x), &der) : -1;
    if (len <= 0)
        fail(QStringLiteral("the certificate %1 has no readable key").arg(certificatePath));
    m_fingerprint = tls::sha256Hex(QByteArrayView(reinterpret_cast<const char*>(der), len));
    OPENSSL_free(der);
}

TlsServerContext::~TlsServerContext() = default;

namespace {

// Decides at the first read whether the console opened with TLS; until then
// nothing is taken from the socket.
class SniffingStream : public IConnectionStream {
public:
    SniffingStream(SSL_CTX* ctx, int fd, bool refusePlain) : m_ctx(ctx), m_fd(fd), m_refusePlain(refusePlain) {}
    ~SniffingStream() override
    {
        if (!m_inner)
            ::close(m_fd);
    }
    qsizetype read(char* buffer, qsizetype size, int timeoutMs) override
    {
        if (!m_inner && !decide(timeoutMs))
            return m_refused ? -1 : 0;
        return m_inner->read(buffer, size, timeoutMs);
    }
    bool write(const QByteArray& bytes, int timeoutMs) override
    {
        // The agent speaks only after the console, except to refuse it.
        if (!m_inner && !decide(timeoutMs))
            return false;
        return m_inner->write(bytes, timeoutMs);
    }
    void interrupt() override { ::shutdown(m_fd, SHUT_RDWR); }
    QString failure() const override
    {
        if (m_refused)
            return QStringLiteral("plain text refused: this agent speaks TLS only (RequireTls)");
        return m_inner ? m_inner->failure() : QString();
    }

private:
    bool decide(int timeoutMs)
    {
        if (m_refused)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        int r;
        do {
            r = ::poll(&p, 1, timeoutMs);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return false; // nothing yet: the caller's timeout
        if (isTlsHello(m_fd, 0)) {
            m_inner = std::make_unique<TlsStream>(m_ctx, m_fd);
            return true;
        }
        if (m_refusePlain) {
            m_refused = true;
            return false;
        }
        m_inner = std::make_unique<SocketStream>(m_fd);
        return true;
    }

    SSL_CTX* const m_ctx;
    const int m_fd;
    const bool m_refusePlain;
    bool m_refused = false;
    std::unique_ptr<IConnectionStream> m_inner;
};

} // namespace

std::unique_ptr<IConnectionStream> TlsServerContext::stream(int fd, bool refusePlain) const
{
    return std::make_unique<SniffingStream>(m->ctx, fd, refusePlain);
}

namespace {

// Writes text to a new file of this mode, never over an existing file or
// through a link. Throws std::runtime_error.
void writeNew(const QString& path, const QByteArray& text, mode_t mode)
{
    const QByteArray native = path.toLocal8Bit();
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))).toStdString());
    ::fchmod(fd, mode); // whatever the umask
    qsizetype done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.constData() + done, size_t(text.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const int err = errno;
    const bool ok = done == text.size() && ::fsync(fd) == 0 && ::close(fd) == 0;
    if (!ok) {
        if (done != text.size())
            ::close(fd);
        ::unlink(native.constData());
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(err ? err : EIO))).toStdString());
    }
}

QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return n > 0 ? QByteArray(data, n) : QByteArray();
}

} // namespace

void TlsServerContext::makeKey(const QString& certificatePath, const QString& keyPath, const QString& commonName)
{
    // Neither file may exist: a half-made pair would leave a key that the
    // certificate does not match.
    for (const QString& path : {keyPath, certificatePath}) {
        struct stat st {};
        if (::lstat(path.toLocal8Bit().constData(), &st) == 0)
            throw std::runtime_error((path + QStringLiteral(": exists already")).toStdString());
    }
    ERR_clear_error();
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    const std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    if (!key || !cert)
        fail(QStringLiteral("no key could be made"));
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // a positive number
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3650L * 86400L);
    X509_set_pubkey(cert.get(), key.get());
    const QByteArray cn = commonName.toUtf8().left(64);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()),
                               int(cn.size()), -1, 0);
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        fail(QStringLiteral("the certificate could not be signed"));
    const std::unique_ptr<BIO, decltype(&BIO_free)> keyBio(BIO_new(BIO_s_secmem()), BIO_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> certBio(BIO_new(BIO_s_mem()), BIO_free);
    if (!keyBio || !certBio ||
        PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
        PEM_write_bio_X509(certBio.get(), cert.get()) != 1)
        fail(QStringLiteral("the key and certificate could not be encoded"));
    QByteArray keyText = bioText(keyBio.get());
    const WipeOnExit<QByteArray> wipe(keyText);
    writeNew(keyPath, keyText, 0600);
    try {
        writeNew(certificatePath, bioText(certBio.get()), 0644);
    } catch (...) {
        ::unlink(keyPath.toLocal8Bit().constData());
        throw;
    }
}

bool isTlsHello(int fd, int timeoutMs)
{
    pollfd p{fd, POLLIN, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    unsigned char first = 0;
    const ssize_t n = ::recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 1 && first == 0x16;
}

} // namespace zelmora::agentd
