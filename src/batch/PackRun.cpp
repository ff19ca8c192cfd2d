#include "batch/PackRun.h"

#include "agent/DeviceAudit.h"
#include "base/AddressText.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "base/ProgramState.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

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

// As above, keeping what went wrong when the call threw (the transport's
// text) for the step's reason.
template <class F>
bool attempt(F&& call, QString& why) noexcept
{
    try {
        return call();
    } catch (const Error& e) {
        why = e.text();
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    } catch (...) {
        why = QStringLiteral("unexpected failure");
    }
    return false;
}

// A step's reason: what the call said, else what its no means.
QString reasonOf(const QString& why, const QString& otherwise) { return why.isEmpty() ? otherwise : why; }

const QString kSep = QStringLiteral(" - ");

QString failure(const QString& text) { return QStringLiteral("ERROR: ") + text; }
LogLine failure(const LogLine& text) { return QStringLiteral("ERROR: ") + text; }

} // namespace

// One computer of the run: its result, and where its lines go.
class PackRun::Computer {
public:
    Computer(PackComputerResult& result, std::function<void(const LogLine&)> out)
        : m_result(result), m_out(std::move(out))
    {
    }
    void log(const LogLine& line)
    {
        m_result.lines << line;
        if (m_out)
            m_out(line);
    }
    // A step and its outcome; any failed step makes the computer failed. A
    // failed step keeps its reason, and whether the computer or its agent
    // could not be reached.
    void step(const QString& name, bool ok, const QString& reason = {}, bool unreachable = false)
    {
        m_result.steps.append(PackStepResult{name, ok, ok ? QString() : reason, !ok && unreachable});
        if (!ok)
            m_result.outcome = PackComputerResult::Outcome::Failed;
    }
    PackComputerResult& result() { return m_result; }

private:
    PackComputerResult& m_result;
    std::function<void(const LogLine&)> m_out;
};

bool PackRunResult::allOk() const
{
    if (stopped)
        return false;
    for (const PackComputerResult& pc : computers) {
        if (pc.outcome != PackComputerResult::Outcome::Ok)
            return false;
    }
    return true;
}

PackRun::PackRun(IPackAgent& agent, ISleeper& sleeper, LineSink sink)
    : m_agent(agent), m_sleeper(sleeper), m_sink(std::move(sink))
{
}

void PackRun::setParallel(int count, AgentFactory factory)
{
    m_parallel = std::clamp(count, 1, BatchParallelMax);
    m_factory = std::move(factory);
}

void PackRun::log(const LogLine& line)
{
    if (m_sink)
        m_sink(line);
}

