// The computer list at 100,000 records (111.6 MB), each figure beside its
// reference in the same round, rounds alternating which of the two goes first:
// - parse: ComputerFile::readAll against one read of the file into a buffer
//   already in memory (MB/s);
// - start to first paint: creating the windows until the main list has
//   painted, with 100,000 records against an empty list;
// - Delete (Del_zap, the file rewritten crash-safe and the list updated), Add
//   (write_NEWDATA) and Edit (write_EDITDATA), each against a plain copy of
//   the file (read it, write it beside, fsync) timed beside it.
// The list file is laid out here byte by byte, not by the console's writer.
//   bench_list [rounds]
#include "BenchStats.h"
#include "ListBytes.h"
#include "PlainCopy.h"
#include "TestDataDir.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/ProgramState.h"
#include "records/ComputerFile.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace zelmora;
using zelmora::bench::kRecordSize;
using zelmora::bench::listBytes;
using zelmora::bench::plainCopy;
using zelmora::bench::Series;

namespace {

constexpr int kRecords = 100000;

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double cpuNowMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Wall time, and the processor time of this thread: the second leaves out the
// waits for the disk, which on a busy machine swing far more than the work.
struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

Timing timed(const std::function<void()>& f)
{
    const double cpu = cpuNowMs();
    Timing t;
    t.wallMs = timeMs(f);
    t.cpuMs = cpuNowMs() - cpu;
    return t;
}

// Read the file once into a buffer that is already allocated and touched:
// what any parse must at least do, without the page faults of a fresh buffer
// (which would make the reference slower than a parse that reads once).
void readInto(const QString& path, QByteArray& buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    qsizetype at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + at, static_cast<size_t>(buffer.size() - at));
        if (n <= 0)
            break;
        at += n;
    }
    ::close(fd);
}

// Notes the first paint of the main list's rows.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !painted) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->parentWidget() && w->parentWidget()->objectName() == QLatin1String("sListView1"))
                painted = true;
        }
        return false;
    }
};

