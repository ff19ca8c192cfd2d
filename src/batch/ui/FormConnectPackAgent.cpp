#include "batch/ui/FormConnectPackAgent.h"

#include "agent/ui/DeviceWindow.h"

namespace zelmora {

FormConnectPackAgent::FormConnectPackAgent(TFormConnect& window) : m_window(window) {}

bool FormConnectPackAgent::ResolveHostAddress(const QString& name, QString& address)
{
    return m_window.ResolveHostAddress(name, address);
}

bool FormConnectPackAgent::Opr_MAC(QString& mac)
{
    bool found = false;
    m_window.Opr_MAC(mac, found);
    return found;
}

bool FormConnectPackAgent::ASer_Connect() { return m_window.ASer_Connect(); }
bool FormConnectPackAgent::PasTest_packworks(const QString& password) { return m_window.PasTest_packworks(password); }
bool FormConnectPackAgent::EnableDev_pack(int code) { return m_window.EnableDev_pack(code); }
bool FormConnectPackAgent::Timework_pack(QString& reply) { return m_window.Timework_pack(reply); }
bool FormConnectPackAgent::Restart_Packwork() { return m_window.Restart_Packwork(); }
bool FormConnectPackAgent::TURNOFF_Packwork() { return m_window.TURNOFF_Packwork(); }
bool FormConnectPackAgent::CloseConnect_Packwork() { return m_window.CloseConnect_Packwork(); }
void FormConnectPackAgent::Close_Connect() { m_window.Close_Connect(); }

} // namespace zelmora
