#pragma once
// Finds the agents of a range of addresses: every address gets a TCP connect
// to the port and, when it is taken, the greeting "Hello"; whatever the reply,
// "QUIT" follows and the connection is closed. Nothing else is ever sent.
// At most Limits::atOnce connections are open together and at most
// Limits::perSecond new ones start in any second (ScanPacer). One thread, no
// blocking call: the connections are non-blocking sockets under one poll().
//
// An address whose agent greets is reported with the name it gave and whether
// it wants a password; the others are counted: refused (nothing listens), no
// answer (the connect timed out or the address is unreachable), no greeting
// (connected, but no reply line in time).

#include <QList>
#include <QString>

#include <atomic>
#include <functional>

namespace zelmora {

struct ScanFound {
    QString address;
    int port = 0;
    QString name;
    bool password = false;
};

struct ScanResult {
    QList<ScanFound> found; // in the order the greetings came
    int total = 0;
    int refused = 0;
    int noAnswer = 0;
    int noGreeting = 0;
    int notTried = 0; // left by a stop
    bool stopped = false;
};

struct ScanLimits {
    int atOnce = 64;
    int perSecond = 200;
    int connectTimeoutMs = 2000;
    int greetingTimeoutMs = 1000; // the console's read timeout
};

class AgentScan {
public:
    using Limits = ScanLimits;
    using Progress = std::function<void(int done, int total)>;
    using FoundSink = std::function<void(const ScanFound&)>;

    AgentScan() : AgentScan(ScanLimits{}) {}
    explicit AgentScan(ScanLimits limits);

    // Runs to the end or until *stop is true: then no further address is
    // tried, those under way finish. Progress and found are called on this
    // thread as addresses end.
    ScanResult run(const QList<quint32>& addresses, int port, const Progress& progress = {},
                   const FoundSink& found = {}, const std::atomic<bool>* stop = nullptr);

private:
    Limits m_limits;
};

} // namespace zelmora
