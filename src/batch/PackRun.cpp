#include "batch/PackRun.h"

#include "base/Messages.h"
#include "base/ProgramState.h"

#include <exception>

namespace zelmora {
namespace {

// A transport failure inside an operation is a no for that step, never the end
// of the run.
template <class F>
bool attempt(F&& call) noexcept
{
    try {
        return call();
    } catch (...) {
        return false;
    }
}

const QString kSep = QStringLiteral(" - ");

QString failure(const QString& text) { return QStringLiteral("ERROR: ") + text; }

} // namespace

PackRun::PackRun(IPackAgent& agent, ISleeper& sleeper, LineSink sink)
    : m_agent(agent), m_sleeper(sleeper), m_sink(std::move(sink))
{
}

void PackRun::log(const QString& line)
{
    if (m_sink)
        m_sink(line);
}

void PackRun::pause(int ms)
{
    if (!(m_stop && m_stop->load()))
        m_sleeper.sleepMs(ms, m_stop);
}

std::optional<int> PackRun::parsePort(const QString& text)
{
    // Leading zeros are still a whole number ("02046"); the port field holds
    // ten characters at most, so the value always fits a 64-bit integer.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const qlonglong port = text.toLongLong();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<int>(port);
}

QString PackRun::timeReplyTail(const QString& reply)
{
    QString copy;
    copy.reserve(reply.size() + 8);
    for (QChar c : reply) {
        if (c == QChar(13))
            copy += QStringLiteral("; ");
        else
            copy += c;
    }
    const qsizetype semicolon = copy.indexOf(QLatin1Char(';'));
    if (semicolon < 0)
        return {};
    return copy.mid(semicolon + 2);
}

void PackRun::run(PackInput input)
{
    pause(StartPauseMs);
    const QString stars31(31, QLatin1Char('*'));
    log(stars31);
    log(QStringLiteral("PLEASE !!! WAIT FINISH !!!"));
    log(stars31);

    for (const PackRow& row : input.rows) {
        if (m_stop && m_stop->load())
            return;
        if (row.ticked)
            runRow(row, input.options);
    }

    log(QString(38, QLatin1Char('*')));
    log(QStringLiteral("************  FINISH !!!  ***********"));
}

void PackRun::runRow(const PackRow& row, const PackOptions& options)
{
    log(QString(35, QLatin1Char('-')));

    // The working values of this computer live only inside this call; the
    // shared values are put back to idle whatever way the row ends.
    struct ResetShared {
        ~ResetShared()
        {
            ConnectionState::update([](ConnectionValues& v) {
                v.CurrentIP.clear();
                v.CurrentPort = 0;
                v.PasswordRequired = false;
            });
        }
    } resetShared;

    QString address;
    QString name;
    if (!row.address.isEmpty()) {
        address = row.address;
    } else {
        name = row.name;
        QString resolved;
        if (!attempt([&] { return m_agent.ResolveHostAddress(name, resolved); })) {
            log(failure(name + kSep + MessageTable::text(Msg::ComputerUnavailable)));
            return;
        }
        address = resolved;
    }
    ConnectionState::update([&](ConnectionValues& v) { v.CurrentIP = address; });

    QString mac;
    if (!attempt([&] { return m_agent.Opr_MAC(mac); })) {
        log(failure(name + kSep + MessageTable::text(Msg::ComputerUnavailable)));
        return;
    }

    // A port that is no whole number cannot be connected to: the row fails
    // like an agent that does not answer, and the run goes on.
    const std::optional<int> port = parsePort(row.port);
    if (!port) {
        log(failure(name + kSep + address + kSep + MessageTable::text(Msg::ServerUnavailable)));
        return;
    }
    ConnectionState::update([&](ConnectionValues& v) {
        v.CurrentPort = *port;
        // A greeting that fails leaves the name untouched; without this the
        // previous computer's name would appear in this computer's lines.
        v.AgentComputerName.clear();
    });

    if (!attempt([&] { return m_agent.ASer_Connect(); })) {
        log(failure(name + kSep + address + kSep + MessageTable::text(Msg::ServerUnavailable)));
        return;
    }

    const ConnectionValues greeted = ConnectionState::snapshot();
    name = greeted.AgentComputerName;
    const QString who = name + kSep + address + kSep;
    log(QStringLiteral("Ok: ") + who + QStringLiteral("connect - Ok"));
    log(QStringLiteral("MAC address - ") + mac);
    pause(ConnectedPauseMs);

    if (greeted.PasswordRequired) {
        if (attempt([&] { return m_agent.PasTest_packworks(row.password); })) {
            log(QStringLiteral("Ok: ") + who + QStringLiteral("password - Ok"));
        } else {
            log(failure(who + MessageTable::text(Msg::WrongPassword)));
            log(QStringLiteral("! - Connect close"));
            try {
                m_agent.Close_Connect();
            } catch (...) {
                // The connection is being dropped anyway.
            }
            return;
        }
    }

    bool restartConfirmed = false;
    deviceSteps(options, restartConfirmed);

    if (!restartConfirmed)
        attempt([&] { return m_agent.CloseConnect_Packwork(); });
    log(QStringLiteral("PC - ") + who + QStringLiteral("finish. Close connect."));
}

void PackRun::deviceSteps(const PackOptions& options, bool& restartConfirmed)
{
    auto device = [&](int code, const QString& what) {
        if (attempt([&] { return m_agent.EnableDev_pack(code); }))
            log(QStringLiteral("Ok: ") + what + QStringLiteral(" - Ok"));
        else
            log(failure(what));
    };

    if (options.cdrom.ticked) {
        if (options.cdrom.first)
            device(0, QStringLiteral("CD-ROM Enable"));
        else
            device(4, QStringLiteral("CD-ROM Disable"));
        pause(CdromPauseMs);
    }
    if (options.flash.ticked) {
        if (options.flash.first)
            device(2, QStringLiteral("FLASH DEVICE Enable"));
        else
            device(6, QStringLiteral("FLASH DEVICE Disable"));
    }
    if (options.flashRead.ticked) {
        if (options.flashRead.first)
            device(3, QStringLiteral("FLASH WRITE Enable"));
        else
            device(7, QStringLiteral("FLASH WRITE Disable (flash read only)"));
    }
    if (options.syncTime) {
        QString reply;
        const bool exchanged = attempt([&] { return m_agent.Timework_pack(reply); });
        if (!exchanged || reply == QStringLiteral("Command Time - Error !")) {
            log(failure(QStringLiteral("Synchronize TIME")));
        } else {
            log(QStringLiteral("Ok: Synchronize TIME - Ok"));
            log(timeReplyTail(reply));
        }
    }
    if (options.fdd.ticked) {
        if (options.fdd.first) {
            device(1, QStringLiteral("FDD Enable"));
        } else {
            // The disable failure line reads differently from its Ok line.
            if (attempt([&] { return m_agent.EnableDev_pack(5); }))
                log(QStringLiteral("Ok: FDD Disable - Ok"));
            else
                log(failure(QStringLiteral("FLASH FDD Disable")));
        }
        pause(FddPauseMs);
    }
    if (options.computer.ticked) {
        if (options.computer.first) {
            restartConfirmed = attempt([&] { return m_agent.Restart_Packwork(); });
            log(restartConfirmed ? QStringLiteral("Ok: computer restart - Ok")
                                 : failure(QStringLiteral("computer restart")));
        } else {
            restartConfirmed = attempt([&] { return m_agent.TURNOFF_Packwork(); });
            log(restartConfirmed ? QStringLiteral("Ok: computer Turn off - Ok")
                                 : failure(QStringLiteral("computer Turn off")));
        }
    }
}

} // namespace zelmora
