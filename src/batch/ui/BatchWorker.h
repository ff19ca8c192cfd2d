#pragma once
// The batch runner's worker thread: one run over its own copy of the input,
// one step below normal priority, named "Pack_potok", freeing itself when it
// ends. It touches no window: every log line is handed to the log window on
// the UI thread, in order.
//
// The run holds the agent connection from start() to its last line
// (ConnectionOwner, as BatchRun), so nothing else can use the connection in between, not even
// after the log window was closed early.

#include "batch/IPackAgent.h"
#include "batch/PackInput.h"
#include "batch/PackRun.h"
#include "platform/Clock.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace zelmora {

class TFormPackCom;

class PackThread : public QThread {
    Q_OBJECT
public:
    // Lines go to `log` (dropped if it is gone); the agent must outlive the run.
    PackThread(PackInput input, std::shared_ptr<IPackAgent> agent, std::shared_ptr<ISleeper> sleeper,
               TFormPackCom* log);
    ~PackThread() override;

    // Takes the agent connection and starts a new run; null (nothing started)
    // while another run still holds it. The thread deletes itself when done.
    // `onFinished` runs on the UI thread after the last line has been appended,
    // with what each computer came to.
    // With `parallel` above 1 the run works on that many computers at once,
    // each worker over an agent from `workers` (its own connection and
    // values); the one claim on the connection covers the whole run.
    static PackThread* startRun(PackInput input, std::shared_ptr<IPackAgent> agent, std::shared_ptr<ISleeper> sleeper,
                                TFormPackCom* log, std::function<void(const PackRunResult&)> onFinished = {},
                                int parallel = 1, PackRun::AgentFactory workers = {});

    // At the program's end: asks a run still going on to give up at its next
    // pause or row and waits for it, so it never outlives the windows and the
    // connection it uses. UI thread.
    static void stopRunningAndWait();
    // The log window's Stop: the run going on starts no further computer,
    // closes those under way and ends with its closing banner. UI thread.
    static void finishCurrentRun();

protected:
    void run() override;

private:
    PackInput m_input;
    std::shared_ptr<IPackAgent> m_agent;
    std::shared_ptr<ISleeper> m_sleeper;
    TFormPackCom* m_log; // a program-wide window: lives until exit
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finish{false};
    PackRunResult m_result; // written by run(), read on the UI thread once it has ended
    int m_parallel = 1;
    PackRun::AgentFactory m_workers;
    static PackThread* s_current; // UI thread only
};

} // namespace zelmora
