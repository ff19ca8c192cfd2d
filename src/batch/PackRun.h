#pragma once
// One batch run: every ticked row in order, the chosen device commands on each
// computer, a log line for every step. The run touches no window: each line
// goes to the sink as soon as it may be shown, and the sink hands it on.
//
// One at a time (the default), the rows run on the calling thread through the
// one agent given, and every line goes out as it is written. With a parallel
// count above 1, that many worker threads take the rows in list order, each
// over an agent of its own (its own connection and connection values), with
// each computer's own pauses, steps and order of commands. The log is still
// the one-at-a-time log, byte for byte: each computer's lines stay one block,
// the blocks in list order; the first unfinished block is passed on line by
// line as it grows, and every later one as soon as all blocks before it are
// complete. All sink calls are made on the thread that called run().
//
// Two ways to end a run early. A finish request (the user's Stop) starts no
// further computer: the computers under way go through all their steps and
// pauses and are closed as usual, and the run ends with its closing banner.
// A stop request (the program's end) also cuts the pauses short and writes no
// banner, so nothing outlives the windows.

#include "audit/AuditTrail.h"
#include "base/LogLine.h"
#include "batch/IPackAgent.h"
#include "batch/PackInput.h"
#include "platform/Clock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelmora {

// What one computer of a run came to.
struct PackStepResult {
    QString step; // "resolve", "presence", "connect", "password", a device step's text ("CD-ROM Disable"), "Synchronize
                  // TIME", "computer restart", "computer Turn off"
    bool ok = false;
    QString reason;           // a failed step: what went wrong, in English for reports
    bool unreachable = false; // a failed step: the computer or its agent could not be reached

    friend bool operator==(const PackStepResult&, const PackStepResult&) = default;
};

struct PackComputerResult {
    enum class Outcome { NotRun, Ok, Failed };
    int row = -1;                      // index of the row in the run input
    QString name;                      // the list name, replaced by the agent's reported name once connected
    QString address;                   // as given or resolved; empty when the name did not resolve
    QString mac;                       // the MAC text found, NoMacText for none (or a computer behind a router)
    Outcome outcome = Outcome::NotRun; // Ok: every step succeeded
    QList<PackStepResult> steps;
    QList<LogLine> lines; // this computer's block of the log, put into words where shown
};

struct PackRunResult {
    QList<PackComputerResult> computers; // the ticked rows, in list order
    bool stopped = false;                // a stop or finish request came before the run's end
    // The audit journal: the run's id, and when some of its entries could not
    // be written yet, the last reason and how many are kept for later.
    QString runId;
    QString auditError;
    int auditPending = 0;
    bool allOk() const; // every step of every computer succeeded, and the run was not stopped
};

class PackRun {
public:
    // Each line as it was said (LogLine): the sink puts it into words, in the
    // language of the moment it is shown.
    using LineSink = std::function<void(const LogLine& line)>;
    // Told as each computer ends, on the thread that called run(): its result,
    // how many computers have ended so far and how many the run has (the
    // ticked rows). In a parallel run computers may end out of list order;
    // `done` still counts up by one each call.
    using ComputerDone = std::function<void(const PackComputerResult& pc, int done, int total)>;
    // Makes the agent of one worker of a parallel run; called once per worker
    // on the thread that called run(). Each agent must have its own connection
    // and its own connection values.
    using AgentFactory = std::function<std::unique_ptr<IPackAgent>()>;

    // The fixed pauses of a run, in milliseconds (each device class's pause
    // after its step is in its row of kDeviceClasses).
    static constexpr int StartPauseMs = 500;
    static constexpr int ConnectedPauseMs = 100;
    static constexpr int CdromPauseMs = deviceClass(DeviceClass::CdRom).pauseAfterMs;
    static constexpr int FddPauseMs = deviceClass(DeviceClass::Fdd).pauseAfterMs;

    // `sleeper` is shared by all workers of a parallel run, so it must be safe
    // to call from several threads at once (SystemSleeper is).
    PackRun(IPackAgent& agent, ISleeper& sleeper, LineSink sink);

    // How many computers to work on at once (clamped to 1..BatchParallelMax).
    // Above 1 the factory gives each worker its agent; the agent passed to the
    // constructor is then not used.
    void setParallel(int count, AgentFactory factory);

    // Runs over its own copy of the input; never throws for an agent failure.
    // The result is also kept (result()).
    const PackRunResult& run(PackInput input);
    const PackRunResult& result() const { return m_result; }

    void setComputerDone(ComputerDone done) { m_done = std::move(done); }

    // Records every device command, clock setting, restart and turn-off of
    // the run in trail (from the workers' threads too: the trail is
    // thread-safe), each under the run's id (a new one when runId is empty).
    void setAudit(AuditTrail* trail, QString runId = {})
    {
        m_audit = trail;
        m_runId = std::move(runId);
    }

    // Any thread: no further computer is started, pauses end at once, and the
    // run returns after the computers under way have finished their steps.
    // The closing banner is then not written.
    void requestStop()
    {
        m_stopFlag->store(true);
        wakeSleepers();
    }
    // Makes `stop` the run's stop request (the worker thread's flag, set at
    // the program's end); it must outlive the run.
    void setStopFlag(std::atomic<bool>* stop) { m_stopFlag = stop ? stop : &m_ownStop; }
    bool stopRequested() const { return m_stopFlag->load(); }

    // Any thread: no further computer is started; those under way finish
    // every step and pause and are closed, and the closing banner is written.
    void requestFinish() { m_finishFlag->store(true); }
    // Makes `finish` the run's finish request (the worker thread's flag, set
    // by the log window's Stop); it must outlive the run.
    void setFinishFlag(std::atomic<bool>* finish) { m_finishFlag = finish ? finish : &m_ownFinish; }
    bool finishRequested() const { return m_finishFlag->load(); }

    // The second log line of a successful time exchange: the reply with each
    // CR replaced by "; ", from two characters after its first ';' to the end.
    // A reply with neither a CR nor a ';' has no second part: the line is empty.
    static QString timeReplyTail(const QString& reply);
    // A port text read as a decimal integer; nothing when it is not a whole
    // number from 1 to 65535 (a hand-edited file may hold anything).
    static std::optional<int> parsePort(const QString& text);

private:
    class Computer;
    void runOneAtATime(const PackInput& input, QList<int>& ticked);
    void runParallel(const PackInput& input, const QList<int>& ticked);
    void runRow(IPackAgent& agent, const PackRow& row, const PackOptions& options, Computer& pc);
    void deviceSteps(IPackAgent& agent, const PackOptions& options, Computer& pc, bool& restartConfirmed);
    void log(const LogLine& line);
    void pause(int ms);
    // No further computer may start.
    bool startsNoMore() const { return stopRequested() || finishRequested(); }
    void computerDone(const PackComputerResult& pc, int done);
    void audit(AuditEntry entry, bool ok, const QString& failLine);

    IPackAgent& m_agent;
    ISleeper& m_sleeper;
    LineSink m_sink;
    int m_parallel = 1;
    AgentFactory m_factory;
    std::atomic<bool> m_ownStop{false};
    std::atomic<bool>* m_stopFlag = &m_ownStop;
    std::atomic<bool> m_ownFinish{false};
    std::atomic<bool>* m_finishFlag = &m_ownFinish;
    ComputerDone m_done;
    AuditTrail* m_audit = nullptr;
    QString m_runId;
    std::mutex m_auditMutex; // guards the result's audit fields during a parallel run
    int m_total = 0;
    PackRunResult m_result;
};

} // namespace zelmora
