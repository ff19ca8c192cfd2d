#pragma once
// The agent's configuration file (/etc/zelmora-agent/agent.conf unless
// --config names another): an INI file whose [General] group holds
//
//   ListenAddress        IPv4 address to listen on (all addresses)
//   Port                 TCP port (2046)
//   ComputerName         the name the greeting gives (the host name)
//   PasswordHash         salted hash of the password, as --set-password
//                        writes it; empty or missing: no password is asked
//   StateDirectory       where the wanted device state is kept
//                        (/var/lib/zelmora-agent)
//   MaxLineLength        longest line a console may send (1024)
//   IdleTimeout          seconds a console may stay silent (600)
//   LoginTimeout         seconds from connect to an accepted password (60)
//   MaxConnections       consoles served at once (8)
//   PasswordAttempts     refused passwords from one address before ... (5)
//   PasswordLockout      ... it gets no attempt for this many seconds (60)
//   SlashDateOrder       how a clock text "a/b/yy" is read when either
//                        could be the month: MonthFirst or DayFirst
//   TlsCertificate       the agent's certificate, PEM (agent.crt beside
//                        the configuration file)
//   TlsKey               its private key, PEM (agent.key beside it)
//   RequireTls           true: a console that does not open with TLS is
//                        closed at once; false (the default): both on one
//                        port, so consoles that have not pinned the key yet
//                        keep working
//
// Blank lines and lines starting with '#' or ';' are comments. The file holds
// the password's hash and is kept private to root (0600).

#include "agentd/ClockText.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmora::agentd {

struct AgentConfig {
    static constexpr const char* kDefaultPath = "/etc/zelmora-agent/agent.conf";
    static constexpr int kDefaultPort = 2046;

    QString listenAddress = QStringLiteral("0.0.0.0");
    int port = kDefaultPort;
    QString computerName; // empty: the host name
    QByteArray passwordHash;
    QString stateDirectory = QStringLiteral("/var/lib/zelmora-agent");
    int maxLineLength = 1024;
    int idleTimeoutSec = 600;
    int loginTimeoutSec = 60;
    int maxConnections = 8;
    int passwordAttempts = 5;
    int passwordLockoutSec = 60;
    SlashDateOrder slashDateOrder = SlashDateOrder::MonthFirst;
    QString tlsCertificate; // empty: load() puts agent.crt beside the file
    QString tlsKey;         // empty: agent.key beside it
    bool requireTls = false;

    // The configuration in text. Nothing, with error naming the line, for a
    // value out of range or an unknown key; a comment or another group is
    // left alone.
    static std::optional<AgentConfig> parse(const QByteArray& text, QString& error);

    // Reads path: a missing file gives the defaults; the TLS files default to
    // path's own folder. Nothing, with error
    // saying why, when the file cannot be read or parsed.
    static std::optional<AgentConfig> load(const QString& path, QString& error);

    // The TLS files not named in the configuration: beside configPath.
    void placeTlsFiles(const QString& configPath);

    // text with its [General] PasswordHash set to hash (the group and the
    // key added when missing), every other line as it was.
    static QByteArray withPasswordHash(const QByteArray& text, const QByteArray& hash);

    // Writes hash into the file at path crash-safe; a new file is made 0600.
    // Throws IoError.
    static void storePasswordHash(const QString& path, const QByteArray& hash);
};

} // namespace zelmora::agentd
