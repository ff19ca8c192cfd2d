// Crash safety of every file the console writes: a child process appends,
// rewrites and deletes computer records and saves selection and macro files in
// a loop, and is killed (SIGKILL) after a random 0-20 ms. Afterwards each file
// must hold exactly the content from before the operation the child was in, or
// the content after it; a list file never loses a record it held before; and
// the killed writer leaves nothing behind that the next write does not remove.

#include "batch/PackInput.h"
#include "batch/PackOptions.h"
#include "batch/SelectionFile.h"
#include "records/ComputerFile.h"
#include "records/ComputerRecord.h"
#include "records/SafeFile.h"
#include "records/StringCipher.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelmora;

namespace {

enum class OpKind { Append, Rewrite, Remove, SaveSelection, SaveMacro };

struct Op {
    OpKind kind = OpKind::Append;
    int index = 0;
    QByteArray record;   // Append, Rewrite: the record's bytes
    QList<PackRow> rows; // SaveSelection, SaveMacro
    PackOptions options;
};

// What the files should hold; both the child and the parent keep one and
// advance it with the same operations.
struct Model {
    QList<QByteArray> records;
    std::optional<LoadedSelection> selection;
    std::optional<LoadedSelection> macro;

    QByteArray listBytes() const
    {
        QByteArray all;
        for (const QByteArray& r : records)
            all.append(r);
        return all;
    }

    void apply(const Op& op)
    {
        switch (op.kind) {
        case OpKind::Append:
            records.append(op.record);
            break;
        case OpKind::Rewrite:
            records[op.index] = op.record;
            break;
        case OpKind::Remove:
            records.removeAt(op.index);
            break;
        case OpKind::SaveSelection:
            selection = LoadedSelection{op.rows, op.options};
            break;
        case OpKind::SaveMacro:
            macro = LoadedSelection{op.rows, op.options};
            break;
        }
    }
};

// Enciphered once, before any fork: the cipher salts each call, so the child
// and the parent must share the bytes rather than encipher twice.
QList<QByteArray> g_storedPasswords;
const QStringList kPlainPasswords = {QString(), QStringLiteral("Kx9!crash"), QStringLiteral("пароль-7")};

ComputerRecord recordFor(std::mt19937& rng, int serial)
{
    ComputerRecord r;
    r.IpAddress = QStringLiteral("10.%1.%2.%3").arg(serial % 250).arg(rng() % 250).arg(rng() % 250);
    r.ComputerName = QStringLiteral("pc-%1").arg(serial);
    r.PortText = QString::number(1000 + rng() % 60000);
    r.Comment = QString(static_cast<int>(rng() % 200), QChar(u'a' + serial % 26));
    r.Password = g_storedPasswords.at(static_cast<qsizetype>(rng() % g_storedPasswords.size()));
    return r;
}

QList<PackRow> rowsFor(std::mt19937& rng, int serial)
{
    QList<PackRow> rows;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i)
        rows.append(PackRow{true, QStringLiteral("10.77.0.%1").arg(1 + rng() % 250),
                            QStringLiteral("box-%1-%2").arg(serial).arg(i), QStringLiteral("4000"),
                            kPlainPasswords.at(static_cast<qsizetype>(rng() % kPlainPasswords.size()))});
    return rows;
}

PackOptions optionsFor(std::mt19937& rng)
{
    OptionBytes bytes{};
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(rng() % 2);
    return PackOptions::fromBytes(bytes);
}

Op nextOp(std::mt19937& rng, const Model& model, int serial)
{
    Op op;
    const int count = static_cast<int>(model.records.size());
    const unsigned pick = rng() % 10;
    if (count == 0 || (pick < 3 && count < 40)) {
        op.kind = OpKind::Append;
    } else if (pick < 5) {
        op.kind = OpKind::Rewrite;
        op.index = static_cast<int>(rng() % count);
    } else if (pick < 7 || count >= 40) {
        op.kind = OpKind::Remove;
        op.index = static_cast<int>(rng() % count);
    } else {
        op.kind = pick < 9 ? OpKind::SaveSelection : OpKind::SaveMacro;
        op.rows = rowsFor(rng, serial);
        op.options = optionsFor(rng);
    }
    if (op.kind == OpKind::Append || op.kind == OpKind::Rewrite)
        op.record = recordFor(rng, serial).toBytes();
    return op;
}

struct Paths {
    QString list, selection, macro;
};

void perform(const Op& op, const Paths& paths)
{
    ComputerFile list(paths.list);
    switch (op.kind) {
    case OpKind::Append:
        list.append(ComputerRecord::fromBytes(op.record));
        break;
    case OpKind::Rewrite:
        list.rewrite(op.index, ComputerRecord::fromBytes(op.record));
        break;
    case OpKind::Remove:
        list.remove(op.index);
        break;
    case OpKind::SaveSelection:
        SelectionFile::save(paths.selection, op.rows, op.options);
        break;
    case OpKind::SaveMacro:
        SelectionFile::save(paths.macro, op.rows, op.options);
        break;
    }
}

