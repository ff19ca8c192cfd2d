// Saving and opening a selection (or macro) file of 100,000 ticked rows, each
// beside its reference in the same round, rounds alternating which goes first:
// - save (every password enciphered, the file written crash-safe) against a
//   plain write of the same bytes (write, fsync);
// - open (every record parsed, every password deciphered) against one read
//   of the file into a buffer already in memory.
//   bench_selection [rounds]
#include "BenchStats.h"
#include "batch/SelectionFile.h"
#include "records/SafeFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace zelmora;
using zelmora::bench::Series;

namespace {

constexpr int kRows = 100000;

double timeMs(const std::function<void()>& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// Every row ticked, half by address and half by name, a password on each
// (8 to 16 characters, what administrators type).
QList<PackRow> rows()
{
    QList<PackRow> list;
    list.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        PackRow row;
        row.ticked = true;
        if (i % 2 == 0)
            row.address = QStringLiteral("10.%1.%2.%3").arg((i >> 16) & 255).arg((i >> 8) & 255).arg(i & 255);
        else
            row.name = QStringLiteral("host-%1").arg(i);
        row.port = QStringLiteral("2046");
        row.password = QStringLiteral("pw-%1-").arg(i).leftJustified(8 + i % 9, QLatin1Char('x'));
        list.append(row);
    }
    return list;
}

void plainWrite(const QString& path, const QByteArray& data)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::exit(1);
    for (qsizetype at = 0; at < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + at, static_cast<size_t>(data.size() - at));
        if (n <= 0)
            std::exit(1);
        at += n;
    }
    ::fsync(fd);
    ::close(fd);
}

void plainRead(const QString& path, QByteArray& buffer)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::exit(1);
    qsizetype at = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data() + at, static_cast<size_t>(buffer.size() - at));
        if (n <= 0)
            break;
        at += n;
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 9;
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("selection.pak"));
    const QString plain = dir.filePath(QStringLiteral("plain.pak"));
    const QList<PackRow> list = rows();
    PackOptions options;
    const QByteArray bytes = SelectionFile::encode(list, options);
    std::printf("selection of %d ticked rows, %.1f MB; %d rounds, medians (lowest..highest)\n", kRows,
                bytes.size() / 1e6, rounds);

    Series saves, writes, saveRatio, encodes, safeWrites;
    for (int r = 0; r < rounds; ++r) {
        QByteArray encoded;
        encodes.add(timeMs([&] { encoded = SelectionFile::encode(list, options); }));
        safeWrites.add(timeMs([&] { SafeFile::write(saved, encoded); }));
        double saveMs = 0, writeMs = 0;
        auto save = [&] { saveMs = timeMs([&] { SelectionFile::save(saved, list, options); }); };
        auto write = [&] { writeMs = timeMs([&] { plainWrite(plain, bytes); }); };
        r % 2 ? (save(), write()) : (write(), save());
        saves.add(saveMs);
        writes.add(writeMs);
        saveRatio.add(saveMs / writeMs);
    }
    bench::report("save_ms", saves);
    bench::report("plain_write_ms", writes);
    bench::report("save_ratio", saveRatio);
    bench::report("encode_ms", encodes);
    bench::report("safe_write_ms", safeWrites);

    // The reference reads into a buffer allocated and touched beforehand, so
    // it pays for the read alone.
    QByteArray buffer(bytes.size() + 1, '\0');
    Series opens, reads, openRatio;
    for (int r = 0; r < rounds; ++r) {
        double openMs = 0, readMs = 0;
        auto open = [&] {
            openMs = timeMs([&] {
                const std::optional<LoadedSelection> loaded = SelectionFile::open(saved);
                if (!loaded || loaded->rows.size() != kRows)
                    std::fprintf(stderr, "open: wrong count\n");
            });
        };
        auto read = [&] { readMs = timeMs([&] { plainRead(saved, buffer); }); };
        r % 2 ? (open(), read()) : (read(), open());
        opens.add(openMs);
        reads.add(readMs);
        openRatio.add(openMs / readMs);
    }
    bench::report("open_ms", opens);
    bench::report("plain_read_ms", reads);
    bench::report("open_ratio", openRatio);
    return 0;
}
