#pragma once
// TLS on the agent connection's own non-blocking descriptor, through OpenSSL
// (the library Qt's TLS back end uses here). The connection keeps its own
// deadlines and may be handed from the connect worker to the UI thread, so it
// drives TLS on the descriptor itself rather than through a socket object
// tied to one thread.
//
// Trust is the pinned key alone: no certificate authority and no name is
// checked, since agents carry self-made certificates; the caller compares
// peerKeySha256Hex() with the pin before a byte of the protocol goes out.
// TLS 1.2 is the least version offered.

#include <QByteArray>

#include <chrono>
#include <memory>

namespace zelmora {

class TlsLink {
public:
    using Clock = std::chrono::steady_clock;

    TlsLink();
    ~TlsLink();
    TlsLink(const TlsLink&) = delete;
    TlsLink& operator=(const TlsLink&) = delete;

    // The handshake on a connected non-blocking descriptor, until deadline.
    // Throws TransportError (timed out, not TLS, refused by the peer).
    void handshake(int fd, Clock::time_point deadline);
    // SHA-256 of the peer certificate's public key (64 lowercase hex digits).
    QByteArray peerKeySha256Hex() const { return m_peerKey; }

    // What an I/O call asks for next.
    enum class Want { None, Read, Write };
    struct Io {
        long bytes = 0; // > 0 moved; 0 with Want::None: the peer closed
        Want want = Want::None;
    };
    // Non-blocking; throw TransportError on a broken connection.
    Io read(char* buffer, int size);
    Io write(const char* data, int size);
    // Decrypted bytes waiting inside the TLS layer (poll() cannot see them).
    bool hasPending() const;

private:
    struct State;
    std::unique_ptr<State> m;
    QByteArray m_peerKey;
};

} // namespace zelmora
