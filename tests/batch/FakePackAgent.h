#pragma once
// A scripted stand-in for the agent connection: each computer (by address)
// behaves as its script says, and every call is recorded. Used where a real
// agent cannot show the case (an exception in an operation, a language switch
// in the middle of a run) or where only the order of calls matters.

#include "base/Errors.h"
#include "base/ProgramState.h"
#include "batch/IPackAgent.h"
#include "platform/Clock.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace zelmora::test {

struct FakeComputer {
    QString mac = QStringLiteral("02.77.0A.00.00.02");
    bool macAnswers = true;
    bool connects = true;
    QString agentName = QStringLiteral("PC-1");
    bool passwordRequired = false;
    QString password;        // the one accepted
    QSet<int> refusedCodes;  // device codes answered with a failure text
    QSet<int> throwingCodes; // device codes whose exchange breaks the connection
    bool timeFails = false;
    QString timeReply = QStringLiteral("Command Time - Ok\r19.06.2009 14:05:33");
    bool restartConfirms = true;
    bool turnOffConfirms = true;
    bool routed = false; // behind a router: no MAC, let through by the routed presence check
};

class FakePackAgent : public IPackAgent {
public:
    QMap<QString, QString> names;          // name -> address
    QMap<QString, FakeComputer> computers; // address -> script
    QStringList calls;
    std::function<void(const QString& call)> onCall;
    // The connection values it works on; the program-wide ones when null.
    ConnectionStore* store = nullptr;

    ConnectionStore& state() override { return store ? *store : ConnectionStore::programWide(); }
    // Gives the agent connection values of its own, as a parallel worker has.
    void useOwnState()
    {
        m_ownStore = std::make_shared<ConnectionStore>();
        store = m_ownStore.get();
    }

    bool ResolveHostAddress(const QString& name, QString& address) override
    {
        record(QStringLiteral("resolve ") + name);
        if (!names.contains(name))
            return false;
        address = names.value(name);
        return true;
    }
    bool provePresence(QString& mac, bool& provenByConnect) override
    {
        const auto ip = state().snapshot().CurrentIP;
        provenByConnect = computers.contains(ip) && computers[ip].routed;
        if (!provenByConnect)
            return Opr_MAC(mac);
        record(QStringLiteral("route ") + ip);
        mac = QStringLiteral("00.00.00.00.00.00");
        return true;
    }
    bool Opr_MAC(QString& mac) override
    {
        const auto ip = state().snapshot().CurrentIP;
        record(QStringLiteral("mac ") + ip);
        if (!computers.contains(ip) || !computers[ip].macAnswers) {
            mac = QStringLiteral("00.00.00.00.00.00");
            return false;
        }
        mac = computers[ip].mac;
        return true;
    }
    bool ASer_Connect() override
    {
        const auto values = state().snapshot();
        record(QStringLiteral("connect %1:%2").arg(values.CurrentIP).arg(values.CurrentPort));
        const FakeComputer& c = current();
        if (!c.connects)
            return false;
        state().update([&](ConnectionValues& v) {
            v.AgentComputerName = c.agentName;
            v.PasswordRequired = c.passwordRequired;
        });
        return true;
    }
    bool PasTest_packworks(const QString& password) override
    {
        record(QStringLiteral("password"));
        return password == current().password;
    }
    bool EnableDev_pack(int code) override
    {
        record(QStringLiteral("device %1").arg(code));
        if (current().throwingCodes.contains(code))
            throw TransportError(QStringLiteral("Connection Closed Gracefully."));
        return !current().refusedCodes.contains(code);
    }
    bool Timework_pack(QString& reply) override
    {
        record(QStringLiteral("time"));
        if (current().timeFails)
            return false;
        reply = current().timeReply;
        return true;
    }
    bool Restart_Packwork() override
    {
        record(QStringLiteral("restart"));
        return current().restartConfirms;
    }
    bool TURNOFF_Packwork() override
    {
        record(QStringLiteral("turnoff"));
        return current().turnOffConfirms;
    }
    bool CloseConnect_Packwork() override
    {
        record(QStringLiteral("quit"));
        return true;
    }
    void Close_Connect() override { record(QStringLiteral("close")); }

protected:
    std::shared_ptr<ConnectionStore> m_ownStore;
    const FakeComputer& current()
    {
        static const FakeComputer none{};
        const auto ip = state().snapshot().CurrentIP;
        auto it = computers.constFind(ip);
        return it == computers.constEnd() ? none : *it;
    }
    void record(const QString& call)
    {
        calls << call;
        if (onCall)
            onCall(call);
    }
};

// A sleeper that only writes down what it was asked to wait.
class RecordingSleeper : public ISleeper {
public:
    QList<int> pauses;
    bool sleepMs(int ms, const std::atomic<bool>* = nullptr) override
    {
        pauses << ms;
        return true;
    }
};

} // namespace zelmora::test
