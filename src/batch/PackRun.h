#pragma once
// One batch run: every ticked row in order, the chosen device commands on each
// computer, a log line for every step. The run touches no window: each line
// goes to the sink as soon as it is written, and the sink hands it on.

#include "batch/IPackAgent.h"
#include "batch/PackInput.h"
#include "platform/Clock.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace zelmora {

class PackRun {
public:
    using LineSink = std::function<void(const QString& line)>;

    // The fixed pauses of a run, in milliseconds.
    static constexpr int StartPauseMs = 500;
    static constexpr int ConnectedPauseMs = 100;
    static constexpr int CdromPauseMs = 2000;
    static constexpr int FddPauseMs = 3000;

    PackRun(IPackAgent& agent, ISleeper& sleeper, LineSink sink);

    // Runs over its own copy of the input; never throws for an agent failure.
    void run(PackInput input);

    // Only for the program's end: when *stop becomes true the run gives up at
    // its next pause or row (a run has no other way to end early).
    void setStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }

    // The second log line of a successful time exchange: the reply with each
    // CR replaced by "; ", from two characters after its first ';' to the end.
    // A reply with neither a CR nor a ';' has no second part: the line is empty.
    static QString timeReplyTail(const QString& reply);
    // A port text read as a decimal integer; nothing when it is not a whole
    // number from 1 to 65535 (a hand-edited file may hold anything).
    static std::optional<int> parsePort(const QString& text);

private:
    void runRow(const PackRow& row, const PackOptions& options);
    void deviceSteps(const PackOptions& options, bool& restartConfirmed);
    void log(const QString& line);
    void pause(int ms);

    IPackAgent& m_agent;
    ISleeper& m_sleeper;
    LineSink m_sink;
    const std::atomic<bool>* m_stop = nullptr;
};

} // namespace zelmora
