// How long the computer list takes to parse and to fill the main window's list,
// for list files of 1,000, 10,000 and 100,000 records. The fill must grow
// linearly: the 100,000-record figure within 120 times the 1,000-record one.
#include "TestDataDir.h"
#include "app/AppWindows.h"
#include "app/MainWindow.h"
#include "base/ProgramState.h"
#include "platform/SettingsStore.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"
#include "widgets/MessageBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace zelmora;

namespace {

void writeList(const QString& path, int records)
{
    QByteArray data;
    data.reserve(qsizetype{records} * ComputerRecord::Size);
    for (int i = 0; i < records; ++i) {
        ComputerRecord r;
        if (i % 2)
            r.ComputerName = QStringLiteral("host-%1").arg(i);
        else
            r.IpAddress = QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
        r.PortText = QStringLiteral("2046");
        r.Comment = QStringLiteral("comment of computer number %1").arg(i);
        data.append(r.toBytes());
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

double bestOf(int runs, const std::function<void()>& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir dir;
    test::installSettings(dir.path(), dir.path(), 0);
    setMessageHook([](const ShownMessage&) { return MsgResult::Ok; });
    writeList(ListFilePath(), 0);
    setDataDir(dir.path());
    createAllWindows();

    std::printf("%10s %14s %14s\n", "records", "parse ms", "fill ms");
    double fill1000 = 0;
    double fill100000 = 0;
    for (int n : {1000, 10000, 100000}) {
        writeList(ListFilePath(), n);
        const int runs = n >= 100000 ? 3 : 5;
        const double parse = bestOf(runs, [] { (void)ComputerFile(ListFilePath()).readAll(); });
        const double fill = bestOf(runs, [] {
            Vantor->clearRows();
            Vantor->read_full_file();
        });
        if (Vantor->rowCount() != n)
            std::fprintf(stderr, "expected %d rows, got %d\n", n, Vantor->rowCount());
        std::printf("%10d %14.2f %14.2f\n", n, parse, fill);
        if (n == 1000)
            fill1000 = fill;
        if (n == 100000)
            fill100000 = fill;
    }
    const double ratio = fill100000 / fill1000;
    std::printf("fill ratio 100,000 / 1,000 = %.1f (linear is 100; limit 120)\n", ratio);
    destroyAllWindows();
    setMessageHook({});
    return ratio <= 120.0 ? 0 : 1;
}
