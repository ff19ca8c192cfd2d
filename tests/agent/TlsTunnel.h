#pragma once
// A TLS front for a test agent: a key and a self-signed certificate made with
// OpenSSL's library, and stunnel4 on loopback forwarding to the agent's plain
// port, as a site puts one in front of an agent that speaks no TLS. Also a
// relay that keeps every byte crossing it, to look at what the wire carries.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "ChildOfTest.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

namespace zelmora::testing {

// A fresh P-256 key and a certificate for it; fingerprint() is computed the
// way an administrator does it from the key file (the DER public key hashed).
class TestKey {
public:
    TestKey()
    {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("agent"), -1, -1,
                                   0);
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
        m_keyPath = m_dir.filePath(QStringLiteral("key.pem"));
        m_certPath = m_dir.filePath(QStringLiteral("cert.pem"));
        FILE* f = std::fopen(m_keyPath.toLocal8Bit().constData(), "w");
        PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(f);
        f = std::fopen(m_certPath.toLocal8Bit().constData(), "w");
        PEM_write_X509(f, cert);
        std::fclose(f);
        unsigned char* der = nullptr;
        const int len = i2d_PUBKEY(key, &der);
        unsigned char md[32];
        unsigned int mdLen = 0;
        EVP_Digest(der, size_t(len), md, &mdLen, EVP_sha256(), nullptr);
        m_fingerprint = QByteArray(reinterpret_cast<const char*>(md), int(mdLen)).toHex();
        OPENSSL_free(der);
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    QString keyPath() const { return m_keyPath; }
    QString certPath() const { return m_certPath; }
    QByteArray fingerprint() const { return m_fingerprint; }

private:
    QTemporaryDir m_dir;
    QString m_keyPath, m_certPath;
    QByteArray m_fingerprint;
};

inline int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(s);
    return ntohs(sa.sin_port);
}

inline bool loopbackAccepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sa.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(s);
    return ok;
}

inline QString stunnelProgram()
{
    for (const char* p : {"/usr/bin/stunnel4", "/usr/bin/stunnel"})
        if (::access(p, X_OK) == 0)
            return QString::fromLatin1(p);
    return {};
}

// stunnel4 in the foreground: TLS on 127.0.0.1:port() to 127.0.0.1:target.
class StunnelProcess {
public:
    ~StunnelProcess() { stop(); }
    bool start(const TestKey& key, int target)
    {
        const QString program = stunnelProgram();
        if (program.isEmpty()) {
            m_error = QStringLiteral("stunnel4 is not installed");
            return false;
        }
        m_port = freeLoopbackPort();
        const QString conf = m_dir.filePath(QStringLiteral("stunnel.conf"));
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write(QStringLiteral("foreground = yes\npid =\ndebug = 3\noutput = %1\n[agent]\naccept = 127.0.0.1:%2\n"
                               "connect = 127.0.0.1:%3\ncert = %4\nkey = %5\n")
                    .arg(m_dir.filePath(QStringLiteral("stunnel.log")))
                    .arg(m_port)
                    .arg(target)
                    .arg(key.certPath(), key.keyPath())
                    .toLocal8Bit());
        f.close();
        const QByteArray prog = program.toLocal8Bit(), confArg = conf.toLocal8Bit();
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            dieWithParent(parent);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            ::execl(prog.constData(), prog.constData(), confArg.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            if (loopbackAccepts(m_port))
                return true;
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                m_error = QStringLiteral("stunnel4 ended at start");
                return false;
            }
            ::usleep(10000);
        }
        m_error = QStringLiteral("stunnel4 did not listen within 5 s");
        return false;
    }
    // SIGTERM, and SIGKILL when it has not gone within 5 s: a stop never
    // waits without end.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        for (int i = 0; i < 500 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; ++i)
            ::usleep(10000);
        if (::kill(m_pid, 0) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
    }
    int port() const { return m_port; }
    QString error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
    QString m_error;
};

// Listens on loopback and forwards one connection at a time to target,
// keeping every byte that crosses in either direction.
class WireRelay {
public:
    explicit WireRelay(int target) : m_target(target)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_listen, 4);
        socklen_t len = sizeof sa;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~WireRelay()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_thread.join();
        ::close(m_listen);
    }
    int port() const { return m_port; }
    // A copy of its own: a shared buffer would be freed by whichever thread
    // lets go last, through Qt's reference count, which the thread
    // sanitizer cannot see into.
    QByteArray seen() const
    {
        std::lock_guard lock(m_mutex);
        return QByteArray(m_seen.constData(), m_seen.size());
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int a = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (a < 0)
                continue;
            const int b = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sa.sin_port = htons(quint16(m_target));
            if (::connect(b, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
                pump(a, b);
            ::close(a);
            ::close(b);
        }
    }
    void pump(int a, int b)
    {
        char buf[4096];
        while (!m_stop) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(p[i].fd, buf, sizeof buf, 0);
                if (n <= 0)
                    return;
                {
                    std::lock_guard lock(m_mutex);
                    m_seen.append(buf, n);
                }
                ::send(i == 0 ? b : a, buf, size_t(n), MSG_NOSIGNAL);
            }
        }
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QByteArray m_seen;
    std::thread m_thread;
};

} // namespace zelmora::testing
