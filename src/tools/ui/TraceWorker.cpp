#include "tools/ui/TraceWorker.h"

#include "base/TsanAnnotations.h"
#include "base/UiPost.h"

#include <utility>

namespace zelmora {

TTraceThread::TTraceThread(TFormTracert::Parts parts, QString host, std::uint8_t hopLimit, std::uint64_t generation,
                           TFormTracert* window, std::shared_ptr<std::atomic<bool>> abandon,
                           std::shared_ptr<std::atomic<int>> tracesLeft)
    : m_parts(std::move(parts)), m_host(std::move(host)), m_hopLimit(hopLimit), m_generation(generation),
      m_window(window), m_abandon(std::move(abandon)), m_tracesLeft(std::move(tracesLeft))
{
    setObjectName(QStringLiteral("TraceName"));
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    m_tracesLeft->fetch_add(1);
}

TTraceThread::~TTraceThread()
{
    // Deleted on the UI thread after run() has returned (finished).
    ZELMORA_HAPPENS_AFTER(this);
}

void TTraceThread::run()
{
    TraceEngine engine(m_parts.probe, m_parts.lookup, m_parts.clock);
    TFormTracert* window = m_window;
    const TraceEngine::Outcome outcome = engine.run(
        m_host, m_hopLimit,
        [window](const QString& piece) { UiPost::post(window, [window, piece] { window->appendPiece(piece); }); },
        m_abandon.get());
    const std::uint64_t generation = m_generation;
    UiPost::post(window, [window, generation, outcome] { window->traceEnded(generation, outcome); });
    m_tracesLeft->fetch_sub(1);
    ZELMORA_HAPPENS_BEFORE(this);
}

} // namespace zelmora
