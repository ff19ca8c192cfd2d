#pragma once
// The connect worker: one step below normal priority, named "Vantor_potok" for
// debuggers, freeing itself when its body ends. Its body is the connection
// sequence's worker part; everything it changes in a window goes to the UI
// thread by a queued call.

#include "agent/ConnectSequence.h"

#include <QThread>

#include <functional>
#include <memory>

namespace zelmora {

class VantorThread : public QThread {
    Q_OBJECT
public:
    using Finished = std::function<void(std::uint64_t, const ConnectOutcome&)>;

    VantorThread(ConnectSequence& sequence, ConnectSequence::Attempt attempt, IConnectSteps& steps,
                 std::shared_ptr<ISleeper> sleeper, Finished finished);
    ~VantorThread() override;

    // Creates the worker, marks it to free itself and starts it one step below
    // normal priority.
    static VantorThread* launch(ConnectSequence& sequence, ConnectSequence::Attempt attempt, IConnectSteps& steps,
                                std::shared_ptr<ISleeper> sleeper, Finished finished);

protected:
    void run() override;

private:
    ConnectSequence& m_sequence;
    ConnectSequence::Attempt m_attempt;
    IConnectSteps& m_steps;
    std::shared_ptr<ISleeper> m_sleeper;
    Finished m_finished;
};

} // namespace zelmora
