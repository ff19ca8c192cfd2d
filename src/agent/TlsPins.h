#pragma once
// The keys of the computers that are reached over TLS only. A computer is
// pinned by the SHA-256 of its certificate's public key (the DER
// SubjectPublicKeyInfo), 64 lowercase hex digits, as
// `openssl pkey -pubin -outform der | sha256sum` prints it. Pinning the key
// rather than the certificate lets an agent renew its certificate with the
// same key.
//
// The pin file holds one line per computer, "address-or-name:port sha256-hex",
// keyed by the computer as the list stores it (its address, or its name when
// it has no address). Empty lines and lines starting with '#' are kept for the
// reader and ignored. Pure text handling here; the file itself is read and
// replaced through TlsPinFile.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmora::tls {

inline constexpr int kFingerprintHexLength = 64;

// 64 lowercase hex digits.
bool isFingerprint(QByteArrayView text);
// The SHA-256 of der as 64 lowercase hex digits.
QByteArray sha256Hex(QByteArrayView der);

struct PinEntry {
    QString host; // an address or a computer name, as the list stores it
    int port = 0;
    QByteArray sha256Hex;
};

// Host and port from "HOST" or "HOST:PORT" (the port defaulting to
// defaultPort); none for an empty host, a host holding blanks, a colon or a
// control character, or a port that is not 1..65535.
struct HostPort {
    QString host;
    int port = 0;
};
std::optional<HostPort> parseHostPort(const QString& text, int defaultPort);

class PinBook {
public:
    // The pin of host:port; host compares without regard to letter case
    // (names are case-blind, and an address has no letters).
    std::optional<QByteArray> find(const QString& host, int port) const;
    // The pin that applies to a computer known by its address and its name
    // (either may be empty): the address's first, then the name's.
    std::optional<QByteArray> findFor(const QString& address, const QString& name, int port) const;
    // Adds the pin or replaces that of the same host:port.
    void set(const QString& host, int port, const QByteArray& sha256Hex);
    // True when there was a pin to remove.
    bool remove(const QString& host, int port);
    const QList<PinEntry>& entries() const { return m_entries; }

private:
    qsizetype indexOf(const QString& host, int port) const;
    QList<PinEntry> m_entries;
};

struct ParsedPins {
    PinBook book;
    // "line N: reason" for every line that is not a pin; a file with any is
    // damaged as a whole, since a bad line may be the pin of a computer that
    // must never be reached in plain text.
    QStringList errors;
};
ParsedPins parsePins(QByteArrayView text);
// One line per pin, in the book's order, LF line ends.
QByteArray formatPins(const PinBook& book);

} // namespace zelmora::tls
