#pragma once
// The console's ICMP echo engine. Which way the system lets this user send
// echoes is decided when the engine opens, in this order:
//   1. an unprivileged ping socket, where net.ipv4.ping_group_range admits
//      the user's group;
//   2. a raw socket, when the process may open one (root);
//   3. the installed helper zelmora-icmp-helper, which carries cap_net_raw
//      and answers echo requests over a socket pair, so the console itself
//      never needs a privilege.
// No external command is ever run.

#include "platform/IcmpProbe.h"

#include <QString>

#include <memory>

namespace zelmora {

class IIcmpEngine : public IIcmpProbe {
public:
    // How the open engine sends echoes ("ping socket", "raw socket", "helper"),
    // empty while closed.
    virtual QString method() const = 0;
};

// The helper's installed path, fixed at build time.
QString installedIcmpHelperPath();

class IcmpEngine : public IIcmpEngine {
public:
    // helperPath: absolute path of the helper to fall back on (tests pass the
    // one in the build tree).
    explicit IcmpEngine(QString helperPath = installedIcmpHelperPath());
    ~IcmpEngine() override;

    QString open(bool* notPermitted) override;
    EchoResult echo(const EchoRequest& request) override;
    void close() override;
    QString method() const override;

private:
    QString m_helperPath;
    std::unique_ptr<IIcmpEngine> m_active;
};

} // namespace zelmora
