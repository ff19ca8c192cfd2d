#pragma once
// The batch run's agent operations on an agent session and the address
// operations, without any window (the console's windows use the device
// window's own methods, FormConnectPackAgent; tests and the benchmark use this).

#include "batch/IPackAgent.h"

namespace zelmora {

class AddressDiscovery;
class AgentSession;

class SessionPackAgent : public IPackAgent {
public:
    SessionPackAgent(AgentSession& session, const AddressDiscovery& discovery);

    bool ResolveHostAddress(const QString& name, QString& address) override;
    bool Opr_MAC(QString& mac) override;
    bool ASer_Connect() override;
    bool PasTest_packworks(const QString& password) override;
    bool EnableDev_pack(int code) override;
    bool Timework_pack(QString& reply) override;
    bool Restart_Packwork() override;
    bool TURNOFF_Packwork() override;
    bool CloseConnect_Packwork() override;
    void Close_Connect() override;

private:
    AgentSession& m_session;
    const AddressDiscovery& m_discovery;
};

} // namespace zelmora