// The child: announces each operation's number on the pipe before starting it,
// then runs it, until killed.
[[noreturn]] void runChild(unsigned seed, Model model, const Paths& paths, int announce)
{
    std::mt19937 rng(seed);
    for (int k = 0;; ++k) {
        const Op op = nextOp(rng, model, k);
        if (::write(announce, &k, sizeof k) != sizeof k)
            ::_exit(3);
        try {
            perform(op, paths);
        } catch (...) {
            ::_exit(4);
        }
        model.apply(op);
    }
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A selection or macro file is compared by what it reads back as: the stored
// passwords are salted on every save.
bool holds(const QString& path, const std::optional<LoadedSelection>& expected)
{
    if (!expected)
        return !QFile::exists(path);
    const QByteArray bytes = contentOf(path);
    if (bytes.size() != expected->rows.size() * 355)
        return false;
    const LoadedSelection got = SelectionFile::decode(bytes);
    return got.rows == expected->rows && got.options == expected->options;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Files of ours beside the targets, and any of the old named kind.
int tempsIn(const QString& folder)
{
    int n = 0;
    for (const QString& name : entriesOf(folder))
        n += name.startsWith(QLatin1String(".zelmora-tmp-")) || name.contains(QLatin1String(".new-")) ? 1 : 0;
    return n;
}

} // namespace

class TestCrashKill : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        for (const QString& plain : kPlainPasswords)
            g_storedPasswords.append(plain.isEmpty() ? QByteArray() : encipherPassword(plain));
    }

    void killedAtRandomMoments()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const Paths paths{dir.filePath(QStringLiteral("pcdata.dt")), dir.filePath(QStringLiteral("room 12.pac")),
                          dir.filePath(QStringLiteral("MACRO/night.pac"))};
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("MACRO")));

        const unsigned baseSeed = std::random_device{}();
        qInfo("seed %u", baseSeed);
        std::mt19937 timing(baseSeed);
        Model model;
        {
            std::mt19937 rng(baseSeed ^ 0x5eedu);
            for (int i = 0; i < 5; ++i)
                model.records.append(recordFor(rng, 1000 + i).toBytes());
            QFile file(paths.list);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(model.listBytes()), model.listBytes().size());
        }

        constexpr int kRounds = 300;
        int finished = 0, strayTemps = 0;
        for (int round = 0; round < kRounds; ++round) {
            const unsigned seed = baseSeed + 7919u * static_cast<unsigned>(round);
            int pipeFds[2];
            QCOMPARE(::pipe(pipeFds), 0);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                ::close(pipeFds[0]);
                runChild(seed, model, paths, pipeFds[1]);
            }
            ::close(pipeFds[1]);
            ::usleep(static_cast<useconds_t>(timing() % 20001));
            QCOMPARE(::kill(child, SIGKILL), 0);
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            // Exited on its own means an operation failed.
            QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                     qPrintable(QStringLiteral("child ended with status %1 in round %2").arg(status).arg(round)));

            int last = -1, k = 0;
            while (::read(pipeFds[0], &k, sizeof k) == sizeof k)
                last = k;
            ::close(pipeFds[0]);

            // Replay what finished; the operation the child was in is "last".
            std::mt19937 rng(seed);
            for (int i = 0; i < last; ++i)
                model.apply(nextOp(rng, model, i));
            Model after = model;
            if (last >= 0)
                after.apply(nextOp(rng, model, last));

            const QByteArray list = contentOf(paths.list);
            const bool listOld = list == model.listBytes();
            const bool listNew = list == after.listBytes();
            const QString where = QStringLiteral("round %1, seed %2, operation %3").arg(round).arg(seed).arg(last);
            QVERIFY2(listOld || listNew,
                     qPrintable(QStringLiteral("list file torn: %1 bytes, %2").arg(list.size()).arg(where)));
            // Spelled out too: every record held before the operation is still there,
            // except the one a delete removed or an edit replaced.
            const QList<ComputerRecord> now = ComputerFile(paths.list).readAll();
            QVERIFY2(now.size() >= model.records.size() - 1, qPrintable(where));

            const bool selectionOld = holds(paths.selection, model.selection);
            const bool selectionNew = holds(paths.selection, after.selection);
            QVERIFY2(selectionOld || selectionNew, qPrintable(QStringLiteral("selection file torn: %1").arg(where)));
            const bool macroOld = holds(paths.macro, model.macro);
            const bool macroNew = holds(paths.macro, after.macro);
            QVERIFY2(macroOld || macroNew, qPrintable(QStringLiteral("macro file torn: %1").arg(where)));

            // Go on from what is on disk.
            if (listNew && selectionNew && macroNew && last >= 0) {
                model = after;
                ++finished;
            } else {
                if (listNew)
                    model.records = after.records;
                if (selectionNew)
                    model.selection = after.selection;
                if (macroNew)
                    model.macro = after.macro;
            }

            // A killed writer's unfinished file has no name (an unnamed
            // temporary file, linked in only once complete); only a kill in
            // the instant between linking and renaming leaves a complete copy
            // under our temporary prefix, and the next write into that folder
            // removes it. So at most one may be there at any time.
            for (const QString& folder : {dir.path(), dir.filePath(QStringLiteral("MACRO"))}) {
                const int temps = tempsIn(folder);
                QVERIFY2(temps <= 1,
                         qPrintable(QStringLiteral("%1 temporary files in %2, %3").arg(temps).arg(folder, where)));
                strayTemps += temps;
            }
        }
        // One more write into each folder leaves nothing but the targets.
        ComputerFile(paths.list).append(ComputerRecord{});
        SelectionFile::save(paths.selection, {}, PackOptions{});
        SelectionFile::save(paths.macro, {}, PackOptions{});
        QCOMPARE(entriesOf(dir.path()),
                 (QStringList{QStringLiteral("MACRO"), QStringLiteral("pcdata.dt"), QStringLiteral("room 12.pac")}));
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("MACRO"))), QStringList{QStringLiteral("night.pac")});
        qInfo("%d rounds, %d ended after a finished operation, %d complete temporary files seen after a kill", kRounds,
              finished, strayTemps);
    }
};

QTEST_GUILESS_MAIN(TestCrashKill)
#include "test_crash_kill.moc"
