// Connect -> the device window's first paint, against a reference made of the
// same steps without any window: the connect worker's own pauses slept as it
// sleeps them (100 ms before, 2,000 ms after the connect), the same ARP
// presence check, the connect with its greeting, the password test and the
// status exchange. The console in lab host a, the agent simulator in host b
// (10.77.0.2), real ARP, real TCP, real pauses. Each round times both, the
// two taking turns to go first; the ratio is the median of the rounds' own.
//
//   ZELMORA_LAB=condev tests/lab/lab.sh up
//   ZELMORA_LAB=condev tests/lab/lab-run.sh a -- build/bench/bench_connect
#include "BenchStats.h"
#include "LabSupport.h"
#include "test_connect_fixture.h"

#include "agent/AgentSession.h"
#include "agent/ConnectSequence.h"
#include "base/ProgramState.h"
#include "platform/Clock.h"
#include "platform/MacLookup.h"
#include "widgets/ErrorReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTableView>

#include <cstdio>

using namespace zelmora;
using namespace zelmora::test;

namespace {

constexpr int kRounds = 20;
constexpr int kPort = 5890;
const QString kAddress = QStringLiteral("10.77.0.2");

// Notes when the device window's first paint ends: the first paint of the
// window or of anything in it, ended by the first event of the program that
// is not one of those paints.
class FirstPaint : public QObject {
public:
    QElapsedTimer* clock = nullptr;
    QWidget* window = nullptr;
    qint64 endedAt = -1;

    void arm()
    {
        endedAt = -1;
        m_painting = false;
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool ours = event->type() == QEvent::Paint && watched->isWidgetType() &&
                          (watched == window || window->isAncestorOf(static_cast<QWidget*>(watched)));
        if (endedAt < 0) {
            if (ours)
                m_painting = true;
            else if (m_painting)
                endedAt = clock->nsecsElapsed();
        }
        return false;
    }

private:
    bool m_painting = false;
};

// The same steps as the connect worker and the window's first exchanges, on
// a session of its own, with nothing shown.
double referenceMs(IMacLookup& mac, ISleeper& sleeper)
{
    ConnectionStore store;
    store.update([](ConnectionValues& v) {
        v.CurrentIP = kAddress;
        v.CurrentPort = kPort;
    });
    AgentSession session;
    session.useState(store);
    session.tlsPinFor = [](const ConnectionValues&) { return QByteArray(); };
    QElapsedTimer t;
    t.start();
    sleeper.sleepMs(ConnectSequence::kFirstWaitMs);
    if (mac.hardwareAddress(kAddress).isEmpty() || !session.ASer_Connect())
        return -1;
    sleeper.sleepMs(ConnectSequence::kFinalWaitMs);
    if (session.PasTest_Connect(QStringLiteral("secret")).outcome != AgentSession::PasswordOutcome::Accepted)
        return -1;
    session.Device_EnDis();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    session.Close_Connect();
    return ms;
}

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
                   {"--bind", kAddress, "--port", QString::number(kPort), "--password", "secret"}, true)) {
        std::fprintf(stderr, "bench_connect: simulator: %s\n", qPrintable(sim.error()));
        return 2;
    }
    QByteArray out;
    while (!out.contains("PORT ") && sim.process()->waitForReadyRead(5000))
        out += sim.process()->readAll();

    ConnectFixture f({{kAddress, "host-b", QString::number(kPort), "secret"}}, 0, true);
    const std::shared_ptr<IMacLookup> mac = systemMacLookup();
    FormConnect->setAddressDiscovery(systemNameResolver(), mac);
    SystemSleeper sleeper;
    QElapsedTimer clock;
    FirstPaint paint;
    paint.clock = &clock;
    paint.window = FormConnect;
    app.installEventFilter(&paint);

    // From the click to the end of the device window's first paint.
    const auto consoleMs = [&]() -> double {
        paint.arm();
        forgetModalWaits();
        whenModal("FormConnect", [&](QWidget* w) {
            QElapsedTimer limit;
            limit.start();
            while (paint.endedAt < 0 && limit.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            w->findChild<QPushButton*>("spBDisCon")->click();
        });
        Vantor->selectRow(0);
        clock.start();
        runGuarded([] { Vantor->sbConClick(); });
        return paint.endedAt < 0 ? -1 : static_cast<double>(paint.endedAt) / 1e6;
    };

    bench::Series console, reference, ratio;
    for (int round = 0; round < kRounds; ++round) {
        double c = 0, r = 0;
        if (round % 2 == 0) {
            c = consoleMs();
            r = referenceMs(*mac, sleeper);
        } else {
            r = referenceMs(*mac, sleeper);
            c = consoleMs();
        }
        if (c < 0 || r < 0) {
            std::fprintf(stderr, "round %d: %s did not finish (%s)\n", round + 1,
                         c < 0 ? "the device window's first paint" : "the reference",
                         qPrintable(f.allTexts().join(QStringLiteral(" | "))));
            return 1;
        }
        console.add(c);
        reference.add(r);
        ratio.add(c / r);
        std::printf("round %2d: first paint after %8.2f ms, reference %8.2f ms (%.3f x)\n", round + 1, c, r, c / r);
    }
    bench::report("connect_paint_ms", console);
    bench::report("connect_reference_ms", reference);
    bench::report("connect_ratio", ratio);
    return 0;
}
