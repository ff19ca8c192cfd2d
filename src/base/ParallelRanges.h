#pragma once
// Work on many independent items (a file's records, say) shared out over the
// machine's cores for the few heavy loops where one core keeps the user
// waiting. Items are cut into contiguous ranges; each range is worked on by
// one thread, so a range may write its own part of a shared buffer freely.

#include <QtGlobal>

#include <functional>

namespace zelmora {

// Calls work(begin, end) for ranges that together cover [0, count) once,
// each of at least minPerRange items (but the last), on up to
// maxParallelRanges() threads, the calling thread among them. Returns when
// every range is done; the first exception a range threw is thrown here
// after all have ended. Fewer than two ranges' worth runs on the calling
// thread alone.
void forEachRange(qsizetype count, qsizetype minPerRange, const std::function<void(qsizetype, qsizetype)>& work);

// The most threads forEachRange uses: the cores the system reports, at most 8.
int maxParallelRanges();

} // namespace zelmora
