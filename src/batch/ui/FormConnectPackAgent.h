#pragma once
// The batch run's agent operations on the device window's one agent
// connection (IdTCPClient1) and its address operations, as the console uses
// them. Called from the run's worker thread.

#include "batch/IPackAgent.h"

namespace zelmora {

class TFormConnect;

class FormConnectPackAgent : public IPackAgent {
public:
    explicit FormConnectPackAgent(TFormConnect& window);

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
    TFormConnect& m_window;
};

} // namespace zelmora
