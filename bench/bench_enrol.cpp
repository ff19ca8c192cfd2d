// Enrolling in bulk, each figure against its reference in the same rounds,
// the two taking turns to go first:
// - import: 10,000 CSV rows (read, judged by the dialog's rules and against
//   the list, passwords enciphered on every tenth) into a list of 100,000
//   records, in one change under the folder's lock, against a plain write of
//   the resulting file with the same durability (write beside, flush);
// - scan (with --scan, inside lab host a, after bench/many-hosts.sh up 250):
//   the search of the 250 hosts' range 10.77.4.1-10.77.4.250, an agent on
//   each, against its floor: the same 250 connects and greetings started at
//   the same mandated rate (one each 5 ms), one after another on one socket
//   at a time, which is the least any search at that rate can take.
//
//   bench_enrol [rounds] [--scan]
#include "BenchStats.h"
#include "LabSupport.h"
#include "base/Messages.h"
#include "enrol/AgentScan.h"
#include "enrol/ImportRows.h"
#include "enrol/ListImport.h"
#include "enrol/ScanRange.h"
#include "records/ComputerFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace zelmora;

namespace {

constexpr int kRecords = 100000;
constexpr int kRows = 10000;
constexpr int kPort = 5741;

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void writeDurably(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, static_cast<size_t>(data.size() - at));
        if (n <= 0)
            break;
        at += n;
    }
    ::fsync(fd);
    ::close(fd);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int benchImport(int rounds)
{
    QTemporaryDir dir;
    const QString list = dir.filePath("pcdata.dt");
    const QString plain = dir.filePath("plain.dt");
    QByteArray base;
    base.reserve(qsizetype{kRecords} * ComputerRecord::Size);
    for (int i = 0; i < kRecords; ++i) {
        ComputerRecord r;
        r.IpAddress = QStringLiteral("10.%1.%2.%3").arg(i / 62500).arg((i / 250) % 250).arg(i % 250 + 1);
        r.ComputerName = QStringLiteral("pc-%1").arg(i);
        r.PortText = QStringLiteral("2046");
        r.Comment = QStringLiteral("office %1").arg(i % 97);
        base += r.toBytes();
    }
    QByteArray csv("address,port,comment,password\r\n");
    for (int i = 0; i < kRows; ++i)
        csv += "host-" + QByteArray::number(i) + ".example,2046,new row " + QByteArray::number(i) + "," +
               (i % 10 == 0 ? QByteArray("pw") + QByteArray::number(i) : QByteArray()) + "\r\n";
    const QString csvPath = dir.filePath("in.csv");
    writeDurably(csvPath, csv);

    // What the import leaves, for the reference to write: one untimed import.
    writeDurably(list, base);
    {
        ComputerFile file(list);
        importIntoList(file, importRowsOf(csv).rows, Duplicates::Skip, false);
    }
    const QByteArray result = readFile(list);

    bench::Series importMs, plainMs, ratios;
    for (int r = 0; r < rounds; ++r) {
        writeDurably(list, base);
        double importT = 0, plainT = 0;
        auto doImport = [&] {
            QElapsedTimer t;
            t.start();
            ComputerFile file(list);
            const ImportRows rows = importRowsOf(readFile(csvPath));
            const ImportOutcome o = importIntoList(file, rows.rows, Duplicates::Skip, false);
            importT = msSince(t);
            if (o.plan.added != kRows || !o.change.done)
                std::fprintf(stderr, "import added %d\n", o.plan.added);
        };
        auto doPlain = [&] {
            QElapsedTimer t;
            t.start();
            writeDurably(plain, result);
            plainT = msSince(t);
        };
        if (r % 2 == 0) {
            doImport();
            doPlain();
        } else {
            doPlain();
            doImport();
        }
        importMs.add(importT);
        plainMs.add(plainT);
        ratios.add(importT / plainT);
    }
    std::printf("import of %d rows into %d records (%.1f MB), %d rounds, medians (lowest..highest)\n", kRows, kRecords,
                static_cast<double>(base.size()) / 1e6, rounds);
    std::printf("  import      %8.1f ms (%.1f..%.1f)\n", importMs.median(), importMs.low(), importMs.high());
    std::printf("  plain write %8.1f ms (%.1f..%.1f)\n", plainMs.median(), plainMs.low(), plainMs.high());
    std::printf("  ratio       %8.3f x (%.3f..%.3f), target at most 1.5\n", ratios.median(), ratios.low(),
                ratios.high());
    bench::report("import_ms", importMs);
    bench::report("import_plain_write_ms", plainMs);
    bench::report("import_ratio", ratios);
    return 0;
}

