// The batch log window under a long run's lines: a worker thread posts each
// line to the window as a run's worker does (UiPost), the UI thread appends
// them; the figure is the UI thread's processor time for a million lines.
// Every tenth line holds a message (a computer that failed), put into words
// when shown, as a run's are. Reference, in the same rounds, alternating: the
// same million posts to an object that drops each line, i.e. the cost of the
// hand-over alone. Also: a language switch over the million lines shown.
//   bench_log [rounds]
#include "BenchStats.h"
#include "base/LogLine.h"
#include "base/UiPost.h"
#include "batch/ui/BatchLogWindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace zelmora;
using zelmora::bench::Series;

namespace {

constexpr int kLines = 1000000;

double threadCpuSeconds()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Posts kLines lines from a thread of its own to `target` through `deliver`
// and runs the UI thread's loop until all have arrived and are shown; the UI thread's
// processor time in seconds.
// `done` says when the target has shown them all.
double uiSecondsFor(QObject* target, const std::function<void(const LogLine&)>& deliver,
                    const std::function<bool()>& done)
{
    std::atomic<int> arrived{0};
    const double before = threadCpuSeconds();
    std::thread worker([&] {
        for (int i = 0; i < kLines; ++i) {
            const QString who = QStringLiteral("PC-%1 - 10.0.%2.%3 - ").arg(i).arg(i / 250 % 250).arg(i % 250);
            LogLine line = i % 10 == 9 ? QStringLiteral("ERROR: ") + who + LogLine::message(Msg::ServerUnavailable)
                                       : LogLine(QStringLiteral("Ok: ") + who + QStringLiteral("connect - Ok"));
            UiPost::post(target, [&deliver, &arrived, line] {
                deliver(line);
                arrived.fetch_add(1, std::memory_order_relaxed);
            });
        }
    });
    while (arrived.load(std::memory_order_relaxed) < kLines || !done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    return threadCpuSeconds() - before;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 5;
    std::printf("%d lines a round; %d rounds, medians (lowest..highest)\n", kLines, rounds);
    MessageTable::fill(MessageLanguage::English);
    Series window, handOver, extra, switching;
    for (int r = 0; r < rounds; ++r) {
        double logS = 0, dropS = 0, switchS = 0;
        auto log = [&] {
            TFormPackCom form;
            form.show();
            logS = uiSecondsFor(
                &form, [&form](const LogLine& line) { form.appendLine(line); },
                [&form] { return form.sMemo1->document()->blockCount() >= kLines; });
            if (form.sMemo1->document()->blockCount() != kLines)
                std::fprintf(stderr, "log: %d lines\n", form.sMemo1->document()->blockCount());
            const double before = threadCpuSeconds();
            MessageTable::fill(MessageLanguage::Russian);
            form.RussianLang_FormPackCom();
            switchS = threadCpuSeconds() - before;
            MessageTable::fill(MessageLanguage::English);
            if (!form.lines().at(kLines - 1).endsWith(QString::fromUtf8("Сервер недоступен")))
                std::fprintf(stderr, "log: the last line was not put into words again\n");
        };
        auto drop = [&] {
            QObject sink;
            dropS = uiSecondsFor(
                &sink, [](const LogLine&) {}, [] { return true; });
        };
        r % 2 ? (log(), drop()) : (drop(), log());
        window.add(logS);
        handOver.add(dropS);
        extra.add(logS - dropS);
        switching.add(switchS);
    }
    bench::report("log_million_s", window);
    bench::report("handover_million_s", handOver);
    bench::report("log_extra_million_s", extra);
    bench::report("log_switch_million_s", switching);
    return 0;
}
