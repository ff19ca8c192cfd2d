// zelmora-agent: the agent for Linux computers. It serves the console's
// protocol on its port and keeps the computer's four device classes as the
// administrator wants them, until SIGTERM or SIGINT.

#include "agent/DeviceClasses.h"
#include "agentd/AgentConfig.h"
#include "agentd/AgentConversation.h"
#include "agentd/AgentJournal.h"
#include "agentd/AgentServer.h"
#include "agentd/AttemptLimiter.h"
#include "agentd/CombinedControl.h"
#include "agentd/DbusSystemControl.h"
#include "agentd/DeviceEnforcer.h"
#include "agentd/DeviceMonitor.h"
#include "agentd/LegacyDriveControl.h"
#include "agentd/LinuxDevices.h"
#include "agentd/MemoryDeviceControl.h"
#include "agentd/MemorySystemControl.h"
#include "agentd/PasswordHash.h"
#include "agentd/PasswordInput.h"
#include "agentd/TlsServerStream.h"
#include "agentd/UsbStorageControl.h"
#include "agentd/UsbWriteControl.h"
#include "base/AnsiCodec.h"
#include "base/CommandLine.h"
#include "base/Errors.h"
#include "platform/Clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

#include <poll.h>
#include <sys/signalfd.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace zelmora;
using namespace zelmora::agentd;

