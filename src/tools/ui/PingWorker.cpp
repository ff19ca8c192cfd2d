#include "tools/ui/PingWorker.h"

#include "platform/ThreadPriority.h"

#include "base/TsanAnnotations.h"
#include "base/UiPost.h"
#include "tools/PingEngine.h"
#include "tools/ui/PingWindow.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace zelmora {

PingThread::PingThread(std::shared_ptr<PingEngine> engine, QString host, int count,
                       std::shared_ptr<std::atomic<bool>> stop, std::uint64_t generation, TFormPing* window,
                       std::shared_ptr<std::atomic<int>> runsLeft)
    : m_engine(std::move(engine)), m_host(std::move(host)), m_count(count), m_stop(std::move(stop)),
      m_generation(generation), m_target(window), m_runsLeft(std::move(runsLeft))
{
    setObjectName(QStringLiteral("PingName"));
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    m_runsLeft->fetch_add(1);
}

PingThread::~PingThread()
{
    // Deleted on the UI thread after run() has returned (finished).
    ZELMORA_HAPPENS_AFTER(this);
}

void PingThread::startRun() { start(QThread::LowPriority); }

void PingThread::run()
{
    lowerCurrentThreadPriority(NiceSteps);
    TFormPing::PingStart(*m_engine, m_host, m_count, m_stop, m_target);
    TFormPing* target = m_target;
    const std::uint64_t generation = m_generation;
    UiPost::post(target, [target, generation] { target->runEnded(generation); });
    m_runsLeft->fetch_sub(1);
    ZELMORA_HAPPENS_BEFORE(this);
}

} // namespace zelmora
