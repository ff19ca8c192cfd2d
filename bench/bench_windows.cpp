// The windows as the user sees them, at 100,000 computers (111.6 MB), each
// figure beside its reference in the same round, rounds alternating which of
// the two goes first:
// - Add, Edit and Delete end to end: from Return in the computer dialog (the
//   press of Delete, whose question is answered at once) to the end of the
//   last paint of the main list after it, each against a plain copy of the
//   file (read, write beside, fsync) timed beside it;
// - opening the batch window: from the press of its button to the end of the
//   first paint of its list, with 100,000 computers against an empty list;
// - loading a selection of 100,000 ticked rows in the open batch window: from
//   the press of Open to the end of the last paint of its list, beside the
//   same file opened by the core alone (SelectionFile::open).
// Paints are those of the offscreen platform (QT_QPA_PLATFORM, default
// offscreen; xcb under a display).
//   bench_windows [rounds]
#include "BenchStats.h"
#include "ListBytes.h"
#include "PlainCopy.h"
#include "TestDataDir.h"
#include "app/AppWindows.h"
#include "app/ComputerDialog.h"
#include "app/MainWindow.h"
#include "base/ProgramState.h"
#include "batch/SelectionFile.h"
#include "batch/ui/BatchWindow.h"
#include "records/ComputerFile.h"
#include "widgets/MessageBox.h"
#include "widgets/PackFileDialog.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace zelmora;
using zelmora::bench::listBytes;
using zelmora::bench::plainCopy;
using zelmora::bench::Series;

namespace {

constexpr int kRecords = 100000;
// The list is taken as settled once it has not painted for this long.
constexpr int kQuietMs = 150;

void put(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// When the watched widget last finished painting: a paint is taken as ended
// when the next event of the program is delivered.
class PaintWatch : public QObject {
public:
    QElapsedTimer clock;
    QWidget* watched = nullptr;
    qint64 lastEndNs = -1;
    int paints = 0;

    PaintWatch()
    {
        clock.start();
        qApp->installEventFilter(this);
    }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    qint64 now() const { return clock.nsecsElapsed(); }
    void watch(QWidget* w)
    {
        watched = w;
        lastEndNs = -1;
        paints = 0;
        m_inPaint = false;
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (m_inPaint) {
            m_inPaint = false;
            lastEndNs = now();
        }
        if (e->type() == QEvent::Paint && o == watched) {
            m_inPaint = true;
            ++paints;
        }
        return false;
    }
    // Runs the event loop until the watched widget has painted since `since`
    // and then stayed quiet; the end of its last paint, in ms after since.
    double settledMsAfter(qint64 since)
    {
        const qint64 limit = now() + qint64{30000} * 1000000;
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_inPaint) {
                m_inPaint = false;
                lastEndNs = now();
            }
            const qint64 t = now();
            if (lastEndNs > since && t - lastEndNs > qint64{kQuietMs} * 1000000)
                return static_cast<double>(lastEndNs - since) / 1e6;
            if (t > limit) {
                std::fprintf(stderr, "no paint after the change\n");
                return -1;
            }
        }
    }

private:
    bool m_inPaint = false;
};

