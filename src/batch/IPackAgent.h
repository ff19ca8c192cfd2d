#pragma once
// The agent and address operations a batch run calls, one computer at a time.
// The real implementation speaks through the one shared agent connection; core
// tests give the run a scripted one. Each reports yes or no; an operation may
// also throw (a transport failure), which the run counts as a no for that step.
//
// The address and port of the computer being worked on travel through the
// agent's connection state (CurrentIP, CurrentPort), and the greeting leaves
// AgentComputerName and PasswordRequired there, as for an interactive
// connection. That state is the program-wide one for the device window's
// connection; each worker of a parallel run has an agent with a state of its
// own.

#include "base/LogLine.h"
#include "base/ProgramState.h"

#include <QString>

namespace zelmora {

class IPackAgent {
public:
    virtual ~IPackAgent() = default;

    // The first IPv4 address of a name as dotted text.
    virtual bool ResolveHostAddress(const QString& name, QString& address) = 0;
    // The MAC text of CurrentIP; no when no hardware address answers.
    virtual bool Opr_MAC(QString& mac) = 0;
    // The presence test the run uses: Opr_MAC, plus whether the computer was
    // let through by its route alone (then a failed connect means the computer
    // is unavailable, and the MAC text is NoMacText).
    virtual bool provePresence(QString& mac, bool& provenByConnect)
    {
        provenByConnect = false;
        return Opr_MAC(mac);
    }
    // Connects to CurrentIP:CurrentPort; the greeting runs inside.
    virtual bool ASer_Connect() = 0;
    // Why the last ASer_Connect failed when TLS was the reason, as said (put
    // into words where the log shows it); empty otherwise.
    virtual LogLine tlsRefusal() { return {}; }
    virtual bool PasTest_packworks(const QString& password) = 0;
    // Device codes 0..7: StartCD, StartFDD, StartUSB, StartUSBRead, StopCD,
    // StopFDD, StopUSB, StopUSBRead.
    virtual bool EnableDev_pack(int code) = 0;
    // Sends the console's current time; yes and the reply line when one came.
    virtual bool Timework_pack(QString& reply) = 0;
    // Yes only when the agent confirmed; the connection is then closed.
    virtual bool Restart_Packwork() = 0;
    virtual bool TURNOFF_Packwork() = 0;
    virtual bool CloseConnect_Packwork() = 0;
    // "4#status": yes and the reply line when one came (the status sweep
    // judges it); no on a transport failure.
    virtual bool Status_pack(QString& reply)
    {
        (void)reply;
        return false;
    }
    // "QUIT" and disconnect, failures ignored (after a refused password).
    virtual void Close_Connect() = 0;

    // The connection values this agent works on.
    virtual ConnectionStore& state() { return ConnectionStore::programWide(); }
};

} // namespace zelmora
