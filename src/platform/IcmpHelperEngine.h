#pragma once
// ICMP echo through zelmora-icmp-helper, for a user who may open neither a
// ping socket nor a raw socket. The helper holds cap_net_raw; the console
// holds nothing.

#include "platform/IcmpEngine.h"
#include "platform/IcmpHelperProcess.h"

namespace zelmora {

class IcmpHelperEngine : public IIcmpEngine {
public:
    explicit IcmpHelperEngine(QString helperPath);
    ~IcmpHelperEngine() override;

    // *notPermitted is also set when no helper is installed: then nothing
    // lets this user send ICMP.
    QString open(bool* notPermitted) override;
    EchoResult echo(const EchoRequest& request) override;
    void close() override;
    QString method() const override;

private:
    QString m_path;
    IcmpHelperProcess m_process;
};

} // namespace zelmora