void PackRun::pause(int ms)
{
    if (!stopRequested())
        m_sleeper.sleepMs(ms, m_stopFlag);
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

const PackRunResult& PackRun::run(PackInput input)
{
    m_result = PackRunResult{};
    if (m_audit)
        m_result.runId = m_runId.isEmpty() ? AuditTrail::newRunId() : m_runId;
    pause(StartPauseMs);
    const QString stars31(31, QLatin1Char('*'));
    log(stars31);
    log(QStringLiteral("PLEASE !!! WAIT FINISH !!!"));
    log(stars31);

    QList<int> ticked;
    for (int i = 0; i < input.rows.size(); ++i) {
        if (input.rows[i].ticked)
            ticked << i;
    }
    for (int i : ticked) {
        PackComputerResult pc;
        pc.row = i;
        m_result.computers << pc;
    }

    m_total = static_cast<int>(ticked.size());

    if (m_parallel > 1 && m_factory && ticked.size() > 1)
        runParallel(input, ticked);
    else
        runOneAtATime(input, ticked);

    if (stopRequested()) {
        m_result.stopped = true;
        return m_result;
    }
    // The user's Stop: the computers under way were closed; the log ends as
    // every run's does.
    m_result.stopped = finishRequested();
    log(QString(38, QLatin1Char('*')));
    log(QStringLiteral("************  FINISH !!!  ***********"));
    return m_result;
}

void PackRun::runOneAtATime(const PackInput& input, QList<int>& ticked)
{
    for (int k = 0; k < ticked.size(); ++k) {
        if (startsNoMore())
            return;
        Computer pc(m_result.computers[k], [this](const LogLine& line) { log(line); });
        runRow(m_agent, input.rows[ticked[k]], input.options, pc);
        computerDone(m_result.computers[k], k + 1);
    }
}

void PackRun::computerDone(const PackComputerResult& pc, int done)
{
    if (m_done)
        m_done(pc, done, m_total);
}

namespace {

// The blocks of a parallel run, filled by the workers and passed on in list
// order by the thread that called run().
struct Blocks {
    struct Block {
        QList<LogLine> lines;
        bool started = false;
        bool done = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Block> blocks;
    int next = 0; // the next computer to start
    int workersLeft = 0;
    std::vector<int> ended; // the computers done, in the order they ended
};

// A text with a buffer of its own, so no reference count is shared between
// a worker and the thread that passes the line on.
QString unshared(const QString& text) { return QString(text.constData(), text.size()); }

} // namespace

void PackRun::runParallel(const PackInput& input, const QList<int>& ticked)
{
    Blocks b;
    b.blocks.resize(static_cast<std::size_t>(ticked.size()));
    const int workers = std::min<int>(m_parallel, static_cast<int>(ticked.size()));

    // Every worker's agent is made here, before any worker starts.
    std::vector<std::unique_ptr<IPackAgent>> agents;
    for (int w = 0; w < workers; ++w) {
        std::unique_ptr<IPackAgent> agent;
        try {
            agent = m_factory();
        } catch (...) {
        }
        if (agent)
            agents.push_back(std::move(agent));
    }
    if (agents.empty()) {
        // No agent for a worker: the run goes on one computer at a time.
        QList<int> all = ticked;
        runOneAtATime(input, all);
        return;
    }
    b.workersLeft = static_cast<int>(agents.size());

    // Each worker's rows are its own copies, made before the threads start.
    const PackOptions options = input.options;
    std::vector<PackRow> rows;
    rows.reserve(static_cast<std::size_t>(ticked.size()));
    for (int i : ticked) {
        const PackRow& r = input.rows[i];
        rows.push_back(
            PackRow{r.ticked, unshared(r.address), unshared(r.name), unshared(r.port), unshared(r.password)});
    }

    std::vector<PackComputerResult*> results;
    for (PackComputerResult& pc : m_result.computers)
        results.push_back(&pc);

    auto work = [&](IPackAgent& agent) {
        for (;;) {
            int k = 0;
            {
                std::lock_guard lock(b.mutex);
                if (b.next >= static_cast<int>(b.blocks.size()) || startsNoMore())
                    break;
                k = b.next++;
                b.blocks[static_cast<std::size_t>(k)].started = true;
            }
            Computer pc(*results[static_cast<std::size_t>(k)], [&b, k](const LogLine& line) {
                {
                    std::lock_guard lock(b.mutex);
                    b.blocks[static_cast<std::size_t>(k)].lines << line.unshared();
                }
                b.changed.notify_all();
            });
            try {
                runRow(agent, rows[static_cast<std::size_t>(k)], options, pc);
            } catch (...) {
                // runRow reports failures as lines; nothing may leave a worker.
            }
            {
                std::lock_guard lock(b.mutex);
                b.blocks[static_cast<std::size_t>(k)].done = true;
                b.ended.push_back(k);
            }
            b.changed.notify_all();
        }
        {
            std::lock_guard lock(b.mutex);
            --b.workersLeft;
        }
        b.changed.notify_all();
    };

    std::vector<std::thread> threads;
    threads.reserve(agents.size());
    for (auto& agent : agents)
        threads.emplace_back(work, std::ref(*agent));

    // Pass the blocks on in list order: the first unfinished one line by line,
    // every later one once all before it are done. Each computer that ends is
    // told as soon as it ends, whatever its place in the list.
    try {
        std::size_t head = 0;
        qsizetype shown = 0;
        std::size_t told = 0; // of b.ended
        int doneCount = 0;
        while (head < b.blocks.size()) {
            QList<LogLine> fresh;
            bool headDone = false;
            bool notStarted = false;
            std::vector<int> ended;
            {
                std::unique_lock lock(b.mutex);
                b.changed.wait(lock, [&] {
                    const auto& block = b.blocks[head];
                    return block.lines.size() > shown || block.done || b.ended.size() > told ||
                           (!block.started && b.workersLeft == 0);
                });
                const auto& block = b.blocks[head];
                ended.assign(b.ended.begin() + static_cast<std::ptrdiff_t>(told), b.ended.end());
                told = b.ended.size();
                // Stopped before this computer began: every worker has left,
                // so every computer that was started has ended.
                notStarted = !block.started && b.workersLeft == 0;
                if (!notStarted) {
                    for (qsizetype i = shown; i < block.lines.size(); ++i)
                        fresh << block.lines[i].unshared();
                    shown = block.lines.size();
                    headDone = block.done;
                }
            }
            for (const LogLine& line : fresh)
                log(line);
            for (int k : ended)
                computerDone(m_result.computers[k], ++doneCount);
            if (notStarted)
                break;
            if (headDone) {
                ++head;
                shown = 0;
            }
        }
    } catch (...) {
        // A sink that fails ends the passing on, never the workers' steps.
        requestStop();
    }
    for (auto& t : threads)
        t.join();
}

void PackRun::runRow(IPackAgent& agent, const PackRow& row, const PackOptions& options, Computer& pc)
{
    pc.log(QString(35, QLatin1Char('-')));
    pc.result().outcome = PackComputerResult::Outcome::Ok;
    ConnectionStore& state = agent.state();

    // The working values of this computer live only inside this call; the
    // agent's values are put back to idle whatever way the row ends.
    struct ResetState {
        ConnectionStore& state;
        ~ResetState()
        {
            state.update([](ConnectionValues& v) {
                v.CurrentIP.clear();
                v.CurrentPort = 0;
                v.PasswordRequired = false;
            });
        }
    } resetState{state};

    QString address;
    QString name;
    if (!row.address.isEmpty()) {
        address = row.address;
    } else {
        name = row.name;
        pc.result().name = name;
        QString resolved;
        QString why;
        const bool ok = attempt([&] { return agent.ResolveHostAddress(name, resolved); }, why);
        pc.step(QStringLiteral("resolve"), ok,
                reasonOf(why, QStringLiteral("the name \"%1\" has no IPv4 address").arg(name)), true);
        if (!ok) {
            pc.log(failure(name + kSep + LogLine::message(Msg::ComputerUnavailable)));
            return;
        }
        address = resolved;
    }
    pc.result().address = address;
    state.update([&](ConnectionValues& v) { v.CurrentIP = address; });

    QString mac;
    bool provenByConnect = false;
    QString why;
    const bool present = attempt([&] { return agent.provePresence(mac, provenByConnect); }, why);
    pc.result().mac = mac.isEmpty() ? NoMacText : mac;
    pc.step(QStringLiteral("presence"), present,
            reasonOf(why, QStringLiteral("no answer to ARP from %1: the computer is off or not there").arg(address)),
            true);
    if (!present) {
        pc.log(failure(name + kSep + LogLine::message(Msg::ComputerUnavailable)));
        return;
    }

    // The connect failure line: a computer let through by its route alone has
    // not proven it is there until its connect succeeds.
    auto connectFailed = [&](bool tried, const QString& reason, bool unreachable) {
        // A pinned computer that could not be trusted says so, on one line; it
        // was reached, so it failed rather than being unavailable.
        if (const LogLine refusal = tried ? agent.tlsRefusal() : LogLine(); !refusal.isEmpty()) {
            const LogLine line = refusal.oneLine();
            pc.step(QStringLiteral("connect"), false, line.text(MessageLanguage::English), false);
            pc.log(failure(name + kSep + address + kSep + line));
            return;
        }
        pc.step(QStringLiteral("connect"), false, reason, unreachable);
        if (provenByConnect)
            pc.log(failure(name + kSep + LogLine::message(Msg::ComputerUnavailable)));
        else
            pc.log(failure(name + kSep + address + kSep + LogLine::message(Msg::ServerUnavailable)));
    };

    // A port that is no whole number cannot be connected to: the row fails
    // like an agent that does not answer, and the run goes on.
    const std::optional<int> port = parsePort(row.port);
    if (!port) {
        connectFailed(false, QStringLiteral("the port \"%1\" is not a whole number from 1 to 65535").arg(row.port),
                      false);
        return;
    }
    state.update([&](ConnectionValues& v) {
        v.CurrentPort = *port;
        // A greeting that fails leaves the name untouched; without this the
        // previous computer's name would appear in this computer's lines.
        v.AgentComputerName.clear();
    });

    if (!attempt([&] { return agent.ASer_Connect(); }, why)) {
        const QString where = address + QLatin1Char(':') + QString::number(*port);
        connectFailed(true, why.isEmpty() ? QStringLiteral("no agent answers on %1").arg(where) : where + kSep + why,
                      true);
        return;
    }
    pc.step(QStringLiteral("connect"), true);

    const ConnectionValues greeted = state.snapshot();
    name = greeted.AgentComputerName;
    pc.result().name = name;
    const QString who = name + kSep + address + kSep;
    pc.log(QStringLiteral("Ok: ") + who + QStringLiteral("connect - Ok"));
    pc.log(QStringLiteral("MAC address - ") + mac);
    pause(ConnectedPauseMs);

    if (greeted.PasswordRequired) {
        const bool accepted = attempt([&] { return agent.PasTest_packworks(row.password); }, why);
        pc.step(QStringLiteral("password"), accepted, reasonOf(why, QStringLiteral("the agent refused the password")));
        if (accepted) {
            pc.log(QStringLiteral("Ok: ") + who + QStringLiteral("password - Ok"));
        } else {
            pc.log(failure(who + LogLine::message(Msg::WrongPassword)));
            pc.log(QStringLiteral("! - Connect close"));
            try {
                agent.Close_Connect();
            } catch (...) {
                // The connection is being dropped anyway.
            }
            return;
        }
    }

    bool restartConfirmed = false;
    deviceSteps(agent, options, pc, restartConfirmed);

    if (!restartConfirmed)
        attempt([&] { return agent.CloseConnect_Packwork(); });
    pc.log(QStringLiteral("PC - ") + who + QStringLiteral("finish. Close connect."));
}

void PackRun::audit(AuditEntry entry, bool ok, const QString& failLine)
{
    if (!m_audit)
        return;
    entry.run = m_result.runId;
    entry.outcome = ok ? AuditEntry::okText() : failLine;
    const AuditTrail::Recorded recorded = m_audit->record(std::move(entry));
    std::lock_guard lock(m_auditMutex);
    if (!recorded.written)
        m_result.auditError = recorded.error;
    m_result.auditPending = recorded.pending;
}

void PackRun::deviceSteps(IPackAgent& agent, const PackOptions& options, Computer& pc, bool& restartConfirmed)
{
    // A command the agent did not confirm, or an exchange that failed.
    QString why;
    auto confirmed = [&why](auto call) {
        why.clear();
        return attempt(call, why);
    };
    // Each action's entry is made before it runs, so it holds its time.
    auto entryFor = [&](AuditAction action) {
        AuditEntry e = protocol::auditEntryFor(action, agent.state().snapshot());
        e.time = QDateTime::currentDateTimeUtc();
        return e;
    };
    auto outcome = [&](const QString& what, bool ok, const QString& failText, AuditEntry entry) {
        pc.step(what, ok, reasonOf(why, QStringLiteral("the agent did not confirm \"%1\"").arg(what)));
        const QString line = ok ? QStringLiteral("Ok: ") + what + QStringLiteral(" - Ok") : failure(failText);
        pc.log(line);
        audit(std::move(entry), ok, line);
        return ok;
    };
    auto syncTime = [&] {
        QString reply;
        AuditEntry e = entryFor(AuditAction::Clock);
        const bool exchanged = confirmed([&] { return agent.Timework_pack(reply); });
        const bool ok = exchanged && reply != QStringLiteral("Command Time - Error !");
        pc.step(QStringLiteral("Synchronize TIME"), ok,
                !exchanged ? reasonOf(why, QStringLiteral("no reply to the time"))
                           : QStringLiteral("the agent answered \"%1\"").arg(reply));
        if (!ok) {
            pc.log(failure(QStringLiteral("Synchronize TIME")));
        } else {
            pc.log(QStringLiteral("Ok: Synchronize TIME - Ok"));
            pc.log(timeReplyTail(reply));
        }
        audit(std::move(e), ok, failure(QStringLiteral("Synchronize TIME")));
    };

    // The class steps in their run order, Synchronize time at its own place
    // among them.
    bool syncDone = false;
    for (const DeviceClass id : deviceRunOrder()) {
        const DeviceClassInfo& c = deviceClass(id);
        if (!syncDone && c.runOrder > kSyncTimeRunOrder) {
            syncDone = true;
            if (options.syncTime)
                syncTime();
        }
        const DeviceOption& option = options.device(id);
        if (!option.ticked)
            continue;
        const bool enable = option.first;
        const QString what = QString::fromLatin1(enable ? c.stepEnable : c.stepDisable);
        AuditEntry e = protocol::deviceAuditEntry(id, enable, agent.state().snapshot());
        e.time = QDateTime::currentDateTimeUtc();
        outcome(what, confirmed([&] { return agent.EnableDev_pack(deviceCommandCode(id, enable)); }),
                QString::fromLatin1(enable ? c.failEnable : c.failDisable), std::move(e));
        if (c.pauseAfterMs > 0)
            pause(c.pauseAfterMs);
    }
    if (!syncDone && options.syncTime)
        syncTime();
    if (options.computer.ticked) {
        if (options.computer.first) {
            AuditEntry e = entryFor(AuditAction::Restart);
            restartConfirmed =
                outcome(QStringLiteral("computer restart"), confirmed([&] { return agent.Restart_Packwork(); }),
                        QStringLiteral("computer restart"), std::move(e));
        } else {
            AuditEntry e = entryFor(AuditAction::TurnOff);
            restartConfirmed =
                outcome(QStringLiteral("computer Turn off"), confirmed([&] { return agent.TURNOFF_Packwork(); }),
                        QStringLiteral("computer Turn off"), std::move(e));
        }
    }
}

} // namespace zelmora
