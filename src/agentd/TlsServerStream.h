#pragma once
// TLS for consoles that pin this agent's key: the agent's own certificate and
// key (made once with makeKey, at installation), and a stream that speaks TLS
// on an accepted socket. The handshake runs on the connection's own thread at
// its first read, so a slow or silent console never holds up accepting.
//
// One port serves both: a console that pins the key opens with a TLS hello
// (first byte 0x16), one that does not opens with "Hello". isTlsHello looks at
// the first byte without taking it; an agent set to refuse plain text closes
// every connection that does not start with TLS.

#include "agentd/ConnectionStream.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace zelmora::agentd {

class TlsServerContext {
public:
    // Loads the certificate and key (PEM). Throws std::runtime_error saying
    // which file cannot be used and why.
    TlsServerContext(const QString& certificatePath, const QString& keyPath);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext&) = delete;
    TlsServerContext& operator=(const TlsServerContext&) = delete;

    // The SHA-256 of the certificate's public key (DER SubjectPublicKeyInfo),
    // 64 lowercase hex digits: what the console pins.
    QByteArray fingerprint() const { return m_fingerprint; }

    // A stream over fd (owned from then on) that looks at the console's first
    // byte at its first read: TLS (the handshake then runs within that read's
    // timeout), or plain text unless refusePlain, when the connection is
    // closed without a word.
    std::unique_ptr<IConnectionStream> stream(int fd, bool refusePlain) const;

    // A new P-256 key and a self-signed certificate for it (commonName, valid
    // ten years: the console trusts the pinned key, not the certificate's
    // dates or names), written 0600 (key) and 0644 (certificate) without
    // following a link. Neither file may exist yet. Throws std::runtime_error.
    static void makeKey(const QString& certificatePath, const QString& keyPath, const QString& commonName);

private:
    struct Ctx;
    std::unique_ptr<Ctx> m;
    QByteArray m_fingerprint;
};

// Waits up to timeoutMs for the first byte of fd and tells whether it opens
// a TLS handshake record; false on timeout or a closed connection too.
bool isTlsHello(int fd, int timeoutMs);

} // namespace zelmora::agentd