double startToFirstPaintMs()
{
    FirstPaint watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer t;
    t.start();
    createAllWindows();
    while (!watch.painted && t.elapsed() < 30000)
        QCoreApplication::processEvents();
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&watch);
    if (!watch.painted)
        std::fprintf(stderr, "the main list never painted\n");
    destroyAllWindows();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    test::installSettings(dir.path(), dir.path(), 0);
    setMessageHook([](const ShownMessage&) { return MsgResult::Ok; });
    setDataDir(dir.path());
    const QString list = ListFilePath();
    const QString copyPath = dir.filePath(QStringLiteral("copy.dt"));
    const QByteArray full = listBytes(kRecords + 1);
    const QByteArray hundredK = full.left(qsizetype{kRecords} * kRecordSize);
    const double megabytes = hundredK.size() / 1e6;
    std::printf("list of %d records, %.1f MB; %d rounds, medians (lowest..highest)\n", kRecords, megabytes, rounds);

    // ---- parse
    put(list, hundredK);
    Series copyRate, parseRate, parseRatio;
    QByteArray warm(hundredK.size() + 1, '\0');
    for (int r = 0; r < rounds; ++r) {
        double copyMs = 0, parseMs = 0;
        auto copy = [&] { copyMs = timeMs([&] { readInto(list, warm); }); };
        auto parse = [&] {
            parseMs = timeMs([&] {
                if (ComputerFile(list).readAll().size() != kRecords)
                    std::fprintf(stderr, "parse: wrong count\n");
            });
        };
        r % 2 ? (parse(), copy()) : (copy(), parse());
        copyRate.add(megabytes / (copyMs / 1e3));
        parseRate.add(megabytes / (parseMs / 1e3));
        parseRatio.add(parseMs / copyMs); // how many times as long as the read
    }
    bench::report("parse_mb_s", parseRate);
    bench::report("read_mb_s", copyRate);
    bench::report("parse_ratio", parseRatio);

    // ---- start to first paint
    Series paintEmpty, paintFull, paintExtra;
    for (int r = 0; r < rounds; ++r) {
        double empty = 0, filled = 0;
        auto withEmpty = [&] {
            put(list, {});
            empty = startToFirstPaintMs();
        };
        auto withFull = [&] {
            put(list, hundredK);
            filled = startToFirstPaintMs();
        };
        r % 2 ? (withFull(), withEmpty()) : (withEmpty(), withFull());
        paintEmpty.add(empty);
        paintFull.add(filled);
        paintExtra.add(filled - empty);
    }
    bench::report("paint_empty_ms", paintEmpty);
    bench::report("paint_100k_ms", paintFull);
    bench::report("paint_extra_ms", paintExtra);

    // ---- Delete, Add, Edit against a plain copy
    put(list, full);
    createAllWindows();
    Series copies, deletes, deleteRatio, addRatio, editRatio, adds, edits, copyCpu, deleteCpu, deleteCpuRatio;
    Series addCopies, editCopies;
    for (int r = 0; r < rounds; ++r) {
        put(list, full);
        Vantor->clearRows();
        Vantor->read_full_file();
        // Each operation beside a copy of its own, the order alternating.
        auto besideCopy = [&](Timing& copyT, Timing& workT, const std::function<void()>& work) {
            auto copy = [&] { copyT = timed([&] { plainCopy(list, copyPath); }); };
            auto op = [&] { workT = timed(work); };
            r % 2 ? (op(), copy()) : (copy(), op());
        };
        Timing copyT, deleteT, addCopyT, addT, editCopyT, editT;
        besideCopy(copyT, deleteT, [] { Vantor->Del_zap(kRecords / 2); });
        besideCopy(addCopyT, addT, [] {
            Vantor->appendRow(QStringLiteral("10.9.9.9"), QString(), QStringLiteral("2046"), QStringLiteral("new"));
            Vantor->write_NEWDATA();
        });
        besideCopy(editCopyT, editT, [] {
            Vantor->setRowTexts(kRecords / 3, QString(), QStringLiteral("edited"), QStringLiteral("2046"),
                                QStringLiteral("edited"));
            Vantor->write_EDITDATA(kRecords / 3);
        });
        if (Vantor->rowCount() != kRecords + 1 || ComputerFile(list).count() != kRecords + 1)
            std::fprintf(stderr, "delete/add/edit: %d rows\n", Vantor->rowCount());
        copies.add(copyT.wallMs);
        addCopies.add(addCopyT.wallMs);
        editCopies.add(editCopyT.wallMs);
        deletes.add(deleteT.wallMs);
        adds.add(addT.wallMs);
        edits.add(editT.wallMs);
        deleteRatio.add(deleteT.wallMs / copyT.wallMs);
        addRatio.add(addT.wallMs / addCopyT.wallMs);
        editRatio.add(editT.wallMs / editCopyT.wallMs);
        copyCpu.add(copyT.cpuMs);
        deleteCpu.add(deleteT.cpuMs);
        deleteCpuRatio.add(deleteT.cpuMs / copyT.cpuMs);
    }

    // ---- type-to-find: the keystrokes of "host-99999" in the name column,
    // each a search from the current row as the view's keyboard search
    // makes it, through the list's own match against the generic search of
    // every row (QAbstractItemModel::match) in the same rounds. The first
    // search after a load builds the index, the first after an edit updates
    // it: both timed on their own.
    QAbstractItemModel* model = Vantor->sListView1->model();
    const QString typed = QStringLiteral("host-99999"); // one of the last rows
    auto keystrokes = [&](bool generic) {
        QModelIndex at = model->index(0, 1);
        for (int k = 1; k <= typed.size(); ++k) {
            const Qt::MatchFlags flags = Qt::MatchStartsWith | Qt::MatchWrap;
            const QModelIndexList hit =
                generic ? model->QAbstractItemModel::match(at, Qt::DisplayRole, typed.left(k), 1, flags)
                        : model->match(at, Qt::DisplayRole, typed.left(k), 1, flags);
            if (hit.isEmpty()) {
                std::fprintf(stderr, "type-to-find: nothing for %s\n", qPrintable(typed.left(k)));
                return;
            }
            at = hit.first();
        }
    };
    Series findMs, genericMs, findRatio, firstFindMs, loadFindMs;
    auto firstSearch = [&] {
        return timeMs([&] {
            model->match(model->index(0, 1), Qt::DisplayRole, QStringLiteral("h"), 1,
                         Qt::MatchStartsWith | Qt::MatchWrap);
        });
    };
    for (int r = 0; r < rounds; ++r) {
        Vantor->clearRows();
        Vantor->read_full_file();
        loadFindMs.add(firstSearch());
        Vantor->setRowTexts(3, QString(), QStringLiteral("host-x%1").arg(r), QStringLiteral("2046"), QString());
        firstFindMs.add(firstSearch());
        double ours = 0, generic = 0;
        auto a = [&] { ours = timeMs([&] { keystrokes(false); }) / typed.size(); };
        auto b = [&] { generic = timeMs([&] { keystrokes(true); }) / typed.size(); };
        r % 2 ? (a(), b()) : (b(), a());
        findMs.add(ours);
        genericMs.add(generic);
        findRatio.add(ours / generic);
    }
    destroyAllWindows();
    bench::report("find_key_ms", findMs);
    bench::report("find_generic_key_ms", genericMs);
    bench::report("find_ratio", findRatio);
    bench::report("find_first_after_load_ms", loadFindMs);
    bench::report("find_first_after_edit_ms", firstFindMs);
    bench::report("plain_copy_ms", copies);
    bench::report("delete_ms", deletes);
    bench::report("delete_ratio", deleteRatio);
    bench::report("plain_copy_cpu_ms", copyCpu);
    bench::report("delete_cpu_ms", deleteCpu);
    bench::report("delete_cpu_ratio", deleteCpuRatio);
    bench::report("add_copy_ms", addCopies);
    bench::report("edit_copy_ms", editCopies);
    bench::report("add_ms", adds);
    bench::report("add_ratio", addRatio);
    bench::report("edit_ms", edits);
    bench::report("edit_ratio", editRatio);
    setMessageHook({});
    return 0;
}
