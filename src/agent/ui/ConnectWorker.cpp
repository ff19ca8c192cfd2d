#include "agent/ui/ConnectWorker.h"
#include "platform/ThreadPriority.h"

#include "base/TsanAnnotations.h"

namespace zelmora {

VantorThread::VantorThread(ConnectSequence& sequence, ConnectSequence::Attempt attempt, IConnectSteps& steps,
                           std::shared_ptr<ISleeper> sleeper, Finished finished)
    : m_sequence(sequence), m_attempt(std::move(attempt)), m_steps(steps), m_sleeper(std::move(sleeper)),
      m_finished(std::move(finished))
{
    // QThread gives the system thread this name when it starts.
    setObjectName(QStringLiteral("Vantor_potok"));
}

VantorThread::~VantorThread()
{
    // Deleted on the UI thread after run() has returned (finished).
    ZELMORA_HAPPENS_AFTER(this);
}

VantorThread* VantorThread::launch(ConnectSequence& sequence, ConnectSequence::Attempt attempt, IConnectSteps& steps,
                                   std::shared_ptr<ISleeper> sleeper, Finished finished)
{
    auto* worker = new VantorThread(sequence, std::move(attempt), steps, std::move(sleeper), std::move(finished));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
    return worker;
}

void VantorThread::run()
{
    lowerCurrentThreadPriority();
    try {
        m_sequence.runWorker(m_attempt, m_steps, *m_sleeper, m_finished);
    } catch (...) {
        // Nothing may escape a thread body; the operations report failures as
        // values, so this is only a last guard.
    }
    ZELMORA_HAPPENS_BEFORE(this);
}

} // namespace zelmora
