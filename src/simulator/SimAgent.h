#pragma once
// One simulated agent: the device states shared by all its connections, the
// transcript, and the conversation on one accepted socket.

#include <QByteArray>

#include <cstdio>
#include <mutex>

#include "simulator/SimOptions.h"

namespace zelmora::sim {

class SimAgent {
public:
    explicit SimAgent(SimOptions options);
    ~SimAgent();
    SimAgent(const SimAgent&) = delete;
    SimAgent& operator=(const SimAgent&) = delete;

    // Talks to the client on fd until it leaves or a fault ends the
    // conversation; closes fd. Safe to run for several connections at once.
    void serve(int fd);

    // The reply to one received line, as the options make it; sets close
    // when the conversation ends after this line. Returns false for no reply.
    bool replyTo(const QByteArray& line, bool& authenticated, bool& close, QByteArray& reply);

private:
    void record(const QByteArray& line);
    QByteArray ok(const char* text) const;
    bool sendReply(int fd, const QByteArray& reply);
    bool drip(int fd);

    const SimOptions m_options;
    const QByteArray m_name;
    const QByteArray m_password;
    std::mutex m_stateMutex;
    QByteArray m_status;
    std::mutex m_transcriptMutex;
    std::FILE* m_transcript = nullptr;
};

} // namespace zelmora::sim
