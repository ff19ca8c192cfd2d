#pragma once

#include "platform/ThreadPriority.h"
// The worker of one ping run: names itself "PingName", runs at lower than
// normal priority, frees itself when done.

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>

namespace zelmora {

class PingEngine;
class TFormPing;

class PingThread : public QThread {
    Q_OBJECT
public:
    PingThread(std::shared_ptr<PingEngine> engine, QString host, int count, std::shared_ptr<std::atomic<bool>> stop,
               std::uint64_t generation, TFormPing* window, std::shared_ptr<std::atomic<int>> runsLeft);
    ~PingThread() override;

    // How much nicer than the thread that starts it the run is scheduled.
    static constexpr int NiceSteps = BelowNormalNiceSteps;

    // Starts the run; the thread deletes itself when it has ended.
    void startRun();

protected:
    void run() override;

private:
    std::shared_ptr<PingEngine> m_engine;
    QString m_host;
    int m_count;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::uint64_t m_generation;
    TFormPing* m_target; // only ever handed to UiPost, which checks it still exists
    std::shared_ptr<std::atomic<int>> m_runsLeft;
};

} // namespace zelmora
