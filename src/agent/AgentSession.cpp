#include "agent/AgentSession.h"

#include "agent/TlsPinFile.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"

namespace zelmora {

using protocol::DeviceStates;

QByteArray AgentSession::pinnedKeyFromDataFolder(const ConnectionValues& values)
{
    if (DataDir().isEmpty())
        return {};
    return tls::loadPins(tls::pinFilePath())
        .findFor(values.CurrentIP, values.CurrentName, values.CurrentPort)
        .value_or(QByteArray());
}

QString AgentSession::lastTlsRefusal() const { return lastTlsRefusalLine().text(); }

LogLine AgentSession::lastTlsRefusalLine() const
{
    std::lock_guard lock(m_refusalMutex);
    return m_tlsRefusal.unshared();
}

void AgentSession::setTlsRefusal(const LogLine& said)
{
    std::lock_guard lock(m_refusalMutex);
    m_tlsRefusal = said.unshared();
}

bool AgentSession::ASer_Connect()
{
    setTlsRefusal({});
    try {
        auto lease = m_client.lease();
        const ConnectionValues state = m_state->snapshot();
        QByteArray pin;
        try {
            if (tlsPinFor)
                pin = tlsPinFor(state);
        } catch (const IoError& e) {
            setTlsRefusal(LogLine::message(ExtraMsg::TlsPinFileBad, {e.text()}));
            return false;
        }
        m_client.connectTo(lease, state.CurrentIP, state.CurrentPort, AgentClient::kConnectTimeoutMs, pin);
        IdTCPClient1Connected(lease);
        return true;
    } catch (const TlsRefusedError& e) {
        setTlsRefusal(e.said());
        return false;
    } catch (const TransportError&) {
        return false;
    }
}

void AgentSession::IdTCPClient1Connected(const AgentClient::Lease& lease)
{
    QString reply;
    try {
        reply = m_client.exchange(lease, protocol::kHello);
    } catch (const TransportError&) {
        // No greeting: nothing changes, and the connect still counts as made.
        return;
    }
    const protocol::Greeting greeting = protocol::parseGreeting(reply);
    m_state->update([&](ConnectionValues& v) {
        v.AgentComputerName = greeting.name;
        if (greeting.passwordRequired)
            v.PasswordRequired = *greeting.passwordRequired;
    });
    if (onAgentName)
        onAgentName(greeting.name);
}

void AgentSession::Close_Connect()
{
    try {
        auto lease = m_client.lease();
        try {
            m_client.sendLine(lease, protocol::kQuit);
        } catch (const TransportError&) {
        }
        m_client.disconnect(lease);
    } catch (const TransportError&) {
    }
}

AgentSession::PasswordResult AgentSession::PasTest_Connect(const QString& password)
{
    PasswordResult result;
    try {
        auto lease = m_client.lease();
        const bool accepted = protocol::isPasswordAccepted(m_client.exchange(lease, password));
        m_state->update([&](ConnectionValues& v) { v.PasswordAccepted = accepted; });
        result.outcome = accepted ? PasswordOutcome::Accepted : PasswordOutcome::Rejected;
    } catch (const TransportError& e) {
        result.outcome = PasswordOutcome::TransportFailed;
        result.errorText = e.text();
    }
    return result;
}

DeviceStates AgentSession::Device_EnDis()
{
    auto lease = m_client.lease();
    const DeviceStates states = protocol::parseStatus(m_client.exchange(lease, protocol::kStatus));
    if (onDeviceStates)
        onDeviceStates(states);
    return states;
}

bool AgentSession::PasTest_packworks(const QString& password)
{
    try {
        auto lease = m_client.lease();
        return protocol::isPasswordAccepted(m_client.exchange(lease, password));
    } catch (const TransportError&) {
        return false;
    }
}

bool AgentSession::EnableDev_pack(int code)
{
    const std::optional<QString> command = protocol::deviceCommandForCode(code);
    if (!command)
        return false;
    auto lease = m_client.lease();
    return protocol::isDeviceCommandOk(m_client.exchange(lease, *command));
}

bool AgentSession::Timework_pack(QString& reply)
{
    try {
        auto lease = m_client.lease();
        reply = m_client.exchange(lease, protocol::clockCommand(nowUtc(), locale));
        return true;
    } catch (const TransportError&) {
        return false;
    }
}

bool AgentSession::quitExchange(const QString& command)
{
    try {
        auto lease = m_client.lease();
        if (!protocol::isRestartAccepted(m_client.exchange(lease, command)))
            return false;
        m_client.disconnect(lease);
        return true;
    } catch (const TransportError&) {
        return false;
    }
}

bool AgentSession::Restart_Packwork() { return quitExchange(protocol::kRestart); }
bool AgentSession::TURNOFF_Packwork() { return quitExchange(protocol::kTurnOff); }

bool AgentSession::CloseConnect_Packwork()
{
    try {
        auto lease = m_client.lease();
        bool ok = true;
        try {
            m_client.sendLine(lease, protocol::kQuit);
        } catch (const TransportError&) {
            ok = false;
        }
        m_client.disconnect(lease);
        return ok;
    } catch (const TransportError&) {
        return false;
    }
}

QString AgentSession::Exchange(const QString& line)
{
    auto lease = m_client.lease();
    return m_client.exchange(lease, line);
}

QString AgentSession::Synchronize() { return Exchange(protocol::clockCommand(nowUtc(), locale)); }

void AgentSession::Disconnect()
{
    auto lease = m_client.lease();
    m_client.disconnect(lease);
}

} // namespace zelmora
