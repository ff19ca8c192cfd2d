#pragma once
// The reference of the batch benchmarks: what a batch run did, written down
// (every agent operation with the address and port it went to, and every
// pause, in order) by an agent and a sleeper that pass each call on, then
// done again by a plain client straight on a session, the pauses slept with one
// plain sleep each: the same exchanges and the same pauses, nothing of the run
// around them.

#include "batch/IPackAgent.h"
#include "platform/Clock.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace zelmora::bench {

struct PackStep {
    enum Kind { Resolve, Presence, Connect, Password, Device, Time, Restart, TurnOff, Close, Status, Quit, Pause };
    Kind kind = Pause;
    int value = 0; // the device code, or the pause in ms
    QString text;  // the name resolved, or the password tried
    QString ip;
    int port = 0;
};

// One computer's steps (its pauses included); the run's own pauses before the
// first computer are the prologue.
struct PackScript {
    std::vector<PackStep> prologue;
    std::vector<std::vector<PackStep>> computers;

    int pausesMs() const
    {
        int total = 0;
        for (const PackStep& s : prologue)
            total += s.kind == PackStep::Pause ? s.value : 0;
        for (const auto& steps : computers)
            for (const PackStep& s : steps)
                total += s.kind == PackStep::Pause ? s.value : 0;
        return total;
    }
};

// Writes down a one-at-a-time run: a new computer begins where an operation
// goes to another address than the one before (the run looks for a computer
// before it sets the port, so the port cannot tell; computers that share an
// address come out as one, which a replay in order does not mind).
class PackRecorder {
public:
    void add(PackStep step)
    {
        std::lock_guard lock(m_mutex);
        if (step.kind != PackStep::Pause) {
            if (m_script.computers.empty() || step.ip != m_ip)
                m_script.computers.emplace_back();
            m_ip = step.ip;
        }
        (m_script.computers.empty() ? m_script.prologue : m_script.computers.back()).push_back(std::move(step));
    }
    PackScript script() const
    {
        std::lock_guard lock(m_mutex);
        return m_script;
    }

private:
    mutable std::mutex m_mutex;
    PackScript m_script;
    QString m_ip;
};

class RecordingAgent : public IPackAgent {
public:
    RecordingAgent(IPackAgent& inner, PackRecorder& recorder) : m_inner(inner), m_recorder(recorder) {}

    bool ResolveHostAddress(const QString& name, QString& address) override
    {
        note(PackStep::Resolve, 0, name);
        return m_inner.ResolveHostAddress(name, address);
    }
    bool Opr_MAC(QString& mac) override
    {
        note(PackStep::Presence);
        return m_inner.Opr_MAC(mac);
    }
    bool provePresence(QString& mac, bool& provenByConnect) override
    {
        note(PackStep::Presence);
        return m_inner.provePresence(mac, provenByConnect);
    }
    bool ASer_Connect() override
    {
        note(PackStep::Connect);
        return m_inner.ASer_Connect();
    }
    LogLine tlsRefusal() override { return m_inner.tlsRefusal(); }
    bool PasTest_packworks(const QString& password) override
    {
        note(PackStep::Password, 0, password);
        return m_inner.PasTest_packworks(password);
    }
    bool EnableDev_pack(int code) override
    {
        note(PackStep::Device, code);
        return m_inner.EnableDev_pack(code);
    }
    bool Timework_pack(QString& reply) override
    {
        note(PackStep::Time);
        return m_inner.Timework_pack(reply);
    }
    bool Restart_Packwork() override
    {
        note(PackStep::Restart);
        return m_inner.Restart_Packwork();
    }
    bool TURNOFF_Packwork() override
    {
        note(PackStep::TurnOff);
        return m_inner.TURNOFF_Packwork();
    }
    bool CloseConnect_Packwork() override
    {
        note(PackStep::Close);
        return m_inner.CloseConnect_Packwork();
    }
    bool Status_pack(QString& reply) override
    {
        note(PackStep::Status);
        return m_inner.Status_pack(reply);
    }
    void Close_Connect() override
    {
        note(PackStep::Quit);
        m_inner.Close_Connect();
    }
    ConnectionStore& state() override { return m_inner.state(); }

private:
    void note(PackStep::Kind kind, int value = 0, const QString& text = {})
    {
        const ConnectionValues v = m_inner.state().snapshot();
        m_recorder.add(PackStep{kind, value, text, v.CurrentIP, v.CurrentPort});
    }

    IPackAgent& m_inner;
    PackRecorder& m_recorder;
};

// Writes the pauses down without sleeping them (the recording run is not
// timed).
class RecordingSleeper : public ISleeper {
public:
    explicit RecordingSleeper(PackRecorder& recorder) : m_recorder(recorder) {}
    bool sleepMs(int ms, const std::atomic<bool>* = nullptr) override
    {
        m_recorder.add(PackStep{PackStep::Pause, ms, {}, {}, 0});
        return true;
    }

private:
    PackRecorder& m_recorder;
};

// The plain client: each step straight on `agent`, each pause one plain sleep.
// Replies are not judged: the figures compare time, and the run's own log says
// whether the computers finished.
inline void replay(IPackAgent& agent, const std::vector<PackStep>& steps)
{
    for (const PackStep& s : steps) {
        if (s.kind == PackStep::Pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(s.value));
            continue;
        }
        agent.state().update([&](ConnectionValues& v) {
            v.CurrentIP = s.ip;
            v.CurrentPort = s.port;
        });
        QString text;
        bool proven = false;
        switch (s.kind) {
        case PackStep::Resolve:
            agent.ResolveHostAddress(s.text, text);
            break;
        case PackStep::Presence:
            agent.provePresence(text, proven);
            break;
        case PackStep::Connect:
            agent.ASer_Connect();
            break;
        case PackStep::Password:
            agent.PasTest_packworks(s.text);
            break;
        case PackStep::Device:
            agent.EnableDev_pack(s.value);
            break;
        case PackStep::Time:
            agent.Timework_pack(text);
            break;
        case PackStep::Restart:
            agent.Restart_Packwork();
            break;
        case PackStep::TurnOff:
            agent.TURNOFF_Packwork();
            break;
        case PackStep::Close:
            agent.CloseConnect_Packwork();
            break;
        case PackStep::Status:
            agent.Status_pack(text);
            break;
        case PackStep::Quit:
            agent.Close_Connect();
            break;
        case PackStep::Pause:
            break;
        }
    }
}

// The script with `parallel` plain clients at once, each taking the next
// computer as it gets free (as the run's workers do); `makeAgent` gives each
// client an agent of its own.
template <typename MakeAgent>
void replayParallel(const PackScript& script, int parallel, MakeAgent makeAgent)
{
    replay(*makeAgent(), script.prologue);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < parallel; ++c)
        clients.emplace_back([&] {
            auto agent = makeAgent();
            for (std::size_t i = next++; i < script.computers.size(); i = next++)
                replay(*agent, script.computers[i]);
        });
    for (std::thread& t : clients)
        t.join();
}

} // namespace zelmora::bench
