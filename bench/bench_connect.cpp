// Connect -> device window shown, against the 2,100 ms the connect worker's
// own pauses take (100 ms before, 2,000 ms after the connect), over 20 runs:
// the console in lab host a, the agent simulator in host b (10.77.0.2), real
// ARP, real TCP, real pauses. Prints each run and the overhead above 2,100 ms.
//
//   ZELMORA_LAB=condev tests/lab/lab.sh up
//   ZELMORA_LAB=condev tests/lab/lab-run.sh a -- build/bench/bench_connect
#include "LabSupport.h"
#include "test_connect_fixture.h"

#include "platform/MacLookup.h"
#include "widgets/ErrorReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zelmora;
using namespace zelmora::test;

namespace {

constexpr int kRuns = 20;
constexpr int kPort = 5890;
constexpr double kMandatedMs = 2100.0;

// Notes the moment the device window is shown.
class ShowProbe : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    qint64 shownAt = -1;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && shownAt < 0)
            shownAt = clock->nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!lab::insideLab()) {
        std::fprintf(stderr, "bench_connect: run inside lab host a: %s\n", qPrintable(lab::unavailableReason(true)));
        return 2;
    }
    QTemporaryDir transcriptDir;
    lab::LabProcess sim;
    if (!sim.start(QStringLiteral("b"), QStringLiteral(ZELMORA_AGENT_SIM),
                   {"--bind", "10.77.0.2", "--port", QString::number(kPort), "--password", "secret"}, true)) {
        std::fprintf(stderr, "bench_connect: simulator: %s\n", qPrintable(sim.error()));
        return 2;
    }
    QByteArray out;
    while (!out.contains("PORT ") && sim.process()->waitForReadyRead(5000))
        out += sim.process()->readAll();

    ConnectFixture f({{"10.77.0.2", "host-b", QString::number(kPort), "secret"}}, 0, true);
    FormConnect->setAddressDiscovery(systemNameResolver(), systemMacLookup());
    QElapsedTimer clock;
    ShowProbe probe;
    probe.clock = &clock;
    FormConnect->installEventFilter(&probe);

    std::vector<double> overheads;
    for (int run = 0; run < kRuns; ++run) {
        probe.shownAt = -1;
        forgetModalWaits();
        whenModal("FormConnect", [](QWidget* w) { w->findChild<QPushButton*>("spBDisCon")->click(); });
        Vantor->selectRow(0);
        clock.start();
        runGuarded([] { Vantor->sbConClick(); });
        if (probe.shownAt < 0) {
            std::fprintf(stderr, "run %d: the device window did not open (%s)\n", run + 1,
                         qPrintable(f.allTexts().join(QStringLiteral(" | "))));
            return 1;
        }
        const double ms = probe.shownAt / 1e6;
        overheads.push_back(ms - kMandatedMs);
        std::printf("run %2d: device window after %8.2f ms (overhead %6.2f ms)\n", run + 1, ms, ms - kMandatedMs);
    }
    std::sort(overheads.begin(), overheads.end());
    std::printf("overhead above the %.0f ms of pauses over %d runs: min %.2f ms, median %.2f ms, max %.2f ms\n",
                kMandatedMs, kRuns, overheads.front(), overheads[overheads.size() / 2], overheads.back());
    return 0;
}