namespace {

int fail(const QString& text)
{
    std::fprintf(stderr, "zelmora-agent: %s\n", qPrintable(text));
    return 1;
}

int setPassword(const QString& configPath)
{
    QString error;
    const auto password = readNewPassword(STDIN_FILENO, STDERR_FILENO, error);
    if (!password)
        return fail(error);
    QByteArray hash;
    if (!password->isEmpty()) {
        hash = hashPassword(*password);
        if (hash.isEmpty())
            return fail(QStringLiteral("the system's password hashing failed"));
    }
    try {
        AgentConfig::storePasswordHash(configPath, hash);
    } catch (const Error& e) {
        return fail(e.text());
    }
    std::fprintf(stderr, "zelmora-agent: %s\n",
                 password->isEmpty() ? "no password will be asked" : "the new password is set");
    return 0;
}

QString computerNameOf(const AgentConfig& config)
{
    return config.computerName.isEmpty() ? QSysInfo::machineHostName() : config.computerName;
}

// A new key and certificate where the configuration says; never over one
// that exists (consoles that pinned it would refuse this computer).
int makeKey(const AgentConfig& config)
{
    try {
        TlsServerContext::makeKey(config.tlsCertificate, config.tlsKey, computerNameOf(config));
        const TlsServerContext tls(config.tlsCertificate, config.tlsKey);
        std::fprintf(stderr, "zelmora-agent: new TLS key %s and certificate %s; restart the agent to use them\n",
                     qPrintable(config.tlsKey), qPrintable(config.tlsCertificate));
        std::printf("%s\n", tls.fingerprint().constData());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

int printFingerprint(const AgentConfig& config)
{
    try {
        const TlsServerContext tls(config.tlsCertificate, config.tlsKey);
        std::printf("%s\n", tls.fingerprint().constData());
    } catch (const std::exception& e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

// Blocks SIGTERM and SIGINT and returns a descriptor that reads them.
int signalDescriptor()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    return ::signalfd(-1, &set, SFD_CLOEXEC);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelmora-agent"));
    std::signal(SIGPIPE, SIG_IGN);

    CommandLine cl(
        QStringLiteral("zelmora-agent"),
        QStringLiteral("The agent of Zelmora-Admin Center for Linux computers: blocks the CD-ROM, floppy, USB "
                       "flash and USB write device classes as the console asks."));
    QCommandLineParser& parser = cl.parser();
    const QCommandLineOption configOption(
        QStringLiteral("config"),
        QStringLiteral("Configuration file (default %1).").arg(QLatin1String(AgentConfig::kDefaultPath)),
        QStringLiteral("file"), QLatin1String(AgentConfig::kDefaultPath));
    const QCommandLineOption setPasswordOption(
        QStringLiteral("set-password"),
        QStringLiteral("Read the new password twice (from the terminal, or two lines from standard input), store its "
                       "hash in the configuration file and exit. An empty password means none is asked."));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Listen on this port instead of the configured one; 0 picks a "
                                                       "free port. Prints \"PORT <n>\" once listening."),
                                        QStringLiteral("n"));
    const QCommandLineOption listenOption(QStringLiteral("listen"),
                                          QStringLiteral("Listen on this IPv4 address instead of the configured one."),
                                          QStringLiteral("address"));
    const QCommandLineOption dryRunOption(
        QStringLiteral("dry-run"),
        QStringLiteral("Change nothing on this computer: device states are kept in memory, restart, turn off and "
                       "clock requests are only written to the journal."));
    const QCommandLineOption fingerprintOption(
        QStringLiteral("fingerprint"),
        QStringLiteral("Print the SHA-256 of the TLS certificate's public key, the pin a console keeps for this "
                       "computer, and exit."));
    const QCommandLineOption makeKeyOption(
        QStringLiteral("make-key"),
        QStringLiteral("Make the TLS key and a self-signed certificate where the configuration names them (neither "
                       "may exist), print the new fingerprint and exit."));
    parser.addOptions(
        {configOption, setPasswordOption, portOption, listenOption, dryRunOption, fingerprintOption, makeKeyOption});
    if (const auto exit = cl.parse(app.arguments()))
        return *exit;
    if (!parser.positionalArguments().isEmpty())
        return cl.fail(QStringLiteral("unexpected argument: ") + parser.positionalArguments().first());
    const QString configPath = parser.value(configOption);
    if (parser.isSet(setPasswordOption))
        return setPassword(configPath);

    QString error;
    auto config = AgentConfig::load(configPath, error);
    if (!config)
        return fail(error);
    if (parser.isSet(portOption)) {
        bool ok = false;
        config->port = parser.value(portOption).toInt(&ok);
        if (!ok || config->port < 0 || config->port > 65535)
            return cl.fail(QStringLiteral("--port needs a number from 0 to 65535"));
    }
    if (parser.isSet(listenOption))
        config->listenAddress = parser.value(listenOption);
    if (parser.isSet(makeKeyOption))
        return makeKey(*config);
    if (parser.isSet(fingerprintOption))
        return printFingerprint(*config);
    if (config->computerName.isEmpty())
        config->computerName = QSysInfo::machineHostName();

    // TLS beside plain text on the one port, once a key is there. A key that
    // is there but cannot be used stops the agent rather than quietly
    // serving plain text to consoles that pinned it.
    std::unique_ptr<TlsServerContext> tls;
    const bool haveKey = QFileInfo::exists(config->tlsKey) || QFileInfo::exists(config->tlsCertificate);
    if (haveKey || config->requireTls) {
        try {
            tls = std::make_unique<TlsServerContext>(config->tlsCertificate, config->tlsKey);
        } catch (const std::exception& e) {
            return fail(QStringLiteral("TLS: ") + QString::fromLocal8Bit(e.what()) +
                        (haveKey ? QString() : QStringLiteral(" (RequireTls is set: make a key with --make-key)")));
        }
    }

    SystemJournal journal(SystemJournal::journalAvailable());
    const bool dryRun = parser.isSet(dryRunOption);
    std::array<MemoryDeviceControl, 4> memoryDevices;
    MemorySystemControl memorySystem;
    // The Linux controls: USB storage by its interfaces' `authorized`, the
    // other drives by their driver, USB writing by BLKROSET.
    LinuxDevices kernelDevices;
    UsbStorageControl flashUsb(kernelDevices, StorageKind::Flash);
    UsbStorageControl cdUsb(kernelDevices, StorageKind::Optical);
    UsbStorageControl fddUsb(kernelDevices, StorageKind::Floppy);
    LegacyDriveControl cdOther(kernelDevices, LegacyDriveControl::Kind::Optical);
    LegacyDriveControl fddOther(kernelDevices, LegacyDriveControl::Kind::Floppy);
    CombinedControl cd({&cdUsb, &cdOther});
    CombinedControl fdd({&fddUsb, &fddOther});
    KernelBlockReadOnly blockReadOnly;
    UsbWriteControl usbWrite(kernelDevices, blockReadOnly);
    DbusSystemControl dbusSystem;
    DeviceMonitor monitor(kernelDevices);

    std::array<IDeviceClassControl*, 4> controls{};
    ISystemControl* system = nullptr;
    if (dryRun) {
        for (int i = 0; i < 4; ++i)
            controls[i] = &memoryDevices[i];
        system = &memorySystem;
    } else {
        // In the order of the protocol's device classes: CD-ROM, floppy, flash, flash writing.
        controls = {&cd, &fdd, &flashUsb, &usbWrite};
        system = &dbusSystem;
        if (!monitor.start(error))
            return fail(QStringLiteral("device events: ") + error);
    }

    DeviceEnforcer devices(controls, config->stateDirectory + QStringLiteral("/wanted-state"));
    for (const QString& problem : devices.start())
        journal.write(JournalPriority::Warning, {}, problem);

    SystemClock clock;
    AttemptLimiter limiter(clock, config->passwordAttempts, std::int64_t(config->passwordLockoutSec) * 1000);
    AgentContext context{ansi::encode(config->computerName),
                         config->passwordHash,
                         devices,
                         *system,
                         limiter,
                         journal,
                         config->slashDateOrder};
    const ServerLimits limits{config->maxLineLength, config->idleTimeoutSec * 1000, config->loginTimeoutSec * 1000,
                              config->maxConnections};
    const int signalFd = signalDescriptor();
    StreamFactory streams = plainStream;
    if (tls)
        streams = [&tls, refuse = config->requireTls](int fd) { return tls->stream(fd, refuse); };
    AgentServer server(context, limits, streams);
    if (!server.listen(config->listenAddress, config->port, error))
        return fail(error);
    server.start();
    journal.write(JournalPriority::Info, {},
                  QStringLiteral("listening on %1 port %2%3")
                      .arg(config->listenAddress)
                      .arg(server.port())
                      .arg(dryRun ? QStringLiteral(" (dry run: nothing on this computer is changed)") : QString()));
    if (config->passwordHash.isEmpty())
        journal.write(JournalPriority::Warning, {}, QStringLiteral("no password is set: any console may connect"));
    if (tls)
        journal.write(JournalPriority::Info, {},
                      QStringLiteral("TLS key %1, fingerprint %2%3")
                          .arg(config->tlsKey, QLatin1String(tls->fingerprint()),
                               config->requireTls ? QStringLiteral("; plain text refused")
                                                  : QStringLiteral("; plain text accepted too")));
    else
        journal.write(JournalPriority::Warning, {},
                      QStringLiteral("no TLS key (%1): plain text only; make one with zelmora-agent --make-key")
                          .arg(config->tlsKey));
    if (!dryRun)
        journal.write(JournalPriority::Info, {},
                      QStringLiteral("device classes as wanted: ") + QLatin1String(devices.statusText()));
    if (parser.isSet(portOption)) {
        std::printf("PORT %d\n", server.port());
        std::fflush(stdout);
    }
    sd_notify(0, "READY=1");

    for (;;) {
        pollfd p[2] = {{signalFd, POLLIN, 0}, {monitor.fd(), POLLIN, 0}};
        if (::poll(p, monitor.fd() >= 0 ? 2 : 1, -1) < 0)
            continue;
        if (p[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signalFd, &info, sizeof info) == sizeof info && info.ssi_signo != SIGHUP)
                break;
        }
        // A device came or changed: the wanted state once more, so nothing drifts from it.
        if ((p[1].revents & POLLIN) && monitor.drain()) {
            for (const QString& problem : devices.reapply())
                journal.write(JournalPriority::Warning, {}, problem);
        }
    }
    sd_notify(0, "STOPPING=1");
    server.stop();
    journal.write(JournalPriority::Info, {}, QStringLiteral("stopped"));
    return 0;
}