// Presses Return in the computer dialog once it is up, after fill; gives
// the time of the press.
void returnInDialog(PaintWatch& watch, qint64& pressed, const std::function<void()>& fill)
{
    QTimer::singleShot(0, FormAdd, [&watch, &pressed, fill] {
        fill();
        QWidget* target = FormAdd->focusWidget() ? FormAdd->focusWidget() : FormAdd;
        pressed = watch.now();
        QTest::keyClick(target, Qt::Key_Return);
    });
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 7;
    QTemporaryDir dir;
    test::installSettings(dir.path(), dir.path(), 0);
    setMessageHook(
        [](const ShownMessage& m) { return m.buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok; });
    setDataDir(dir.path());
    const QString list = ListFilePath();
    const QString copyPath = dir.filePath(QStringLiteral("copy.dt"));
    const QByteArray hundredK = listBytes(kRecords);
    std::printf("list of %d records, %.1f MB; platform %s; %d rounds, medians (lowest..highest)\n", kRecords,
                hundredK.size() / 1e6, qPrintable(QGuiApplication::platformName()), rounds);

    PaintWatch watch;
    put(list, hundredK);
    createAllWindows();
    Vantor->show();
    QTableView* mainList = Vantor->sListView1;
    watch.watch(mainList->viewport());
    watch.settledMsAfter(0);

    // ---- Add, Edit, Delete end to end
    Series adds, addCopies, addRatio, edits, editCopies, editRatio, deletes, deleteCopies, deleteRatio;
    auto besideCopy = [&](int r, Series& work, Series& copies, Series& ratio, const std::function<double()>& op) {
        double copyMs = 0, opMs = 0;
        auto copy = [&] {
            QElapsedTimer t;
            t.start();
            plainCopy(list, copyPath);
            copyMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        };
        auto run = [&] { opMs = op(); };
        r % 2 ? (run(), copy()) : (copy(), run());
        work.add(opMs);
        copies.add(copyMs);
        ratio.add(opMs / copyMs);
    };
    for (int r = 0; r < rounds; ++r) {
        besideCopy(r, adds, addCopies, addRatio, [&] {
            qint64 pressed = 0;
            returnInDialog(watch, pressed, [r] {
                if (FormAdd->sEditIP->isEnabled())
                    FormAdd->sEditIP->setText(QStringLiteral("10.200.%1.%2").arg(r / 200).arg(r % 200 + 1));
                else
                    FormAdd->sEditName->setText(QStringLiteral("added-%1").arg(r));
                FormAdd->sEditPort->setText(QStringLiteral("2046"));
            });
            watch.watch(mainList->viewport());
            Vantor->sbAdd->click();
            return watch.settledMsAfter(pressed);
        });
        besideCopy(r, edits, editCopies, editRatio, [&] {
            const int row = kRecords / 3;
            mainList->setCurrentIndex(mainList->model()->index(row, 0));
            qint64 pressed = 0;
            returnInDialog(watch, pressed,
                           [r] { FormAdd->sEditCom->setText(QStringLiteral("edited in round %1").arg(r)); });
            watch.watch(mainList->viewport());
            Vantor->sbEdit->click();
            return watch.settledMsAfter(pressed);
        });
        besideCopy(r, deletes, deleteCopies, deleteRatio, [&] {
            mainList->setCurrentIndex(mainList->model()->index(kRecords / 2, 0));
            watch.watch(mainList->viewport());
            const qint64 pressed = watch.now();
            Vantor->sbDel->click();
            return watch.settledMsAfter(pressed);
        });
    }
    if (ComputerFile(list).count() != kRecords)
        std::fprintf(stderr, "add/edit/delete: %d records in the file\n", ComputerFile(list).count());
    bench::report("e2e_add_ms", adds);
    bench::report("e2e_add_copy_ms", addCopies);
    bench::report("e2e_add_ratio", addRatio);
    bench::report("e2e_edit_ms", edits);
    bench::report("e2e_edit_copy_ms", editCopies);
    bench::report("e2e_edit_ratio", editRatio);
    bench::report("e2e_delete_ms", deletes);
    bench::report("e2e_delete_copy_ms", deleteCopies);
    bench::report("e2e_delete_ratio", deleteRatio);

    // ---- the batch window: opening it, and loading a selection in it
    const QString selection = dir.filePath(QStringLiteral("all.pac"));
    {
        QList<PackRow> rows;
        for (int i = 0; i < kRecords; ++i)
            rows.append(PackRow{true, i % 2 ? QString() : QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250),
                                i % 2 ? QStringLiteral("host-%1").arg(i) : QString(), QStringLiteral("2046"),
                                QStringLiteral("pw-%1").arg(i)});
        SelectionFile::save(selection, rows, PackOptions{});
    }
    // Opens the batch window, notes its list's first paint; with a selection
    // to load, presses Open in it and notes the list settled. Then closes it.
    auto batchWindow = [&](double& openMs, double* loadMs) {
        QTableView* packList = FormPack->ListPack;
        qint64 pressed = 0;
        qint64 loadPressed = 0;
        int phase = 0;
        QTimer poll;
        poll.setTimerType(Qt::PreciseTimer);
        QObject::connect(&poll, &QTimer::timeout, FormPack, [&] {
            if (phase == 0 && watch.lastEndNs > pressed) {
                openMs = static_cast<double>(watch.lastEndNs - pressed) / 1e6;
                if (!loadMs) {
                    phase = 3;
                    static_cast<QDialog*>(FormPack)->reject();
                    return;
                }
                phase = 1;
                PackFileDialog::setNextFileName(selection);
                loadPressed = watch.now();
                FormPack->sBitBtn2->click();
                phase = 2;
            } else if (phase == 2 && watch.lastEndNs > loadPressed &&
                       watch.now() - watch.lastEndNs > qint64{kQuietMs} * 1000000) {
                *loadMs = static_cast<double>(watch.lastEndNs - loadPressed) / 1e6;
                phase = 3;
                static_cast<QDialog*>(FormPack)->reject();
            } else if (watch.now() - pressed > qint64{60000} * 1000000) {
                std::fprintf(stderr, "the batch window did not settle\n");
                phase = 3;
                static_cast<QDialog*>(FormPack)->reject();
            }
        });
        poll.start(1);
        watch.watch(packList->viewport());
        pressed = watch.now();
        Vantor->sBPack->click(); // returns when the window has closed
        poll.stop();
        Vantor->show();
    };
    Series openEmpty, openFull, openExtra, loads, coreOpens;
    for (int r = 0; r < rounds; ++r) {
        double empty = 0, full = 0;
        auto withEmpty = [&] {
            put(list, {});
            batchWindow(empty, nullptr);
        };
        auto withFull = [&] {
            put(list, hundredK);
            batchWindow(full, nullptr);
        };
        r % 2 ? (withFull(), withEmpty()) : (withEmpty(), withFull());
        openEmpty.add(empty);
        openFull.add(full);
        openExtra.add(full - empty);
    }
    put(list, hundredK);
    for (int r = 0; r < rounds; ++r) {
        double openMs = 0, loadMs = 0, coreMs = 0;
        auto window = [&] { batchWindow(openMs, &loadMs); };
        auto core = [&] {
            QElapsedTimer t;
            t.start();
            if (SelectionFile::open(selection)->rows.size() != kRecords)
                std::fprintf(stderr, "selection: wrong count\n");
            coreMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        };
        r % 2 ? (window(), core()) : (core(), window());
        loads.add(loadMs);
        coreOpens.add(coreMs);
    }
    destroyAllWindows();
    setMessageHook({});
    bench::report("batch_open_empty_ms", openEmpty);
    bench::report("batch_open_100k_ms", openFull);
    bench::report("batch_open_extra_ms", openExtra);
    bench::report("batch_load_selection_ms", loads);
    bench::report("core_open_selection_ms", coreOpens);
    return 0;
}
