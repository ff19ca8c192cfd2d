#include "batch/ui/BatchWorker.h"
#include "agent/ConnectionOwner.h"
#include "platform/ThreadPriority.h"

#include "audit/AuditTrail.h"
#include "base/TsanAnnotations.h"
#include "base/UiPost.h"
#include "batch/PackRun.h"
#include "batch/ui/BatchLogWindow.h"
#include "widgets/MessageBox.h"

#include <QCoreApplication>

namespace zelmora {

PackThread* PackThread::s_current = nullptr;

PackThread::PackThread(PackInput input, std::shared_ptr<IPackAgent> agent, std::shared_ptr<ISleeper> sleeper,
                       TFormPackCom* log)
    : m_input(std::move(input)), m_agent(std::move(agent)), m_sleeper(std::move(sleeper)), m_log(log)
{
    // Qt gives the system thread this name when it starts (what debuggers show).
    setObjectName(QStringLiteral("Pack_potok"));
}

PackThread::~PackThread()
{
    // Deleted on the UI thread after finished; the system thread may still be
    // on its way out, so wait for it before its state goes.
    wait();
    ZELMORA_HAPPENS_AFTER(this);
}

PackThread* PackThread::startRun(PackInput input, std::shared_ptr<IPackAgent> agent, std::shared_ptr<ISleeper> sleeper,
                                 TFormPackCom* log, std::function<void(const PackRunResult&)> onFinished, int parallel,
                                 PackRun::AgentFactory workers)
{
    UiPost::install();
    auto claim = std::make_shared<ConnectionOwner::Claim>(ConnectionOwner::tryClaim(ConnectionUser::BatchRun));
    if (!*claim)
        return nullptr;
    auto* thread = new PackThread(std::move(input), std::move(agent), std::move(sleeper), log);
    thread->m_parallel = parallel;
    thread->m_workers = std::move(workers);
    QObject::connect(thread, &QThread::finished, thread, [thread, claim, onFinished = std::move(onFinished)] {
        // The connection is given back only now, on the UI thread, after every
        // line of the run has been handed over, so a new run's lines can never
        // come first.
        ZELMORA_HAPPENS_AFTER(thread);
        if (s_current == thread)
            s_current = nullptr;
        claim->release();
        // Entries the journal could not take yet are kept for the next chance;
        // the user hears of it once the run is over (not at the program's end).
        if (thread->m_result.auditPending > 0 && !thread->m_stop.load())
            ShowMessage(auditTroubleText({false, thread->m_result.auditPending, 0, thread->m_result.auditError}),
                        MsgKind::Warning, MsgButtons::Ok);
        if (onFinished)
            onFinished(thread->m_result);
        thread->deleteLater();
    });
    s_current = thread;
    thread->start(QThread::LowPriority);
    return thread;
}

void PackThread::run()
{
    lowerCurrentThreadPriority();
    // Lines are posted from here in order; the UI thread appends them in the
    // same order (one queue).
    TFormPackCom* target = m_log;
    int total = 0;
    for (const PackRow& row : m_input.rows)
        total += row.ticked ? 1 : 0;
    UiPost::post(target, [target, total] { target->runStarted(total); });
    // Each line goes as said: the log window puts it into words when it shows
    // it, in the language of that moment.
    PackRun packRun(*m_agent, *m_sleeper, [target](const LogLine& line) {
        UiPost::post(target, [target, line] { target->appendLine(line); });
    });
    packRun.setAudit(&AuditTrail::programWide());
    packRun.setStopFlag(&m_stop);
    packRun.setFinishFlag(&m_finish);
    packRun.setComputerDone([target](const PackComputerResult& pc, int done, int all) {
        const bool failed = pc.outcome == PackComputerResult::Outcome::Failed;
        UiPost::post(target, [target, done, all, failed] { target->computerEnded(done, all, failed); });
    });
    if (m_parallel > 1 && m_workers)
        packRun.setParallel(m_parallel, m_workers);
    m_result = packRun.run(std::move(m_input));
    UiPost::post(target, [target] { target->runEnded(); });
    ZELMORA_HAPPENS_BEFORE(this);
}

void PackThread::finishCurrentRun()
{
    if (s_current)
        s_current->m_finish.store(true);
}

void PackThread::stopRunningAndWait()
{
    if (!s_current)
        return;
    s_current->m_stop.store(true);
    wakeSleepers();
    // One agent operation at most is still under way, bounded by its time-outs.
    s_current->wait();
}

} // namespace zelmora