// One connect and greeting each 5 ms, one socket at a time: the floor.
double floorRun(const QList<quint32>& addresses)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < addresses.size(); ++i) {
        const qint64 due = qint64{i} * 5000000;
        while (t.nsecsElapsed() < due)
            QThread::usleep(static_cast<unsigned long>(std::max<qint64>(1, (due - t.nsecsElapsed()) / 1000)));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kPort);
        to.sin_addr.s_addr = htonl(addresses.at(i));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            ::send(fd, "Hello\r\n", 7, MSG_NOSIGNAL);
            char buf[256];
            ::recv(fd, buf, sizeof buf, 0);
            ::send(fd, "QUIT\r\n", 6, MSG_NOSIGNAL);
        }
        ::close(fd);
    }
    return msSince(t);
}

int benchScan(int rounds)
{
    if (!lab::insideLab() || !lab::hostExists(QStringLiteral("m250"))) {
        std::fprintf(stderr, "bench_enrol --scan: inside lab host a, after bench/many-hosts.sh up 250\n");
        return 2;
    }
    std::vector<std::unique_ptr<lab::LabProcess>> sims;
    for (int i = 1; i <= 250; ++i) {
        sims.push_back(std::make_unique<lab::LabProcess>());
        if (!sims.back()->start(QStringLiteral("m%1").arg(i), QStringLiteral(ZELMORA_AGENT_SIM),
                                {"--bind", QStringLiteral("10.77.4.%1").arg(i), "--port", QString::number(kPort),
                                 "--name", QStringLiteral("PC-%1").arg(i)},
                                true)) {
            std::fprintf(stderr, "bench_enrol: %s\n", qPrintable(sims.back()->error()));
            return 1;
        }
    }
    for (auto& sim : sims) {
        QByteArray out;
        while (!out.contains("PORT ") && sim->process()->waitForReadyRead(10000))
            out += sim->readOutput();
    }
    const ScanRange range = parseScanRange(QStringLiteral("10.77.4.1-10.77.4.250"));
    bench::Series scanMs, floorMs, ratios;
    for (int r = 0; r < rounds; ++r) {
        double scanT = 0, floorT = 0;
        int found = 0;
        auto doScan = [&] {
            QElapsedTimer t;
            t.start();
            found = static_cast<int>(AgentScan().run(range.addresses, kPort).found.size());
            scanT = msSince(t);
        };
        auto doFloor = [&] { floorT = floorRun(range.addresses); };
        if (r % 2 == 0) {
            doScan();
            doFloor();
        } else {
            doFloor();
            doScan();
        }
        if (found != 250)
            std::fprintf(stderr, "round %d: %d agents found\n", r, found);
        scanMs.add(scanT);
        floorMs.add(floorT);
        ratios.add(scanT / floorT);
    }
    std::printf("search of the 250 hosts' range, %d rounds, medians (lowest..highest)\n", rounds);
    std::printf("  search  %8.1f ms (%.1f..%.1f)\n", scanMs.median(), scanMs.low(), scanMs.high());
    std::printf("  floor   %8.1f ms (%.1f..%.1f)\n", floorMs.median(), floorMs.low(), floorMs.high());
    std::printf("  ratio   %8.3f x (%.3f..%.3f), target within 1.10\n", ratios.median(), ratios.low(), ratios.high());
    bench::report("scan_ms", scanMs);
    bench::report("scan_floor_ms", floorMs);
    bench::report("scan_ratio", ratios);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    MessageTable::fill(MessageLanguage::English);
    int rounds = 7;
    bool scan = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--scan")
            scan = true;
        else
            rounds = std::max(3, std::atoi(argv[i]));
    }
    return scan ? benchScan(rounds) : benchImport(rounds);
}
