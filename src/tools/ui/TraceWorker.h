#pragma once
// The worker of one route trace; frees itself when done. It touches no
// control: every piece of output and the final button change reach the window
// on the UI thread, in order.

#include "tools/ui/TraceWindow.h"

#include <QString>
#include <QThread>

namespace zelmora {

class TTraceThread : public QThread {
    Q_OBJECT
public:
    TTraceThread(TFormTracert::Parts parts, QString host, std::uint8_t hopLimit, std::uint64_t generation,
                 TFormTracert* window, std::shared_ptr<std::atomic<bool>> abandon,
                 std::shared_ptr<std::atomic<int>> tracesLeft);
    ~TTraceThread() override;

protected:
    void run() override;

private:
    TFormTracert::Parts m_parts;
    QString m_host;
    std::uint8_t m_hopLimit;
    std::uint64_t m_generation;
    TFormTracert* m_window; // only handed to UiPost, which checks it still exists
    std::shared_ptr<std::atomic<bool>> m_abandon;
    std::shared_ptr<std::atomic<int>> m_tracesLeft;
};

} // namespace zelmora
