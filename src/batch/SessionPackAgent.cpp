#include "batch/SessionPackAgent.h"

#include "agent/AddressDiscovery.h"
#include "agent/AgentSession.h"
#include "agent/Protocol.h"
#include "base/Errors.h"

namespace zelmora {

namespace {

// Built before the adapter that refers to them (base classes in order).
struct OwnConnection {
    ConnectionStore store;
    AgentSession session;
    std::shared_ptr<const AddressDiscovery> discovery;
    explicit OwnConnection(std::shared_ptr<const AddressDiscovery> d) : discovery(std::move(d))
    {
        session.useState(store);
    }
};

class OwnConnectionPackAgent : private OwnConnection, public SessionPackAgent {
public:
    explicit OwnConnectionPackAgent(std::shared_ptr<const AddressDiscovery> d)
        : OwnConnection(std::move(d)), SessionPackAgent(session, *discovery)
    {
    }
    ~OwnConnectionPackAgent() override
    {
        // A worker that ends half-way (a stop) leaves no connection open.
        try {
            if (session.isConnected())
                session.Disconnect();
        } catch (...) {
        }
    }
};

} // namespace

std::unique_ptr<IPackAgent> SessionPackAgent::withOwnConnection(std::shared_ptr<const AddressDiscovery> discovery)
{
    if (!discovery)
        return nullptr;
    return std::make_unique<OwnConnectionPackAgent>(std::move(discovery));
}

SessionPackAgent::SessionPackAgent(AgentSession& session, const AddressDiscovery& discovery)
    : m_session(session), m_discovery(discovery)
{
}

SessionPackAgent::SessionPackAgent(AgentSession& session, std::shared_ptr<const AddressDiscovery> discovery)
    : m_session(session), m_keep(std::move(discovery)), m_discovery(*m_keep)
{
}

bool SessionPackAgent::ResolveHostAddress(const QString& name, QString& address)
{
    return m_discovery.ResolveHostAddress(name, address);
}

bool SessionPackAgent::Opr_MAC(QString& mac)
{
    bool byConnect = false;
    return provePresence(mac, byConnect);
}

bool SessionPackAgent::provePresence(QString& mac, bool& provenByConnect)
{
    const AddressDiscovery::Presence p = m_discovery.LookupPresence(state().snapshot().CurrentIP);
    mac = p.mac;
    provenByConnect = p.provenByConnect;
    return p.present;
}

ConnectionStore& SessionPackAgent::state() { return m_session.state(); }

bool SessionPackAgent::ASer_Connect() { return m_session.ASer_Connect(); }
LogLine SessionPackAgent::tlsRefusal() { return m_session.lastTlsRefusalLine(); }
bool SessionPackAgent::PasTest_packworks(const QString& password) { return m_session.PasTest_packworks(password); }
bool SessionPackAgent::EnableDev_pack(int code) { return m_session.EnableDev_pack(code); }
bool SessionPackAgent::Timework_pack(QString& reply) { return m_session.Timework_pack(reply); }
bool SessionPackAgent::Restart_Packwork() { return m_session.Restart_Packwork(); }
bool SessionPackAgent::TURNOFF_Packwork() { return m_session.TURNOFF_Packwork(); }
bool SessionPackAgent::CloseConnect_Packwork() { return m_session.CloseConnect_Packwork(); }
void SessionPackAgent::Close_Connect() { m_session.Close_Connect(); }

bool SessionPackAgent::Status_pack(QString& reply)
{
    try {
        reply = m_session.Exchange(protocol::kStatus);
        return true;
    } catch (const TransportError&) {
        return false;
    }
}

} // namespace zelmora
