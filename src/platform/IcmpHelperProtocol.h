#pragma once
// The line protocol between the console and zelmora-icmp-helper. One request
// line, one answer line, LF-terminated, ASCII:
//   helper, once at start:  "READY" | "DENIED <text>" | "ERROR <text>"
//   request:                "ECHO <dotted> <ttl> <timeout_ms> <seq> <payload_len>"
//   answer:                 "REPLY <dotted> <bytes> <ttl> <seq> <rtt_ms>"
//                           "EXCEEDED <dotted> <rtt_ms>" | "NONE" | "ERROR <text>"
// Both sides parse strictly: decimal fields without signs or leading zeros,
// dotted IPv4 only (never a name), fixed ranges, single spaces.

#include "platform/IcmpProbe.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelmora::icmphelper {

inline constexpr int MaxLine = 200;
inline constexpr int MaxTimeoutMs = 60000;

QByteArray formatRequest(const EchoRequest& request);
// Nothing when any field is out of form or range; *why says which.
std::optional<EchoRequest> parseRequest(const QByteArray& line, QString* why = nullptr);

QByteArray formatResult(const EchoResult& result);
std::optional<EchoResult> parseResult(const QByteArray& line);

// Keeps printable ASCII of an error text so it stays one protocol line.
QByteArray sanitizeText(const QString& text);

} // namespace zelmora::icmphelper
