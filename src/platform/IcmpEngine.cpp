#include "platform/IcmpEngine.h"

#include "platform/IcmpHelperEngine.h"
#include "platform/IcmpSocketEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>

#ifndef ZELMORA_ICMP_HELPER
#define ZELMORA_ICMP_HELPER "/usr/local/libexec/zelmora-icmp-helper"
#endif

namespace zelmora {

QString installedIcmpHelperPath()
{
    const QString compiled = QStringLiteral(ZELMORA_ICMP_HELPER);
    if (QFileInfo::exists(compiled) || !QCoreApplication::instance())
        return compiled;
    // The Debian package installs under /usr whatever prefix the tree was
    // built for: there the helper is in libexec beside the program's own bin.
    const QString beside =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/zelmora-icmp-helper"));
    return QFileInfo::exists(beside) ? beside : compiled;
}

IcmpEngine::IcmpEngine(QString helperPath) : m_helperPath(std::move(helperPath)) {}

IcmpEngine::~IcmpEngine() { close(); }

QString IcmpEngine::method() const { return m_active ? m_active->method() : QString(); }

QString IcmpEngine::open(bool* notPermitted)
{
    close();
    bool pingDenied = false;
    bool rawDenied = false;
    bool helperDenied = false;
    std::unique_ptr<IIcmpEngine> candidate = std::make_unique<IcmpSocketEngine>(IcmpSocketEngine::Mode::PingSocket);
    QString pingWhy = candidate->open(&pingDenied);
    if (pingWhy.isEmpty()) {
        m_active = std::move(candidate);
        return {};
    }
    candidate = std::make_unique<IcmpSocketEngine>(IcmpSocketEngine::Mode::Raw);
    QString rawWhy = candidate->open(&rawDenied);
    if (rawWhy.isEmpty()) {
        m_active = std::move(candidate);
        return {};
    }
    candidate = std::make_unique<IcmpHelperEngine>(m_helperPath);
    QString helperWhy = candidate->open(&helperDenied);
    if (helperWhy.isEmpty()) {
        m_active = std::move(candidate);
        return {};
    }
    const bool denied = pingDenied && rawDenied && helperDenied;
    if (notPermitted)
        *notPermitted = denied;
    if (denied)
        return QStringLiteral("no ping socket (net.ipv4.ping_group_range), no raw socket, and ") + helperWhy +
               QStringLiteral(".");
    return helperWhy;
}

EchoResult IcmpEngine::echo(const EchoRequest& request)
{
    if (!m_active) {
        EchoResult r;
        r.kind = EchoResult::Kind::Error;
        r.error = QStringLiteral("the ICMP engine is not open");
        return r;
    }
    return m_active->echo(request);
}

void IcmpEngine::close()
{
    if (m_active) {
        m_active->close();
        m_active.reset();
    }
}

} // namespace zelmora
