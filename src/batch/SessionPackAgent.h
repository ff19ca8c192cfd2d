#pragma once
// The batch run's agent operations on an agent session and the address
// operations, without any window. The console gives a run the device window's
// one connection (IdTCPClient1) and its address discovery this way; tests, the
// benchmark, the workers of a parallel run and the batch command give it a
// session of their own.

#include "batch/IPackAgent.h"

#include <memory>

namespace zelmora {

class AddressDiscovery;
class AgentSession;

class SessionPackAgent : public IPackAgent {
public:
    // `discovery` must outlive the agent.
    SessionPackAgent(AgentSession& session, const AddressDiscovery& discovery);
    // Keeps `discovery` alive for the run (it may be replaced meanwhile).
    SessionPackAgent(AgentSession& session, std::shared_ptr<const AddressDiscovery> discovery);

    bool ResolveHostAddress(const QString& name, QString& address) override;
    bool Opr_MAC(QString& mac) override;
    bool provePresence(QString& mac, bool& provenByConnect) override;
    bool ASer_Connect() override;
    LogLine tlsRefusal() override;
    bool PasTest_packworks(const QString& password) override;
    bool EnableDev_pack(int code) override;
    bool Timework_pack(QString& reply) override;
    bool Restart_Packwork() override;
    bool TURNOFF_Packwork() override;
    bool CloseConnect_Packwork() override;
    bool Status_pack(QString& reply) override;
    void Close_Connect() override;
    // The session's state: program-wide unless the session was given its own.
    ConnectionStore& state() override;

    // An agent with a connection and connection values of its own, over the
    // shared address operations: what each worker of a parallel run and the
    // batch command use. Nothing it does reaches the program-wide state.
    static std::unique_ptr<IPackAgent> withOwnConnection(std::shared_ptr<const AddressDiscovery> discovery);

private:
    AgentSession& m_session;
    std::shared_ptr<const AddressDiscovery> m_keep;
    const AddressDiscovery& m_discovery;
};

} // namespace zelmora
